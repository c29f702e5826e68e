// Captures under whatever scale the environment sets (QT_SCALE_FACTOR) and
// prints the sizes, for tests that need a scale other than their own.
//
//   capture_probe opaque
// paints the root with a core request and prints whether a snapshot and a
// region of it are opaque, for servers that lack some extension.
#include "Capture/CaptureService.h"
#include "Platform/X11Connection.h"
#include "Platform/X11ScreenCapture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Reads each pixel as 32 bits with alpha in the top byte, so the image must be in such a format.
bool opaque(const QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(row[x]) != 0xff)
                return false;
        }
    }
    // An image without pixels gets here too and counts as opaque.
    return true;
}

int probeOpaque() {
    xcb_connection_t* c = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    // The top byte is zero, so a capture that kept the raw pixel would have alpha 0 and be
    // reported as not opaque.
    const uint32_t blue = 0x3366cc;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &blue);
    // A new background shows only once the window is cleared; zero width and height reach to its
    // far edges.
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    // The reply comes after the server has handled the requests before it, so the root is painted
    // by the time it is captured.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto platform = std::make_unique<X11ScreenCapture>();
    // Asked now because the pointer is empty after the move below.
    const bool shm = platform->usesSharedMemory();
    CaptureService service(std::move(platform));
    auto snap = service.captureDisplay(QPointF(10, 10));
    std::optional<CapturedImage> region;
    // Starts at x = -5, left of the origin. The result is checked right after the call, so an
    // answer that came later would count as a failure.
    service.captureRegion(QRectF(-5, 20, 60, 40), [&](CaptureResult<CapturedImage> r) {
        if (r)
            region = r.value();
    });
    if (!snap || !region) {
        std::fprintf(stderr, "capture failed\n");
        return 1;
    }
    // Pixels print as alpha, red, green, blue: the painted colour at full alpha reads ff3366cc.
    std::printf("shm %d snapshot %08x opaque %d region %08x opaque %d\n", int(shm),
                reinterpret_cast<const QRgb*>(snap->image.constScanLine(5))[5], int(opaque(snap->image)),
                reinterpret_cast<const QRgb*>(region->image.constScanLine(5))[10], int(opaque(region->image)));
    std::fflush(stdout);
    return 0;
}

} // namespace

// Without "opaque" it prints sizes. A failed region or a missing wallpaper only leaves out its
// line; the exit code is 1 if the display capture fails or the wallpaper gives no answer.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "opaque")
        return probeOpaque();
    CaptureService service;
    auto snap = service.captureDisplay(QPointF(10, 10));
    if (!snap) {
        std::fprintf(stderr, "display: %s\n", qPrintable(snap.failure().message()));
        return 1;
    }
    std::printf("display %dx%d scale %g frame %gx%g\n", snap->image.width(), snap->image.height(),
                snap->scale(), snap->cgFrame.width(), snap->cgFrame.height());
    // 50.4 × 30.3 logical pixels: each size is rounded on its own after scaling.
    service.captureRegion(QRectF(100, 100, 50.4, 30.3), [](CaptureResult<CapturedImage> r) {
        if (r)
            std::printf("region %dx%d scale %g\n", r->image.width(), r->image.height(), r->scale);
    });

    // A root pixmap so that the desktop picture exists.
    xcb_connection_t* c = X11Connection::connection();
    xcb_screen_t* screen = X11Connection::screen();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // Has the root's depth and size. Nothing is drawn into it, since only the size is printed.
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels,
                      screen->height_in_pixels);
    const xcb_atom_t prop = X11Connection::atom("_XROOTPMAP_ID");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, prop, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_flush(c);
    bool finished = false;
    service.wallpaper(QPointF(10, 10), [&](std::optional<QImage> img) {
        if (img)
            std::printf("wallpaper %dx%d\n", img->width(), img->height());
        finished = true;
    });
    QElapsedTimer clock;
    clock.start();
    // The answer may need the event loop, so events are handled until it comes, for five seconds
    // at most.
    while (!finished && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The property goes first, so that it does not name a freed pixmap.
    xcb_delete_property(c, screen->root, prop);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    std::fflush(stdout);
    return finished ? 0 : 1;
}
