/*
 * Paints a colour chip with a text beside it, both read from the editor state at paint time. A
 * changed hover colour asks for a repaint; a changed format also announces new geometry, since the
 * text box's width depends on it. A click writes the next format into the state and leaves the
 * refresh to the format signal.
 */
#include "Editor/PixelColorView.h"

#include "Editor/EditorState.h"
#include "Editor/ToolbarViewStyle.h"

#include <QPainter>

namespace {
constexpr int chipSize = 12;
constexpr int gap = 6;
} // namespace

PixelColorView::PixelColorView(EditorState& state, QWidget* parent) : QAbstractButton(parent), m_state(state) {
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("pixelColor"));
    setToolTip(QStringLiteral("Color under the pointer \u2014 Tab copies it, click changes the format"));
    setAccessibleName(QStringLiteral("Color under the pointer"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    EditorState* model = &m_state;
    connect(this, &QAbstractButton::clicked, this,
            [model] { model->setColorFormat(ColorFormats::next(model->colorFormat())); });
    // `update` is overloaded, so the version without arguments has to be picked by name.
    connect(&state, &EditorState::hoverColorChanged, this, qOverload<>(&QWidget::update));
    connect(&state, &EditorState::colorFormatChanged, this, [this] {
        // The size policy is fixed, so a layout must read the size hint again to apply the new
        // width.
        updateGeometry();
        update();
    });
}

QString PixelColorView::displayText() const {
    if (const auto text = m_state.hoverColorString())
        return *text;
    switch (m_state.colorFormat()) {
    case ColorFormat::hex:
        return QStringLiteral("#") + QString(6, QChar(0x2014));
    case ColorFormat::rgb:
        return QStringLiteral("rgb(\u2014)");
    case ColorFormat::hsl:
        return QStringLiteral("hsl(\u2014)");
    }
    return {};
}

int PixelColorView::textBoxWidth() const {
    // Depends on the format alone, so moving the pointer across pixels does not shift the layout.
    return m_state.colorFormat() == ColorFormat::hex ? 58 : 124;
}

QSize PixelColorView::sizeHint() const {
    // For hex 12 + 6 + 58 = 76 wide, otherwise 142.
    return QSize(chipSize + gap + textBoxWidth(), 22);
}

void PixelColorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    const QRectF chip(0, middle - chipSize / 2.0, chipSize, chipSize);
    const auto color = m_state.hoverColor();
    // With no pixel under the pointer the chip is just its outline.
    ToolbarStyle::fillRounded(painter, chip, 3, color ? color->qColor() : QColor(Qt::transparent));
    ToolbarStyle::strokeRoundedInside(painter, chip, 3, 1, ToolbarStyle::label(this, 0.25));

    const QRectF box(chipSize + gap, 0, textBoxWidth(), height());
    painter.setFont(ToolbarStyle::monospacedFont(11, QFont::Medium));
    painter.setPen(color ? ToolbarStyle::secondaryLabel(this) : ToolbarStyle::tertiaryLabel(this));
    const QString text =
        painter.fontMetrics().elidedText(displayText(), Qt::ElideRight, int(box.width()));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}
