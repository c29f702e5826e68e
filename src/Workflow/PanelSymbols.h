#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The few symbols the confirmation pill, the thumbnails and the history
// window draw, under their symbol names ("checkmark.circle.fill", "xmark",
// "doc.on.doc", "square.and.arrow.down", "pin", "square.and.pencil",
// "pencil", "folder", "clock.arrow.circlepath",
// "exclamationmark.circle.fill"). Our own drawings, tinted with one colour.
namespace PanelSymbols {

bool has(const QString& name);
// Draws the symbol fitted into `rect`; unknown names draw nothing.
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);
// A square pixmap of `side` logical pixels at the given device pixel ratio.
QPixmap pixmap(const QString& name, int side, const QColor& color, qreal devicePixelRatio = 1);

} // namespace PanelSymbols
