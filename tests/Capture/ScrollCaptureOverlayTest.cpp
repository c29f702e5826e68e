/*
 * Checks the scroll capture overlay without running a capture: where its bar goes, what its height
 * line says, and how its panels react to model changes, keys and clicks. Placement and text are
 * tested through static functions, so those tests create no overlay. The other tests show a real
 * overlay, change its model and read the result back from the child widgets, which they find by
 * object name. Panels exist between show and hide, while the model is there from construction.
 */
#include "Capture/ScrollCaptureOverlay.h"
#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(ScrollCaptureOverlay, BarPlacement) {
    const QRectF screen(0, 0, 1000, 800);
    struct Case {
        const char* name;
        QRectF area;
        // Without a value, the area itself serves as the bounds.
        std::optional<QRectF> visible;
        QPointF topLeft;
    };
    // The bar is 330 by 52. In the first case the area's centre is x 500, so left is 500 - 165 =
    // 335, and its bottom is 400, so top is 412. An area ending at 800 would put the bar past the
    // screen, so it goes above: 500 - 12 - 52 = 436. On the 300 wide screen the left limit is 8
    // and the right limit 300 - 8 - 330 = -38; they conflict, and the right one is used.
    const Case cases[] = {
        {"room below: 12 under, centred", {300, 100, 400, 300}, screen, {335, 412}},
        {"at the bottom: 12 above", {300, 500, 400, 300}, screen, {335, 436}},
        {"full height: inside, 12 over its bottom", {300, 0, 400, 800}, screen, {335, 736}},
        {"left edge: 8 inside", {0, 100, 100, 100}, screen, {8, 212}},
        {"right edge: 8 inside", {950, 100, 50, 100}, screen, {662, 212}},
        {"narrow screen: the right limit wins", {0, 100, 300, 100}, QRectF(0, 0, 300, 800), {-38, 212}},
        {"no screen: the area stands in", {0, 0, 400, 100}, std::nullopt, {35, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollCaptureOverlay::barFrame(c.area, c.visible), QRectF(c.topLeft, QSizeF(330, 52)));
    }
}

TEST(ScrollCaptureOverlay, HeightText) {
    // A default-constructed QLocale holds the current default, which is process-wide and so is put
    // back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ScrollCaptureOverlayModel::heightText(12480),
              QStringLiteral("12,480 px · Esc or click to stop"));
    EXPECT_EQ(ScrollCaptureOverlayModel::heightText(0), QStringLiteral("0 px · Esc or click to stop"));
    QLocale::setDefault(previous);
}

TEST(ScrollCaptureOverlay, ShowFollowStopAndHide) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ScrollCaptureOverlay overlay;
    EXPECT_EQ(overlay.model().height(), 0);
    EXPECT_EQ(overlay.model().status(), QStringLiteral("Scrolling…"));

    int stops = 0;
    const QRectF area(200, 150, 300, 200);
    overlay.show(area, [&] { ++stops; });
    QWidget* border = overlay.border();
    QWidget* bar = overlay.bar();
    ASSERT_TRUE(border && bar);
    EXPECT_TRUE(border->isVisible() && bar->isVisible());
    // The border reaches 4 pixels past the area on each side: 200 - 4 = 196 and 300 + 8 = 308.
    EXPECT_EQ(border->geometry(), QRect(196, 146, 308, 208));
    EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(QRectF(bar->geometry()),
              ScrollCaptureOverlay::barFrame(area, ScrollCaptureOverlay::visibleFrame(area)));

    auto* status = bar->findChild<QLabel*>(QStringLiteral("status"));
    auto* detail = bar->findChild<QLabel*>(QStringLiteral("detail"));
    ASSERT_TRUE(status && detail);
    overlay.model().setHeight(12480);
    overlay.model().setStatus(QStringLiteral("Reached the end"));
    // No events are processed in between, so the model must update the labels synchronously.
    EXPECT_EQ(detail->text(), QStringLiteral("12,480 px · Esc or click to stop"));
    EXPECT_EQ(status->text(), QStringLiteral("Reached the end"));

    // Escape stops once and goes no further; other keys pass on.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bar, &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_EQ(stops, 1);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(bar, &other);
    // A key event starts out accepted, so false here means the bar ignored it.
    EXPECT_FALSE(other.isAccepted());
    EXPECT_EQ(stops, 1);

    auto* done = bar->findChild<QPushButton*>(QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    QTest::mouseClick(done, Qt::LeftButton);
    // The stop callback stays usable after Escape, and stopping does not hide the panels; that is
    // left to the caller.
    EXPECT_EQ(stops, 2);

    overlay.hide();
    EXPECT_EQ(overlay.border(), nullptr);
    EXPECT_EQ(overlay.bar(), nullptr);
    // The model outlives the panels.
    EXPECT_EQ(overlay.model().height(), 12480);
}

// The height's digits are tabular: as the page grows, the line keeps its
// width and what follows the number stays put, in a font whose own digits
// differ.
TEST(ScrollCaptureOverlay, TheHeightKeepsTheLineStill) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(11);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    // Set before the overlay exists, so its labels are built with this font.
    ScopedAppFont font(*proportional);
    ScrollCaptureOverlay overlay;
    overlay.show(QRectF(200, 150, 300, 200), [] {});
    auto* detail = overlay.bar()->findChild<QLabel*>(QStringLiteral("detail"));
    ASSERT_NE(detail, nullptr);
    std::vector<int> widths;
    // Both numbers have four digits and one separator, so only the digits' own widths could change
    // the line.
    for (int height : {1111, 8888}) {
        overlay.model().setHeight(height);
        QApplication::processEvents();
        widths.push_back(detail->sizeHint().width());
        EXPECT_GE(inkColumns(detail->grab().toImage()).first, 0) << height;
    }
    EXPECT_EQ(widths[0], widths[1]);
    overlay.hide();
}

} // namespace
