/*
 * Checks a pinned image's geometry, opacity, menu and input. The rules for placing, cascading,
 * finding edges and resizing are static functions, tested with tables of numbers and no window.
 * The other tests build a controller and mostly drive the view found through the window's focus
 * proxy: events sent to that view come back as a changed frame, a changed opacity or a call to
 * onClose, onEdit or onCopy. The view's rectangle stands for the pin, as the window around it may
 * be larger. The last test follows the bitmap's shared data until the pin has let go of it.
 */
#include "Pin/PinWindowController.h"

#include "Pin/PinImageView.h"

#include "support/MenuTitles.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

CapturedImage capture(int w, int h, double scale = 1) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return {image, scale};
}

// The size is pixels divided by scale, reduced if needed, centred on the point and then pushed
// into the area. First case: 3000 × 2000 at scale 2 is 1500 × 1000, times 0.7 is 1050 × 700, and
// the corner is (720 - 525, 462 - 350) = (195, 112). Third case: centring gives x = 1430 - 200 =
// 1230, whose right side would lie at 1630, so x becomes 1440 - 400 = 1040.
TEST(PinWindowController, FrameFitsTheWorkAreaAndNeverEnlarges) {
    const QRect area(0, 25, 1440, 875);
    const struct {
        QSize pixels;
        double scale;
        QPoint near;
        QRect frame;
    } cases[] = {
        {{3000, 2000}, 2, {720, 462}, {195, 112, 1050, 700}},  // f = 0.7
        {{200, 100}, 2, {500, 500}, {450, 475, 100, 50}},      // natural size, not enlarged
        {{400, 200}, 1, {1430, 500}, {1040, 400, 400, 200}},   // pushed left to the edge
        {{400, 200}, 1, {100, 20}, {0, 25, 400, 200}},         // held inside top and left
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinWindowController::frameFor(c.pixels, c.scale, c.near, area), c.frame) << c.near.x();
    // No screen at all: a 1440 × 900 area at the origin.
    EXPECT_EQ(PinWindowController::frameFor({400, 200}, 1, {0, 0}, std::nullopt), QRect(0, 0, 400, 200));
}

TEST(PinWindowController, PinsCascadeInSixSteps) {
    const QPoint pointer(300, 200);
    for (int open = 0; open < 8; ++open) {
        // The offset starts over after six pins: five open gives 120, six open gives 0 again, back
        // at the pointer.
        const int d = 24 * (open % 6);
        EXPECT_EQ(PinWindowController::cascadePoint(pointer, open), pointer + QPoint(d, d)) << open;
    }
}

TEST(PinWindowController, MinimumSizeKeepsTheProportionsAndOnlyLimitsResizing) {
    PinWindowController pin(capture(400, 100), std::nullopt, {300, 300});
    // 400 × 100 comes down to 40 × 10, still 4:1.
    EXPECT_EQ(pin.minimumSize(), QSize(40, 10));
    // A smaller capture still opens at its own size.
    PinWindowController tiny(capture(12, 12), std::nullopt, {300, 300});
    tiny.show();
    // The window passes its focus to the image view, which is how these tests reach the view.
    QWidget* view = tiny.window()->focusProxy();
    EXPECT_EQ(view->size(), QSize(12, 12));
    // Centred on the point asked for: 300 - 12 / 2 = 294 both ways.
    EXPECT_EQ(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()), QRect(294, 294, 12, 12));
}

// Width and height are judged apart. At 200 × 12 the right end still resizes while top and bottom
// do not, and at 12 × 12 neither direction does, so the whole pin stays free for moving. 24 is
// already enough for both, as the corner case shows.
TEST(PinWindowController, ResizeEdgesOnlyWhereAMiddleIsLeftToMoveBy) {
    const struct {
        QSize size;
        QPoint at;
        Qt::Edges edges;
    } cases[] = {
        {{200, 100}, {2, 50}, Qt::LeftEdge},
        {{200, 100}, {198, 98}, Qt::RightEdge | Qt::BottomEdge},
        {{200, 100}, {100, 50}, {}},
        {{200, 12}, {100, 1}, {}},           // too thin to resize from above or below
        {{200, 12}, {199, 6}, Qt::RightEdge}, // but wide enough for its ends
        {{12, 12}, {0, 0}, {}},              // moved from anywhere
        {{24, 24}, {23, 0}, Qt::RightEdge | Qt::TopEdge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinImageView::edgesAt(c.at, c.size), c.edges) << c.size.width() << "x" << c.size.height();
}

// The side or corner opposite the dragged one stays where it was, and the other dimension follows
// the 2:1 proportion. Dragging the top left corner by (-40, -40) asks for 240 by width and 140 by
// height; the height wants more, so the result is 280 × 140, and the fixed corner (300, 200) puts
// it at (20, 60).
TEST(PinWindowController, ResizingKeepsProportionsMinimumAndWorkArea) {
    const QRect area(0, 24, 1920, 1056); // bottom at 1080
    const QSize minimum(40, 20);
    // A limit on one side limits both. The bottom case may grow to 1080 - 900 = 180 high, so its
    // width ends at 360; the left case keeps its right side at 300 and so ends 300 wide. A frame
    // that is already below the minimum or past the area is left as it is, not forced back within
    // the limits.
    const struct {
        QRect press;
        Qt::Edges edges;
        QPoint delta;
        QRect frame;
    } cases[] = {
        {{100, 100, 200, 100}, Qt::RightEdge, {100, 0}, {100, 100, 300, 150}},
        {{100, 100, 200, 100}, Qt::LeftEdge | Qt::TopEdge, {-40, -40}, {20, 60, 280, 140}},
        {{100, 100, 200, 100}, Qt::RightEdge, {-500, 0}, {100, 100, 40, 20}},   // not below the minimum
        {{100, 900, 200, 100}, Qt::BottomEdge, {0, 400}, {100, 900, 360, 180}}, // stops at the bottom
        {{1700, 100, 200, 100}, Qt::RightEdge, {900, 0}, {1700, 100, 220, 110}}, // stops at the right
        {{100, 100, 200, 100}, Qt::LeftEdge, {-900, 0}, {0, 100, 300, 150}},     // stops at the left
        {{10, 10, 30, 15}, Qt::RightEdge, {-20, 0}, {10, 10, 30, 15}},           // smaller than the minimum: kept
        {{1800, 100, 200, 100}, Qt::RightEdge, {50, 0}, {1800, 100, 200, 100}},  // already past: no growth
        {{1800, 100, 200, 100}, Qt::RightEdge, {-50, 0}, {1800, 100, 150, 75}},  // but it shrinks
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinWindowController::resizedFrame(c.press, c.edges, c.delta, QSize(2, 1), minimum, area), c.frame)
            << c.press.x() << "," << c.press.y() << " by " << c.delta.x() << "," << c.delta.y();
}

TEST(PinWindowController, OpacityFromMenuAndWheelStaysBetweenAFloorAndOne) {
    PinWindowController pin(capture(200, 100), std::nullopt, {300, 300});
    pin.show();
    EXPECT_DOUBLE_EQ(pin.opacity(), 1.0);

    // Builds a new menu for each call, so the check marks reflect the opacity at that moment. Only
    // submenu items are collected. The caller owns the menu, hence the unique_ptr.
    const auto checkedItems = [&] {
        std::unique_ptr<QMenu> menu(pin.contextMenu());
        QStringList titles;
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                for (QAction* item : action->menu()->actions()) {
                    if (item->isChecked())
                        titles << item->text();
                }
            }
        }
        return titles;
    };
    EXPECT_EQ(checkedItems(), QStringList{QStringLiteral("100%")});
    pin.setOpacity(50);
    EXPECT_NEAR(pin.opacity(), 0.5, 0.01);
    EXPECT_EQ(checkedItems(), QStringList{QStringLiteral("50%")});

    // With the flag set a unit is worth 0.004, so -100 takes off 0.4. Without it a unit is worth
    // 0.04: 20 adds 0.8, and -0.75 takes off 0.03.
    pin.scrollOpacity(-100, true); // 0.5 - 0.4 = 0.1, raised to the floor
    EXPECT_NEAR(pin.opacity(), 0.15, 0.01);
    pin.setOpacity(50);
    pin.scrollOpacity(20, false); // 0.5 + 0.8, lowered to one
    EXPECT_NEAR(pin.opacity(), 1.0, 0.01);
    pin.setOpacity(50);
    pin.scrollOpacity(-0.75, false); // 0.47: no item matches
    EXPECT_TRUE(checkedItems().isEmpty());

    // A wheel notch on the view goes the same way.
    QWidget* view = pin.window()->focusProxy();
    // No pixel delta and an angle delta of 120, which is one notch of an ordinary wheel. That
    // counts as one unit of 0.04, from 0.47 to 0.51; the tolerance is still narrow enough to
    // reject an opacity that did not change.
    QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(pin.opacity(), 0.51, 0.011);
}

TEST(PinWindowController, MenuItemsInOrder) {
    PinWindowController pin(capture(200, 100), std::nullopt, {300, 300});
    std::unique_ptr<QMenu> menu(pin.contextMenu());
    EXPECT_EQ(titles(menu.get()), (QStringList{"Copy", "Edit", "-", "Opacity", "-", "Close"}));
    QStringList opacity;
    // Index 3 is Opacity, because the separator after Edit counts as an action too. The check on
    // the titles above pins that order.
    for (QAction* action : menu->actions()[3]->menu()->actions())
        opacity << action->text();
    EXPECT_EQ(opacity, (QStringList{"100%", "75%", "50%", "25%"}));
}

TEST(PinWindowController, EscapeClosesDoubleClickEditsMenuCopies) {
    const QUuid id = QUuid::createUuid();
    // Scale 2 makes the copied image recognisable: "copy@2" shows that the scale travels with the
    // pixels. The view is then 100 × 50, so the double click at (20, 20) falls inside it.
    auto pin = std::make_unique<PinWindowController>(capture(200, 100, 2), id, QPoint(300, 300));
    QStringList calls;
    // A wrong controller or history ID would be recorded with a question mark and fail the
    // comparison. The handler does not delete the pin, whose window is still read at the end.
    pin->onClose = [&](PinWindowController* p) { calls << (p == pin.get() ? "close" : "close?"); };
    pin->onEdit = [&](PinWindowController* p) { calls << (p->historyID() == id ? "edit" : "edit?"); };
    pin->onCopy = [&](const CapturedImage& image) { calls << QStringLiteral("copy@%1").arg(image.scale); };
    pin->show();
    QWidget* view = pin->window()->focusProxy();
    ASSERT_NE(view, nullptr);

    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    std::unique_ptr<QMenu> menu(pin->contextMenu());
    menu->actions()[0]->trigger();
    // A key without a meaning for the pin: the list compared next must not have grown by it.
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(calls, (QStringList{"edit", "copy@2"}));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(calls, (QStringList{"edit", "copy@2", "close"}));
    EXPECT_FALSE(pin->window()->isVisible());
}

TEST(PinWindowController, DragMovesAfterTheThresholdAndEdgesResizeInProportion) {
    PinWindowController pin(capture(400, 200), std::nullopt, {400, 300});
    pin.show();
    QWidget* window = pin.window();
    QWidget* view = window->focusProxy();
    // The pin itself, without the margin its shadow may take.
    const auto frame = [&] { return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()); };
    const QRect start = frame();
    EXPECT_EQ(start, QRect(200, 200, 400, 200));

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // One pixel each way is still a click with an unsteady hand, so the pin must stay put.
    QTest::mouseMove(view, QPoint(101, 101)); // below the threshold
    EXPECT_EQ(frame(), start);
    QTest::mouseMove(view, QPoint(130, 110));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(130, 110));
    // The whole way from the press counts, (130, 110) - (100, 100), with nothing taken off for the
    // threshold. The release is given in the coordinates of a view that has already moved, and
    // must not move the pin again.
    EXPECT_EQ(frame(), start.translated(30, 10));

    const QRect moved = frame();
    // Two pixels inside the right side and halfway down, so only the right edge is taken. Dragging
    // it by 100 makes 400 into 500, and 2:1 makes the height 250.
    const QPoint edge(moved.width() - 2, moved.height() / 2);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, edge);
    QTest::mouseMove(view, edge + QPoint(100, 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, edge + QPoint(100, 0));
    EXPECT_EQ(frame(), QRect(moved.topLeft(), QSize(500, 250)));
}

// QImage shares its data between copies, and isDetached is true only while a single reference is
// left. The local image therefore tells whether the pin still holds the bitmap.
TEST(PinWindowController, AClosedPinReleasesItsBitmap) {
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto pin = std::make_unique<PinWindowController>(CapturedImage{image, 1}, std::nullopt, QPoint(300, 300));
    pin->show();
    pin->window()->grab(); // paints its scaled copy
    EXPECT_FALSE(image.isDetached());
    pin->closePin();
    pin.reset();
    // Objects given to deleteLater are normally deleted by the event loop, which does not run
    // here. Without this call a window deleted that way would still hold its reference.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(image.isDetached());
}

} // namespace
