#pragma once

#include "Platform/WindowListSource.h"

// The window list from EWMH: _NET_CLIENT_LIST_STACKING reversed, frames with
// their decorations, _NET_WM_PID and _NET_WM_WINDOW_OPACITY. Without an EWMH
// window manager, the root's children.
class X11WindowListSource final : public WindowListSource {
public:
    QList<WindowDescription> windows() override;
    std::optional<qint32> frontmostPID() override;
};
