#pragma once

#include "Editor/Model/AnnotationKind.h"
#include "Editor/Model/RGBAColor.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

// The grips of a selected drawing: the frame's corners and edge midpoints
// clockwise from the top left, then the two ends of a two-point drawing.
// Never stored.
enum class AnnotationHandle {
    topLeft,
    top,
    topRight,
    right,
    bottomRight,
    bottom,
    bottomLeft,
    left,
    start,
    end
};

namespace AnnotationHandles {

inline constexpr std::array<AnnotationHandle, 10> all{AnnotationHandle::topLeft,     AnnotationHandle::top,
                                                      AnnotationHandle::topRight,    AnnotationHandle::right,
                                                      AnnotationHandle::bottomRight, AnnotationHandle::bottom,
                                                      AnnotationHandle::bottomLeft,  AnnotationHandle::left,
                                                      AnnotationHandle::start,       AnnotationHandle::end};

} // namespace AnnotationHandles

// One drawing over a capture. Every coordinate and size is in image pixels,
// origin top left, y down. A plain value: geometry operations return copies.
struct Annotation {
    using Kind = AnnotationKind;
    using Handle = AnnotationHandle;

    struct HandlePoint {
        Handle handle;
        QPointF point;
        friend bool operator==(const HandlePoint& a, const HandlePoint& b) {
            return a.handle == b.handle && a.point.x() == b.point.x() && a.point.y() == b.point.y();
        }
    };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::rectangle;
    RGBAColor color;
    double lineWidth = 0; // stroke; bar thickness, blur radius or block size for those kinds
    std::vector<QPointF> points;
    QString text; // text of `text`, the number of `counter`
    double fontSize = 0;
    bool hasBackground = false;
    std::optional<bool> rounded;         // rectangle corners
    std::optional<QByteArray> imageData; // encoded picture of `image`

    // Geometry (all pure).
    QRectF frame() const;
    bool hitTest(QPointF point, double tolerance) const;
    std::vector<HandlePoint> handles() const;
    std::optional<Handle> handle(QPointF point, double tolerance) const;
    Annotation resized(Handle handle, QPointF point) const;
    Annotation translated(QSizeF offset) const;

    // Stored form. Encoding fails when a number is not finite (JSON has no
    // form for it); decoding fails on a missing required key or a value of
    // the wrong form and ignores unknown keys.
    std::optional<QJsonObject> toJson() const;
    static std::optional<Annotation> fromJson(const QJsonValue& value);
    // A list fails as a whole when one member fails.
    static std::optional<QJsonArray> toJson(const std::vector<Annotation>& annotations);
    static std::optional<std::vector<Annotation>> listFromJson(const QJsonValue& value);

    // Exact comparison of every field (QPointF's own == is fuzzy).
    friend bool operator==(const Annotation& a, const Annotation& b);
};
