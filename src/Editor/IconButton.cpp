/*
 * Paints a toolbar icon by hand and passes each click on to a stored callback. The setters and the
 * hover handlers only change a field and schedule a repaint; paintEvent then reads those fields to
 * pick the background and the ink.
 */
#include "Editor/IconButton.h"
#include "Support/Symbols.h"

#include "Editor/ToolbarViewStyle.h"

#include <QPainter>

IconButton::IconButton(const QString& symbol, const QString& help, std::function<void()> action, bool isOn,
                       QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_action(std::move(action)), m_isOn(isOn) {
    setFixedSize(sizeHint());
    // A click leaves the keyboard focus with the widget that holds it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(help);
    setAccessibleName(help);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button built without an action ignores the
        // click.
        if (m_action)
            m_action();
    });
}

void IconButton::setSymbol(const QString& symbol) {
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconButton::setOn(bool on) {
    // An unchanged state costs no repaint, so callers may set it as often as they like.
    if (m_isOn == on)
        return;
    m_isOn = on;
    update();
}

void IconButton::enterEvent(QEnterEvent* event) {
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_isHovered)
        ToolbarStyle::fillRounded(painter, QRectF(rect()), 6.5, ToolbarStyle::label(this, 0.08));
    const QColor ink = m_isOn ? ToolbarStyle::accent(this) : ToolbarStyle::label(this, 0.8);
    Symbols::draw(painter, m_symbol, QRectF(rect()).center(), 16, ink);
}
