#pragma once

#include "Capture/CaptureError.h"
#include "Capture/CapturedImage.h"
#include "Capture/ScrollCaptureOverlay.h"
#include "Capture/ScrollStitcher.h"
#include "Platform/InputMonitor.h"
#include "Platform/SyntheticInput.h"
#include "Settings/AppSettings.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CaptureService;

// Turns a rectangle of the screen into one tall image of a scrolled page: it
// turns the wheel under the rectangle, captures the rectangle after every
// step, stitches the frames, shows its progress in the overlay, and stops on
// the user's request, at the page's end, at the height limit or when frames
// stop lining up.
//
// One wheel notch moves different applications by different distances, so the
// first step sends a single notch and measures how far the page moved; every
// later step sends as many notches as fit in the wanted step and tells the
// stitcher to expect their sum.
class ScrollCaptureController : public QObject {
    Q_OBJECT
public:
    struct Options {
        ScrollStitcher::Direction direction = ScrollStitcher::Direction::down;
        // Height limit of the result in image pixels (not scaled).
        int maxHeight = ScrollStitcher::defaultMaxHeight;
        // Pause after each scroll step before the frame is taken.
        std::chrono::milliseconds settle{220};
        // Turn the wheel the other way.
        bool reversed = false;

        static Options from(const AppSettings& settings, ScrollStitcher::Direction direction);
    };
    // Why a run ended before the end of the page without the user asking.
    // The height limit is none: the user chose it.
    enum class EarlyStop {
        unaligned,     // frames stopped lining up
        captureFailed, // a frame could not be captured
        stepLimit,     // maxSteps steps were taken
    };
    using Completion = std::function<void(std::optional<CapturedImage>, std::optional<EarlyStop>)>;

    // What the user is told when a run stopped early or kept nothing.
    static inline const QString stoppedEarlyMessage = QStringLiteral("Couldn\u2019t Capture the Whole Page");
    // How much was kept: `keptHeight` image pixels, none when 0.
    static QString stoppedEarlyDetail(int keptHeight);

    static constexpr int maxSteps = 500;
    static constexpr std::chrono::milliseconds firstWait{150};

    // Null input or monitor: nothing is scrolled, nothing is watched.
    explicit ScrollCaptureController(CaptureService& service,
                                     std::unique_ptr<SyntheticInput> input = SyntheticInput::createDefault(),
                                     std::unique_ptr<InputMonitor> monitor = InputMonitor::createDefault(),
                                     QObject* parent = nullptr);
    ~ScrollCaptureController() override;

    // `area` in global logical coordinates. Returns at once; `completion` runs
    // exactly once, later, with the stitched image at the first frame's scale,
    // or with nothing when the first frame could not be taken or the image
    // could not be drawn, and with the reason when the run stopped early. A
    // run asked for while one is going gets nothing.
    void run(const QRectF& area, const Options& options, Completion completion);

    bool isRunning() const { return m_run != nullptr; }
    // Ends the run at its next check: before the next step or after the
    // current pause.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    ScrollCaptureOverlay& overlay() { return m_overlay; }

    // Logical pixels to scroll per step for an area this high.
    static int scrollStep(double areaHeight);
    // +1 to turn the wheel away from the user (page towards its start), −1
    // towards the user.
    static int wheelSign(ScrollStitcher::Direction direction, bool reversed);
    // Notches for a step of `stepPixels` once one notch is known to move the
    // page `pixelsPerNotch`; one while it is not known.
    static int notchesFor(int stepPixels, std::optional<double> pixelsPerNotch);

private:
    struct Run;

    void takeFirstFrame(quint64 id);
    void nextStep(quint64 id);
    void takeFrame(quint64 id);
    void retry(quint64 id);
    bool lookAgain(quint64 id, void (ScrollCaptureController::*look)(quint64));
    void stepAppended(quint64 id);
    void finish(quint64 id, std::optional<EarlyStop> stop = std::nullopt);
    void cleanUp();
    void capture(quint64 id, std::function<void(CaptureResult<CapturedImage>)> done);
    void after(std::chrono::milliseconds wait, quint64 id, void (ScrollCaptureController::*next)(quint64));
    bool current(quint64 id) const;
    void onPress(InputMonitor::Press press, bool inOwnWindow);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CaptureService& m_service;
    std::unique_ptr<SyntheticInput> m_input;
    std::unique_ptr<InputMonitor> m_monitor;
    ScrollCaptureOverlay m_overlay;
    bool m_stopRequested = false;
    std::unique_ptr<Run> m_run;
    quint64 m_nextRunID = 1;
};
