/*
 * Drives a ThumbnailController through the life of its cards: captures go in through show, become
 * items with a panel and a view, and leave by button, click, drag-out, expiry or eviction. Mouse
 * events are sent straight to the widgets and a replaceable runDrag stands in for the real drag,
 * so no user input is needed. Recorder logs which action ran and with what. Items leave the list
 * at once, but their panels are destroyed later, which is why several checks wait.
 */
#include "Thumbnail/ThumbnailController.h"

#include "Support/PanelEdge.h"
#include "Thumbnail/ThumbnailView.h"

#include "support/QtPrinting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

CapturedImage capture(int w, int h, double scale = 1, QColor color = Qt::darkGreen) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return {image, scale};
}

// Cards are expected on the screen under the pointer. screenAt gives null when the pointer is on
// no screen, so these tests need it to be on one.
QRect workArea() {
    return QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
}

// The position is in the widget's own coordinates and is mapped to the window and the screen.
// sendEvent is synchronous, so the handlers have finished when this returns and the result can be
// checked at once.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, widget->mapTo(widget->window(), pos), widget->mapToGlobal(pos), Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Buttons are told apart by their tooltip; null when the card has none with that text.
ThumbnailButton* button(ThumbnailItem* item, const QString& help) {
    for (ThumbnailButton* b : item->view()->findChildren<ThumbnailButton*>()) {
        if (b->toolTip() == help)
            return b;
    }
    return nullptr;
}

// Each action logs its name, the capture's scale and whether an id came along.
struct Recorder {
    QStringList calls;
    // What makeFile hands to a drag; empty means there is no file to offer yet.
    std::optional<QUrl> file;

    // The handlers capture this, so a Recorder has to outlive the controller using them. The tests
    // declare it first, so it is destroyed last.
    ThumbnailController::Actions actions() {
        ThumbnailController::Actions a;
        // Only edit and pin receive an id, so only their entries end in " id" or " -".
        const auto id = [](const std::optional<QUuid>& h) { return h ? QStringLiteral(" id") : QStringLiteral(" -"); };
        a.edit = [this, id](const CapturedImage& i, const std::optional<QUuid>& h) {
            calls << QStringLiteral("edit@%1").arg(i.scale) + id(h);
        };
        a.copy = [this](const CapturedImage& i) { calls << QStringLiteral("copy@%1").arg(i.scale); };
        a.save = [this](const CapturedImage& i) { calls << QStringLiteral("save@%1").arg(i.scale); };
        a.pin = [this, id](const CapturedImage& i, const std::optional<QUuid>& h) {
            calls << QStringLiteral("pin@%1").arg(i.scale) + id(h);
        };
        a.makeFile = [this](const CapturedImage&) { return file; };
        return a;
    }
};

TEST(ThumbnailController, CardSizeFitsTheBoxWithMinimums) {
    // Pixels are first divided by the scale, then fitted into 240 × 170: 1000 × 500 at 2 is 500 ×
    // 250, shrunk to 240 × 120. Enlarging stops at twice the logical size: 100 × 60 at 2 is 50 ×
    // 30, shown as 100 × 60. For 2000 × 40 the fitted height would be 4.8, so it is raised to 50.
    const struct {
        QSize pixels;
        double scale;
        QSize card;
    } cases[] = {
        {{1000, 500}, 2, {240, 120}},
        {{100, 60}, 2, {100, 60}}, // twice its size in logical pixels
        {{2000, 40}, 1, {240, 50}}, // height raised to the minimum
        {{30, 1000}, 1, {80, 170}}, // width raised to the minimum
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThumbnailController::cardSize(c.pixels, c.scale), c.card) << c.pixels.width();
}

TEST(ThumbnailController, StacksUpFromTheCornerNewestLowest) {
    ThumbnailController controller;
    controller.show(capture(1000, 500, 2), std::nullopt); // 240 × 120
    controller.show(capture(160, 80, 2), std::nullopt);   // 160 × 80
    const QRect area = workArea();
    const auto& items = controller.items();
    ASSERT_EQ(items.size(), 2u);
    const QRect newer = items[1]->target();
    const QRect older = items[0]->target();
    // Edges are computed as x + width because QRect::right() is one less. The margin to the work
    // area is 20 and the gap between cards 10.
    EXPECT_EQ(newer.x() + newer.width(), area.x() + area.width() - 20);
    EXPECT_EQ(newer.y() + newer.height(), area.y() + area.height() - 20);
    EXPECT_EQ(older.x() + older.width(), area.x() + area.width() - 20);
    EXPECT_EQ(older.y() + older.height(), newer.y() - 10);
    for (ThumbnailItem* item : items) {
        // The card; a compositor's shadow takes a margin around it.
        auto* panel = dynamic_cast<ShadowedPanel*>(item->panel());
        ASSERT_NE(panel, nullptr);
        // target() is where the card belongs; the panel itself may take a while to get there.
        QTRY_COMPARE_WITH_TIMEOUT(panel->contentGeometry(), item->target(), 10000);
        EXPECT_EQ(item->view()->geometry(), QRect(QPoint(0, 0), item->target().size()).translated(
                                                 panel->margins().left(), panel->margins().top()));
        EXPECT_TRUE(item->panel()->isVisible());
        // A card must not take the keyboard focus from the window the user is working in.
        EXPECT_TRUE(item->panel()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(item->panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    }
}

// On a white capture the hovered card's dark band reaches its bottom edge,
// with the close button in its corner.
TEST(ThumbnailController, TheControlsSitInPlaceOverAWhiteCapture) {
    ThumbnailController controller;
    controller.show(capture(240, 140, 1, Qt::white), std::nullopt);
    ThumbnailItem* item = controller.items().front();
    // The controls fade in, so the picture is taken only after the whole fade and some slack.
    item->setHovered(true);
    QTest::qWait(ThumbnailView::hoverFadeMs + 200);
    ThumbnailView* view = item->view();
    const QImage card = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(card.size(), QSize(240, 140) * card.devicePixelRatio());
    const double dpr = card.devicePixelRatio();
    // Takes logical coordinates and scales them to the grab's device pixels, so the sample points
    // hold on a high-density screen too.
    const auto gray = [&](int x, int y) { return qGray(card.pixel(int(x * dpr), int(y * dpr))); };
    EXPECT_EQ(gray(120, 50), 255);  // the capture
    EXPECT_LT(gray(120, 137), 140); // the band's darkest end, at the bottom
    EXPECT_LT(gray(10, 16), 140);   // the close button's circle, beside its mark
    // The band keeps to the card's rounded corners.
    const QImage panel = item->panel()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The view's bottom-left pixel in panel coordinates. It lies outside the rounding and must be
    // mostly transparent, while the point 120 further right, mid-edge, must be opaque.
    const QPoint corner = view->mapTo(item->panel(), QPoint(0, 139)) * panel.devicePixelRatio();
    EXPECT_LT(qAlpha(panel.pixel(corner)), 128); // at most a shadow
    EXPECT_EQ(qAlpha(panel.pixel(corner + QPoint(120, 0) * panel.devicePixelRatio())), 255);
}

TEST(ThumbnailController, AFifthCaptureDismissesTheOldest) {
    ThumbnailController controller;
    // A QPointer turns null when its widget is destroyed, so the panel can be followed after its
    // item has left the list.
    std::vector<QPointer<QWidget>> panels;
    for (int i = 0; i < 5; ++i) {
        // Each capture gets its own width, 300 to 304, which tells below which ones remain: 300 is
        // gone, 301 is now the oldest.
        controller.show(capture(300 + i, 200), std::nullopt);
        panels.emplace_back(controller.items().back()->panel());
        EXPECT_LE(controller.items().size(), 4u);
    }
    ASSERT_EQ(controller.items().size(), 4u);
    EXPECT_EQ(controller.items().front()->image().image.width(), 301);
    EXPECT_EQ(controller.items().back()->image().image.width(), 304);
    // The oldest fades out and is released.
    QTRY_VERIFY_WITH_TIMEOUT(panels[0].isNull(), 10000);
}

TEST(ThumbnailController, ExpiryPausesWhileHoveredAndRestartsInFull) {
    ThumbnailController controller;
    controller.show(capture(300, 200), std::nullopt);
    ThumbnailItem* item = controller.items().front();
    EXPECT_TRUE(item->expiryPending());
    // Hovering is set directly, so the real pointer need not move. The expiry stops and restarts
    // at once, but the controls take time to disappear, hence the wait at the end.
    item->setHovered(true);
    EXPECT_FALSE(item->expiryPending());
    EXPECT_TRUE(item->view()->controlsShown());
    item->setHovered(false);
    EXPECT_TRUE(item->expiryPending());
    QTRY_VERIFY_WITH_TIMEOUT(!item->view()->controlsShown(), 5000);
}

TEST(ThumbnailController, ExpiresAndReleasesItsBitmap) {
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ThumbnailController controller;
    controller.show({image, 1}, std::nullopt);
    QPointer<QWidget> panel = controller.items().front()->panel();
    // Painting once brings whatever the view keeps for drawing into the check below.
    panel->grab();
    // QImage shares its pixels between copies, so not being detached shows that the thumbnail
    // holds this very bitmap. Once it is detached at the end, every other copy has been released.
    EXPECT_FALSE(image.isDetached());
    QTRY_VERIFY_WITH_TIMEOUT(controller.items().empty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 10000);
    // Carries out deletions that are still queued, since a widget waiting for deleteLater could
    // hold on to the bitmap.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(image.isDetached());
}

TEST(ThumbnailController, ButtonsCallTheirActionWithTheRawCaptureThenDismiss) {
    const struct {
        const char* help;
        const char* call; // empty: no action
    } cases[] = {{"Copy", "copy@3"}, {"Save", "save@3"}, {"Pin", "pin@3 id"}, {"Edit", "edit@3 id"}, {"Close", ""}};
    // A fresh controller for each button, because every click here removes the card. The scale of
    // 3 in the log shows that the action got the capture at its own scale and not the card's
    // picture.
    for (const auto& c : cases) {
        Recorder recorder;
        ThumbnailController controller;
        controller.setActions(recorder.actions());
        controller.show(capture(300, 200, 3), QUuid::createUuid());
        ThumbnailItem* item = controller.items().front();
        item->setHovered(true);
        ThumbnailButton* b = button(item, QString::fromLatin1(c.help));
        ASSERT_NE(b, nullptr) << c.help;
        b->click();
        EXPECT_EQ(recorder.calls, c.call[0] ? QStringList{QString::fromLatin1(c.call)} : QStringList()) << c.help;
        EXPECT_TRUE(controller.items().empty()) << c.help;
    }
}

TEST(ThumbnailController, WithoutActionsAButtonDoesNothingAndTheThumbnailStays) {
    ThumbnailController controller;
    controller.show(capture(300, 200), std::nullopt);
    ThumbnailItem* item = controller.items().front();
    item->setHovered(true);
    // Nothing could take the capture, so the click must not throw it away.
    button(item, QStringLiteral("Copy"))->click();
    EXPECT_EQ(controller.items().size(), 1u);
}

TEST(ThumbnailController, ASmallPressIsAClickThatEdits) {
    Recorder recorder;
    ThumbnailController controller;
    controller.setActions(recorder.actions());
    controller.show(capture(300, 200), std::nullopt);
    DraggableImageView* image = controller.items().front()->view()->imageView();
    bool dragged = false;
    // Replaces the blocking drag loop; the returned action decides what happens to the card.
    image->runDrag = [&](QDrag&) {
        dragged = true;
        return Qt::CopyAction;
    };
    // With a file on offer, a drag that wrongly started would get as far as runDrag. Without one,
    // dragged would stay false either way.
    recorder.file = QUrl::fromLocalFile(QStringLiteral("/tmp/none.png"));
    sendMouse(image, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    sendMouse(image, QEvent::MouseMove, {24, 20}, Qt::LeftButton); // exactly 4: still a click
    sendMouse(image, QEvent::MouseButtonRelease, {24, 20}, Qt::NoButton);
    EXPECT_FALSE(dragged);
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("edit@1 -")});
}

TEST(ThumbnailController, AFartherPressDragsTheFileOutAndDismisses) {
    Recorder recorder;
    ThumbnailController controller;
    controller.setActions(recorder.actions());
    controller.show(capture(300, 200), std::nullopt);
    DraggableImageView* image = controller.items().front()->view()->imageView();
    QList<QUrl> offered;
    image->runDrag = [&](QDrag& drag) {
        offered = drag.mimeData()->urls();
        return Qt::CopyAction;
    };
    // No file yet: nothing starts, and the next movement asks again.
    sendMouse(image, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    // A distance of 4.01 is just past the limit of 4, so this movement asks for a file and gets
    // none.
    sendMouse(image, QEvent::MouseMove, {24.01, 20}, Qt::LeftButton);
    EXPECT_TRUE(offered.isEmpty());
    recorder.file = QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"));
    // The button is still held from the same press. Now there is a file, so runDrag is reached,
    // and its CopyAction result dismisses the card.
    sendMouse(image, QEvent::MouseMove, {25, 20}, Qt::LeftButton);
    EXPECT_EQ(offered, QList<QUrl>{*recorder.file});
    EXPECT_TRUE(recorder.calls.isEmpty()); // a drag-out calls no action
    EXPECT_TRUE(controller.items().empty());
}

TEST(ThumbnailController, ACancelledDragLeavesTheThumbnail) {
    Recorder recorder;
    recorder.file = QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"));
    ThumbnailController controller;
    controller.setActions(recorder.actions());
    controller.show(capture(300, 200), std::nullopt);
    DraggableImageView* image = controller.items().front()->view()->imageView();
    // IgnoreAction means no target took the file, so the card stays and its expiry runs again.
    image->runDrag = [](QDrag&) { return Qt::IgnoreAction; };
    sendMouse(image, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    sendMouse(image, QEvent::MouseMove, {40, 20}, Qt::LeftButton);
    EXPECT_EQ(controller.items().size(), 1u);
    EXPECT_TRUE(controller.items().front()->expiryPending());
}

TEST(ThumbnailController, NothingDestroysAThumbnailWhileItsDragRuns) {
    Recorder recorder;
    recorder.file = QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png"));
    ThumbnailController controller;
    controller.setActions(recorder.actions());
    controller.show(capture(300, 200), std::nullopt);
    ThumbnailItem* first = controller.items().front();
    // Guarded pointers to the item and its image view, so that a deletion during the drag shows up
    // as null instead of a dangling pointer.
    QPointer<ThumbnailItem> watched(first);
    DraggableImageView* image = first->view()->imageView();
    QPointer<QWidget> imageAlive(image);
    image->runDrag = [&](QDrag&) {
        // What may happen in the drag's own event loop: its expiry comes due
        // and four more captures arrive.
        EXPECT_FALSE(first->expiryPending());
        // With the limit of four, the fourth of these makes five cards. The oldest is being
        // dragged, so the 310-wide one goes, leaving first, 311, 312 and 313.
        for (int i = 0; i < 4; ++i)
            controller.show(capture(310 + i, 200), std::nullopt);
        // The fifth evicted the next oldest instead.
        EXPECT_EQ(controller.items().front(), first);
        EXPECT_EQ(controller.items().size(), 4u);
        // Called directly in place of waiting for the timer. Running the event loop and the queued
        // deletions afterwards would destroy the item if the dismissal were not put off.
        first->onExpire();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(watched.isNull());
        EXPECT_FALSE(imageAlive.isNull());
        return Qt::IgnoreAction;
    };
    sendMouse(image, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    sendMouse(image, QEvent::MouseMove, {40, 20}, Qt::LeftButton);
    // The drag was ignored, yet the card does not stay: the expiry that came due meanwhile takes
    // effect now, leaving the three newest.
    EXPECT_EQ(controller.items().size(), 3u);
    // Once the drag is over, the dismissed one goes.
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), 10000);
}

} // namespace
