#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

// The rectangle rules every rubber-band drag follows.
namespace Geometry {

// The zero rectangle for no points; a zero-size rectangle for one point.
QRectF boundingRect(const std::vector<QPointF>& points);

// The rectangle dragged from `from` to `to`, always normalised. With `square`
// the shorter extent wins and the square grows toward the pointer's quadrant.
QRectF selectionRect(QPointF from, QPointF to, bool square);

// `rect` moved by `offset`, each axis clamped into `bounds` separately; a rect
// larger than the bounds on an axis is pinned to the bounds' minimum edge.
QRectF translate(const QRectF& rect, QSizeF offset, const QRectF& bounds);

} // namespace Geometry
