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
// The screen holding the device point, else the one nearest to it; null
// without screens.
QScreen* screenNearNative(QPoint native);
// The screen under the pointer, else the one nearest to it (the pointer can
// be where no monitor shows); the primary screen when the pointer is unknown.
QScreen* pointerScreen();
// A device rectangle in logical coordinates, through the screen holding its centre.
QRectF toLogical(const QRect& native);

} // namespace ScreenGeometry
