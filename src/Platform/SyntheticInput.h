#pragma once

#include <QPointF>

#include <memory>
#include <optional>

// Input posted as if the user made it: the pointer and the scroll wheel.
// Points are in Qt's global logical coordinates.
class SyntheticInput {
public:
    virtual ~SyntheticInput() = default;

    // Where the pointer is now; nothing when it cannot be read.
    virtual std::optional<QPointF> pointerPosition() = 0;
    virtual void warpPointer(QPointF global) = 0;
    // Wheel notches at a point: positive turns the wheel away from the user
    // (towards the start of a page), negative towards the user (towards its
    // end). How far one notch moves a page is up to the application under the
    // point. The pointer stays where it is. False when nothing could be posted.
    virtual bool scrollWheel(int notches, QPointF at) = 0;

    // The backend for this session; null where none fits.
    static std::unique_ptr<SyntheticInput> createDefault();
};
