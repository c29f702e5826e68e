#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

// Rectangle rules the rest of the system is written against, which differ from
// QRectF's own: rectangles are normalised first; two rectangles that only touch
// meet in a zero-size rectangle, disjoint ones in nothing; `contains` is
// half-open (the right and bottom edges are outside).
namespace RectMath {

std::optional<QRectF> intersection(const QRectF& a, const QRectF& b);
bool intersects(const QRectF& a, const QRectF& b); // a non-empty overlap
bool contains(const QRectF& rect, QPointF point);
// The smallest rectangle with integral edges that contains `rect`.
QRectF integral(const QRectF& rect);
// Edges rounded each on its own, halves away from zero; never origin and size.
QRect roundedEdges(const QRectF& rect);

} // namespace RectMath
