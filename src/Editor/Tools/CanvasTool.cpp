/*
 * Vector helpers in image coordinates, shared by the tools for angle snapping and distance
 * thresholds.
 */
#include "Editor/Tools/CanvasTool.h"

#include <cmath>
#include <numbers>

namespace ToolGeometry {

QPointF constrainedTo45(QPointF anchor, QPointF point) {
    const QPointF v = point - anchor;
    const double length = std::hypot(v.x(), v.y());
    if (length == 0)
        return point;
    constexpr double step = std::numbers::pi / 4;
    // The vector (10, 3), at about 17°, rounds to 0° and keeps its length of about 10.4.
    const double angle = std::round(std::atan2(v.y(), v.x()) / step) * step;
    return anchor + QPointF(std::cos(angle), std::sin(angle)) * length;
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace ToolGeometry
