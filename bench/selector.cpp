// How long the selector takes to appear: from handing the snapshots to the
// controller to the first paint of its overlay, at 1920×1080 and 3840×2160;
// the median of repeated openings, and the very first one on its own.
// Starts its own X session of the size it needs (through scripts/with-x11).
#include "Capture/CaptureService.h"
#include "Selector/AreaSelectorController.h"
#include "support/BenchUtil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRuns = 15;
const char* const kSizeVariable = "CORVILANT_BENCH_SELECTOR_SIZE";

// One opening: begin() until every overlay has painted, then Escape.
double openOnce(AreaSelectorController& controller, const QList<DisplaySnapshot>& snapshots) {
    double shown = -1;
    const auto c =
        QObject::connect(&controller, &AreaSelectorController::overlayShown, [&](double ms) { shown = ms; });
    bool done = false;
    controller.begin(snapshots, {}, {}, [&](std::optional<SelectorResult>) { done = true; });
    while (shown < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    controller.selectorViewDidCancel(controller.windows().first());
    while (!done)
        QCoreApplication::processEvents();
    QElapsedTimer settle; // the overlays go away
    settle.start();
    while (settle.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return shown;
}

int measure(const char* figureName, const char* firstName) {
    CaptureService service;
    auto snapshots = service.captureAllDisplays();
    if (!snapshots) {
        std::fprintf(stderr, "bench selector: no snapshot\n");
        return 1;
    }
    AreaSelectorController controller;
    // The first opening also pays for the overlay's new backing store; later
    // ones reuse the window.
    bench::figure(firstName, openOnce(controller, snapshots.value()), "ms");
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
        times.push_back(openOnce(controller, snapshots.value()));
    std::sort(times.begin(), times.end());
    bench::figure(figureName, times[times.size() / 2], "ms");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray size = qgetenv(kSizeVariable);
    if (size.isEmpty()) {
        // The parent: one child session per screen size.
        QCoreApplication app(argc, argv);
        int status = bench::runUnderX(QStringLiteral("1920x1080"), kSizeVariable);
        status |= bench::runUnderX(QStringLiteral("3840x2160"), kSizeVariable);
        return status;
    }
    QApplication app(argc, argv);
    if (size == "3840x2160")
        return measure("selector_open_4k_ms", "selector_first_open_4k_ms");
    return measure("selector_open_1080p_ms", "selector_first_open_1080p_ms");
}
