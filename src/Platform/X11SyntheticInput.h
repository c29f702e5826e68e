#pragma once

#include "Platform/SyntheticInput.h"

// Wheel notches as XTest presses and releases of buttons 4 (up) and 5 (down),
// on Qt's own connection so they are ordered with our other requests.
class X11SyntheticInput final : public SyntheticInput {
public:
    std::optional<QPointF> pointerPosition() override;
    void warpPointer(QPointF global) override;
    bool scrollWheel(int notches) override;
};
