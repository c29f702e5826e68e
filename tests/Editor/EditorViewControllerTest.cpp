/*
 * Checks how the editor picks, changes and publishes its magnification. One test calls the
 * stepping function directly with plain numbers; the others open a real window through the fixture
 * and compare the scroll view, the zoom in the state and the canvas geometry. Expected sizes are
 * computed from the live viewport and the canvas's pixels per point, so the tests do not depend on
 * one screen.
 */
#include "EditorTestSupport.h"

#include "support/QtPrinting.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

TEST(EditorViewControllerTest, ZoomStepsFollowTheTable) {
    struct Case {
        ZoomCommand command;
        double from;
        double expected;
    };
    // A value close to a step counts as being on it: zooming in from 0.995 gives 1.5 rather than
    // 1, and out from 1.005 gives 0.67. A value clearly between steps goes to the neighbour, as
    // 0.2987 goes to 0.33, and 32 is the ceiling.
    const Case cases[] = {
        {ZoomCommand::zoomIn, 0.2987, 0.33}, {ZoomCommand::zoomOut, 0.33, 0.25},
        {ZoomCommand::zoomOut, 0.1, 0.05},   {ZoomCommand::zoomIn, 16, 32},
        {ZoomCommand::zoomIn, 32, 32},       {ZoomCommand::zoomIn, 0.995, 1.5},
        {ZoomCommand::zoomOut, 1.005, 0.67}, {ZoomCommand::actualSize, 5, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EditorViewController::steppedMagnification(c.command, c.from), c.expected)
            << int(c.command) << " from " << c.from;
}

TEST(EditorViewControllerTest, ALargeCaptureOpensFittedAndASmallOneAtActualSizeCentred) {
    EditorWindowFixture f;
    f.open(QSize(4000, 3000));
    const QSize clip = f.editor().scrollView()->clipSize();
    const QSizeF canvas = f.canvas().pointSize();
    // The fit leaves 40 pixels free on each axis and takes the tighter ratio. For a 4000 by 3000
    // point canvas in a 1000 by 700 clip that is min(0.24, 0.22) = 0.22.
    const double fit = std::min((clip.width() - 40) / canvas.width(), (clip.height() - 40) / canvas.height());
    EXPECT_DOUBLE_EQ(f.editor().scrollView()->magnification(), fit);
    EXPECT_DOUBLE_EQ(f.state().zoom(), fit);

    f.open(QSize(200, 100));
    EXPECT_DOUBLE_EQ(f.state().zoom(), 1) << "never enlarged";
    const QRect placed = f.canvas().geometry();
    const QRect viewport = f.editor().scrollView()->viewport()->rect();
    // QRect::center() works in whole pixels, so an exactly centred canvas can still be off by one.
    EXPECT_NEAR(placed.center().x(), viewport.center().x(), 1);
    EXPECT_NEAR(placed.center().y(), viewport.center().y(), 1);

    // Resizing the window keeps the magnification and the centring.
    const QSize grown = f.controller->window()->size() + QSize(200, 100);
    f.controller->window()->resize(grown);
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(f.state().zoom(), 1);
    EXPECT_NEAR(f.canvas().geometry().center().x(), f.editor().scrollView()->viewport()->rect().center().x(),
                1);

    AppSettings s;
    s.editorZoom = AppSettings::EditorZoom::actualSize;
    f.settings.setSettings(s);
    f.controller->window()->close();
    // Closing tears the document down on a later turn, so the wait makes the next open start
    // without one. The same large capture that was fitted above must now open at 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!f.controller->hasDocument()); }, 5000));
    f.open(QSize(4000, 3000));
    EXPECT_DOUBLE_EQ(f.state().zoom(), 1);
}

TEST(EditorViewControllerTest, ZoomCommandsPublishTheMagnification) {
    EditorWindowFixture f;
    f.open(QSize(400, 300));
    ASSERT_TRUE(f.state().performZoom);
    f.state().performZoom(ZoomCommand::zoomIn);
    EXPECT_DOUBLE_EQ(f.state().zoom(), 1.5);
    f.controller->zoomIn();
    EXPECT_DOUBLE_EQ(f.state().zoom(), 2);
    // Canvas size is image pixels over pixels per point, times the zoom: at 2 with one pixel per
    // point, 400 by 300 becomes 800 by 600.
    EXPECT_EQ(f.canvas().size(), QSize(qRound(400 / f.canvas().pixelsPerPoint() * 2),
                                       qRound(300 / f.canvas().pixelsPerPoint() * 2)));
    f.controller->zoomToActualSize();
    EXPECT_DOUBLE_EQ(f.state().zoom(), 1);
    f.controller->zoomToFit();
    EXPECT_DOUBLE_EQ(f.state().zoom(), f.editor().fitMagnification());
}

TEST(EditorViewControllerTest, CtrlWheelZoomsAboutThePointer) {
    EditorWindowFixture f;
    f.open(QSize(4000, 3000));
    EditorScrollView* scroll = f.editor().scrollView();
    f.editor().setMagnification(2);
    const QPointF at(100, 80);
    const QPointF imageBefore = f.canvas().imagePoint(f.canvas().mapFrom(scroll->viewport(), at));
    // This event carries a pixel delta of 5 and no angle delta, as a touchpad may send; it takes
    // the magnification from 2 to 2.1. The later one carries a single wheel notch of 120 instead
    // and must stay at the limit of 32.
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(0, 5), QPoint(0, 0), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_NEAR(scroll->magnification(), 2.1, 1e-9);
    EXPECT_DOUBLE_EQ(f.state().zoom(), scroll->magnification());
    const QPointF imageAfter = f.canvas().imagePoint(f.canvas().mapFrom(scroll->viewport(), at));
    EXPECT_NEAR(imageAfter.x(), imageBefore.x(), 1);
    EXPECT_NEAR(imageAfter.y(), imageBefore.y(), 1);

    f.editor().setMagnification(32);
    QWheelEvent more(at, scroll->viewport()->mapToGlobal(at), QPoint(0, 0), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &more);
    EXPECT_DOUBLE_EQ(scroll->magnification(), 32);
}

TEST(EditorViewControllerTest, ThePixelGridAppearsFromEightTimes) {
    EditorWindowFixture f;
    f.open(QSize(40, 30));
    const double ppp = f.canvas().pixelsPerPoint();
    f.editor().setMagnification(4);
    const QImage at4 = f.canvas().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(at4.pixel(0, 0), qRgb(255, 255, 255));
    f.editor().setMagnification(8);
    const QImage at8 = f.canvas().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int step = int(8 / ppp);
    // White under 28 % of mid grey on every pixel boundary, white inside.
    const QRgb line = qRgb(220, 220, 220);
    // With one pixel per point, step is 8: (24, 4) lies on a vertical boundary, (4, 16) on a
    // horizontal one, and (28, 4) in the middle of an image pixel.
    EXPECT_EQ(at8.pixel(step * 3, step / 2), line);
    EXPECT_EQ(at8.pixel(step / 2, step * 2), line);
    EXPECT_EQ(at8.pixel(step * 3 + step / 2, step / 2), qRgb(255, 255, 255));
}
