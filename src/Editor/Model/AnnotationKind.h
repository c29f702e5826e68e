/*
 * Gives each kind of drawing a fixed text form and reads it back. toString holds the only table of
 * names; fromString searches `all` for the kind whose toString equals the text, so the two
 * directions cannot disagree. A new kind needs both a case in toString and an entry in `all`.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

// What a drawing is; stored as the case name in annotation records. The
// annotation record names it Annotation::Kind.
enum class AnnotationKind {
    rectangle,
    ellipse,
    line,
    arrow,
    pencil,
    text,
    highlighter,
    counter,
    ruler,
    blur,
    pixelate,
    erase,
    spotlight,
    image
};

namespace AnnotationKinds {

// A kind left out here still converts to text, but fromString cannot find it. The size is written
// by hand: one too large would fill the spare entries with the zero value, rectangle.
inline constexpr std::array<AnnotationKind, 14> all{
    AnnotationKind::rectangle, AnnotationKind::ellipse, AnnotationKind::line,        AnnotationKind::arrow,
    AnnotationKind::pencil,    AnnotationKind::text,    AnnotationKind::highlighter, AnnotationKind::counter,
    AnnotationKind::ruler,     AnnotationKind::blur,    AnnotationKind::pixelate,    AnnotationKind::erase,
    AnnotationKind::spotlight, AnnotationKind::image};

inline QString toString(AnnotationKind kind) {
    switch (kind) {
    case AnnotationKind::rectangle:
        return QStringLiteral("rectangle");
    case AnnotationKind::ellipse:
        return QStringLiteral("ellipse");
    case AnnotationKind::line:
        return QStringLiteral("line");
    case AnnotationKind::arrow:
        return QStringLiteral("arrow");
    case AnnotationKind::pencil:
        return QStringLiteral("pencil");
    case AnnotationKind::text:
        return QStringLiteral("text");
    case AnnotationKind::highlighter:
        return QStringLiteral("highlighter");
    case AnnotationKind::counter:
        return QStringLiteral("counter");
    case AnnotationKind::ruler:
        return QStringLiteral("ruler");
    case AnnotationKind::blur:
        return QStringLiteral("blur");
    case AnnotationKind::pixelate:
        return QStringLiteral("pixelate");
    case AnnotationKind::erase:
        return QStringLiteral("erase");
    case AnnotationKind::spotlight:
        return QStringLiteral("spotlight");
    case AnnotationKind::image:
        return QStringLiteral("image");
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; the result
    // is a null string.
    return {};
}

// Exact, case-sensitive match of a stored form.
inline std::optional<AnnotationKind> fromString(const QString& text) {
    for (AnnotationKind kind : all) {
        if (toString(kind) == text)
            return kind;
    }
    // "Arrow" with a capital ends here, and so does empty text.
    return std::nullopt;
}

} // namespace AnnotationKinds
