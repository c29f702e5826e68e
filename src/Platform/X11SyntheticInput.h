#pragma once

#include "Platform/SyntheticInput.h"

// Wheel notches as XTest presses and releases of buttons 4 (up) and 5 (down),
// on Qt's own connection so they are ordered with our other requests. X puts
// a button press where the pointer is, so the pointer visits the point for the
// notches and goes straight back.
class X11SyntheticInput final : public SyntheticInput {
public:
    std::optional<QPointF> pointerPosition() override;
    void warpPointer(QPointF global) override;
    bool scrollWheel(int notches, QPointF at) override;
};
