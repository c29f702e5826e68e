#pragma once

#include "Editor/Model/AnnotationKind.h"
#include "Editor/Tools/ToolStyle.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The editor's sixteen tools. The case names are persisted (lastTool and the
// keys of toolStyles in the settings), so they must not change.
enum class ToolKind {
    select,
    pan,
    arrow,
    rectangle,
    ellipse,
    line,
    pencil,
    text,
    highlighter,
    counter,
    blur,
    pixelate,
    erase,
    spotlight,
    ruler,
    crop
};

namespace ToolKinds {

inline constexpr std::array<ToolKind, 16> all{
    ToolKind::select,      ToolKind::pan,       ToolKind::arrow,  ToolKind::rectangle,
    ToolKind::ellipse,     ToolKind::line,      ToolKind::pencil, ToolKind::text,
    ToolKind::highlighter, ToolKind::counter,   ToolKind::blur,   ToolKind::pixelate,
    ToolKind::erase,       ToolKind::spotlight, ToolKind::ruler,  ToolKind::crop};

// The case name.
QString toString(ToolKind tool);
// Exact, case-sensitive match of a case name.
std::optional<ToolKind> fromString(const QString& text);

QString title(ToolKind tool);
// Icon key of the toolbar button.
QString symbol(ToolKind tool);
// The lower-case shortcut key in the canvas.
QChar key(ToolKind tool);
// "Rectangle (R)"; select adds a sentence of help.
QString tooltip(ToolKind tool);
// What the tool draws; none for select, pan and crop.
std::optional<AnnotationKind> annotationKind(ToolKind tool);
ToolStyle defaultStyle(ToolKind tool);

// The first tool that draws the kind; select for a kind no tool draws.
ToolKind forAnnotationKind(AnnotationKind kind);
// The first tool whose key is exactly this character (case-sensitive).
std::optional<ToolKind> fromKey(QChar key);

// The toolbar's button groups in layout order; pan has no button.
const std::vector<std::vector<ToolKind>>& groups();

} // namespace ToolKinds
