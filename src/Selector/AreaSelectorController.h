#pragma once

#include "Capture/DisplaySnapshot.h"
#include "Capture/WindowList.h"
#include "Platform/WindowFocus.h"
#include "Selector/SelectorOptions.h"
#include "Selector/SelectorOverlayView.h"
#include "Selector/SelectorResult.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Runs one selection over every display at once: one overlay per display
// snapshot, the one under the pointer holding the keyboard. Whichever overlay
// finishes first decides the one result (an area, a window, or nothing); then
// every overlay goes away and the completion runs, exactly once per begin().
class AreaSelectorController : public QObject, public SelectorOverlayViewDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(std::optional<SelectorResult>)>;

    explicit AreaSelectorController(std::unique_ptr<WindowFocus> focus = WindowFocus::createDefault(),
                                    QObject* parent = nullptr);
    ~AreaSelectorController() override;

    // Opens the overlays and returns; `completion` runs later, or at once with
    // nothing when a selection is already running or there are no snapshots.
    // `started` times the log line "Selector overlay shown in N ms" (from the
    // call when not given), written once every overlay has painted.
    void begin(const QList<DisplaySnapshot>& snapshots, const QList<WindowInfo>& appWindows,
               const SelectorOptions& options, Completion completion, QElapsedTimer started = {});

    // The window that was active when the last begin() was called, unless it
    // was ours; nothing after a begin() that did not start a selection.
    std::optional<quint32> previousApp() const { return previousApp_; }
    // Gives the keyboard back to previousApp(), when there is one.
    void activatePreviousApp();

    bool isSelecting() const { return !windows_.isEmpty(); }
    // Makes the overlay of every display that has none yet and shows it for
    // one frame, so that the first selection does not pay for a fresh window
    // and backing store. The snapshots should be the displays as they are
    // now. Does nothing while a selection runs.
    void prewarm(const QList<DisplaySnapshot>& snapshots);
    // The hidden overlays kept for the next selection.
    int idleWindowCount() const { return int(idle_.size()); }
    // The overlays of the running selection, in snapshot order.
    const QList<SelectorOverlayView*>& windows() const { return windows_; }

    void selectorViewDidSelect(SelectorOverlayView* view, const QRectF& localRect) override;
    void selectorViewDidPickWindow(SelectorOverlayView* view, quint32 window) override;
    void selectorViewDidCancel(SelectorOverlayView* view) override;

signals:
    // Every overlay has painted once; `ms` as logged.
    void overlayShown(double ms);
    // The windows made by prewarm() have painted and gone again.
    void prewarmed();

private:
    void finish(std::optional<SelectorResult> result);
    void overlayPainted();

    std::unique_ptr<WindowFocus> focus_;
    QList<SelectorOverlayView*> windows_;
    // Overlays of ended runs, hidden, by display. A new window would start
    // with a fresh backing store, and touching every page of it costs more
    // than all the rest of opening the selector.
    QHash<QString, SelectorOverlayView*> idle_;
    Completion completion_;
    std::optional<quint32> previousApp_;
    QElapsedTimer started_;
    int unpainted_ = 0;
    int warming_ = 0;
};
