#pragma once

#include "Platform/WindowFocus.h"

// EWMH focus: `_NET_ACTIVE_WINDOW` read from the root and sent back as a
// client message, which window managers honour from pagers and task bars.
class X11WindowFocus : public WindowFocus {
public:
    std::optional<quint32> activeForeignWindow() override;
    void activate(quint32 window) override;
};
