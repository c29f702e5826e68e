#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QString>

class QPainter;

// The icons named by symbol keys ("viewfinder", "pin", "xmark", ...): one set
// of our own drawings in the application's resources, for the tray, menus,
// settings, the editor toolbar and the panels. Drawings are black on
// transparent, with white where a shape is cut out (the letter in a filled
// square); they come out in one ink colour.
namespace Symbols {

// Whether a key has a drawing.
bool exists(const QString& symbol);
// The drawing in `ink`, `size` logical pixels square, sharp at the device
// pixel ratio. Cut-outs take `cutOut` (clear by default). A null pixmap for
// an unknown key.
QPixmap pixmap(const QString& symbol, int size, const QColor& ink, qreal devicePixelRatio = 1,
               const QColor& cutOut = Qt::transparent);
// Draws the icon centred on `center`, on whole device pixels.
void draw(QPainter& painter, const QString& symbol, QPointF center, int size, const QColor& ink);
// An icon at the usual menu and button sizes; empty for an unknown key.
QIcon icon(const QString& symbol, const QColor& ink);
// Tinted with the palette's text colour, so it reads on light and dark menus.
QIcon icon(const QString& symbol);
// For a background of unknown colour: the drawing in `ink` inside a rim of
// `rim`, so that it reads on light and dark alike.
QIcon outlinedIcon(const QString& symbol, const QColor& ink, const QColor& rim);

} // namespace Symbols
