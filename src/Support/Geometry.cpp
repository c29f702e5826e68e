/*
 * Computes rectangles from a set of points, from a drag and from a clamped move, using only the
 * arguments and keeping no state.
 */
#include "Support/Geometry.h"

#include <algorithm>
#include <cmath>

namespace Geometry {

QRectF boundingRect(const std::vector<QPointF>& points) {
    if (points.empty())
        return QRectF(0, 0, 0, 0);
    double minX = points.front().x(), maxX = minX;
    double minY = points.front().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QRectF selectionRect(QPointF from, QPointF to, bool square) {
    double dx = to.x() - from.x();
    double dy = to.y() - from.y();
    if (square) {
        // The drag's signs survive the shortening: from (10, 10) to (50, -20) the extents become
        // 30 and -30, so the result starts at (10, -20) and is 30 by 30.
        const double side = std::min(std::fabs(dx), std::fabs(dy));
        dx = dx < 0 ? -side : side;
        dy = dy < 0 ? -side : side;
    }
    return QRectF(std::min(from.x(), from.x() + dx), std::min(from.y(), from.y() + dy), std::fabs(dx),
                  std::fabs(dy));
}

QRectF translate(const QRectF& rect, QSizeF offset, const QRectF& bounds) {
    const QRectF r = rect.translated(offset.width(), offset.height());
    // The inner maximum keeps the upper limit from falling below the lower: a width of 120 in
    // bounds 0 to 100 gives max(0, -20), so x is 0.
    const double x = std::min(std::max(r.left(), bounds.left()), std::max(bounds.left(), bounds.right() - r.width()));
    const double y = std::min(std::max(r.top(), bounds.top()), std::max(bounds.top(), bounds.bottom() - r.height()));
    return QRectF(x, y, r.width(), r.height());
}

} // namespace Geometry
