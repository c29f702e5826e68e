/*
 * Takes a tall capture by scrolling: it captures a region, sends wheel notches to its centre,
 * waits, captures again and gives each frame to a stitcher. Control passes through timers and
 * capture callbacks, from the first frame to a loop of nextStep and takeFrame, with retry for
 * frames that do not line up. Once the first frame is stored, every end goes through finish, which
 * builds the image off this thread, calls the completion and cleans up. All progress sits in one
 * Run, whose id each delayed callback checks, so one left from an ended run does nothing.
 */
#include "Capture/ScrollCaptureController.h"

#include "Capture/CaptureLog.h"
#include "Capture/CaptureService.h"
#include "Capture/ImageImport.h"
#include "Support/FutureContinuation.h"

#include <QCoreApplication>
#include <QFuture>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

// The state of one capture. It exists from run() to cleanUp(), and its presence is what makes a
// second run() refuse.
struct ScrollCaptureController::Run {
    quint64 id = 0;
    QRectF area;
    Options options;
    Completion completion;
    std::optional<QPointF> pointer; // where the pointer was before the run
    QPointF centre;
    int step = 0;       // logical pixels per step
    double scale = 1;   // of the first frame
    int stepPixels = 0; // image pixels per step
    // Empty until the first frame arrives. finish() reads it unchecked, so it may only be reached
    // after that.
    std::optional<ScrollStitcher> stitcher;
    int steps = 0;
    bool retried = false; // the last step needed a second attempt
    int looks = 0;        // further looks at a page that seemed not to move, this step
    int notches = 0;      // sent in the current step
    // Learnt from the first step that moved the page; until then each step sends a single notch.
    std::optional<double> pixelsPerNotch;
};

// `settle` is the base wait: one before a step's frame, double before a retry or a further look,
// so slow waits 420 ms and then 840 ms.
ScrollCaptureController::Options ScrollCaptureController::Options::from(const AppSettings& settings,
                                                                        ScrollStitcher::Direction direction) {
    Options options;
    options.direction = direction;
    // A hand-edited height beyond what the history can read back would make
    // a capture that cannot be reopened.
    options.maxHeight = std::min(settings.scrollMaxHeight, ImageImport::largestCapture.height());
    switch (settings.scrollSpeed) {
    case AppSettings::ScrollSpeed::slow:
        options.settle = 420ms;
        break;
    case AppSettings::ScrollSpeed::normal:
        options.settle = 220ms;
        break;
    case AppSettings::ScrollSpeed::fast:
        options.settle = 110ms;
        break;
    }
    options.reversed = settings.scrollReversed;
    return options;
}

ScrollCaptureController::ScrollCaptureController(CaptureService& service,
                                                 std::unique_ptr<SyntheticInput> input,
                                                 std::unique_ptr<InputMonitor> monitor, QObject* parent)
    : QObject(parent), m_service(service), m_input(std::move(input)), m_monitor(std::move(monitor)) {
    // Both the monitor and the input may be null, so each use tests them first.
    if (m_monitor)
        connect(m_monitor.get(), &InputMonitor::pressed, this, &ScrollCaptureController::onPress);
}

// A run still going is undone, but its completion is dropped without being called.
ScrollCaptureController::~ScrollCaptureController() {
    if (m_run)
        cleanUp();
}

// 55 % of the area's height, so that neighbouring frames share the other 45 % to be aligned on:
// 1000 gives 550. Small areas get at least 20.
int ScrollCaptureController::scrollStep(double areaHeight) {
    return std::max(20, int(areaHeight * 0.55));
}

// Down is -1 and up is 1; `reversed` swaps them, so down with reversed scrolling gives 1.
int ScrollCaptureController::wheelSign(ScrollStitcher::Direction direction, bool reversed) {
    return ((direction == ScrollStitcher::Direction::down) != reversed) ? -1 : 1;
}

// How many whole notches fit in a step: 880 pixels at 120 a notch is 7.33, so 7. An unknown, zero,
// negative or NaN distance gives 1. The clamp keeps a tiny distance from overflowing the int, and
// the lower bound keeps a step from sending nothing.
int ScrollCaptureController::notchesFor(int stepPixels, std::optional<double> pixelsPerNotch) {
    if (!pixelsPerNotch || !(*pixelsPerNotch > 0))
        return 1;
    // Never more than the step, so neighbouring frames keep their overlap.
    return std::max(1, int(std::clamp(stepPixels / *pixelsPerNotch, 0.0, 10000.0)));
}

// The number is grouped as the default locale does it; zero or less counts as nothing kept.
QString ScrollCaptureController::stoppedEarlyDetail(int keptHeight) {
    if (keptHeight <= 0)
        return QStringLiteral("Stopped early, nothing kept");
    return QStringLiteral("Stopped early, ") + QLocale().toString(keptHeight) + QStringLiteral(" px kept");
}

bool ScrollCaptureController::current(quint64 id) const {
    return m_run && m_run->id == id;
}

void ScrollCaptureController::run(const QRectF& area, const Options& options, Completion completion) {
    if (m_run) {
        // The refusal arrives from the event loop, never inside this call, with neither an image
        // nor a reason to stop.
        QTimer::singleShot(0, this, [completion = std::move(completion)] {
            if (completion)
                completion(std::nullopt, std::nullopt);
        });
        return;
    }
    // A request left from the run before would end this one at its first step.
    m_stopRequested = false;
    m_overlay.model().setHeight(0);
    m_overlay.model().setStatus(QStringLiteral("Scrolling…"));

    m_run = std::make_unique<Run>();
    Run& run = *m_run;
    run.id = m_nextRunID++;
    run.area = area;
    run.options = options;
    run.completion = std::move(completion);

    m_overlay.show(area, [self = QPointer(this)] {
        if (self)
            self->requestStop();
    });
    if (m_monitor)
        m_monitor->start();
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Read before takeFirstFrame moves the pointer, so that cleanUp can put it back.
    if (m_input)
        run.pointer = m_input->pointerPosition();
    run.centre = area.center();
    run.step = scrollStep(area.height());
    after(firstWait, run.id, &ScrollCaptureController::takeFirstFrame);
}

// Runs a step later if its run is still the current one. The steps rely on this check and use
// m_run without testing it.
void ScrollCaptureController::after(std::chrono::milliseconds wait, quint64 id,
                                    void (ScrollCaptureController::*next)(quint64)) {
    QTimer::singleShot(wait, this, [this, id, next] {
        if (current(id))
            (this->*next)(id);
    });
}

// The same guard for captures: a result that comes after the run has ended is dropped, so `done`
// may use m_run freely. The weak pointer covers a controller destroyed while the service is still
// at work.
void ScrollCaptureController::capture(quint64 id, std::function<void(CaptureResult<CapturedImage>)> done) {
    m_service.captureRegion(m_run->area, [self = QPointer(this), id,
                                          done = std::move(done)](CaptureResult<CapturedImage> result) {
        if (self && self->current(id))
            done(std::move(result));
    });
}

void ScrollCaptureController::onPress(InputMonitor::Press press, bool inOwnWindow) {
    if (!m_run)
        return;
    switch (press) {
    case InputMonitor::Press::escapeKey:
        requestStop();
        break;
    case InputMonitor::Press::leftButton:
    case InputMonitor::Press::rightButton:
        // Only clicks in other applications stop; ours handle their own (the
        // bar's "Done" stops, its background does not).
        if (!inOwnWindow)
            requestStop();
        break;
    case InputMonitor::Press::otherButton:
    case InputMonitor::Press::otherKey:
        break;
    }
}

bool ScrollCaptureController::eventFilter(QObject* watched, QEvent* event) {
    // Escape in any window of ours stops the run and goes no further, not as
    // a shortcut either.
    if (m_run && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        requestStop();
        // Accepting a ShortcutOverride makes Qt send the key as an ordinary press instead of
        // running a shortcut; that press is then caught here too.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ScrollCaptureController::takeFirstFrame(quint64 id) {
    if (m_input)
        m_input->warpPointer(m_run->centre);
    capture(id, [this, id](CaptureResult<CapturedImage> result) {
        Run& run = *m_run;
        if (!result) {
            qCCritical(lcScroll, "Scroll capture: first frame failed: %s",
                       qUtf8Printable(result.failure().message()));
            // Moved out first, since the handler may destroy this object and the run with it. The
            // run still counts as current during the call, so a run() made from the handler is
            // refused.
            Completion completion = std::move(run.completion);
            QPointer self(this);
            if (completion)
                completion(std::nullopt, EarlyStop::captureFailed);
            if (self && current(id))
                cleanUp();
            return;
        }
        run.scale = result->scale;
        run.stepPixels = int(run.step * run.scale);
        // How far one notch moves this page is learnt on the first step; until
        // then nothing is expected.
        run.stitcher.emplace(run.options.direction, run.options.maxHeight, std::nullopt);
        run.stitcher->append(result->image);
        m_overlay.model().setHeight(run.stitcher->totalHeight());
        nextStep(id);
    });
}

// The stop request is looked at here and in takeFrame, so it takes effect between captures and
// keeps what has been stitched.
void ScrollCaptureController::nextStep(quint64 id) {
    Run& run = *m_run;
    if (m_stopRequested) {
        finish(id);
        return;
    }
    if (run.steps >= maxSteps) {
        qCInfo(lcScroll, "Scroll capture stopped after %d steps", maxSteps);
        finish(id, EarlyStop::stepLimit);
        return;
    }
    ++run.steps;
    // Only the looks start afresh with each step; `retried` has to survive until the next frame is
    // judged.
    run.looks = 0;
    // Kept in the run because stepAppended divides the measured offset by it.
    run.notches = notchesFor(run.stepPixels, run.pixelsPerNotch);
    // The notches go to the centre of the area wherever the user has taken
    // the pointer meanwhile (to the bar's "Done", say).
    if (m_input)
        m_input->scrollWheel(run.notches * wheelSign(run.options.direction, run.options.reversed), run.centre);
    after(run.options.settle, id, &ScrollCaptureController::takeFrame);
}

// Measures the wheel once. If the first notch moved the page 120 pixels and a step is 880, later
// steps send 7 notches and the stitcher is told to expect 840.
void ScrollCaptureController::stepAppended(quint64) {
    Run& run = *m_run;
    m_overlay.model().setHeight(run.stitcher->totalHeight());
    if (run.pixelsPerNotch || run.stitcher->steps().empty())
        return;
    const int offset = run.stitcher->steps().back().offset;
    if (offset <= 0)
        return;
    run.pixelsPerNotch = double(offset) / run.notches;
    const int notches = notchesFor(run.stepPixels, run.pixelsPerNotch);
    run.stitcher->setExpectedOffset(int(std::lround(notches * *run.pixelsPerNotch)));
}

void ScrollCaptureController::takeFrame(quint64 id) {
    if (m_stopRequested) {
        finish(id);
        return;
    }
    capture(id, [this, id](CaptureResult<CapturedImage> result) {
        Run& run = *m_run;
        if (!result) {
            qCInfo(lcScroll, "Scroll capture stopped: a frame could not be captured: %s",
                   qUtf8Printable(result.failure().message()));
            // Unlike a failed first frame, this still delivers the part stitched so far.
            finish(id, EarlyStop::captureFailed);
            return;
        }
        using Kind = ScrollStitcher::AppendResult::Kind;
        switch (run.stitcher->append(result->image).kind) {
        case Kind::appended:
            stepAppended(id);
            run.retried = false;
            nextStep(id);
            return;
        case Kind::unchanged:
            // At the normal speed the end is accepted after waits of 220, 440 and 440 ms, with all
            // three frames unchanged.
            if (lookAgain(id, &ScrollCaptureController::takeFrame))
                return;
            m_overlay.model().setStatus(QStringLiteral("Reached the end"));
            finish(id);
            return;
        case Kind::complete:
            // The frame that reached the limit is stored: show the height the
            // image will have.
            m_overlay.model().setHeight(run.stitcher->totalHeight());
            m_overlay.model().setStatus(QStringLiteral("Reached the maximum height"));
            finish(id);
            return;
        case Kind::unaligned:
            // One second attempt is allowed, but not in two steps running: if the step before
            // needed one too, the capture ends here.
            if (run.retried) {
                qCInfo(lcScroll, "Scroll capture stopped: frames could not be aligned");
                finish(id, EarlyStop::unaligned);
                return;
            }
            // No notches are sent before the retry, so it sees the same scroll position after more
            // time to redraw.
            after(2 * run.options.settle, id, &ScrollCaptureController::retry);
            return;
        }
    });
}

void ScrollCaptureController::retry(quint64 id) {
    capture(id, [this, id](CaptureResult<CapturedImage> result) {
        Run& run = *m_run;
        using Kind = ScrollStitcher::AppendResult::Kind;
        // A failed capture leaves this empty, which equals no Kind, so it falls through to the
        // unaligned end below.
        const std::optional<Kind> kind =
            result ? std::optional(run.stitcher->append(result->image).kind) : std::nullopt;
        if (kind == Kind::appended) {
            stepAppended(id);
            // Set after a successful second attempt, so that the next frame that does not line up
            // ends the run.
            run.retried = true;
            nextStep(id);
            return;
        }
        if (kind == Kind::unchanged && lookAgain(id, &ScrollCaptureController::retry))
            return;
        qCInfo(lcScroll, "Scroll capture stopped: frames could not be aligned");
        // A second look that finds the page where it was shows its end; one
        // that reaches the maximum height ends where the user asked.
        if (kind == Kind::unchanged || kind == Kind::complete)
            finish(id);
        else
            finish(id, EarlyStop::unaligned);
    });
}

// A page that shows what it showed before the step may only not have redrawn
// yet (a busy terminal does so late): it has reached its end once it stays put
// over two longer looks.
bool ScrollCaptureController::lookAgain(quint64 id, void (ScrollCaptureController::*look)(quint64)) {
    Run& run = *m_run;
    // The count is shared by takeFrame and retry, so a step gets two further looks in all,
    // whichever asks.
    if (run.looks >= 2)
        return false;
    ++run.looks;
    after(2 * run.options.settle, id, look);
    return true;
}

void ScrollCaptureController::finish(quint64 id, std::optional<EarlyStop> stop) {
    Run& run = *m_run;
    m_overlay.model().setStatus(QStringLiteral("Stitching…"));
    // The worker gets its own copy, as the run and its stitcher may be destroyed while the image
    // is being built.
    const ScrollStitcher copy = *run.stitcher;
    continueLater(QtConcurrent::run([copy] { return copy.makeImage(); }), this,
                  [this, id, stop](std::optional<QImage> image) {
                      if (!current(id))
                          return;
                      std::optional<CapturedImage> result;
                      if (image) {
                          m_overlay.model().setHeight(image->height());
                          result = CapturedImage{std::move(*image), m_run->scale};
                      }
                      // As for a failed first frame: taken out of the run before the call, and
                      // cleaned up afterwards only if this object and the run are still there.
                      Completion completion = std::move(m_run->completion);
                      QPointer self(this);
                      if (completion)
                          completion(std::move(result), stop);
                      if (self && current(id))
                          cleanUp();
                  });
}

// Needs a run. It undoes what run() set up and puts the pointer back, which must come before the
// reset because the position is stored in the run.
void ScrollCaptureController::cleanUp() {
    if (m_monitor)
        m_monitor->stop();
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_overlay.hide();
    if (m_run->pointer && m_input)
        m_input->warpPointer(*m_run->pointer);
    m_run.reset();
}
