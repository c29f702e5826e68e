/*
 * Builds fonts and translucent colours, and measures, draws and shortens text whose digits all
 * occupy equal cells. Measuring and drawing both split the text with eachRun and size digits with
 * digitCell, so a measured width matches what is drawn. The box overload relies on that to align,
 * and elidedTabular to fit; a change to one side must be made to the other.
 */
#include "Support/Drawing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace Drawing {

QFont font(int pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {

qreal digitCell(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
}

// Runs of digits and of other characters, in order.
template <typename Run>
void eachRun(const QString& text, Run run) {
    qsizetype start = 0;
    while (start < text.size()) {
        // The first character sets the kind of the run, so "12:05" yields "12", ":" and "05".
        const bool digits = text.at(start).isDigit();
        qsizetype end = start;
        while (end < text.size() && text.at(end).isDigit() == digits)
            ++end;
        run(QStringView(text).mid(start, end - start), digits);
        start = end;
    }
}

} // namespace

qreal tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    eachRun(text, [&](QStringView run, bool digits) {
        // Other characters are measured as a whole run, which keeps the kerning between them.
        width += digits ? cell * qreal(run.size()) : metrics.horizontalAdvance(run.toString());
    });
    return width;
}

void drawTabular(QPainter& painter, QPointF origin, const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    painter.save();
    painter.setFont(font);
    qreal x = origin.x();
    eachRun(text, [&](QStringView run, bool digits) {
        if (!digits) {
            painter.drawText(QPointF(x, origin.y()), run.toString());
            x += metrics.horizontalAdvance(run.toString());
            return;
        }
        for (QChar d : run) {
            const qreal advance = metrics.horizontalAdvance(d);
            // Centres the digit in its cell: with a cell of 8 and an advance of 5 it shifts by
            // 1.5, and x still moves on by 8.
            painter.drawText(QPointF(x + (cell - advance) / 2, origin.y()), QString(d));
            x += cell;
        }
    });
    painter.restore();
}

void drawTabular(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QFont& font,
                 const QString& text) {
    const QFontMetricsF metrics(font);
    const qreal width = tabularWidth(font, text);
    // Left, and top below, hold when the alignment names neither of the alternatives.
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    qreal top = box.top();
    if (alignment & Qt::AlignBottom)
        top = box.bottom() - metrics.height();
    else if (alignment & Qt::AlignVCenter)
        top = box.top() + (box.height() - metrics.height()) / 2;
    // The origin is a baseline, so the ascent is added to the top edge.
    drawTabular(painter, QPointF(x, top + metrics.ascent()), font, text);
}

QString elidedTabular(const QFont& font, const QString& text, qreal width) {
    if (tabularWidth(font, text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    // Tries the longest prefix first, so the first fit keeps the most text; the ellipsis counts
    // towards the width.
    for (qsizetype kept = text.size() - 1; kept > 0; --kept) {
        const QString cut = text.left(kept) + ellipsis;
        if (tabularWidth(font, cut) <= width)
            return cut;
    }
    // Even the ellipsis alone may be too wide; the result is then empty.
    return tabularWidth(font, ellipsis) <= width ? ellipsis : QString();
}

} // namespace Drawing
