/*
 * Draws two joined buttons, each a symbol with an optional label, on one rounded plate. The
 * container paints the plate and positions the buttons and the divider by hand, from the widths
 * the buttons report. The second button can shrink to its symbol, after which the children must be
 * placed again. Clicks are forwarded to the callbacks held in the actions.
 */
#include "Editor/RecognizeButtons.h"
#include "Support/Symbols.h"

#include "Editor/ToolbarViewStyle.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int glyphSize = 15;
constexpr int iconGap = 5;
constexpr int padding = 10;
constexpr int iconOnlyWidth = 30;
} // namespace

// ---- RecognizeButton ----

RecognizeButton::RecognizeButton(const QString& symbol, const QString& label, bool prominent, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_prominent(prominent) {
    // Kept as the button's text even while hidden, so `widthFor` can measure the labelled form at
    // any time.
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the highlight in `paintEvent`
    // relies on.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label);
}

QFont RecognizeButton::labelFont() const {
    return ToolbarStyle::font(12, m_prominent ? QFont::DemiBold : QFont::Medium);
}

void RecognizeButton::setLabelShown(bool shown) {
    if (m_labelShown == shown)
        return;
    m_labelShown = shown;
    // The new width concerns the layout and the new look the painting, so both are requested.
    updateGeometry();
    update();
}

int RecognizeButton::widthFor(bool labelShown) const {
    if (!labelShown)
        return iconOnlyWidth;
    // Measured in the font `paintEvent` draws with. A label 60 wide gives 10 + 15 + 5 + 60 + 10 =
    // 100.
    return padding + glyphSize + iconGap + QFontMetrics(labelFont()).horizontalAdvance(text()) + padding;
}

void RecognizeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        // Keep the pressed look inside the joined shape's rounded ends.
        QPainterPath shape;
        // The parent's rectangle in this button's coordinates: at x = 100 in a parent 200 wide it
        // runs from -100 to 100. The outer corners are rounded and the edge at the divider stays
        // straight. The button must have a parent.
        shape.addRoundedRect(QRectF(parentWidget()->rect()).translated(-QPointF(pos())), 8, 8);
        painter.setClipPath(shape);
        painter.fillRect(rect(), ToolbarStyle::label(this, isDown() ? 0.1 : 0.05));
        // The symbol and label are drawn unclipped.
        painter.setClipping(false);
    }
    const QColor ink = m_prominent ? ToolbarStyle::accent(this) : ToolbarStyle::label(this, 0.85);
    const double middle = height() / 2.0;
    if (!m_labelShown) {
        Symbols::draw(painter, m_symbol, QPointF(width() / 2.0, middle), glyphSize, ink);
        return;
    }
    Symbols::draw(painter, m_symbol, QPointF(padding + glyphSize / 2.0, middle), glyphSize, ink);
    painter.setFont(labelFont());
    painter.setPen(ink);
    // The text starts at 10 + 15 + 5 = 30, matching the terms in `widthFor`.
    const double x = padding + glyphSize + iconGap;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- RecognizeButtons ----

RecognizeButtons::RecognizeButtons(ToolbarActions actions, bool labelsBoth, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    m_area = new RecognizeButton(QStringLiteral("text.viewfinder"), QStringLiteral("Text from Area"), true, this);
    m_area->setObjectName(QStringLiteral("recognize.area"));
    m_area->setToolTip(QStringLiteral("Drag a rectangle over text or a QR code to copy it"));
    m_divider = new ToolbarDivider(16, this);
    m_image = new RecognizeButton(QStringLiteral("doc.text.viewfinder"), QStringLiteral("All Text"), false, this);
    m_image->setObjectName(QStringLiteral("recognize.image"));
    m_image->setToolTip(QStringLiteral("Copy all text or QR codes in the image (%1)")
                            .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toString(QKeySequence::NativeText)));
    // Set before the sizing below, which depends on it.
    m_image->setLabelShown(labelsBoth);
    connect(m_area, &QAbstractButton::clicked, this, [this] {
        // An unset action leaves the click without effect.
        if (m_actions.recognizeArea)
            m_actions.recognizeArea();
    });
    connect(m_image, &QAbstractButton::clicked, this, [this] {
        if (m_actions.recognizeImage)
            m_actions.recognizeImage();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
    // Qt holds back the resize event of a widget not yet shown, so the children are placed here
    // directly.
    place();
}

void RecognizeButtons::setLabelsBoth(bool labelsBoth) {
    // The toolbar asks again at every document change, a drag's every move.
    if (labelsBoth == this->labelsBoth())
        return;
    // Must come before `place`, which reads the label state to work out the widths.
    m_image->setLabelShown(labelsBoth);
    updateGeometry();
    place();
}

int RecognizeButtons::widthFor(bool labelsBoth) const {
    // The first button is counted with its label in both cases, and 1 is the divider's column: 120
    // + 1 + 30 = 151 with the second reduced to its symbol.
    return m_area->widthFor(true) + 1 + m_image->widthFor(labelsBoth);
}

void RecognizeButtons::resizeEvent(QResizeEvent*) {
    place();
}

void RecognizeButtons::place() {
    const int areaWidth = m_area->widthFor(m_area->isLabelShown());
    const int imageWidth = m_image->widthFor(m_image->isLabelShown());
    m_area->setGeometry(0, 0, areaWidth, 26);
    m_divider->move(areaWidth, 5);
    // Starts one pixel after the divider: a first button 120 wide puts the divider at 120 and this
    // at 121.
    m_image->setGeometry(areaWidth + 1, 0, imageWidth, 26);
    update();
}

void RecognizeButtons::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF shape(rect());
    // A parent is painted before its children, so the buttons' highlights and symbols land on top
    // of this plate.
    ToolbarStyle::fillRounded(painter, shape, 8, ToolbarStyle::accent(this, 0.12));
    ToolbarStyle::strokeRoundedInside(painter, shape, 8, 1, ToolbarStyle::accent(this, 0.35));
}
