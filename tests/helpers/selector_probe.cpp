// Runs the area selector under whatever scale the environment sets
// (QT_SCALE_FACTOR), moves and drags the pointer with xdotool to the device
// pixels given on the command line, and prints what the selector made of it:
//   selector_probe X1 Y1 X2 Y2
// points the pointer at (X1, Y1), drags from there to (X2, Y2) and lets go.
#include "Capture/CaptureService.h"
#include "Selector/AreaSelectorController.h"
#include "Selector/MagnifierView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void pause(int ms) {
    (void)waitFor([] { return false; }, ms);
}

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    // Our event loop keeps going: the input must reach us meanwhile.
    const bool done = waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return done && p.exitCode() == 0;
}

int fail(const char* what) {
    std::fprintf(stderr, "selector_probe: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return fail("usage: selector_probe X1 Y1 X2 Y2");
    const QString x1 = args[1], y1 = args[2], x2 = args[3], y2 = args[4];

    CaptureService service;
    auto snapshots = service.captureAllDisplays();
    if (!snapshots || snapshots->isEmpty())
        return fail("no snapshot");
    SelectorOptions options;
    options.showMagnifier = true;
    AreaSelectorController controller;
    std::optional<std::optional<SelectorResult>> outcome;
    if (!xdotool({"mousemove", "21", "21"}))
        return fail("xdotool");
    controller.begin(snapshots.value(), {}, options,
                     [&](std::optional<SelectorResult> r) { outcome.emplace(std::move(r)); });
    SelectorOverlayView* view = controller.windows().value(0);
    if (!view || !waitFor([&] { return view->hasPainted() && QWidget::keyboardGrabber(); }))
        return fail("the selector did not open");
    std::printf("start %g,%g\n", view->cursorPosition()->x(), view->cursorPosition()->y());

    const QPointF before = view->cursorPosition().value_or(QPointF());
    if (!xdotool({"mousemove", x1, y1}) || !waitFor([&] { return view->cursorPosition() != before; }))
        return fail("the pointer did not move");
    pause(100); // any later motion
    const QPoint centre = view->magnifier()->centerPixel();
    std::printf("cursor %g,%g magnifier %d,%d\n", view->cursorPosition()->x(), view->cursorPosition()->y(),
                centre.x(), centre.y());

    if (!xdotool({"mousedown", "1"}) || !waitFor([&] { return view->anchor().has_value(); }))
        return fail("no press");
    if (!xdotool({"mousemove", x2, y2}) || !waitFor([&] { return view->selection().has_value(); }))
        return fail("no drag");
    pause(100);
    std::printf("label %s\n", qPrintable(view->sizeLabel(*view->selection())));
    if (!xdotool({"mouseup", "1"}) || !waitFor([&] { return outcome.has_value(); }))
        return fail("no release");
    if (!*outcome || !(*outcome)->asArea())
        return fail("no area");
    const SelectorResult::Area& area = *(*outcome)->asArea();
    std::printf("area %g,%g %gx%g image %dx%d\n", area.globalRect.x(), area.globalRect.y(),
                area.globalRect.width(), area.globalRect.height(), area.image.image.width(),
                area.image.image.height());
    std::fflush(stdout);
    return 0;
}
