#pragma once

#include <QBasicTimer>
#include <QPointF>
#include <QTextEdit>
#include <QUuid>

#include <functional>
#include <optional>

// The overlay a text annotation is typed into: borderless, transparent,
// plain text, no undo of its own, growing with its text. Return commits,
// Shift+Return breaks the line, Escape commits too (it keeps the text).
class TextEditorOverlay final : public QTextEdit {
    Q_OBJECT

public:
    explicit TextEditorOverlay(QWidget* parent);

    // The smallest size: 8 points by one line.
    void setMinimumFrame(QSize size);
    // Fits the frame to the text, never below the minimum.
    void sizeToFit();

    std::function<void()> onCommit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The insertion point is ours: Qt inverts what lies under it, which
    // ignores the text's colour.
    QRect caretRect() const;
    void showCaret();

    QSize m_minimum;
    int m_caretWidth = 1;
    bool m_caretOn = false;
    QBasicTimer m_blink;
};

// One inline edit: the overlay, the annotation it edits (none for a new
// text), where the text sits (image pixels) and its size and colour.
class TextEditingSession {
public:
    TextEditorOverlay* textView = nullptr;
    std::optional<QUuid> annotationID;
    QPointF origin;
    double fontSize = 0;
};
