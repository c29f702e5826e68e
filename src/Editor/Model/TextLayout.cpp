#include "Editor/Model/TextLayout.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// QFont takes whole pixel sizes; the upper bound keeps a hostile stored size
// from asking the rasteriser for gigantic glyphs.
static constexpr double maximumPixelSize = 4096;

QFont TextLayout::font(double fontSize) {
    QFont f = QGuiApplication::font();
    const double size = std::isfinite(fontSize) ? std::clamp(fontSize, 1.0, maximumPixelSize) : 1.0;
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::DemiBold);
    return f;
}

// Every line or paragraph separator ends a line; "\r\n" counts once.
static QStringList splitParagraphs(const QString& text) {
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != u'\n' && c != u'\r' && c != 0x2028 && c != 0x2029)
            continue;
        parts.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    parts.append(text.mid(start));
    return parts;
}

TextLayout TextLayout::attributed(const QString& text, double fontSize, const QColor& color) {
    TextLayout t;
    t.m_text = text;
    t.m_font = font(fontSize);
    t.m_color = color;

    // QTextLayout does not break at newlines; every paragraph gets a layout
    // of its own, and an empty one still takes a line.
    const QStringList paragraphs = splitParagraphs(text);

    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);

    double y = 0, width = 0;
    for (const QString& paragraph : paragraphs) {
        auto layout = std::make_shared<QTextLayout>(paragraph, t.m_font);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(1e6);
            line.setPosition(QPointF(0, y));
            t.m_lineTops.push_back(y);
            y += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout->endLayout();
        t.m_paragraphs.push_back(std::move(layout));
    }
    t.m_size = QSizeF(width, y);
    return t;
}

void TextLayout::draw(QPainter& painter, QPointF topLeft) const {
    painter.save();
    painter.setPen(m_color);
    painter.setFont(m_font);
    for (const auto& layout : m_paragraphs)
        layout->draw(&painter, topLeft);
    painter.restore();
}
