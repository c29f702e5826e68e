// The floating panels on a real X server under a window manager: what the
// window manager and other clients see of them.
#include "Capture/CountdownHUD.h"
#include "Pin/PinWindowController.h"
#include "Platform/Compositing.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Thumbnail/ThumbnailController.h"
#include "Workflow/ConfirmationHUD.h"

#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

xcb_connection_t* conn() {
    return X11Connection::connection();
}

// A request without a reply reads as false, so the checks that expect an unmanaged panel fail when
// the window's attributes can't be read.
bool overrideRedirect(QWidget* w) {
    auto r = X11Util::get(xcb_get_window_attributes_reply, conn(),
                          xcb_get_window_attributes(conn(), xcb_window_t(w->winId())));
    return r && r->override_redirect;
}

bool mapped(QWidget* w) {
    return X11Util::isViewable(conn(), xcb_window_t(w->winId()));
}

// Where the X server has the window, not where Qt believes it is. An unreadable geometry gives an
// empty rectangle, which matches no expected frame, so a polling comparison just tries again.
QRect rootRect(QWidget* w) {
    X11Util::Geometry g;
    if (!X11Util::geometry(conn(), xcb_window_t(w->winId()), &g))
        return {};
    return g.rect;
}

// The property holds a list of atoms, so the type asked for is ATOM and a state is looked up by
// its atom's number.
QVector<uint32_t> states(QWidget* w) {
    return X11Util::cardinals(conn(), xcb_window_t(w->winId()), X11Connection::atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
}

CapturedImage capture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    return {image, 1};
}

TEST(PanelsX11, PinsAreManagedAboveOnEveryDesktopAndTakeKeys) {
    ASSERT_TRUE(X11Connection::available());
    PinWindowController pin(capture(300, 200), std::nullopt, QPoint(600, 400));
    bool closed = false;
    // The callback only sets a flag. The controller lives on this stack, so a handler that deleted
    // it would break the checks after the key press.
    pin.onClose = [&](PinWindowController*) { closed = true; };
    pin.show();
    QWidget* window = pin.window();
    QTRY_VERIFY_WITH_TIMEOUT(mapped(window), 10000);
    // A window manager leaves override-redirect windows alone, so the state and desktop checked
    // below depend on this being false.
    EXPECT_FALSE(overrideRedirect(window));
    QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(X11Connection::atom("_NET_WM_STATE_ABOVE")), 10000);
    // On every desktop (openbox keeps the desktop "all" rather than a sticky state).
    EXPECT_EQ(X11Util::cardinals(conn(), xcb_window_t(window->winId()), X11Connection::atom("_NET_WM_DESKTOP")),
              QVector<uint32_t>{0xFFFFFFFFu});

    pin.setOpacity(50);
    // The property reaches the server some time after setOpacity returns. Waiting for a list that
    // isn't empty has to come first, because front() below needs an element.
    QTRY_VERIFY_WITH_TIMEOUT(!X11Util::cardinals(conn(), xcb_window_t(window->winId()),
                                                 X11Connection::atom("_NET_WM_WINDOW_OPACITY"))
                                  .isEmpty(),
                             10000);
    const uint32_t opacity = X11Util::cardinals(conn(), xcb_window_t(window->winId()),
                                                X11Connection::atom("_NET_WM_WINDOW_OPACITY"))
                                 .front();
    // The property spans the full 32-bit range: 50 % is about 2147483647 of 4294967295. The
    // tolerance leaves room for rounding on the way.
    EXPECT_NEAR(opacity / double(0xFFFFFFFFu), 0.5, 0.01);

    // Wait for activation first, since the focus widget asked for next is settled only once the
    // window is active. With no focus widget the key goes to the window itself.
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 10000);
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    // No wait here: the key must have run onClose by the time keyClick returns. Only the unmapping
    // below has to go through the server.
    EXPECT_TRUE(closed);
    QTRY_VERIFY_WITH_TIMEOUT(!mapped(window), 10000);
}

TEST(PanelsX11, ThumbnailIsAnUnmanagedPanelAtTheWorkAreaCornerUntilItExpires) {
    ThumbnailController controller;
    controller.show(capture(1000, 500), std::nullopt);
    ThumbnailItem* item = controller.items().front();
    // The panel may be deleted when the thumbnail expires. QPointer then turns null, and the
    // conditions below test for that before they touch the widget.
    QPointer<QWidget> panel = item->panel();
    QTRY_VERIFY_WITH_TIMEOUT(panel && mapped(panel), 10000);
    EXPECT_TRUE(overrideRedirect(panel));
    const QRect area = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    // 240 × 120 is the 1000 × 500 capture at 0.24, kept 20 from the right and bottom of the work
    // area of the pointer's screen. For an area of 1440 × 900 at the origin that is x = 1440 - 260
    // = 1180 and y = 900 - 140 = 760.
    const QRect expected(area.x() + area.width() - 20 - 240, area.y() + area.height() - 20 - 120, 240, 120);
    QTRY_COMPARE_WITH_TIMEOUT(rootRect(panel), expected, 10000);
    // Taken while the widget still exists, so that the server can be asked about the window after
    // the widget is gone.
    const xcb_window_t id = xcb_window_t(panel->winId());
    // Gone after its six seconds and the fade.
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull() || !mapped(panel), 20000);
    EXPECT_FALSE(X11Util::isViewable(conn(), id));
}

TEST(PanelsX11, PillIsAClickThroughUnmanagedPanel) {
    ConfirmationHUD hud;
    hud.show(QStringLiteral("Copied to Clipboard"));
    // A plain pointer, read until the panel is unmapped below: the HUD has to hide this widget
    // when it is done, not delete it.
    QWidget* panel = hud.panel();
    QTRY_VERIFY_WITH_TIMEOUT(mapped(panel), 10000);
    EXPECT_TRUE(overrideRedirect(panel));
    QTRY_VERIFY_WITH_TIMEOUT(!mapped(panel), 15000);
}

// Without a compositor the pill and the countdown are cut to their shape; a
// line runs along the cut, so the outermost pixel of every row of the shape,
// stepped corners included, is that line and not the dark fill.
TEST(PanelsX11, WithoutACompositorPillAndCountdownHaveALineAlongTheirCut) {
    // The mask is expected only without a compositor, so a session with one running stops the test
    // here.
    ASSERT_FALSE(Compositing::active());
    ConfirmationHUD hud;
    hud.show(QStringLiteral("Copied to Clipboard"));
    CountdownHUD countdown;
    // Both panels are up together, and the countdown is looked at second. It must outlast the
    // pill's wait and screen grab.
    countdown.run(3, [] {});
    const struct {
        const char* name;
        QWidget* panel;
    } panels[] = {{"pill", hud.panel()}, {"countdown", countdown.panel()}};
    for (const auto& [name, panel] : panels) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(panel);
        QTRY_VERIFY_WITH_TIMEOUT(mapped(panel), 10000);
        QTest::qWait(400); // the pill's fade-in
        const QRegion mask = panel->mask();
        ASSERT_FALSE(mask.isEmpty());
        const QRect bounds = mask.boundingRect();
        // The mask is in the panel's own coordinates, so it is moved by the panel's place on the
        // root window. For a panel at (500, 300), a mask starting at (0, 0) is grabbed from (500,
        // 300).
        const QImage screen = AppHarness::grabScreen(bounds.translated(rootRect(panel).topLeft()));
        int fill = 0;
        for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
            // Both start just outside the bounds on the opposite side, so the first rectangle on
            // the row replaces them. The shape needs a rectangle on each row of its bounds for the
            // two to land inside the image.
            int left = bounds.right() + 1, right = bounds.left() - 1;
            for (const QRect& r : mask) {
                if (r.top() <= y && y <= r.bottom()) {
                    left = std::min(left, r.left());
                    right = std::max(right, r.right());
                }
            }
            // The leftmost and rightmost pixel of the row. Pixel (0, 0) of the grab is the corner
            // of the bounds, hence the subtraction. A grey below 40 counts as the dark fill
            // showing at the cut.
            for (const int x : {left, right})
                fill += qGray(screen.pixel(x - bounds.x(), y - bounds.y())) < 40;
        }
        EXPECT_EQ(fill, 0);
    }
}

} // namespace
