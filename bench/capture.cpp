// Capture speed on a 3840×2160 screen. Starts its own X session of that size
// (through scripts/with-x11) unless it already runs on one.
#include "Capture/CaptureService.h"
#include "Platform/X11Connection.h"
#include "Support/GaussianBlur.h"
#include "support/BenchUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Times a whole-display snapshot, a bare shared-memory read and Qt's own grab of the same screen,
// then a window capture and two blurs. main() first makes sure of the screen size, replacing the
// process through the X script if needed, so nothing before that may need a display. Each timed
// action runs at least once untimed beforehand or shares its set-up with one that did, and its
// median covers kRuns runs. The figures are printed together at the end.
constexpr int kWidth = 3840, kHeight = 2160, kRuns = 20;

// Uses a short connection of its own, as no Qt application exists yet. Only the first screen is
// looked at, and both sides must match exactly.
bool onBigScreen() {
    if (!std::getenv("DISPLAY"))
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    bool big = false;
    // xcb_connect() returns an object even on failure, so the error is asked for separately and
    // the object is released on both paths.
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        big = s->width_in_pixels == kWidth && s->height_in_pixels == kHeight;
    }
    xcb_disconnect(c);
    return big;
}

// Replaces this process, so it returns only on failure, with 1 as the exit code.
int reexecUnderX(char** argv) {
    const QByteArray path = CORVILANT_SOURCE_DIR "/scripts/with-x11";
    // The variable marks a run already started through the script. If the screen still has the
    // wrong size there, starting again would loop for ever, so it gives up.
    if (std::getenv("CORVILANT_BENCH_X11")) {
        std::fprintf(stderr, "bench capture: needs a %dx%d X screen\n", kWidth, kHeight);
        return 1;
    }
    setenv("CORVILANT_BENCH_X11", "1", 1);
    QByteArray size = QByteArray::number(kWidth) + 'x' + QByteArray::number(kHeight);
    // The resolved path stays valid whatever the script does with the working directory; argv[0]
    // is only the fallback.
    QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toLocal8Bit();
    if (self.isEmpty())
        self = argv[0];
    // The list points into path, size and self, which must stay alive until execv(), and ends with
    // the null pointer that execv() needs. It reads: script, --size, 3840x2160, --, program.
    std::vector<char*> args{const_cast<char*>(path.constData()),
                            const_cast<char*>("--size"),
                            size.data(),
                            const_cast<char*>("--"),
                            self.data(),
                            static_cast<char*>(nullptr)};
    execv(path.constData(), args.data());
    std::perror("bench capture: exec with-x11");
    return 1;
}

// A bare MIT-SHM read of the root into one reused segment.
double rawShmMs() {
    // The lower bound for a snapshot: no conversion and no new memory for each read. At 4 bytes a
    // pixel the segment takes 3840 × 2160 × 4 = 33,177,600 bytes. Returns -1 if the segment can't
    // be made or the server can't attach it, as on a remote display.
    xcb_connection_t* c = X11Connection::connection();
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return -1;
    void* addr = shmat(id, nullptr, 0);
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    // The checked request waits for the server's answer, so both sides are attached when the next
    // step marks the segment for removal.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, uint32_t(id), 0));
    // The segment lives on until the last side detaches, and is then gone even if this process
    // ends early.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(addr);
        return -1;
    }
    // The pixels go into the segment and the reply holds only a short header; waiting for it is
    // what tells that the read is complete.
    auto once = [&] {
        std::free(xcb_shm_get_image_reply(c,
                                          xcb_shm_get_image(c, X11Connection::rootWindow(), 0, 0, kWidth,
                                                            kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                                          nullptr));
    };
    // One untimed read first, so the cost of touching the fresh pages stays out of the median.
    once();
    const double ms = bench::medianMs(kRuns, once);
    xcb_shm_detach(c, seg);
    xcb_flush(c);
    shmdt(addr);
    return ms;
}

// Gives the window capture a known window of its own to read, with a flat fill and an ellipse
// outline 20 pixels inside the edge.
class Filled : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r(QPoint(0, 0), size());
        p.fillRect(r, QColor(30, 120, 200));
        p.drawEllipse(r.adjusted(20, 20, -20, -20));
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!onBigScreen())
        return reexecUnderX(argv);
    QGuiApplication app(argc, argv);
    CaptureService service;

    // A failed or wrongly sized snapshot ends the program, since its time would otherwise count as
    // a fast result.
    auto snapshot = [&] {
        auto r = service.captureDisplay(QPointF(10, 10));
        if (!r || r->image.size() != QSize(kWidth, kHeight)) {
            std::fprintf(stderr, "snapshot failed\n");
            std::exit(1);
        }
    };
    snapshot();
    // Timing a snapshot only counts if it is one that can be used as it is.
    if (const auto first = service.captureDisplay(QPointF(10, 10)); first) {
        const QImage& img = first->image;
        for (int y = 0; y < img.height(); ++y) {
            // Read as 32-bit pixels with the alpha in the top byte; the first pixel below 255 ends
            // the run with its position.
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(row[x]) != 0xff) {
                    std::fprintf(stderr, "snapshot not opaque at %d,%d\n", x, y);
                    return 1;
                }
            }
        }
    }
    const double snapshotMs = bench::medianMs(kRuns, snapshot);
    const double rawMs = rawShmMs();
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0);
    const double qtMs = bench::medianMs(kRuns, [&] { screen->grabWindow(0); });

    Filled window;
    window.resize(1280, 800);
    window.show();
    QElapsedTimer shown;
    shown.start();
    // Events are served for 300 ms so the window can be mapped and painted before it is captured.
    while (shown.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Turns the callback into a blocking call that can be timed. The callback writes to the local
    // `done`, which is sound because the loop doesn't leave before it has run. A failed capture is
    // reported and also ends the wait.
    auto captureOnce = [&] {
        bool done = false;
        service.captureWindow(quint32(window.winId()), [&](CaptureResult<CapturedImage> r) {
            if (!r)
                std::fprintf(stderr, "window capture failed: %s\n", qPrintable(r.failure().message()));
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    captureOnce();
    const double windowMs = bench::medianMs(kRuns, captureOnce);

    // Partly transparent, so the blur has an alpha channel to work on as well. The untimed call
    // comes before both sigmas are measured.
    QImage blurSource(800, 600, QImage::Format_ARGB32_Premultiplied);
    blurSource.fill(QColor(10, 200, 90, 200));
    GaussianBlur::blurred(blurSource, 10);
    const double blurMs = bench::medianMs(kRuns, [&] { GaussianBlur::blurred(blurSource, 10); });
    const double blurSmallMs = bench::medianMs(kRuns, [&] { GaussianBlur::blurred(blurSource, 1.5); });

    bench::figure("snapshot_4k_ms", snapshotMs, "ms");
    // rawShmMs() gives -1 on failure; the check here and below keeps that out of the figures and
    // out of the ratio. 12 ms over 8 ms would give 1.5.
    if (rawMs > 0)
        bench::figure("raw_shm_4k_ms", rawMs, "ms");
    else
        std::fprintf(stderr, "bench capture: no MIT-SHM segment for the raw read\n");
    bench::figure("qt_grab_4k_ms", qtMs, "ms");
    if (rawMs > 0)
        bench::figure("snapshot_over_raw_ratio", snapshotMs / rawMs, "x");
    bench::figure("window_capture_ms", windowMs, "ms");
    bench::figure("blur_800x600_sigma10_ms", blurMs, "ms");
    bench::figure("blur_800x600_sigma1.5_ms", blurSmallMs, "ms");
    return 0;
}
