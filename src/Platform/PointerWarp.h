#pragma once

#include <QPointF>

// Moving the pointer. Qt's QCursor::setPos() takes whole logical pixels, which
// misses half-pixel positions on a scale-2 display; this lands on the device
// pixel under the point.
namespace PointerWarp {

// `global` in Qt's global logical coordinates.
void warp(QPointF global);

} // namespace PointerWarp
