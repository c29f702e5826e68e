#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

// Small drawing helpers that the panels, the settings and the editor toolbar share.
namespace Drawing {

// The application font at a pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight);
// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);
// The colour with its alpha scaled ("label at 80 %").
QColor faded(QColor color, double opacity);

// Text with tabular digits: every digit takes the width of the widest one,
// whatever the font, so a changing number does not shift what follows.
// The width of `text` so set, and drawing it from a baseline origin.
qreal tabularWidth(const QFont& font, const QString& text);
void drawTabular(QPainter& painter, QPointF baselineOrigin, const QFont& font, const QString& text);
// The same line placed in `box` the way QPainter::drawText places one:
// left, right or centred, and at the top, bottom or centre by the font's height.
void drawTabular(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QFont& font,
                 const QString& text);
// `text` cut at its end with an ellipsis so that, so set, it fits `width`.
QString elidedTabular(const QFont& font, const QString& text, qreal width);

} // namespace Drawing
