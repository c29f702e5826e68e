#include "Selector/AreaSelectorController.h"

#include "Capture/CaptureLog.h"
#include "Platform/PointerWarp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

AreaSelectorController::AreaSelectorController(std::unique_ptr<WindowFocus> focus, QObject* parent)
    : QObject(parent), focus_(std::move(focus)) {}

AreaSelectorController::~AreaSelectorController() {
    for (SelectorOverlayView* view : std::as_const(windows_)) {
        view->setDelegate(nullptr);
        delete view;
    }
    qDeleteAll(idle_);
}

void AreaSelectorController::begin(const QList<DisplaySnapshot>& snapshots,
                                   const QList<WindowInfo>& appWindows, const SelectorOptions& options,
                                   Completion completion, QElapsedTimer started) {
    if (isSelecting() || snapshots.isEmpty()) {
        // A call that starts nothing must not leave its caller the window of an
        // earlier selection to re-activate; a running selection keeps its own.
        const std::optional<quint32> running = isSelecting() ? previousApp_ : std::nullopt;
        previousApp_.reset();
        if (completion)
            completion(std::nullopt);
        if (isSelecting())
            previousApp_ = running;
        return;
    }
    completion_ = std::move(completion);
    previousApp_ = focus_ ? focus_->activeForeignWindow() : std::nullopt;
    started_ = started.isValid() ? started : QElapsedTimer();
    if (!started_.isValid())
        started_.start();

    const QPointF pointer = PointerWarp::position().value_or(QPointF(QCursor::pos()));
    SelectorOverlayView* key = nullptr;
    for (const DisplaySnapshot& snapshot : snapshots) {
        SelectorOverlayView* view = idle_.take(snapshot.displayID);
        if (view)
            view->reset(snapshot, appWindows, options);
        else
            view = new SelectorOverlayView(snapshot, appWindows, options);
        view->setDelegate(this);
        const auto screens = QGuiApplication::screens();
        for (QScreen* screen : screens) {
            if (screen->name() == snapshot.displayID)
                view->setScreen(screen);
        }
        view->setGeometry(snapshot.windowFrame.toAlignedRect());
        view->setInitialCursor(pointer);
        if (snapshot.cgFrame.contains(pointer) && pointer.x() < snapshot.cgFrame.right() &&
            pointer.y() < snapshot.cgFrame.bottom())
            key = view;
        connect(view, &SelectorOverlayView::firstPainted, this, &AreaSelectorController::overlayPainted,
                Qt::UniqueConnection);
        windows_.append(view);
    }
    // Displays that are gone keep no window.
    qDeleteAll(idle_);
    idle_.clear();
    unpainted_ = int(windows_.size());
    for (SelectorOverlayView* view : std::as_const(windows_)) {
        view->show();
        view->raise();
    }
    (key ? key : windows_.first())->grabKeyboard();
}

void AreaSelectorController::prewarm(const QList<DisplaySnapshot>& snapshots) {
    if (isSelecting())
        return;
    for (const DisplaySnapshot& snapshot : snapshots) {
        if (idle_.contains(snapshot.displayID))
            continue;
        auto* view = new SelectorOverlayView(snapshot, {}, SelectorOptions{});
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->name() == snapshot.displayID)
                view->setScreen(screen);
        }
        // Shown in place for one frame: without a pointer position it draws
        // only the snapshot, which is what the display shows anyway. Only a
        // window on screen makes the X server take in its backing store's
        // pages, which otherwise costs the first real selection a few hundred
        // milliseconds at 4K. It takes neither the focus, the keyboard nor
        // the pointer.
        view->setGeometry(snapshot.windowFrame.toAlignedRect());
        view->setAttribute(Qt::WA_ShowWithoutActivating);
        // The pointer passes through it, so no enter or click reaches it (an
        // enter would take the keyboard).
        view->setWindowFlag(Qt::WindowTransparentForInput, true);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(
            view, &SelectorOverlayView::firstPainted, view,
            [this, view] {
                QTimer::singleShot(0, view, [this, view] {
                    view->setAttribute(Qt::WA_ShowWithoutActivating, false);
                    view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
                    // A selection may have taken the window over meanwhile.
                    if (!windows_.contains(view)) {
                        if (QWidget::keyboardGrabber() == view)
                            view->releaseKeyboard();
                        view->hide();
                        view->releaseSnapshot();
                    }
                    // Changing a flag hides the window: a selection that took it
                    // over in this moment gets it back as it was.
                    const bool shown = view->isVisible();
                    const bool hadKeyboard = QWidget::keyboardGrabber() == view;
                    view->setWindowFlag(Qt::WindowTransparentForInput, false);
                    if (shown) {
                        view->show();
                        view->raise();
                        if (hadKeyboard)
                            view->grabKeyboard();
                    }
                    if (--warming_ == 0)
                        emit prewarmed();
                });
            },
            Qt::SingleShotConnection);
        ++warming_;
        view->show();
        idle_.insert(snapshot.displayID, view);
    }
    if (warming_ == 0)
        emit prewarmed();
}

void AreaSelectorController::overlayPainted() {
    if (!isSelecting() || --unpainted_ != 0)
        return;
    const double ms = started_.nsecsElapsed() / 1e6;
    qCInfo(lcCapture, "Selector overlay shown in %.0f ms", ms);
    emit overlayShown(ms);
}

void AreaSelectorController::activatePreviousApp() {
    if (previousApp_ && focus_)
        focus_->activate(*previousApp_);
}

void AreaSelectorController::finish(std::optional<SelectorResult> result) {
    if (!isSelecting())
        return;
    const QList<SelectorOverlayView*> views = std::exchange(windows_, {});
    for (SelectorOverlayView* view : views) {
        view->setDelegate(nullptr);
        view->releaseKeyboard();
        view->hide();
        view->releaseSnapshot();
        if (SelectorOverlayView* old = idle_.value(view->snapshot().displayID); old && old != view)
            old->deleteLater();
        idle_.insert(view->snapshot().displayID, view);
    }
    Completion completion = std::exchange(completion_, nullptr);
    if (completion)
        completion(std::move(result));
}

void AreaSelectorController::selectorViewDidSelect(SelectorOverlayView* view, const QRectF& localRect) {
    if (!windows_.contains(view))
        return;
    const DisplaySnapshot& snapshot = view->snapshot();
    std::optional<QImage> image = snapshot.crop(localRect);
    if (!image) {
        finish(std::nullopt);
        return;
    }
    const QRectF global = localRect.translated(snapshot.cgFrame.topLeft());
    finish(SelectorResult::area(CapturedImage{std::move(*image), snapshot.scale()}, global));
}

void AreaSelectorController::selectorViewDidPickWindow(SelectorOverlayView* view, quint32 window) {
    if (windows_.contains(view))
        finish(SelectorResult::window(window));
}

void AreaSelectorController::selectorViewDidCancel(SelectorOverlayView* view) {
    if (windows_.contains(view))
        finish(std::nullopt);
}
