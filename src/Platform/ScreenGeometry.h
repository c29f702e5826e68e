#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QScreen;

// Qt's logical global coordinates and the device pixels of the desktop. Qt keeps
// each screen's top-left corner in device pixels and scales only within a
// screen, so the two differ per screen.
namespace ScreenGeometry {

// The screen's rectangle in device pixels.
QRect nativeRect(const QScreen* screen);
// The screen whose device rectangle holds the point; null when none does.
QScreen* screenAtNative(QPoint native);
// A device rectangle in logical coordinates, through the screen holding its centre.
QRectF toLogical(const QRect& native);

} // namespace ScreenGeometry
