#pragma once

#include <QPointF>

#include <optional>

// The pointer to the device pixel. Qt's QCursor::pos(), QCursor::setPos() and
// mouse event positions are whole logical pixels, which miss every odd device
// pixel on a scale-2 display; these work on the device pixel under the point.
// Points are in Qt's global logical coordinates.
namespace PointerWarp {

void warp(QPointF global);

// Where the pointer is now; nothing when it cannot be read.
std::optional<QPointF> position();

// Starts keeping the window system's own position of each mouse event, which
// eventPosition() needs.
void trackEvents();
// Where the mouse event that Qt reports at `qtGlobal` happened, to the device
// pixel; `qtGlobal` itself when that is not known.
QPointF eventPosition(QPointF qtGlobal);

} // namespace PointerWarp
