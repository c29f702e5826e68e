#include "Settings/SettingsControls.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

SettingsToggle::SettingsToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsToggle::sizeHint() const {
    return {38, 22};
}

void SettingsToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    if (!isChecked())
        fill.setAlphaF(0.18);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    QColor knobColor(Qt::white);
    if (!isEnabled())
        knobColor.setAlphaF(0.8);
    painter.setBrush(knobColor);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}

ColorWell::ColorWell(bool showsOpacity, QWidget* parent) : QToolButton(parent), m_showsOpacity(showsOpacity) {
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &ColorWell::openDialog);
}

ColorWell::~ColorWell() {
    delete m_dialog;
}

void ColorWell::setColor(const QColor& color) {
    m_color = color;
    if (m_dialog)
        m_dialog->setCurrentColor(color);
    update();
}

void ColorWell::openDialog() {
    if (!m_dialog) {
        // A top-level of its own, so the settings window stays usable.
        m_dialog = new QColorDialog(nullptr);
        m_dialog->setOption(QColorDialog::ShowAlphaChannel, m_showsOpacity);
        m_dialog->setWindowTitle(accessibleName());
        connect(m_dialog, &QColorDialog::colorSelected, this, [this](QColor picked) {
            if (!m_showsOpacity)
                picked.setAlpha(255);
            m_color = picked;
            update();
            emit colorPicked(picked);
        });
    }
    m_dialog->setCurrentColor(m_color);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor frame = palette().color(QPalette::WindowText);
    frame.setAlphaF(isEnabled() ? 0.3 : 0.15);
    painter.setPen(QPen(frame, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(outer, 5, 5);
    const QRectF swatch = outer.adjusted(3, 3, -3, -3);
    QPainterPath path;
    path.addRoundedRect(swatch, 3, 3);
    painter.setClipPath(path);
    if (m_color.alpha() < 255) {
        // A checkerboard behind translucent colours.
        const int cell = 5;
        for (int y = 0; y * cell < swatch.height(); ++y)
            for (int x = 0; x * cell < swatch.width(); ++x)
                painter.fillRect(QRectF(swatch.left() + x * cell, swatch.top() + y * cell, cell, cell),
                                 (x + y) % 2 ? QColor(200, 200, 200) : QColor(255, 255, 255));
    }
    QColor shown = m_color;
    if (!isEnabled())
        shown.setAlphaF(shown.alphaF() * 0.45);
    painter.fillRect(swatch, shown);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    setToolTip(text);
    updateElision();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {20, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateElision();
}

void ElidedLabel::updateElision() {
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, std::max(0, width())));
}

SettingsStepper::SettingsStepper(int minimum, int maximum, int step, const QString& suffix, bool grouping,
                                 QWidget* parent)
    : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(step);
    setSuffix(suffix);
    setGroupSeparatorShown(grouping);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMinimumWidth(120);
    // Typing "150" passes through 1 and 15: only the finished number counts.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // Not WheelFocus: a wheel passing over it must not make it the target.
    setFocusPolicy(Qt::StrongFocus);
}

void SettingsStepper::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

int SettingsStepper::valueFromText(const QString& text) const {
    const int typed = QSpinBox::valueFromText(text);
    const int step = std::max(1, singleStep());
    const qint64 steps = (qint64(typed) - minimum() + step / 2) / step;
    return int(std::clamp<qint64>(minimum() + steps * step, minimum(), maximum()));
}
