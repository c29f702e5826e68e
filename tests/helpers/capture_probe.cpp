// Captures under whatever scale the environment sets (QT_SCALE_FACTOR) and
// prints the sizes, for tests that need a scale other than their own.
#include "Capture/CaptureService.h"
#include "Platform/X11Connection.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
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
    while (!finished && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    xcb_delete_property(c, screen->root, prop);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    std::fflush(stdout);
    return finished ? 0 : 1;
}
