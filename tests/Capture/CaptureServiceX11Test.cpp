/*
 * Runs a CaptureService against a live X server and compares what it returns with pictures whose
 * pixels are known beforehand. The usual path is to show a patterned window, poll display
 * snapshots until the pattern is on screen, then capture it again as a window or region and
 * compare. Callback-style captures are turned into return values by await, so results often have
 * two layers to check. The tests share one X session, so those that alter monitors, the root
 * colour or a root property undo it for the tests that follow. Settings a process takes in at
 * startup, such as the scale factor or the display, are tested through a separate probe program
 * whose printed output is searched.
 */
#include "Capture/CaptureService.h"
#include "Platform/X11Connection.h"
#include "Capture/WindowComposer.h"
#include "Platform/X11ScreenCapture.h"

#include "Capture/X11TestSupport.h"
#include "support/QtPrinting.h"

#include <QCursor>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScreen>

#include <gtest/gtest.h>

using namespace x11test;

namespace {

using ImageResult = CaptureResult<CapturedImage>;

// The result has two layers: the outer optional tells whether a result arrived at all, the inner
// CaptureResult whether the capture worked. Callers check the outer one first, as in r && *r,
// because reading *r from an empty optional is undefined.
std::optional<ImageResult> captureWindow(CaptureService& service, quint32 id) {
    return await<ImageResult>([&](auto done) { service.captureWindow(id, done); });
}

std::optional<ImageResult> captureRegion(CaptureService& service, QRectF rect) {
    return await<ImageResult>([&](auto done) { service.captureRegion(rect, done); });
}

// Shows the window and waits until the screen holds its pattern.
void showAndSettle(PatternWindow& w, QPoint at, CaptureService& service) {
    w.move(at);
    w.show();
    // The ASSERT macros return from the function they stand in, so a failure here ends this helper
    // and is recorded, while the calling test carries on with its next line.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // An exposed window has been mapped, but its pixels may not have reached the screen yet.
    // Polling real snapshots closes that gap, so that later comparisons don't race with painting.
    const bool painted = QTest::qWaitFor(
        [&] {
            auto snap = service.captureDisplay(QPointF(at));
            if (!snap)
                return false;
            // The window's position is global, while a snapshot's pixels start at its own
            // display's corner, so that corner is subtracted. A window at x 1500 on a display
            // starting at x 960 is looked for at x 540 of the image.
            const QRect r(w.mapToGlobal(QPoint(0, 0)) - snap->cgFrame.topLeft().toPoint(), w.size());
            const auto crop = snap->crop(QRectF(r));
            return crop && samePixels(*crop, w.image);
        },
        3000);
    ASSERT_TRUE(painted) << "the pattern never reached the screen";
}

void run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(10000)) << program.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

void runXrandr(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xrandr"), args);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Shared memory segments this process has attached (the screen buffers).
int attachedSegments() {
    // Linux lists an attached System V segment in this file under a name starting with /SYSV, so
    // counting that text counts the mappings. If the file can't be opened the result is -1, which
    // the caller must rule out before comparing counts.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("/SYSV"));
}

class CaptureServiceX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a
        // missing connection.
        ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
    }
    // gtest builds a new fixture for each test, so a service and whatever it holds aren't carried
    // over from one test to the next.
    CaptureService service;
};

} // namespace

TEST_F(CaptureServiceX11, SnapshotAndWindowReadBackExactly) {
    PatternWindow w(pattern(QSize(173, 97), 1));
    showAndSettle(w, QPoint(211, 133), service);

    auto snap = service.captureDisplay(QPointF(300, 150));
    ASSERT_TRUE(snap);
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(snap->displayID, screen->name());
    EXPECT_EQ(snap->cgFrame, QRectF(screen->geometry()));
    EXPECT_EQ(snap->image.size(), screen->geometry().size());
    EXPECT_EQ(snap->image.format(), QImage::Format_RGB32);

    // A point outside every display falls back to the primary one.
    auto outside = service.captureDisplay(QPointF(-5000, -5000));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->displayID, screen->name());

    auto window = captureWindow(service, quint32(w.winId()));
    ASSERT_TRUE(window && *window);
    // Scale 1 means one image pixel per logical pixel, which lets the comparisons here use the
    // pattern's own coordinates unscaled.
    EXPECT_EQ((*window)->scale, 1.0);
    EXPECT_TRUE(samePixels((*window)->image, w.image));

    // Regions are given in global coordinates. With the window's content at (211, 133) this asks
    // for 50x40 pixels from (221, 153), which must equal the pattern's own part starting at (10,
    // 20).
    auto region = captureRegion(service, QRectF(w.mapToGlobal(QPoint(10, 20)), QSizeF(50, 40)));
    ASSERT_TRUE(region && *region);
    EXPECT_TRUE(samePixels((*region)->image, w.image.copy(10, 20, 50, 40)));
}

TEST_F(CaptureServiceX11, CoveredWindowGivesOnlyItsOwnPixels) {
    PatternWindow below(pattern(QSize(200, 160), 2));
    showAndSettle(below, QPoint(400, 300), service);
    PatternWindow above(pattern(QSize(150, 150), 9));
    showAndSettle(above, QPoint(480, 360), service);

    // The lower window spans x 400 to 599 and y 300 to 459, and the upper one starts at (480,
    // 360), so it hides a 120x100 corner. Pixels copied from the screen would show the other
    // pattern there and fail the comparison.
    auto shot = captureWindow(service, quint32(below.winId()));
    ASSERT_TRUE(shot && *shot);
    EXPECT_TRUE(samePixels((*shot)->image, below.image));
    // The window on top is left as it was.
    auto snap = service.captureDisplay(QPointF(500, 400));
    ASSERT_TRUE(snap);
    EXPECT_TRUE(samePixels(*snap->crop(QRectF(480, 360, 150, 150)), above.image));
}

TEST_F(CaptureServiceX11, GoneWindowFailsWithWindowNotFound) {
    quint32 closed = 0;
    {
        PatternWindow w(pattern(QSize(80, 80), 3));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The id has to be read while the window lives. Its destructor runs at the closing brace,
        // after which the number names a window that is gone.
        closed = quint32(w.winId());
    }
    PatternWindow hidden(pattern(QSize(80, 80), 4));
    // Asking for winId() makes Qt create the native window without mapping it, so this id exists
    // on the server but has nothing on screen.
    hidden.winId(); // created, never shown
    // Requests on a dead window id normally draw an X error. The watch starts before the captures
    // and must stay empty: a missing window is to be reported through the result alone.
    XErrorWatch errors;
    // Three ways to have nothing to capture: a destroyed window, one that was never mapped, and a
    // made-up id. They must all give the same error.
    for (const quint32 id : {closed, quint32(hidden.winId()), 0x7fffffffu}) {
        auto r = captureWindow(service, id);
        ASSERT_TRUE(r);
        ASSERT_FALSE(*r) << id;
        EXPECT_EQ(r->failure().error(), CaptureError::windowNotFound) << id;
    }
    EXPECT_TRUE(errors.seen().isEmpty()) << errors.seen().join('\n').toStdString();
}

TEST_F(CaptureServiceX11, RegionsOverTheRootEdgeArePadded) {
    PatternWindow corner(pattern(QSize(60, 50), 5));
    const QSize root = QGuiApplication::primaryScreen()->geometry().size();
    showAndSettle(corner, QPoint(root.width() - 60, root.height() - 50), service);
    XErrorWatch errors;
    struct Case {
        QRectF rect;
        QRect inside; // the part that lies on the screen, in image pixels
    };
    // The first region starts 30 pixels from the right edge and 20 from the bottom, so only its
    // first 30 columns and 20 rows are on screen. The second loses 10 columns on the left and 5
    // rows at the top, leaving 20x25 pixels at (10, 5). The third lies wholly outside; its empty
    // QRect contains no point, so its whole image is checked for black.
    const Case cases[] = {
        {QRectF(root.width() - 30, root.height() - 20, 50, 40), QRect(0, 0, 30, 20)},
        {QRectF(-10, -5, 30, 30), QRect(10, 5, 20, 25)},
        {QRectF(root.width() + 10, 0, 16, 16), QRect()},
    };
    for (const Case& c : cases) {
        auto r = captureRegion(service, c.rect);
        ASSERT_TRUE(r && *r) << c.rect.x();
        const QImage& img = (*r)->image;
        // The image keeps the requested size instead of being clipped to the screen, so positions
        // in it still match positions in the region.
        EXPECT_EQ(img.size(), c.rect.size().toSize());
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (!c.inside.contains(x, y)) {
                    // qRgb sets alpha to 255 and rawPixel is compared as a whole value, so padding
                    // of zero bytes, black but transparent, would fail.
                    ASSERT_EQ(rawPixel(img, x, y), qRgb(0, 0, 0)) << x << "," << y;
                }
            }
        }
    }
    auto edge = captureRegion(service, cases[0].rect);
    // The window fills the last 60x50 pixels of the screen. A region starting 30 from the right
    // and 20 from the bottom therefore begins at (60 - 30, 50 - 20) = (30, 30) of its pattern.
    EXPECT_TRUE(samePixels((*edge)->image.copy(0, 0, 30, 20), corner.image.copy(30, 30, 30, 20)));
    EXPECT_TRUE(errors.seen().isEmpty()) << errors.seen().join('\n').toStdString();
}

TEST_F(CaptureServiceX11, OwnPanelsAreKeptOutOfRegions) {
    PatternWindow page(pattern(QSize(240, 180), 6));
    showAndSettle(page, QPoint(300, 500), service);
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Bypassing the window manager leaves the panel without a frame and exactly where it is put.
    // At (350, 550) with 80x60 pixels it lies wholly inside the page.
    PatternWindow panel(red,
                        Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    showAndSettle(panel, QPoint(350, 550), service);

    // The region is the page's exact rectangle, so any red pixel left from the panel makes the
    // comparison fail.
    auto r = captureRegion(service, QRectF(300, 500, 240, 180));
    ASSERT_TRUE(r && *r);
    EXPECT_TRUE(samePixels((*r)->image, page.image));
    // The panel is back afterwards.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Unlike a region, a display snapshot is expected to show the panel. It is polled
            // because the panel may take a moment to be drawn again.
            auto snap = service.captureDisplay(QPointF(360, 560));
            return snap && samePixels(*snap->crop(QRectF(350, 550, 80, 60)), red);
        },
        2000));
}

TEST_F(CaptureServiceX11, TwoMonitorsGiveTwoSnapshots) {
    // The geometry reads width/mm x height/mm + x + y. The two monitors split a 1920x1080 screen
    // into halves; the first takes the output named screen, the second has no output of its own.
    runXrandr({"--setmonitor", "CapLeft", "960/254x1080/286+0+0", "screen"});
    runXrandr({"--setmonitor", "CapRight", "960/254x1080/286+960+0", "none"});
    // The answer is kept and asserted at the very end, so that when Qt sees no second monitor the
    // --delmonitor calls below still run.
    const bool two = QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    PatternWindow right(pattern(QSize(120, 90), 7));
    if (two) {
        showAndSettle(right, QPoint(1500, 400), service);
        auto all = service.captureAllDisplays();
        ASSERT_TRUE(all);
        ASSERT_EQ(all->size(), 2);
        // Frames are looked up by display name, so the test doesn't depend on the order in which
        // the snapshots come back.
        QHash<QString, QRectF> frames;
        for (const DisplaySnapshot& s : all.value()) {
            frames.insert(s.displayID, s.cgFrame);
            EXPECT_EQ(s.image.size(), QSize(960, 1080)) << s.displayID.toStdString();
        }
        EXPECT_EQ(frames.value("CapLeft"), QRectF(0, 0, 960, 1080));
        EXPECT_EQ(frames.value("CapRight"), QRectF(960, 0, 960, 1080));

        auto second = service.captureDisplay(QPointF(1530, 420));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->displayID, "CapRight");
        // A crop is counted from the display's own corner, hence 1500 - 960 = 540 for a window at
        // global x 1500.
        EXPECT_TRUE(samePixels(*second->crop(QRectF(1500 - 960, 400, 120, 90)), right.image));
    }
    runXrandr({"--delmonitor", "CapLeft"});
    runXrandr({"--delmonitor", "CapRight"});
    // Qt learns of the removal through later X events. Waiting here keeps following tests from
    // reading the size of a half-width primary screen.
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000));
    ASSERT_TRUE(two) << "Qt did not pick up the second monitor";
}

TEST_F(CaptureServiceX11, ScaleFactorTwoGivesDevicePixels) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt reads this variable when the application starts, so the already running test process
    // can't switch to scale 2 and a child process is needed.
    env.insert("QT_SCALE_FACTOR", "2");
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(TEST_BINARY_DIR "/capture_probe"), {});
    ASSERT_TRUE(probe.waitForFinished(20000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QSize root = QGuiApplication::primaryScreen()->geometry().size();
    // This process works at scale 1, so its geometry is in device pixels. On a 1920x1080 root the
    // probe must print "display 1920x1080 scale 2 frame 960x540": the image in device pixels, the
    // frame in logical ones.
    EXPECT_TRUE(out.contains(QStringLiteral("display %1x%2 scale 2 frame %3x%4")
                                 .arg(root.width())
                                 .arg(root.height())
                                 .arg(root.width() / 2)
                                 .arg(root.height() / 2)))
        << out.toStdString();
    EXPECT_TRUE(out.contains("region 101x61 scale 2")) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("wallpaper %1x%2").arg(root.width() / 2).arg(root.height() / 2)))
        << out.toStdString();
}

// Servers without shared memory (a remote display) or without Render are read
// another way; the pictures are opaque all the same.
TEST_F(CaptureServiceX11, OpaqueWithoutSharedMemoryOrRender) {
    struct Case {
        QStringList serverOptions;
        const char* shm;
    };
    // The text is what the probe must print about shared memory. It proves that the server option
    // took effect, as otherwise the test could pass by the ordinary route. Turning off Render
    // leaves shared memory on, hence "shm 1" there.
    const Case cases[] = {{{"-extension", "MIT-SHM"}, "shm 0"}, {{"-render"}, "shm 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverOptions.join(' ').toStdString());
        // A server of its own that writes its display number to a file.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString numberFile = dir.filePath("display");
        QProcess server;
        // With sh -c, the first argument after the script becomes $0 and the rest "$@", so the
        // file name is $0 and the server options follow. Descriptor 3 is opened on that file, and
        // -displayfd 3 makes Xvfb choose a free display and write its number there. exec replaces
        // the shell, so terminate() below reaches Xvfb itself.
        server.start(QStringLiteral("/bin/sh"),
                     QStringList{"-c", "exec Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp \"$@\" 3>\"$0\"",
                                 numberFile} +
                         c.serverOptions);
        ASSERT_TRUE(server.waitForStarted(5000));
        QString display;
        (void)QTest::qWaitFor(
            [&] {
                QFile f(numberFile);
                // The file is opened anew on each poll because it may not exist yet, or exist and
                // still be empty. trimmed() drops the newline after the number.
                if (f.open(QIODevice::ReadOnly))
                    display = QString::fromLatin1(f.readAll()).trimmed();
                return !display.isEmpty();
            },
            10000);
        QString out, err;
        // Stays -1 unless the probe finishes in time, so a hanging probe fails the status check
        // below.
        int status = -1;
        if (!display.isEmpty()) {
            QProcess probe;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", ":" + display);
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral(TEST_BINARY_DIR "/capture_probe"), {"opaque"});
            if (probe.waitForFinished(20000))
                status = probe.exitCode();
            out = QString::fromUtf8(probe.readAllStandardOutput());
            err = QString::fromUtf8(probe.readAllStandardError());
        }
        // The server is stopped before anything about the probe is asserted, because a failing
        // ASSERT leaves the test at once. terminate() asks first, and kill() follows if Xvfb is
        // still running after five seconds.
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(5000);
        }
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        ASSERT_EQ(status, 0) << err.toStdString();
        EXPECT_TRUE(out.contains(c.shm)) << out.toStdString();
        EXPECT_TRUE(out.contains("snapshot ff3366cc opaque 1 region ff3366cc opaque 1")) << out.toStdString();
    }
}

TEST_F(CaptureServiceX11, DesktopPictureComesFromTheRootPixmap) {
    xcb_connection_t* c = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    const xcb_atom_t prop = X11Connection::atom("_XROOTPMAP_ID");
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();

    // Without the property on the root there is no picture: the callback must still arrive,
    // carrying an empty optional. This has to run before the property is set below.
    auto none = await<std::optional<QImage>>([&](auto done) { service.wallpaper(QPointF(10, 10), done); });
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    // A root pixmap whose left half is one colour and right half another.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The pixmap gets the root's depth, since X copies areas only between drawables of equal
    // depth.
    xcb_create_pixmap(c, X11Connection::screen()->root_depth, pixmap, root, uint16_t(size.width()),
                      uint16_t(size.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    uint32_t colour = 0x2040c0;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t left{0, 0, uint16_t(size.width() / 2), uint16_t(size.height())};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &left);
    colour = 0xe0a010;
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t rightHalf{int16_t(size.width() / 2), 0, uint16_t(size.width() / 2),
                                    uint16_t(size.height())};
    xcb_poly_fill_rectangle(c, pixmap, gc, 1, &rightHalf);
    // The property holds one 32-bit value, the pixmap's id, not its pixels. The pixmap must
    // therefore live until the picture has been read.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, prop, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // xcb queues requests on the client side; the flush sends the drawing and the property to the
    // server before the service is asked for the picture.
    xcb_flush(c);

    auto picture = await<std::optional<QImage>>([&](auto done) { service.wallpaper(QPointF(10, 10), done); });

    // Cleaning up before the assertions means a failing ASSERT can't leave the root naming a freed
    // pixmap for later tests.
    xcb_delete_property(c, root, prop);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);

    ASSERT_TRUE(picture && picture->has_value());
    const QImage& img = **picture;
    EXPECT_EQ(img.size(), size);
    // Whole values: a core-filled pixmap leaves the pad byte at zero, which
    // must not come out as a transparent picture.
    EXPECT_EQ(rawPixel(img, 5, 5), qRgb(0x20, 0x40, 0xc0));
    // The two samples lie five pixels in from opposite corners, one in each half, so a shifted or
    // partly read picture would show.
    EXPECT_EQ(rawPixel(img, size.width() - 5, size.height() - 5), qRgb(0xe0, 0xa0, 0x10));
    EXPECT_EQ(firstNotOpaque(img), std::nullopt);

    // As the backdrop of a composed window it stays opaque where it shows.
    QImage window(100, 80, QImage::Format_RGB32);
    window.fill(Qt::white);
    const auto composed = WindowComposer::compose(window, 1, WindowComposer::Backdrop::withImage(img));
    ASSERT_TRUE(composed);
    // The window is white, so finding the left half's colour near the corner shows that the
    // backdrop reaches beyond the window there.
    EXPECT_EQ(rawPixel(*composed, 2, 2), qRgb(0x20, 0x40, 0xc0));
    EXPECT_EQ(firstNotOpaque(*composed), std::nullopt);
}

// Depth-24 X data carries an undefined pad byte (zero on a root painted by
// xsetroot and in core-drawn windows); every capture made of it is opaque.
TEST_F(CaptureServiceX11, DepthTwentyFourCapturesAreOpaque) {
    run(QStringLiteral("xsetroot"), {"-solid", "#3366cc"});
    // The colour is put back in a destructor because that also runs when an ASSERT returns from
    // the middle of the test.
    struct Restore {
        ~Restore() { QProcess::execute(QStringLiteral("xsetroot"), {"-solid", "black"}); }
    } restore; // later tests in the session find the root as it was
    const QRgb blue = qRgb(0x33, 0x66, 0xcc);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto snap = service.captureDisplay(QPointF(10, 10));
            // The top byte is masked off, so this wait is about colour alone. A wrong alpha then
            // fails in the exact comparison below instead of timing out as an unpainted root.
            return snap && (rawPixel(snap->image, 40, 300) & 0xffffff) == (blue & 0xffffff);
        },
        3000))
        << "the root was not painted";

    // The pointer sits over the area and stays out of the picture.
    QCursor::setPos(80, 295);
    // The server moves the pointer asynchronously. Capturing sooner could miss it and prove
    // nothing about leaving it out.
    ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(80, 295); }, 3000));
    auto snap = service.captureDisplay(QPointF(10, 10));
    ASSERT_TRUE(snap);
    EXPECT_EQ(rawPixel(snap->image, 40, 300), blue);
    EXPECT_EQ(firstNotOpaque(snap->image), std::nullopt);
    const auto crop = snap->crop(QRectF(20, 250, 120, 90));
    ASSERT_TRUE(crop);
    QImage solid(crop->size(), QImage::Format_RGB32);
    solid.fill(blue);
    EXPECT_TRUE(samePixels(*crop, solid));

    // Regions over the root, one reaching off the screen: the padding is opaque black.
    const QSize root = QGuiApplication::primaryScreen()->geometry().size();
    // The second region starts 15 pixels left of the screen and reaches 20 rows below it, so it
    // has padding on two sides.
    for (const QRectF& rect : {QRectF(20, 250, 120, 90), QRectF(-15, root.height() - 30, 60, 50)}) {
        auto r = captureRegion(service, rect);
        ASSERT_TRUE(r && *r) << rect.x();
        EXPECT_EQ(firstNotOpaque((*r)->image), std::nullopt) << rect.x();
    }
    auto region = captureRegion(service, QRectF(20, 250, 120, 90));
    // A region and a crop of a display snapshot must agree on the same rectangle, which also holds
    // the pointer.
    EXPECT_TRUE(samePixels((*region)->image, *crop));

    // A window drawn by an X client with core requests.
    QProcess xmessage;
    xmessage.start(QStringLiteral("xmessage"),
                   {"-geometry", "+600+400", "-bg", "#3366cc", "-fg", "#ffcc00", "Opaque or not?"});
    ASSERT_TRUE(xmessage.waitForStarted(5000));
    QProcess search;
    // --sync makes xdotool wait until a matching visible window turns up; the ten-second limit on
    // the next line bounds that wait.
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "Xmessage"});
    const bool found = search.waitForFinished(10000) && search.exitCode() == 0;
    // xdotool prints one decimal id per line and the first is taken. Empty or unreadable output
    // gives 0, which counts as not found.
    const quint32 id = QString::fromLatin1(search.readAllStandardOutput()).split('\n').first().toUInt();
    // Declared out here so that the results outlive the block: xmessage is killed first and the
    // assertions come after.
    std::optional<ImageResult> shot;
    std::optional<DisplaySnapshot> onScreen;
    if (found && id) {
        // Let it draw, then compare the window alone with what the screen shows.
        (void)QTest::qWaitFor(
            [&] {
                shot = captureWindow(service, id);
                // The width must exceed 20 because a pixel 20 in from the right edge is sampled
                // further down.
                return shot && *shot && (*shot)->image.width() > 20;
            },
            3000);
        if (auto s = service.captureDisplay(QPointF(10, 10)))
            onScreen = s.value();
    }
    xmessage.kill();
    xmessage.waitForFinished(5000);
    ASSERT_TRUE(found && id) << "xmessage did not show";
    ASSERT_TRUE(shot && *shot);
    const QImage& img = (*shot)->image;
    EXPECT_EQ(firstNotOpaque(img), std::nullopt);
    // Its frame from the window manager, then its blue body below the text.
    EXPECT_EQ(rawPixel(img, img.width() - 20, img.height() - 20), blue);
    ASSERT_TRUE(onScreen);
    EXPECT_EQ(firstNotOpaque(onScreen->image), std::nullopt);
}

// The buffer a whole-display snapshot was read into is kept for the next
// capture while captures follow each other, and goes once released.
TEST_F(CaptureServiceX11, ReleasedIdleBuffersLeaveNoScreenBufferBehind) {
    // The process may have other segments attached already, so the later counts are compared with
    // this one instead of zero.
    const int before = attachedSegments();
    ASSERT_GE(before, 0);
    {
        // The snapshot is destroyed at the end of this block, so a segment still attached
        // afterwards is held by the service and not by the picture.
        auto snap = service.captureDisplay(QPointF(10, 10));
        ASSERT_TRUE(snap);
    }
    EXPECT_GT(attachedSegments(), before);
    service.releaseIdleBuffers();
    // The count must return to exactly the starting value; a single segment left attached would
    // fail here.
    EXPECT_EQ(attachedSegments(), before);
    // And the next capture makes a new one.
    auto again = service.captureDisplay(QPointF(10, 10));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image.size(), QGuiApplication::primaryScreen()->geometry().size());
}
