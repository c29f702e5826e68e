/*
 * Answers questions about a tool from one static table: its stored name, title, icon key, shortcut
 * and the annotation kind it draws. info() picks the row by the enum value, while the lookups in
 * the other direction walk ToolKinds::all and return the first match. Default styles and the
 * toolbar grouping are kept apart from the table, so a new tool needs a row, an entry in all and,
 * for a button, a place in groups().
 */
#include "Editor/Tools/ToolKind.h"

namespace {

struct ToolInfo {
    const char* name;
    const char* title;
    const char* symbol;
    char key;
    std::optional<AnnotationKind> annotationKind;
};

const ToolInfo& info(ToolKind tool) {
    using K = AnnotationKind;
    // Indexed by the enumeration's order.
    static const ToolInfo table[] = {
        {"select", "Select and Move", "cursorarrow", 'v', std::nullopt},
        {"pan", "Pan", "hand.raised", 'h', std::nullopt},
        {"arrow", "Arrow", "arrow.up.right", 'a', K::arrow},
        {"rectangle", "Rectangle", "rectangle", 'r', K::rectangle},
        {"ellipse", "Ellipse", "circle", 'o', K::ellipse},
        {"line", "Line", "line.diagonal", 'l', K::line},
        {"pencil", "Pencil", "pencil.and.scribble", 'p', K::pencil},
        {"text", "Text", "textformat", 't', K::text},
        {"highlighter", "Highlighter", "highlighter", 'i', K::highlighter},
        {"counter", "Counter", "1.circle", 'n', K::counter},
        {"blur", "Blur", "drop", 'b', K::blur},
        {"pixelate", "Pixelate", "checkerboard.rectangle", 'x', K::pixelate},
        {"erase", "Smart Erase", "eraser", 'e', K::erase},
        {"spotlight", "Spotlight", "light.max", 'f', K::spotlight},
        {"ruler", "Ruler", "ruler", 'm', K::ruler},
        {"crop", "Crop", "crop", 'c', std::nullopt},
    };
    // Checks only the number of rows. Two swapped rows would still compile and give both tools
    // each other's name, key and kind.
    static_assert(std::size(table) == ToolKinds::all.size());
    return table[size_t(tool)];
}

} // namespace

namespace ToolKinds {

QString toString(ToolKind tool) {
    return QString::fromLatin1(info(tool).name);
}

std::optional<ToolKind> fromString(const QString& text) {
    for (ToolKind tool : all) {
        if (text == QLatin1String(info(tool).name))
            return tool;
    }
    return std::nullopt;
}

QString title(ToolKind tool) {
    return QString::fromLatin1(info(tool).title);
}

QString symbol(ToolKind tool) {
    return QString::fromLatin1(info(tool).symbol);
}

QChar key(ToolKind tool) {
    return QChar::fromLatin1(info(tool).key);
}

QString tooltip(ToolKind tool) {
    QString text = title(tool) + QStringLiteral(" (") + key(tool).toUpper() + QLatin1Char(')');
    if (tool == ToolKind::select)
        text +=
            QStringLiteral(" \u2014 move, resize, restyle or delete what you drew. With any tool, clicking a "
                           "drawing selects it too.");
    return text;
}

std::optional<AnnotationKind> annotationKind(ToolKind tool) {
    return info(tool).annotationKind;
}

ToolStyle defaultStyle(ToolKind tool) {
    auto rgb = [](int r, int g, int b) { return RGBAColor(r / 255.0, g / 255.0, b / 255.0, 1); };
    ToolStyle style;
    switch (tool) {
    case ToolKind::highlighter:
        style.color = rgb(255, 214, 10);
        break;
    case ToolKind::ruler:
        style.color = rgb(0, 199, 190);
        break;
    case ToolKind::blur:
    case ToolKind::pixelate:
        // The third step, which ToolStyle::sizes lists as 8 points for blur and 9 for pixelate;
        // the other tools start at step 1.
        style.sizeIndex = 2;
        break;
    default:
        break;
    }
    return style;
}

ToolKind forAnnotationKind(AnnotationKind kind) {
    for (ToolKind tool : all) {
        // An empty optional never equals a kind, so select, pan and crop cannot match here; image
        // has no row and falls through to select.
        if (info(tool).annotationKind == kind)
            return tool;
    }
    return ToolKind::select;
}

std::optional<ToolKind> fromKey(QChar key) {
    for (ToolKind tool : all) {
        // The table holds lower-case keys, so 'r' gives rectangle and 'R' gives nothing.
        if (QChar::fromLatin1(info(tool).key) == key)
            return tool;
    }
    return std::nullopt;
}

const std::vector<std::vector<ToolKind>>& groups() {
    using T = ToolKind;
    static const std::vector<std::vector<ToolKind>> layout{
        {T::select},
        {T::arrow, T::rectangle, T::ellipse, T::line, T::pencil, T::text, T::highlighter, T::counter},
        {T::blur, T::pixelate, T::erase, T::spotlight},
        {T::ruler, T::crop},
    };
    return layout;
}

} // namespace ToolKinds
