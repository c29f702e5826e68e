#pragma once

#include <QPointer>
#include <QWidget>

class GlobalShortcuts;
class QMessageBox;
class QPushButton;
class QToolButton;

// The control that records, changes or clears the shortcut of one name of the
// shortcut facility. A click starts recording; the next combination with Ctrl,
// Alt or Super (or a function key) is stored, Escape cancels, Backspace or
// Delete clears. A combination already used by another application or the
// desktop, by another of our names or by one of our menus is refused with an
// alert, and the stored shortcut stays as it was.
class ShortcutRecorder : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorder(GlobalShortcuts& shortcuts, const QString& name, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    QString name() const { return m_name; }
    bool isRecording() const { return m_recording; }
    // What the field shows: the shortcut, or the placeholder.
    QString text() const;

    void startRecording();
    void stopRecording();
    void clear();

    static QString placeholderText();
    static QString recordingText();

signals:
    void recordingChanged(bool recording);
    // A combination was refused; the text is the alert's explanation.
    void refused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateDisplay();
    void showRefusal(const QString& message);

    GlobalShortcuts& m_shortcuts;
    QString m_name;
    QPushButton* m_field;
    QToolButton* m_clearButton;
    QPointer<QMessageBox> m_alert;
    bool m_recording = false;
};
