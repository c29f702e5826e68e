/*
 * Supplies the custom-drawn and adapted controls that the settings panes place in their rows. The
 * toggle and the colour well paint themselves from the palette, so they follow its highlight and
 * text colours. The well keeps one dialog and announces a colour only when the user confirms it.
 * The elided label holds the full text apart from the shortened one it displays. The stepper sends
 * finished entries through a single parser, so validating, repairing and reading a text agree on
 * its value.
 */
#include "Settings/SettingsControls.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Declares no Q_OBJECT, so qobject_cast cannot be used on it; passWheelToPane() finds it by
// dynamic_cast.
class WheelToPane final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        // Unaccepted, the wheel goes on up the parents to the scroll area.
        event->ignore();
        // Returning true keeps the event from the control itself; ignoring it as well is what lets
        // it travel on to the parent.
        return true;
    }
};

} // namespace

// StrongFocus leaves out focus by wheel. The filter is a child of the control and is destroyed
// with it, and the search among the children keeps a second call from installing another one.
void passWheelToPane(QWidget* control) {
    control->setFocusPolicy(Qt::StrongFocus);
    const QObjectList& children = control->children();
    if (std::none_of(children.begin(), children.end(),
                     [](QObject* child) { return dynamic_cast<WheelToPane*>(child); }))
        control->installEventFilter(new WheelToPane(control));
}

SettingsToggle::SettingsToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsToggle::sizeHint() const {
    return {38, 22};
}

// At the hinted 38 by 22 the track is 36 by 20 and the knob 16 wide, with its left edge at 3 when
// off and at 19 when on.
void SettingsToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    if (!isChecked())
        fill.setAlphaF(0.18);
    // Scales the alpha already set, so on and off stay distinguishable when disabled: 0.45 against
    // about 0.08.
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

// The dialog has no parent that would delete it, so the well does. If it is already gone, the
// QPointer is null and the delete does nothing.
ColorWell::~ColorWell() {
    delete m_dialog;
}

// Emits nothing, so a pane can fill the well from the store without causing a write. An open
// dialog moves to the new colour too.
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
        // Read once, when the dialog is first made; an accessible name set after that does not
        // reach the title.
        m_dialog->setWindowTitle(accessibleName());
        connect(m_dialog, &QColorDialog::colorSelected, this, [this](QColor picked) {
            if (!m_showsOpacity)
                picked.setAlpha(255);
            // Stored before the signal goes out, so a slot that calls color() already sees the new
            // colour.
            m_color = picked;
            update();
            emit colorPicked(picked);
        });
    }
    // Starts from the current colour on each opening, which drops a choice left unconfirmed the
    // time before.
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
    // Rounds the corners of all that follows and cuts off the checkerboard: the swatch is 37 by
    // 17, but eight by four cells of 5 cover 40 by 20.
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
    // Plain text, so that a folder or file name containing markup characters is shown as it is.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    setToolTip(text);
    updateElision();
}

// QLabel would ask for the width of its text, and a layout could then never make it narrow enough
// to need cutting.
QSize ElidedLabel::minimumSizeHint() const {
    return {20, QLabel::minimumSizeHint().height()};
}

// Measures the full text, not the displayed one; otherwise a label once cut would keep asking for
// the cut width and not grow back.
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
    // Whatever cannot be read as a number keeps the value it had (the
    // nearest value would be the minimum: an emptied "Keep last" became 1).
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    passWheelToPane(this);
}

// Strips suffix and prefix, then reads the number by the widget's locale first and by a looser
// rule second. An entry with two decimal marks after that replacement, such as "1.2.3", fails and
// gives nothing.
std::optional<int> SettingsStepper::interpret(const QString& text) const {
    QString number = text;
    if (!suffix().isEmpty() && number.endsWith(suffix()))
        number.chop(suffix().size());
    if (!prefix().isEmpty() && number.startsWith(prefix()))
        number.remove(0, prefix().size());
    number = number.trimmed();
    if (number.isEmpty())
        return std::nullopt;
    bool ok = false;
    double typed = locale().toDouble(number, &ok);
    if (!ok) {
        // A point or a comma as the decimal mark, whatever the locale says;
        // digits are never run together across it.
        number.replace(QLatin1Char(','), QLatin1Char('.'));
        number.remove(QRegularExpression(QStringLiteral("[\\s'\\x{a0}\\x{202f}]")));
        typed = QLocale::c().toDouble(number, &ok);
    }
    if (!ok || !std::isfinite(typed))
        return std::nullopt;
    // Steps count from the minimum, not from zero: with a range of 5 to 100 and a step of 10, 22
    // is 1.7 steps, rounds to 2 and gives 25. Typing 100 rounds up to 105, which the last clamp
    // brings back to 100. The step is at least 1, so the division is never by zero.
    const double step = std::max(1, singleStep());
    const double steps = std::round((std::clamp<double>(typed, minimum(), maximum()) - minimum()) / step);
    return int(std::clamp<double>(minimum() + steps * step, minimum(), maximum()));
}

// Widens what QSpinBox lets through while typing. Intermediate keeps the text in the field without
// accepting it, so fixup() gets its turn when the entry is finished; letters keep the base class's
// verdict.
QValidator::State SettingsStepper::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state == QValidator::Acceptable)
        return state;
    // A sign, a decimal mark or too many digits may be typed: the finished
    // entry is rounded and clamped, never cut short or run together.
    static const QRegularExpression numberLike(
        QStringLiteral("^\\s*[-+\\x{2212}]?[\\d\\s.,'\\x{a0}\\x{202f}]*$"));
    QString bare = text;
    if (!suffix().isEmpty() && bare.endsWith(suffix()))
        bare.chop(suffix().size());
    return numberLike.match(bare).hasMatch() ? QValidator::Intermediate : state;
}

// Replaces the text with one the base class accepts, spelled from the parsed value or, failing
// that, from the present one.
void SettingsStepper::fixup(QString& text) const {
    text = prefix() + textFromValue(interpret(text).value_or(value())) + suffix();
}

// Also snaps entries that needed no repair: with a minimum of 0 and a step of 50, 123 is in range
// and still becomes 100.
int SettingsStepper::valueFromText(const QString& text) const {
    return interpret(text).value_or(value());
}
