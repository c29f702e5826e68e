/*
 * Runs each kind of capture from the request to the delivered image. An entry point calls begin(),
 * which checks the permission and sets m_isBusy, then takes a snapshot, captures a window or opens
 * the selector through runSelector(). The selector's answer comes back to handle(), which passes
 * an area to the waiting m_areaHandler or treats it as an ordinary capture. Finished captures go
 * through deliver(): history first, then the workflow, then focus back to the window used before.
 * Much of this happens in callbacks, so each path has to clear m_isBusy when it ends.
 */
#include "Capture/CaptureCoordinator.h"

#include "App/PermissionModel.h"
#include "Capture/CaptureLog.h"
#include "Capture/CaptureService.h"
#include "Capture/CountdownHUD.h"
#include "Capture/ScrollCaptureController.h"
#include "Capture/WindowComposer.h"
#include "Editor/Model/Document.h"
#include "Editor/Model/Renderer.h"
#include "History/HistoryStore.h"
#include "Platform/WindowFocus.h"
#include "Selector/AreaSelectorController.h"
#include "Settings/SettingsStore.h"
#include "Workflow/ActionExecutor.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// Image pixels per logical pixel of a whole-display snapshot.
double snapshotScale(const DisplaySnapshot& snapshot) {
    // An image 3840 pixels wide of a display 1920 wide gives 2.0; a frame without width counts as
    // 1.0 instead of dividing by zero.
    return snapshot.cgFrame.width() > 0 ? snapshot.image.width() / snapshot.cgFrame.width() : 1.0;
}

// Runs `work` on a later turn of the event loop, unless `context` is gone.
template <typename F> void later(QObject* context, F work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace

// The initialisers move the service, the selector and the focus out of `parts` before m_parts
// takes what is left. m_parts must therefore stay declared after those members, or their defaults
// would replace the parts passed in.
CaptureCoordinator::CaptureCoordinator(PermissionModel& permission, SettingsStore& settings,
                                       ActionExecutor& executor, HistoryStore& history,
                                       std::function<void()> onPermissionNeeded, Parts parts, QObject* parent)
    : QObject(parent), m_permission(permission), m_settings(settings), m_executor(executor), m_history(history),
      m_onPermissionNeeded(onPermissionNeeded ? std::move(onPermissionNeeded) : [] {}),
      m_service(parts.service ? std::move(parts.service) : std::make_unique<CaptureService>()),
      m_selector(parts.selector ? std::move(parts.selector) : std::make_unique<AreaSelectorController>()),
      m_countdown(std::make_unique<CountdownHUD>()),
      m_focus(parts.focus ? std::move(parts.focus) : WindowFocus::createDefault()), m_parts(std::move(parts)) {
    // Hooks left empty get the real implementation here, so the rest of the class calls them
    // without checking.
    if (!m_parts.windowList)
        m_parts.windowList = [] { return WindowList::onScreen(); };
    if (!m_parts.activeWindow)
        m_parts.activeWindow = [] { return WindowList::activeWindow(); };
    if (!m_parts.pointer)
        m_parts.pointer = [] { return QPointF(QCursor::pos()); };
    if (!m_parts.beep)
        m_parts.beep = [] { QApplication::beep(); };
    if (!m_parts.makeScrollCapture)
        m_parts.makeScrollCapture = [](CaptureService& service) {
            return std::make_unique<ScrollCaptureController>(service);
        };
    // Put off to a later turn so that construction does not wait for it, and skipped while the
    // permission is missing.
    if (m_permission.isGranted())
        later(this, [this] { m_service->refreshDisplays(); });
}

CaptureCoordinator::~CaptureCoordinator() = default;

// Claims the coordinator for one capture. False means that the caller must stop: either another
// capture is running, which is ignored silently, or the permission is missing and
// onPermissionNeeded has been called. After true, the caller has to see that m_isBusy is cleared
// on every way out.
bool CaptureCoordinator::begin() {
    if (m_isBusy)
        return false;
    m_permission.refresh();
    if (!m_permission.isGranted()) {
        m_onPermissionNeeded();
        return false;
    }
    m_isBusy = true;
    return true;
}

void CaptureCoordinator::captureScreen() {
    if (!begin())
        return;
    later(this, [this] {
        // The pointer is read on the later turn, so the display is the one under it when the
        // snapshot is taken.
        CaptureResult<DisplaySnapshot> snapshot = m_service->captureDisplay(m_parts.pointer());
        if (snapshot) {
            const double scale = snapshotScale(snapshot.value());
            deliver(CapturedImage{snapshot->image, scale}, WorkflowTrigger::afterScreenCapture);
        } else {
            fail("Screen capture", snapshot.failure().message());
        }
        m_isBusy = false;
    });
}

void CaptureCoordinator::captureArea() {
    if (begin())
        runSelector(SelectorOptions::Mode::area);
}

void CaptureCoordinator::captureAnyWindow() {
    if (begin())
        runSelector(SelectorOptions::Mode::window);
}

// Captures the rectangle of the last plain area selection again, without opening the selector.
void CaptureCoordinator::repeatArea() {
    const std::optional<QRectF> area = m_settings.settings().lastArea;
    if (!area) {
        // Must come before begin(): captureArea() calls begin() itself and would find the
        // coordinator busy.
        captureArea();
        return;
    }
    if (!begin())
        return;
    const QRectF rect = *area;
    later(this, [this, rect] {
        // The centre picks the display, also for an area that reaches over an edge.
        CaptureResult<DisplaySnapshot> snapshot = m_service->captureDisplay(rect.center());
        if (snapshot) {
            // The stored area is in global coordinates and the crop wants the display's own: x
            // 2000 on a display that starts at 1920 becomes 80.
            const QRectF local = rect.translated(-snapshot->cgFrame.x(), -snapshot->cgFrame.y());
            if (std::optional<QImage> image = snapshot->crop(local))
                deliver(CapturedImage{std::move(*image), snapshotScale(snapshot.value())},
                        WorkflowTrigger::afterAreaCapture);
        } else {
            fail("Repeat area", snapshot.failure().message());
        }
        m_isBusy = false;
    });
}

void CaptureCoordinator::captureActiveWindow() {
    if (!begin())
        return;
    // Without an active window nothing else would clear the flag, so it is cleared here before the
    // beep.
    const std::optional<WindowInfo> window = m_parts.activeWindow();
    if (!window) {
        m_isBusy = false;
        m_parts.beep();
        return;
    }
    captureWindow(window->id, [this] { m_isBusy = false; });
}

// m_isBusy stays set during the countdown, so another capture asked for meanwhile is refused.
// runSelector() does not call begin() again.
void CaptureCoordinator::captureAreaDelayed() {
    if (!begin())
        return;
    QPointer<CaptureCoordinator> self(this);
    m_countdown->run(delaySeconds, [self] {
        if (self)
            self->runSelector(SelectorOptions::Mode::area);
    });
}

// Lets the user select an area, then hands it to the scroll controller instead of delivering the
// selected image. The handler has to be in place before the selector opens, because handle() takes
// it out when the selection ends.
void CaptureCoordinator::captureScrolling(ScrollStitcher::Direction direction) {
    if (!begin())
        return;
    // Read now: a change while the selector is open does not reach this run.
    const ScrollCaptureController::Options options =
        ScrollCaptureController::Options::from(m_settings.settings(), direction);
    QPointer<CaptureCoordinator> self(this);
    m_areaHandler = [self, options](const CapturedImage&, const QRectF& globalRect) {
        if (!self)
            return;
        // handle() cleared the flag before calling this; the scrolling run claims it again until
        // its own callback.
        self->m_isBusy = true;
        // Made at the first scrolling capture and reused by later ones.
        if (!self->m_scrollCapture)
            self->m_scrollCapture = self->m_parts.makeScrollCapture(*self->m_service);
        self->m_scrollCapture->run(globalRect, options,
                                   [self](std::optional<CapturedImage> image,
                                          std::optional<ScrollCaptureController::EarlyStop> stop) {
                                       if (!self)
                                           return;
                                       self->m_isBusy = false;
                                       // The height of what was stitched, for the notice; 0 when
                                       // there is no image.
                                       const int kept = image ? image->image.height() : 0;
                                       if (image) {
                                           // The workflow can run other code, so `self` is checked
                                           // once more before the notice.
                                           self->deliver(*image, WorkflowTrigger::afterScrollCapture);
                                       } else {
                                           // Nothing delivered: a later capture must not activate the
                                           // window remembered for this one.
                                           self->m_returnFocus.reset();
                                       }
                                       // Told after the workflow, so that its own confirmation does
                                       // not replace this one: a part of the page must not pass for
                                       // all of it.
                                       if (self && (stop || !image))
                                           emit self->notice(
                                               ScrollCaptureController::stoppedEarlyMessage,
                                               ScrollCaptureController::stoppedEarlyDetail(kept));
                                   });
    };
    runSelector(SelectorOptions::Mode::area);
}

// Passes the selected image to `handler` and does not go through deliver(), so it adds nothing to
// the history and leaves lastArea as it was. Focus goes back before the handler runs. A cancelled
// selection does not call the handler.
void CaptureCoordinator::selectAreaForRecognition(std::function<void(const CapturedImage&)> handler) {
    if (!begin())
        return;
    QPointer<CaptureCoordinator> self(this);
    m_areaHandler = [self, handler = std::move(handler)](const CapturedImage& image, const QRectF&) {
        if (self)
            self->activateReturnFocus();
        if (handler)
            handler(image);
    };
    runSelector(SelectorOptions::Mode::area);
}

// Expects begin() to have succeeded. The window list and the options are taken now, the snapshots
// on a later turn; `started` measures from here and goes along to the selector.
void CaptureCoordinator::runSelector(SelectorOptions::Mode mode) {
    QElapsedTimer started;
    started.start();
    // Taken before any selector window exists, so none of ours is listed.
    const QList<WindowInfo> windows = m_parts.windowList();
    const SelectorOptions options = SelectorOptions::from(m_settings.settings(), mode);
    later(this, [this, started, windows, options] {
        CaptureResult<QList<DisplaySnapshot>> snapshots = m_service->captureAllDisplays();
        std::optional<QString> error;
        if (!snapshots)
            error = snapshots.failure().message();
        else if (snapshots->isEmpty())
            // The selector would end at once, as if cancelled; with nothing to
            // show the user must hear that the capture did not happen.
            error = QStringLiteral("No display to capture");
        if (error) {
            m_isBusy = false;
            // A handler left behind would receive the next ordinary area selection.
            m_areaHandler = nullptr;
            fail("Selector", *error);
            return;
        }
        QPointer<CaptureCoordinator> self(this);
        m_selector->begin(
            snapshots.value(), windows, options,
            [self](std::optional<SelectorResult> result) {
                if (self)
                    self->handle(std::move(result));
            },
            started);
    });
}

// Ends a selection in one of four ways: cancelled, window chosen, area for a waiting handler, or
// plain area.
void CaptureCoordinator::handle(std::optional<SelectorResult> result) {
    // Taken out before any branch, so a cancelled selection cannot leave it for the next one.
    const AreaHandler handler = std::exchange(m_areaHandler, nullptr);
    // Also needed when cancelled: the window used before the selector gets its focus back.
    m_returnFocus = m_selector->previousApp();
    if (!result) {
        m_isBusy = false;
        activateReturnFocus();
        return;
    }
    if (const SelectorResult::Window* window = result->asWindow()) {
        // Only the id is copied, as `result` is gone by the time the later turn runs. m_isBusy
        // stays set until captureWindow() calls done.
        const quint32 id = window->id;
        later(this, [this, id] { captureWindow(id, [this] { m_isBusy = false; }); });
        return;
    }
    const SelectorResult::Area& area = *result->asArea();
    // The selector has already cut out the image, so no capture is pending. The flag is cleared
    // before the handler runs, because a scrolling capture sets it again there.
    m_isBusy = false;
    if (handler) {
        handler(area.image, area.globalRect);
        return;
    }
    AppSettings settings = m_settings.settings();
    // Only a plain selection gets this far, so areas chosen for scrolling or recognition do not
    // change what repeatArea() repeats.
    settings.lastArea = area.globalRect;
    m_settings.setSettings(settings);
    deliver(area.image, WorkflowTrigger::afterAreaCapture);
}

// Captures one window, puts the chosen background behind it and delivers it. The background
// settings are read at the start, so a change during the capture does not reach it. `done` runs
// once on success or failure and is how the callers clear m_isBusy; it is skipped when the
// coordinator is gone, since their lambdas hold its pointer.
void CaptureCoordinator::captureWindow(quint32 window, std::function<void()> done) {
    const AppSettings settings = m_settings.settings();
    const WindowBackground background = settings.windowBackground;
    const RGBAColor color = settings.windowBackgroundColor;
    QPointer<CaptureCoordinator> self(this);
    m_service->captureWindow(window, [self, window, background, color,
                                      done = std::move(done)](CaptureResult<CapturedImage> captured) {
        if (!self)
            return;
        if (!captured) {
            self->fail("Window capture", captured.failure().message());
            // Nothing was delivered, so nothing may give focus to the window
            // the selector remembered for this capture.
            self->m_returnFocus.reset();
            done();
            return;
        }
        const CapturedImage plain = captured.value();
        // A continuation rather than a plain sequence, because the wallpaper arrives through a
        // callback while the other backgrounds are ready at once.
        auto finish = [self, plain, done](const std::optional<WindowComposer::Backdrop>& backdrop) {
            if (!self)
                return;
            // Starts as the plain window, so a composition that fails still delivers the capture.
            CapturedImage result = plain;
            if (backdrop) {
                if (std::optional<QImage> composed = WindowComposer::compose(plain.image, plain.scale, *backdrop))
                    result.image = std::move(*composed);
            }
            self->deliver(result, WorkflowTrigger::afterWindowCapture);
            done();
        };
        switch (background) {
        case WindowBackground::transparent:
            // Backdrop::none() still goes through the composer, while the nullopt of noShadow
            // skips it and delivers the window as captured.
            finish(WindowComposer::Backdrop::none());
            return;
        case WindowBackground::solidColor:
            finish(WindowComposer::Backdrop::withColor(color));
            return;
        case WindowBackground::noShadow:
            finish(std::nullopt);
            return;
        case WindowBackground::wallpaper: {
            // The window's centre tells the service which wallpaper is meant; it stays at (0, 0)
            // when the window has left the list.
            QPointF near;
            for (const WindowInfo& info : self->m_parts.windowList()) {
                if (info.id == window) {
                    near = info.frame.center();
                    break;
                }
            }
            self->m_service->wallpaper(near, [finish, color](std::optional<QImage> picture) {
                // Without a picture the background colour from the settings takes its place.
                finish(picture ? WindowComposer::Backdrop::withImage(std::move(*picture))
                               : WindowComposer::Backdrop::withColor(color));
            });
            return;
        }
        }
    });
}

// The last step shared by all captures that run a workflow. The history entry is made first
// because the workflow context carries its id; the signal comes last, when the actions have been
// started and the focus is settled.
void CaptureCoordinator::deliver(const CapturedImage& capture, WorkflowTrigger trigger) {
    const QUuid id = m_history.add(capture, QDateTime::currentDateTime());
    const bool downscale = m_settings.settings().downscaleToStandardResolution;
    WorkflowContext context;
    // Rendered only when an action asks for it. The capture and the flag are copied, so the
    // function can still be called after deliver() has returned.
    context.image = [capture, downscale]() -> std::optional<CapturedImage> {
        return Renderer::render(Document::fromCaptured(capture), downscale);
    };
    context.capture = capture;
    context.historyID = id;
    const ActionExecutor::Outcome outcome = m_executor.run(trigger, context);
    // An opened editor should keep the focus, so the earlier window is activated only without one.
    if (!outcome.performed.contains(WorkflowAction::openEditor))
        activateReturnFocus();
    // Matters when the editor was opened: the remembered window must not be activated by a later
    // capture.
    m_returnFocus.reset();
    emit delivered(id, trigger);
}

void CaptureCoordinator::activateReturnFocus() {
    // The exchange empties the member, so a remembered window is activated at most once.
    if (const std::optional<quint32> window = std::exchange(m_returnFocus, std::nullopt))
        m_focus->activate(*window);
}

// Only logs and beeps; clearing m_isBusy and the remembered focus is left to the caller.
void CaptureCoordinator::fail(const char* operation, const QString& message) {
    qCWarning(lcCapture, "%s failed: %s", operation, qUtf8Printable(message));
    m_parts.beep();
}

// Hands the selector snapshots ahead of time, so that it can prepare before a capture. It refuses
// while a capture or a selection is running, and a failed snapshot only returns false, with no
// beep, because the user asked for nothing. m_isBusy is not set, as all the work ends before it
// returns.
bool CaptureCoordinator::prewarm() {
    if (m_isBusy || m_selector->isSelecting())
        return false;
    CaptureResult<QList<DisplaySnapshot>> snapshots = m_service->captureAllDisplays();
    if (!snapshots)
        return false;
    m_selector->prewarm(snapshots.value());
    return true;
}
