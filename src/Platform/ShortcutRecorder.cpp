/*
 * Records a shortcut for one name and hands it to GlobalShortcuts, whose stored value is what the
 * field shows when idle. Starting a recording calls beginRecording() and grabs the keyboard. Keys
 * that reach the button are rerouted by the event filter to keyPressEvent(), which waits, cancels,
 * clears or stores. Each way out, including destruction, releases the grab and calls
 * endRecording(), so the two stay paired.
 */
#include "Platform/ShortcutRecorder.h"

#include "Platform/GlobalShortcuts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace {

// Keys that cannot complete a combination. Pressing Ctrl on the way to Ctrl+2 arrives as a key
// event of its own and must leave the recording running.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

bool isFunctionKey(int key) {
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(GlobalShortcuts& shortcuts, const QString& name, QWidget* parent)
    : QWidget(parent), m_shortcuts(shortcuts), m_name(name), m_field(new QPushButton(this)),
      m_clearButton(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clearButton);
    m_field->setMinimumWidth(140);
    m_field->installEventFilter(this);
    m_clearButton->setText(QStringLiteral("×"));
    m_clearButton->setToolTip(tr("Clear Shortcut"));
    m_clearButton->setAutoRaise(true);
    // Focus given to the recorder lands on the button, which is why the filter watches the button
    // for FocusOut.
    setFocusProxy(m_field);
    connect(m_field, &QPushButton::clicked, this,
            [this] { m_recording ? stopRecording() : startRecording(); });
    connect(m_clearButton, &QToolButton::clicked, this, &ShortcutRecorder::clear);
    // Changes made elsewhere reach the field too; those for other names are ignored.
    connect(&m_shortcuts, &GlobalShortcuts::shortcutChanged, this, [this](const QString& changed) {
        if (changed == m_name)
            updateDisplay();
    });
    updateDisplay();
}

// Gives back what would outlast the widget, the keyboard grab and the recording state in
// GlobalShortcuts, without refreshing the display or emitting a signal midway through destruction.
ShortcutRecorder::~ShortcutRecorder() {
    if (m_recording) {
        releaseKeyboard();
        m_shortcuts.endRecording();
    }
}

QString ShortcutRecorder::placeholderText() {
    return tr("Record Shortcut");
}

QString ShortcutRecorder::recordingText() {
    return tr("Press Shortcut…");
}

QString ShortcutRecorder::text() const {
    return m_field->text();
}

void ShortcutRecorder::startRecording() {
    if (m_recording)
        return;
    // Set before the calls below, because the event handlers treat keys and focus changes as part
    // of a recording only while this is true.
    m_recording = true;
    // Our own grabs go first, so that a combination we hold reaches us too;
    // the keyboard grab keeps other clients' passive grabs from taking it.
    m_shortcuts.beginRecording();
    m_field->setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    updateDisplay();
    emit recordingChanged(true);
}

void ShortcutRecorder::stopRecording() {
    if (!m_recording)
        return;
    // Cleared first, so that a nested call, for example from a focus change, returns at the guard
    // and endRecording() runs once per recording.
    m_recording = false;
    releaseKeyboard();
    m_shortcuts.endRecording();
    updateDisplay();
    emit recordingChanged(false);
}

void ShortcutRecorder::clear() {
    stopRecording();
    m_shortcuts.setShortcut(m_name, std::nullopt);
    updateDisplay();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event) {
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    const int key = event->key();
    // Drops flags such as the keypad one, so they do not disturb the tests for a bare key. The
    // lookup further down gets the untouched event.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
    if (isModifierKey(key) || key == 0 || key == Qt::Key_unknown)
        return;
    // Only the bare key cancels; Ctrl+Escape goes on as a candidate shortcut.
    if (mods == Qt::NoModifier && key == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    if (mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        clear();
        return;
    }
    // Without Ctrl, Alt or Super a key would be taken from every application's
    // typing; function keys are the exception.
    const bool hasCommandModifier = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const std::optional<Shortcut> shortcut = m_shortcuts.shortcutFromKeyEvent(*event);
    // Shift+A beeps and recording goes on, so the user can try again; F5 or Shift+F5 passes
    // without a command modifier.
    if (!shortcut || (!hasCommandModifier && !isFunctionKey(key))) {
        QApplication::beep();
        return;
    }

    // Recording ends before the combination is offered, so endRecording() has already run when
    // setShortcut() is called, whatever it answers.
    stopRecording();
    QString holder;
    const QString keys = shortcut->displayText();
    switch (m_shortcuts.setShortcut(m_name, shortcut, &holder)) {
    case GlobalShortcuts::Refusal::none:
        break;
    case GlobalShortcuts::Refusal::unsupportedKey:
        QApplication::beep();
        break;
    case GlobalShortcuts::Refusal::usedByOtherName:
        showRefusal(tr("“%1” is already used by “%2”.").arg(keys, holder));
        break;
    case GlobalShortcuts::Refusal::usedByMenu:
        showRefusal(tr("“%1” is already used by the menu item “%2”.").arg(keys, holder));
        break;
    case GlobalShortcuts::Refusal::usedBySystem:
        showRefusal(tr("“%1” is already used by your desktop or by another application.").arg(keys));
        break;
    }
    // Reads the stored value again: the new shortcut if it was accepted, otherwise the one still
    // in place.
    updateDisplay();
}

bool ShortcutRecorder::event(QEvent* event) {
    // Clicking into another window ends recording, as leaving the field does.
    if (event->type() == QEvent::WindowDeactivate && m_recording)
        stopRecording();
    // The keyboard grab sends keys here; no shortcut may take them first.
    if (event->type() == QEvent::ShortcutOverride && m_recording) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::FocusOut && m_recording)
        stopRecording();
    // While recording, every key belongs to the recorder: not to a window's
    // shortcut (Ctrl+Q would quit), nor to the button (Space would click it).
    if (watched == m_field && m_recording && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (watched == m_field && m_recording && event->type() == QEvent::KeyPress) {
        // The button has the focus, so its key presses are passed on by hand; returning true keeps
        // them from the button itself.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event) {
    // A hidden recorder must not go on holding the keyboard. When nothing is being recorded, the
    // call returns at once.
    stopRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorder::updateDisplay() {
    const std::optional<Shortcut> current = m_shortcuts.shortcut(m_name);
    if (m_recording)
        m_field->setText(recordingText());
    else
        m_field->setText(current ? current->displayText() : placeholderText());
    // The clear button shows only when there is something to clear, and not during recording, when
    // the field holds the prompt.
    m_clearButton->setVisible(current.has_value() && !m_recording);
}

void ShortcutRecorder::showRefusal(const QString& message) {
    emit refused(message);
    // The box deletes itself on closing, which resets this QPointer to null, so the test finds
    // only a box that still exists. Closing it keeps alerts from piling up.
    if (m_alert)
        m_alert->close();
    m_alert = new QMessageBox(QMessageBox::Warning, tr("This shortcut can’t be used"), message,
                              QMessageBox::Ok, this);
    m_alert->setInformativeText(tr("Choose another combination."));
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of waiting for an answer, so the key handler finishes while
    // the alert is still showing.
    m_alert->open();
}
