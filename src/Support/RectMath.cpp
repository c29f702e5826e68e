/*
 * Compares and rounds rectangles by their edges, after normalising them so that negative widths
 * and heights do no harm. The functions keep no state, and intersects builds on intersection.
 */
#include "Support/RectMath.h"

#include <algorithm>
#include <cmath>

namespace RectMath {

std::optional<QRectF> intersection(const QRectF& a0, const QRectF& b0) {
    const QRectF a = a0.normalized(), b = b0.normalized();
    const double left = std::max(a.left(), b.left());
    const double top = std::max(a.top(), b.top());
    const double right = std::min(a.right(), b.right());
    const double bottom = std::min(a.bottom(), b.bottom());
    // Strict comparisons let touching edges through: x ranges 0 to 10 and 10 to 15 meet in a width
    // of 0, which intersects then rejects.
    if (right < left || bottom < top)
        return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

bool intersects(const QRectF& a, const QRectF& b) {
    const auto r = intersection(a, b);
    return r && r->width() > 0 && r->height() > 0;
}

bool contains(const QRectF& rect0, QPointF p) {
    const QRectF rect = rect0.normalized();
    return p.x() >= rect.left() && p.x() < rect.right() && p.y() >= rect.top() && p.y() < rect.bottom();
}

QRectF integral(const QRectF& rect0) {
    const QRectF rect = rect0.normalized();
    const double left = std::floor(rect.left()), top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

// Left 0.4 and width 1.2 give edges 0 and 2, so width 2; neighbours sharing an edge still share it
// afterwards.
QRect roundedEdges(const QRectF& rect0) {
    const QRectF rect = rect0.normalized();
    const long x0 = std::lround(rect.left()), y0 = std::lround(rect.top());
    const long x1 = std::lround(rect.right()), y1 = std::lround(rect.bottom());
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

} // namespace RectMath
