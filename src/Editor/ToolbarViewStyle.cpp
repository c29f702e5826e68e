/*
 * Supplies the toolbar's palette-based colours, fonts and rounded-rectangle painting, and builds a
 * push button and a divider on top of them. Colours are looked up at each call, so the paint
 * handlers here pick up the current palette whenever they run. The button's size and its painting
 * are computed separately from the same font, glyph size and gap, and the two must stay in step.
 * Setters that change the button's size announce it to the layout as well as asking for a repaint.
 */
#include "Editor/ToolbarViewStyle.h"
#include "Support/Drawing.h"
#include "Support/Symbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ToolbarStyle {

// A null widget falls back to the application palette, so a colour can be had before a widget
// exists; accent() and onAccent() do the same.
QColor label(const QWidget* widget, double opacity) {
    return Drawing::faded((widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText), opacity);
}

QColor secondaryLabel(const QWidget* widget) {
    return label(widget, 0.6);
}

QColor tertiaryLabel(const QWidget* widget) {
    return label(widget, 0.35);
}

QColor accent(const QWidget* widget, double opacity) {
    return Drawing::faded((widget ? widget->palette() : QApplication::palette()).color(QPalette::Highlight), opacity);
}

QColor onAccent(const QWidget* widget) {
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::HighlightedText);
}

QFont font(int pixelSize, QFont::Weight weight) {
    return Drawing::font(pixelSize, weight);
}

QFont monospacedFont(int pixelSize, QFont::Weight weight) {
    // The system font supplies only the family and style here; its own size and weight are
    // replaced below.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    // Saving and restoring keeps the pen, brush and render hint set here from leaking into the
    // caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void strokeRoundedInside(QPainter& painter, const QRectF& rect, double radius, double width,
                         const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so the path moves in by half the width to keep the line inside the
    // rectangle. With width 1 and radius 6, the inset is 0.5 and the corner radius 5.5; the clamp
    // stops a wide line from making the radius negative.
    const double half = width / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                            std::max(0.0, radius - half));
    painter.restore();
}

} // namespace ToolbarStyle

// ---- ToolbarPushButton ----

namespace {
constexpr int glyphSize = 14;
constexpr int iconGap = 5;
} // namespace

ToolbarPushButton::ToolbarPushButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), m_look(look) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    // The fixed policy holds the button at its size hint, so a change of content must be followed
    // by updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolbarPushButton::setSmall(bool small) {
    m_small = small;
    updateGeometry();
    update();
}

void ToolbarPushButton::setLabelShown(bool shown) {
    // An unchanged value returns early, so repeated calls during a relayout cause no further
    // layout pass.
    if (shown == m_labelShown)
        return;
    m_labelShown = shown;
    updateGeometry();
    update();
}

QFont ToolbarPushButton::labelFont() const {
    // The small control size sets its labels a point smaller.
    return ToolbarStyle::font(m_small ? 11 : 12, m_look == Look::prominent ? QFont::DemiBold : QFont::Medium);
}

// Takes the label state as an argument, so a caller can measure either form without changing the
// button. With a symbol and a 30-pixel label at regular size: 14 + 5 + 30 + 2 * 10 = 69; the
// symbol alone gives 34.
int ToolbarPushButton::widthFor(bool labelShown) const {
    const int padding = m_small ? 8 : 10;
    int content = 0;
    if (!m_symbol.isEmpty())
        content += glyphSize;
    if (labelShown && !text().isEmpty()) {
        // The gap counts only between a symbol and a label, as in paintEvent().
        if (content)
            content += iconGap;
        content += QFontMetrics(labelFont()).horizontalAdvance(text());
    }
    return content + 2 * padding;
}

QSize ToolbarPushButton::sizeHint() const {
    return QSize(widthFor(m_labelShown), m_small ? 24 : 28);
}

void ToolbarPushButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarPushButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToolbarPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 6;
    QColor ink;
    if (m_look == Look::prominent) {
        QColor fill = ToolbarStyle::accent(this);
        // Pressed wins over hovered here, while the regular look below lays its hover tint over
        // the pressed fill too.
        if (isDown())
            fill = fill.darker(115);
        else if (m_hovered)
            fill = fill.lighter(108);
        ToolbarStyle::fillRounded(painter, box, radius, fill);
        ink = ToolbarStyle::onAccent(this);
    } else {
        const QColor base = palette().color(QPalette::Button);
        ToolbarStyle::fillRounded(painter, box, radius, isDown() ? base.darker(110) : base);
        if (m_hovered)
            ToolbarStyle::fillRounded(painter, box, radius, ToolbarStyle::label(this, 0.05));
        ToolbarStyle::strokeRoundedInside(painter, box, radius, 1, ToolbarStyle::label(this, 0.18));
        ink = ToolbarStyle::label(this, 0.85);
    }

    const bool showText = m_labelShown && !text().isEmpty();
    const QFont f = labelFont();
    const int textWidth = showText ? QFontMetrics(f).horizontalAdvance(text()) : 0;
    const int iconWidth = m_symbol.isEmpty() ? 0 : glyphSize;
    const int content = iconWidth + textWidth + (iconWidth && textWidth ? iconGap : 0);
    // Centres the content as one block: at width 69 with content 49 it starts at x = 10, the
    // symbol is centred at 17 and the text starts at 29.
    double x = (width() - content) / 2.0;
    if (iconWidth) {
        Symbols::draw(painter, m_symbol, QPointF(x + glyphSize / 2.0, height() / 2.0), glyphSize, ink);
        x += glyphSize + iconGap;
    }
    if (showText) {
        painter.setFont(f);
        painter.setPen(ink);
        // The extra pixel leaves room for a text advance that was rounded to a whole number.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

// ---- ToolbarDivider ----

ToolbarDivider::ToolbarDivider(int height, QWidget* parent) : QWidget(parent), m_height(height) {
    setFixedSize(1, height);
    // Mouse events pass through to the widget beneath, so the line leaves no dead spot in the
    // strip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ToolbarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToolbarStyle::label(this, 0.15));
}
