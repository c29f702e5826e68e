/*
 * Runs the selector on a real X server, with xdotool moving the pointer and pressing keys as a
 * user would. open() takes fresh snapshots, starts the controller and waits until the overlays are
 * painted and the keyboard is grabbed; input sent earlier could miss them. The tests then send
 * input, check the live selection through view(), and wait with finished() for the completion to
 * fill outcome. Results are compared with the snapshots, since the selector crops those and not
 * the live screen.
 */
#include "Capture/CaptureService.h"
#include "Platform/X11Connection.h"
#include "Platform/X11WindowFocus.h"
#include "Selector/AreaSelectorController.h"

#include "Capture/X11TestSupport.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

using namespace x11test;

namespace {

// Splits at spaces, so no single argument may contain one. Several xdotool commands in one string
// run in a single call, in order.
void xdo(const QString& commands) {
    runTool(QStringLiteral("xdotool"), commands.split(' ', Qt::SkipEmptyParts));
    QTest::qWait(30); // let the X server's events arrive
}

struct Outcome {
    int calls = 0;
    std::optional<SelectorResult> result;
};

// Goes through the application's own widgets instead of the controller's list, so an overlay the
// controller has already dropped but not hidden still counts.
bool anyOverlayVisible() {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets) {
        if (qobject_cast<SelectorOverlayView*>(w) && w->isVisible())
            return true;
    }
    return false;
}

class AreaSelectorX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
        window.move(200, 150);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(100);
    }
    void TearDown() override {
        // A failed assertion can leave a test in the middle of a selection. Escape ends it, so
        // that its overlays and keyboard grab do not disturb the next test.
        if (controller.isSelecting()) {
            xdo("key Escape");
            (void)QTest::qWaitFor([&] { return !controller.isSelecting(); }, 2000);
        }
        (void)QTest::qWaitFor([] { return !anyOverlayVisible(); }, 2000);
    }

    // Opens the selector over fresh snapshots with the pointer at `pointer`
    // and waits until it is painted and holds the keyboard.
    void open(QPointF pointer, SelectorOptions options = {}, QList<WindowInfo> windows = {}) {
        xdo(QStringLiteral("mousemove %1 %2").arg(pointer.x()).arg(pointer.y()));
        auto all = service.captureAllDisplays();
        ASSERT_TRUE(all);
        snapshots = all.value();
        // Cleared before begin(), so that calls counts the endings of this selection alone when a
        // test opens several.
        outcome = {};
        controller.begin(snapshots, windows, options, [this](std::optional<SelectorResult> r) {
            ++outcome.calls;
            outcome.result = std::move(r);
        });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (SelectorOverlayView* v : controller.windows()) {
                    if (!v->hasPainted())
                        return false;
                }
                // Key presses sent before the grab would go to whichever window has the focus.
                return QWidget::keyboardGrabber() != nullptr;
            },
            3000));
    }
    bool finished() {
        return QTest::qWaitFor([&] { return outcome.calls > 0; }, 3000);
    }
    // Gives null when there are no overlays, for instance after the selection ended, where first()
    // would not be allowed.
    SelectorOverlayView* view() { return controller.windows().value(0); }
    // Waits up to a second for the wanted rectangle but returns whatever is there at the end, so a
    // failed comparison prints the actual selection. Without a view the result is empty.
    std::optional<QRectF> selectionAfter(const QString& commands, QRectF want) {
        xdo(commands);
        (void)QTest::qWaitFor([&] { return view() && view()->selection() == want; }, 1000);
        return view() ? view()->selection() : std::nullopt;
    }

    PatternWindow window{pattern(QSize(300, 200), 3)};
    CaptureService service;
    AreaSelectorController controller;
    QList<DisplaySnapshot> snapshots;
    Outcome outcome;
};

} // namespace

TEST_F(AreaSelectorX11, DragsGiveTheSnapshotsPixels) {
    const QSize root = QGuiApplication::primaryScreen()->geometry().size();
    struct Case {
        const char* name;
        QPoint from, to;
        QRectF rect;
    };
    const Case cases[] = {
        {"down and right", {250, 180}, {400, 300}, QRectF(250, 180, 150, 120)},
        {"up and left", {400, 300}, {260, 200}, QRectF(260, 200, 140, 100)},
        // X stops the pointer on the last pixel; the selection still takes the edge.
        {"to the corner",
         {1800, 1000},
         {root.width() + 50, root.height() + 50},
         QRectF(1800, 1000, root.width() - 1800, root.height() - 1000)},
    };
    for (const Case& c : cases) {
        open(c.from);
        // The corner case aims 50 pixels past the screen, which the server cuts back to its last
        // pixel.
        xdo(QStringLiteral("mousedown 1 mousemove %1 %2 mouseup 1").arg(c.to.x()).arg(c.to.y()));
        ASSERT_TRUE(finished()) << c.name;
        EXPECT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.result && outcome.result->asArea()) << c.name;
        const SelectorResult::Area& area = *outcome.result->asArea();
        EXPECT_EQ(area.globalRect, c.rect) << c.name;
        EXPECT_EQ(area.image.scale, 1);
        EXPECT_TRUE(samePixels(area.image.image, *snapshots.first().crop(c.rect))) << c.name;
        EXPECT_FALSE(anyOverlayVisible());
    }
    // The frozen picture is what was on screen: the pattern window's pixels.
    open({250, 180});
    xdo("mousedown 1 mousemove 300 200 mouseup 1");
    ASSERT_TRUE(finished());
    // The window stands at 200,150 and the drag starts at 250,180, which is 50,30 inside it.
    // Ending at 300,200 makes the area 50 by 20.
    EXPECT_TRUE(samePixels(outcome.result->asArea()->image.image, window.image.copy(50, 30, 50, 20)));
}

TEST_F(AreaSelectorX11, ShiftSquaresAndArrowsStepWithoutSquaring) {
    open({100, 100});
    xdo("mousedown 1 mousemove 300 160");
    EXPECT_EQ(view()->selection(), QRectF(100, 100, 200, 60));
    // The free rectangle is 200 by 60; squaring takes the shorter side, giving 60 by 60 from the
    // same starting corner.
    EXPECT_EQ(selectionAfter("keydown shift", QRectF(100, 100, 60, 60)), QRectF(100, 100, 60, 60));
    // A Shift step moves the pointer by 10 pixels and keeps the rectangle free;
    // the motion the warp reports carries Shift and must not square it again.
    EXPECT_EQ(selectionAfter("key Right", QRectF(100, 100, 210, 60)), QRectF(100, 100, 210, 60));
    // Leaves time for the motion event of the warp to arrive; checking at once could pass before
    // it does any harm.
    QTest::qWait(150);
    EXPECT_EQ(view()->selection(), QRectF(100, 100, 210, 60));
    EXPECT_EQ(QCursor::pos(), QPoint(310, 160));
    // Releasing Shift takes the free rectangle at once, without a mouse move.
    EXPECT_EQ(selectionAfter("keyup shift", QRectF(100, 100, 210, 60)), QRectF(100, 100, 210, 60));
    // Without Shift a step is one pixel, so the height goes from 60 to 61.
    EXPECT_EQ(selectionAfter("key Down", QRectF(100, 100, 210, 61)), QRectF(100, 100, 210, 61));
    xdo("mouseup 1");
    ASSERT_TRUE(finished());
    ASSERT_TRUE(outcome.result && outcome.result->asArea());
    EXPECT_EQ(outcome.result->asArea()->globalRect, QRectF(100, 100, 210, 61));
}

TEST_F(AreaSelectorX11, SpaceMovesTheSelectionWithinTheDisplay) {
    const QSize root = QGuiApplication::primaryScreen()->geometry().size();
    open({100, 100});
    xdo("mousedown 1 mousemove 300 200 keydown space");
    // Held past the auto-repeat delay: repeated release/press pairs change nothing.
    QTest::qWait(800);
    EXPECT_TRUE(view()->isSpaceDown());
    // The pointer goes from 300,200 to 350,230. The origin shifts by the same 50,30, to 150,130,
    // and the size stays 200 by 100.
    EXPECT_EQ(selectionAfter("mousemove 350 230", QRectF(150, 130, 200, 100)), QRectF(150, 130, 200, 100));
    // Far past the corner the rectangle stops flush with the display's right and bottom edges and
    // is not shrunk.
    const QRectF clamped(root.width() - 200, root.height() - 100, 200, 100);
    EXPECT_EQ(selectionAfter("mousemove 5000 5000", clamped), clamped);
    // Without Space the drag goes on from the moved rectangle.
    xdo("keyup space");
    EXPECT_FALSE(view()->isSpaceDown());
    // The anchor is now the moved rectangle's top left corner, 200 and 100 pixels from the far
    // edges. A pointer 260 and 140 from them spans 60 by 40 up and to the left.
    const QRectF resumed(root.width() - 260, root.height() - 140, 60, 40);
    EXPECT_EQ(selectionAfter(QStringLiteral("mousemove %1 %2").arg(resumed.x()).arg(resumed.y()), resumed),
              resumed);
    xdo("mouseup 1");
    ASSERT_TRUE(finished());
    EXPECT_EQ(outcome.result->asArea()->globalRect, resumed);
}

TEST_F(AreaSelectorX11, ClickKeepsTheSelectorOpenAndReturnTakesTheDisplay) {
    open({500, 400});
    xdo("click 1");
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // completion time to show up.
    QTest::qWait(150);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_TRUE(controller.isSelecting());
    EXPECT_FALSE(view()->selection());
    // A dragged rectangle does not matter to Return.
    xdo("mousedown 1 mousemove 600 500 key Return");
    ASSERT_TRUE(finished());
    // The button is still down when Return ends the selection. Letting it go must not complete a
    // second time, which the last check confirms.
    xdo("mouseup 1");
    ASSERT_TRUE(outcome.result && outcome.result->asArea());
    EXPECT_EQ(outcome.result->asArea()->globalRect, snapshots.first().cgFrame);
    EXPECT_TRUE(samePixels(outcome.result->asArea()->image.image, snapshots.first().image));
    EXPECT_EQ(outcome.calls, 1);
}

TEST_F(AreaSelectorX11, EscapeOnEitherDisplayClosesEveryOverlay) {
    // Splits the screen into two logical monitors side by side, each 960 by 1080 pixels. The
    // second one is tied to no output.
    runTool("xrandr", {"--setmonitor", "SelLeft", "960/254x1080/286+0+0", "screen"});
    runTool("xrandr", {"--setmonitor", "SelRight", "960/254x1080/286+960+0", "none"});
    // The result is kept and asserted only at the end, so the monitors are removed even if Qt
    // never reports the second one.
    const bool two = QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    if (two) {
        // Both rounds open on the right display. Round 1 presses Escape there; round 0 first moves
        // to the left one and waits for the keyboard to follow.
        for (int display : {1, 0}) {
            open({1500, 500});
            ASSERT_EQ(controller.windows().size(), 2);
            // Only the display under the pointer shows a cursor and holds the keyboard.
            EXPECT_FALSE(controller.windows()[0]->cursorPosition());
            // Cursor positions are local to the display: 1500 - 960 = 540.
            EXPECT_EQ(controller.windows()[1]->cursorPosition(), QPointF(540, 500));
            EXPECT_EQ(QWidget::keyboardGrabber(), controller.windows()[1]);
            EXPECT_EQ(controller.windows()[1]->geometry(), QRect(960, 0, 960, 1080));
            if (display == 0) {
                xdo("mousemove 300 300");
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return QWidget::keyboardGrabber() == controller.windows()[0]; }, 1000));
            }
            xdo("key Escape");
            ASSERT_TRUE(finished()) << display;
            EXPECT_FALSE(outcome.result);
            EXPECT_FALSE(controller.isSelecting());
            EXPECT_FALSE(anyOverlayVisible());
            // With the selection over, another Escape must not reach the completion again.
            xdo("key Escape");
            EXPECT_EQ(outcome.calls, 1);
        }
        // A rectangle on the right display is global: offset by its origin.
        open({1500, 500});
        xdo("mousedown 1 mousemove 1600 600 mouseup 1");
        ASSERT_TRUE(finished());
        ASSERT_TRUE(outcome.result && outcome.result->asArea());
        EXPECT_EQ(outcome.result->asArea()->globalRect, QRectF(1500, 500, 100, 100));
        // The crop takes display coordinates, so the global x of 1500 becomes 540 here as well.
        EXPECT_TRUE(samePixels(outcome.result->asArea()->image.image,
                               *snapshots[1].crop(QRectF(540, 500, 100, 100))));
    }
    runTool("xrandr", {"--delmonitor", "SelLeft"});
    runTool("xrandr", {"--delmonitor", "SelRight"});
    // Other tests derive their expected rectangles from the primary screen's size, so the single
    // screen has to be back before this one ends.
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000));
    ASSERT_TRUE(two) << "Qt did not pick up the second monitor";
}

// Another application's window: a plain xmessage.
class ForeignWindow {
public:
    // Starts the program and waits up to five seconds for its window to be listed. info stays
    // empty if none appears, so tests must check it before use.
    ForeignWindow(QRect geometry) {
        process.start(QStringLiteral("xmessage"), {"-geometry",
                                                   QStringLiteral("%1x%2+%3+%4")
                                                       .arg(geometry.width())
                                                       .arg(geometry.height())
                                                       .arg(geometry.x())
                                                       .arg(geometry.y()),
                                                   "other application"});
        (void)QTest::qWaitFor(
            [&] {
                for (const WindowInfo& w : WindowList::onScreen()) {
                    // The window is recognised by its place, not by its title, and the first match
                    // wins. The geometry must therefore keep clear of other windows, such as the
                    // fixture's at 200,150.
                    if (w.frame.intersects(QRectF(geometry))) {
                        info = w;
                        return true;
                    }
                }
                return false;
            },
            5000);
    }
    ~ForeignWindow() {
        process.terminate();
        // Asks politely first and kills the process after two seconds, so that its window cannot
        // stay around for later tests.
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    QProcess process;
    std::optional<WindowInfo> info;
};

TEST_F(AreaSelectorX11, WindowModePicksTheWindowUnderThePointer) {
    ForeignWindow other(QRect(700, 300, 300, 200));
    ASSERT_TRUE(other.info) << "xmessage did not show";
    const QRectF frame = other.info->frame;
    SelectorOptions pick;
    pick.mode = SelectorOptions::Mode::window;

    open(frame.topLeft() + QPointF(20, 20), pick, WindowList::onScreen());
    // Set without any mouse movement after opening: the window already under the pointer counts.
    ASSERT_TRUE(view()->hovered());
    EXPECT_EQ(view()->hovered()->id, other.info->id);
    // Nothing under the pointer: neither a click nor Return picks anything.
    xdo("mousemove 5 600 click 1 key Return");
    QTest::qWait(100);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(view()->hovered());
    // The same selection is still running after the misses, so one click on the window can finish
    // it.
    xdo(QStringLiteral("mousemove %1 %2 click 1").arg(frame.center().x()).arg(frame.center().y()));
    ASSERT_TRUE(finished());
    ASSERT_TRUE(outcome.result && outcome.result->asWindow());
    EXPECT_EQ(outcome.result->asWindow()->id, other.info->id);

    // In area mode, Ctrl over a window and a click take its frame.
    open(frame.center(), {}, WindowList::onScreen());
    // In area mode a window under the pointer is ignored until Ctrl is held.
    EXPECT_FALSE(view()->hovered());
    xdo("keydown ctrl");
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->hovered().has_value(); }, 1000));
    // Ctrl is released in the same call, so the key does not stay pressed on the server for later
    // input.
    xdo("click 1 keyup ctrl");
    ASSERT_TRUE(finished());
    ASSERT_TRUE(outcome.result && outcome.result->asArea());
    // The result is an area with the window's frame, not a window id as in window mode.
    EXPECT_EQ(outcome.result->asArea()->globalRect, frame);
}

TEST_F(AreaSelectorX11, FocusGoesBackToTheWindowActiveBefore) {
    ForeignWindow other(QRect(700, 300, 300, 200));
    ASSERT_TRUE(other.info) << "xmessage did not show";
    X11WindowFocus focus;
    // The other window has to be active before open(), because the controller notes the active
    // window when the selection begins.
    xdo(QStringLiteral("windowactivate --sync %1").arg(other.info->id));
    EXPECT_TRUE(QTest::qWaitFor([&] { return focus.activeForeignWindow() == other.info->id; }, 2000));

    open({100, 100});
    EXPECT_EQ(controller.previousApp(), other.info->id);
    xdo("key Escape");
    ASSERT_TRUE(finished());

    // Our own window in front is nothing to go back to.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // An empty answer means that one of our own windows is active. Waiting for it makes the change
    // back to the other window visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !focus.activeForeignWindow(); }, 2000));
    // The window remembered by the ended selection is still available here, after the completion
    // has run.
    controller.activatePreviousApp();
    EXPECT_TRUE(QTest::qWaitFor([&] { return focus.activeForeignWindow() == other.info->id; }, 2000));
}

// At scale 2 every device pixel can be reached by the mouse: the pointer, the
// magnifier, the size label and the area follow it exactly, odd pixels too.
TEST_F(AreaSelectorX11, ScaleTwoFollowsThePointerToTheDevicePixel) {
    // Qt reads the scale factor when the application starts, so this needs a process of its own
    // with its own environment.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    probe.setProcessEnvironment(env);
    // These are device pixels, and the probe reports halves of them: 401,301 becomes 200.5,150.5.
    // The distance to 602,402 is 201 by 101 pixels, or 100.5 by 50.5 at scale 2.
    probe.start(QStringLiteral(TEST_BINARY_DIR "/selector_probe"), {"401", "301", "602", "402"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString() << out.toStdString();
    EXPECT_TRUE(out.contains("start 10.5,10.5")) << out.toStdString();
    EXPECT_TRUE(out.contains("cursor 200.5,150.5 magnifier 401,301")) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("label 201 \u00D7 101"))) << out.toStdString();
    EXPECT_TRUE(out.contains("area 200.5,150.5 100.5x50.5 image 201x101")) << out.toStdString();
}

// An arrow pointing off the display keeps the edge a drag has reached.
TEST_F(AreaSelectorX11, ArrowsAtTheEdgeKeepTheDraggedEdge) {
    const QSize root = QGuiApplication::primaryScreen()->geometry().size();
    // Reaches the display's very edge, although the pointer itself stops on the last pixel before
    // it.
    const QRectF edge(1700, 900, root.width() - 1700, root.height() - 900);
    open({1700, 900});
    xdo(QStringLiteral("mousedown 1 mousemove %1 %2").arg(root.width() + 50).arg(root.height() + 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->selection() == edge; }, 2000)) << "the drag fell short";
    for (const char* key : {"Right", "Down", "shift+Right", "shift+Down"}) {
        xdo(QStringLiteral("key %1").arg(key));
        // The selection should stay as it is, so a fixed pause has to give a wrong step time to
        // appear.
        QTest::qWait(100);
        EXPECT_EQ(view()->selection(), edge) << key;
    }
    // A step back inwards leaves the edge by one pixel.
    EXPECT_EQ(selectionAfter("key Left", edge.adjusted(0, 0, -1, 0)), edge.adjusted(0, 0, -1, 0));
    xdo("mouseup 1");
    ASSERT_TRUE(finished());
    ASSERT_TRUE(outcome.result && outcome.result->asArea());
    // Only the right edge came in by one pixel; the bottom edge the drag reached is kept.
    EXPECT_EQ(outcome.result->asArea()->globalRect, edge.adjusted(0, 0, -1, 0));
}
