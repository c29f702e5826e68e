#pragma once

#include "Capture/DisplaySnapshot.h"
#include "Capture/WindowList.h"
#include "Selector/SelectorLayers.h"
#include "Selector/SelectorOptions.h"

#include <QElapsedTimer>
#include <QList>
#include <QWidget>

#include <optional>

class MagnifierView;
class SelectorOverlayView;

// Receives the outcome of one overlay. The controller that owns the overlays
// adopts it and detaches itself before they go away.
class SelectorOverlayViewDelegate {
public:
    virtual ~SelectorOverlayViewDelegate() = default;
    // The user chose an area: a rectangle in the overlay's logical pixels.
    virtual void selectorViewDidSelect(SelectorOverlayView* view, const QRectF& localRect) = 0;
    // The user picked a window in window mode.
    virtual void selectorViewDidPickWindow(SelectorOverlayView* view, quint32 window) = 0;
    // The user pressed Escape.
    virtual void selectorViewDidCancel(SelectorOverlayView* view) = 0;
};

// The full-screen window over one display that shows its frozen snapshot and
// turns the mouse and the keyboard into a selection: drag a rectangle (Shift
// squares it, Space held moves it, arrows step the pointer by device pixels,
// Return takes the whole display, Ctrl picks the frame of the window under
// the pointer), or in window mode point at a window and click it. Positions
// snap to the snapshot's device pixels. Coordinates are display-local logical
// pixels, origin at the display's top left.
class SelectorOverlayView : public QWidget {
    Q_OBJECT
public:
    struct LocalWindow {
        quint32 id = 0;
        QRectF frame; // display-local, clipped to the display
        bool operator==(const LocalWindow&) const = default;
    };

    SelectorOverlayView(DisplaySnapshot snapshot, const QList<WindowInfo>& windows, SelectorOptions options);
    ~SelectorOverlayView() override;

    // Starts over with another snapshot, as if made anew; the window itself
    // (and its backing store) is kept.
    void reset(DisplaySnapshot snapshot, const QList<WindowInfo>& windows, SelectorOptions options);

    // Lets go of the snapshot while the window waits hidden for the next run.
    void releaseSnapshot();

    void setDelegate(SelectorOverlayViewDelegate* delegate) { delegate_ = delegate; }
    // The pointer's position when the selection begins, in global logical pixels.
    void setInitialCursor(QPointF globalPoint);

    const DisplaySnapshot& snapshot() const { return snapshot_; }
    const SelectorOptions& options() const { return options_; }
    const QList<LocalWindow>& localWindows() const { return windows_; }
    std::optional<QPointF> cursorPosition() const { return cursor_; }
    std::optional<QPointF> anchor() const { return anchor_; }
    std::optional<QRectF> selection() const { return selection_; }
    std::optional<LocalWindow> hovered() const { return hovered_; }
    bool isSpaceDown() const { return isSpaceDown_; }
    const SelectorLayers& layers() const { return layers_; }
    MagnifierView* magnifier() const { return magnifier_; }
    bool hasPainted() const { return painted_; }

    // The size label of a selection in the options' unit, e.g. "201 × 100".
    QString sizeLabel(const QRectF& rect) const;
    // A whole number as an integer, anything else with one decimal.
    static QString format(double value);

signals:
    // After the first paint.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    double scale() const { return snapshot_.scale(); }
    QRectF bounds() const { return QRectF(QPointF(0, 0), snapshot_.cgFrame.size()); }
    QPointF location(QPointF position, bool buttonHeld) const;
    QPointF snapped(QPointF p) const;
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    void updateHoveredWindow(Qt::KeyboardModifiers modifiers);
    void drag(QPointF p, Qt::KeyboardModifiers modifiers);
    void nudgeCursor(int dx, int dy, Qt::KeyboardModifiers modifiers);
    void refresh();
    void updateMagnifier();

    DisplaySnapshot snapshot_;
    SelectorOverlayViewDelegate* delegate_ = nullptr;
    SelectorOptions options_;
    QList<LocalWindow> windows_;
    SelectorLayers layers_;
    MagnifierView* magnifier_ = nullptr;
    std::optional<QPointF> cursor_;
    std::optional<QPointF> anchor_;
    std::optional<QRectF> selection_;
    std::optional<LocalWindow> hovered_;
    bool isSpaceDown_ = false;
    // A pointer warp reports a motion carrying the held buttons and modifiers;
    // that one motion must not be taken for the user's.
    std::optional<QPointF> warpTarget_;
    bool painted_ = false;
};
