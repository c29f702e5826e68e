#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The icons named by symbol keys ("viewfinder", "gearshape", ...): drawings of
// our own in the application's resources, tinted like text so that they read
// on light and dark menus alike.
namespace SymbolIcon {

// An empty icon for an unknown key.
QIcon icon(const QString& symbol);
// Tinted with `color` instead of the palette's text colour.
QIcon icon(const QString& symbol, const QColor& color);
bool exists(const QString& symbol);

} // namespace SymbolIcon
