#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The icons drawn for the symbol keys the settings and onboarding windows
// name ("gearshape", "keyboard", …), in one colour.
namespace SymbolIcon {

// A null icon for a key without a drawing.
QIcon icon(const QString& symbol, const QColor& color);
bool exists(const QString& symbol);

} // namespace SymbolIcon
