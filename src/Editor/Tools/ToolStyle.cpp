/*
 * Converts between a tool's stored size step and real measurements, and between a style and JSON.
 * size() multiplies a table entry by the document scale and nearestSizeIndex() finds the way back:
 * step 2 of a rectangle is 5 points, 10 at scale 2, and 10 / 2 finds step 2 again. applied() and
 * of() in the header build on this pair, so a change to one side must suit the other.
 */
#include "Editor/Tools/ToolStyle.h"

#include "Support/JsonValues.h"

#include <algorithm>
#include <cmath>

std::optional<ToolStyle::SizeTable> ToolStyle::sizes(std::optional<AnnotationKind> kind) {
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
    case AnnotationKind::line:
    case AnnotationKind::arrow:
    case AnnotationKind::pencil:
        return SizeTable{2, 3.5, 5, 8, 12};
    case AnnotationKind::text:
        return SizeTable{13, 17, 22, 30, 42};
    case AnnotationKind::highlighter:
        return SizeTable{12, 16, 20, 26, 34};
    case AnnotationKind::counter:
        return SizeTable{10, 13, 16, 20, 26};
    case AnnotationKind::blur:
        return SizeTable{3, 5, 8, 12, 18};
    case AnnotationKind::pixelate:
        return SizeTable{4, 6, 9, 13, 18};
    // These kinds are listed rather than left to a default, so a compiler can warn when a new kind
    // is added without a decision here.
    case AnnotationKind::ruler:
    case AnnotationKind::erase:
    case AnnotationKind::spotlight:
    case AnnotationKind::image:
        return std::nullopt;
    }
    return std::nullopt;
}

double ToolStyle::size(AnnotationKind kind, double scale) const {
    const auto table = sizes(kind);
    if (!table)
        return 2 * scale;
    // A stored step can be out of range: -3 reads as 0 and 9 as 4, which keeps the index inside
    // the table.
    const int step = std::clamp(sizeIndex, 0, int(table->size()) - 1);
    return (*table)[size_t(step)] * scale;
}

int ToolStyle::nearestSizeIndex(AnnotationKind kind, double sizeInPoints) {
    const auto table = sizes(kind);
    if (!table)
        return 1;
    int best = 0;
    for (int step = 1; step < int(table->size()); ++step) {
        // Strictly smaller, so a tie keeps the earlier step: 2.75 points for an arrow lies 0.75
        // from both 2 and 3.5 and gives step 0.
        if (std::abs((*table)[size_t(step)] - sizeInPoints) < std::abs((*table)[size_t(best)] - sizeInPoints))
            best = step;
    }
    return best;
}

bool ToolStyle::takesColor(AnnotationKind kind) {
    switch (kind) {
    case AnnotationKind::arrow:
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
    case AnnotationKind::line:
    case AnnotationKind::pencil:
    case AnnotationKind::text:
    case AnnotationKind::highlighter:
    case AnnotationKind::counter:
    case AnnotationKind::ruler:
        return true;
    case AnnotationKind::blur:
    case AnnotationKind::pixelate:
    case AnnotationKind::erase:
    case AnnotationKind::spotlight:
    case AnnotationKind::image:
        return false;
    }
    return false;
}

std::optional<QJsonObject> ToolStyle::toJson() const {
    // JSON has no NaN or infinity, so one such component means that no part of the style is
    // written.
    for (double c : {color.r, color.g, color.b, color.a}) {
        if (!std::isfinite(c))
            return std::nullopt;
    }
    return QJsonObject{
        {"color", color.toJson()}, {"sizeIndex", sizeIndex}, {"filled", filled}, {"rounded", rounded}};
}

std::optional<ToolStyle> ToolStyle::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ToolStyle style;
    if (auto c = RGBAColor::fromJson(o.value("color")))
        style.color = *c;
    // The fallbacks repeat the defaults of the struct's members, so change both together. An
    // out-of-range step is kept here and clamped in size().
    style.sizeIndex = JsonValues::toInt(o.value("sizeIndex")).value_or(1);
    // Older records kept the text plate under "textBackground".
    if (auto filled = JsonValues::toBool(o.value("filled")))
        style.filled = *filled;
    else
        style.filled = JsonValues::toBool(o.value("textBackground")).value_or(false);
    style.rounded = JsonValues::toBool(o.value("rounded")).value_or(false);
    return style;
}
