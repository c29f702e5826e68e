/*
 * Implements a toolbar button that paints a tool's symbol over a selection or hover background. A
 * click runs the stored action and leaves the selected look alone. The owner sets that look
 * through setSelected, so the highlight follows the tool in force and not the click.
 */
#include "Editor/ToolButton.h"
#include "Support/Symbols.h"

#include "Editor/ToolbarViewStyle.h"

#include <QPainter>

ToolButton::ToolButton(ToolKind tool, bool isSelected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_tool(tool), m_isSelected(isSelected), m_action(std::move(action)) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setToolTip(ToolKinds::tooltip(tool));
    setAccessibleName(ToolKinds::title(tool));
    setObjectName(QStringLiteral("tool.") + ToolKinds::toString(tool));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a button without an action ignores the
        // click.
        if (m_action)
            m_action();
    });
}

void ToolButton::setSelected(bool selected) {
    // The owner may call this at each of its refreshes; an unchanged value costs no repaint.
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    update();
}

void ToolButton::enterEvent(QEnterEvent* event) {
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent* event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // Selection wins over hover.
    if (m_isSelected)
        ToolbarStyle::fillRounded(painter, box, 6, ToolbarStyle::accent(this));
    else if (m_isHovered)
        ToolbarStyle::fillRounded(painter, box, 6, ToolbarStyle::label(this, 0.08));

    if (m_tool == ToolKind::highlighter) {
        paintHighlighterGlyph(painter);
        return;
    }
    const QColor ink = m_isSelected ? ToolbarStyle::onAccent(this) : ToolbarStyle::label(this, 0.8);
    Symbols::draw(painter, ToolKinds::symbol(m_tool), box.center(), 16, ink);
}

// A yellow marker bar with "ab" over it, both aligned to the bottom of a
// 20 × 16 box centred in the button.
void ToolButton::paintHighlighterGlyph(QPainter& painter) {
    // In the 27 × 26 button the box spans x 3.5 to 23.5 and y 5 to 21, so the bar runs from y 13
    // to 20.
    const QRectF glyph(QPointF((width() - 20) / 2.0, (height() - 16) / 2.0), QSizeF(20, 16));
    QColor yellow = QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    yellow.setAlphaF(m_isSelected ? 0.95f : 0.85f);
    const QRectF bar(glyph.center().x() - 9, glyph.bottom() - 7 - 1, 18, 7);
    ToolbarStyle::fillRounded(painter, bar, 1.5, yellow);

    QFont f = ToolbarStyle::font(12, QFont::Bold);
    painter.setFont(f);
    painter.setPen(m_isSelected ? ToolbarStyle::onAccent(this) : ToolbarStyle::label(this, 0.85));
    const QFontMetricsF metrics(f);
    const QString text = QStringLiteral("ab");
    // drawText places text by its baseline, so the descent is taken off to end the text 1 px below
    // the box.
    const double baseline = glyph.bottom() + 1 - metrics.descent();
    painter.drawText(QPointF(glyph.center().x() - metrics.horizontalAdvance(text) / 2, baseline), text);
}
