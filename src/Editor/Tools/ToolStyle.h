#pragma once

#include "Editor/Model/AnnotationKind.h"
#include "Editor/Model/RGBAColor.h"

#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <optional>

// The style a tool remembers between uses. Sizes are steps into a per-kind
// table in points; the value put on an annotation is the entry times the
// document scale, so sizes look alike at every capture resolution.
struct ToolStyle {
    RGBAColor color = RGBAColor::red();
    // Meant to be 0…4; kept as stored and clamped only where a size is looked up.
    int sizeIndex = 1;
    bool filled = false;
    bool rounded = false;

    using SizeTable = std::array<double, 5>;

    // The kind's five sizes in points; none for kinds without a table.
    static std::optional<SizeTable> sizes(std::optional<AnnotationKind> kind);
    // The table entry at the clamped step times scale; 2 × scale for kinds
    // without a table.
    double size(AnnotationKind kind, double scale) const;

    // A copy of the annotation restyled: colour, size, fill and corners, each
    // only where the kind uses it. Works on any annotation record with the
    // fields kind, color, lineWidth, fontSize, hasBackground and rounded.
    template <typename Annotation> Annotation applied(Annotation annotation, double scale) const;

    // The style read back from an annotation at the given scale.
    template <typename Annotation> static ToolStyle of(const Annotation& annotation, double scale);

    // The step whose entry is nearest to sizeInPoints (ties keep the lower
    // step); 1 for kinds without a table.
    static int nearestSizeIndex(AnnotationKind kind, double sizeInPoints);
    // Whether restyling sets the annotation's colour: the kinds drawn by the
    // arrow, shape, pencil, text, highlighter, counter and ruler tools.
    static bool takesColor(AnnotationKind kind);
    // Text and counter carry their size as font size, the rest as line width.
    static bool sizeIsFontSize(AnnotationKind kind) {
        return kind == AnnotationKind::text || kind == AnnotationKind::counter;
    }

    // The four keys "color", "sizeIndex", "filled", "rounded"; none when the
    // colour holds a non-finite component.
    std::optional<QJsonObject> toJson() const;
    // Fails only for a value that is no object; every key is read on its own
    // and falls back to the default style's value.
    static std::optional<ToolStyle> fromJson(const QJsonValue& value);

    friend bool operator==(const ToolStyle&, const ToolStyle&) = default;
};

template <typename Annotation> Annotation ToolStyle::applied(Annotation annotation, double scale) const {
    const AnnotationKind kind = annotation.kind;
    if (takesColor(kind))
        annotation.color = color;
    switch (kind) {
    case AnnotationKind::text:
    case AnnotationKind::counter:
        annotation.fontSize = size(kind, scale);
        break;
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
    case AnnotationKind::line:
    case AnnotationKind::arrow:
    case AnnotationKind::pencil:
    case AnnotationKind::blur:
    case AnnotationKind::pixelate:
        annotation.lineWidth = size(kind, scale);
        break;
    default:
        break;
    }
    if (kind == AnnotationKind::rectangle) {
        annotation.hasBackground = filled;
        annotation.rounded = rounded;
    } else if (kind == AnnotationKind::ellipse || kind == AnnotationKind::text) {
        annotation.hasBackground = filled;
    }
    return annotation;
}

template <typename Annotation> ToolStyle ToolStyle::of(const Annotation& annotation, double scale) {
    const AnnotationKind kind = annotation.kind;
    ToolStyle style;
    style.color = annotation.color;
    style.filled = annotation.hasBackground;
    style.rounded = annotation.rounded.value_or(false);
    const double measured = sizeIsFontSize(kind) ? annotation.fontSize : annotation.lineWidth;
    style.sizeIndex = nearestSizeIndex(kind, measured / scale);
    return style;
}
