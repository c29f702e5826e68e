#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

// The laid-out text of a text annotation: the application font, semibold, at
// a pixel size, one line per paragraph (no wrapping), leading included. The
// same value measures annotation frames, draws them and sizes the inline
// editor, so all three agree.
class TextLayout {
public:
    static TextLayout attributed(const QString& text, double fontSize, const QColor& color);
    // The font for a size in image pixels: at least 1.
    static QFont font(double fontSize);

    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    const QColor& color() const { return m_color; }

    // The bounding size with no width limit: the widest line (trailing spaces
    // included) and the sum of the line heights. Not rounded.
    QSizeF size() const { return m_size; }
    // Tops of the lines, relative to the text's top-left corner.
    const std::vector<double>& lineTops() const { return m_lineTops; }

    // Draws with the top-left corner at `topLeft`, in the layout's colour.
    void draw(QPainter& painter, QPointF topLeft) const;

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    QSizeF m_size;
    std::vector<double> m_lineTops;
    std::vector<std::shared_ptr<QTextLayout>> m_paragraphs;
};
