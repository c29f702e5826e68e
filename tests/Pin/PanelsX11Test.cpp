// The floating panels on a real X server under a window manager: what the
// window manager and other clients see of them.
#include "Pin/PinWindowController.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Thumbnail/ThumbnailController.h"
#include "Workflow/ConfirmationHUD.h"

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

bool overrideRedirect(QWidget* w) {
    auto r = X11Util::get(xcb_get_window_attributes_reply, conn(),
                          xcb_get_window_attributes(conn(), xcb_window_t(w->winId())));
    return r && r->override_redirect;
}

bool mapped(QWidget* w) {
    return X11Util::isViewable(conn(), xcb_window_t(w->winId()));
}

QRect rootRect(QWidget* w) {
    X11Util::Geometry g;
    if (!X11Util::geometry(conn(), xcb_window_t(w->winId()), &g))
        return {};
    return g.rect;
}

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
    pin.onClose = [&](PinWindowController*) { closed = true; };
    pin.show();
    QWidget* window = pin.window();
    QTRY_VERIFY_WITH_TIMEOUT(mapped(window), 10000);
    EXPECT_FALSE(overrideRedirect(window));
    QTRY_VERIFY_WITH_TIMEOUT(states(window).contains(X11Connection::atom("_NET_WM_STATE_ABOVE")), 10000);
    // On every desktop (openbox keeps the desktop "all" rather than a sticky state).
    EXPECT_EQ(X11Util::cardinals(conn(), xcb_window_t(window->winId()), X11Connection::atom("_NET_WM_DESKTOP")),
              QVector<uint32_t>{0xFFFFFFFFu});

    pin.setOpacity(50);
    QTRY_VERIFY_WITH_TIMEOUT(!X11Util::cardinals(conn(), xcb_window_t(window->winId()),
                                                 X11Connection::atom("_NET_WM_WINDOW_OPACITY"))
                                  .isEmpty(),
                             10000);
    const uint32_t opacity = X11Util::cardinals(conn(), xcb_window_t(window->winId()),
                                                X11Connection::atom("_NET_WM_WINDOW_OPACITY"))
                                 .front();
    EXPECT_NEAR(opacity / double(0xFFFFFFFFu), 0.5, 0.01);

    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 10000);
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    QTRY_VERIFY_WITH_TIMEOUT(!mapped(window), 10000);
}

TEST(PanelsX11, ThumbnailIsAnUnmanagedPanelAtTheWorkAreaCornerUntilItExpires) {
    ThumbnailController controller;
    controller.show(capture(1000, 500), std::nullopt);
    ThumbnailItem* item = controller.items().front();
    QPointer<QWidget> panel = item->panel();
    QTRY_VERIFY_WITH_TIMEOUT(panel && mapped(panel), 10000);
    EXPECT_TRUE(overrideRedirect(panel));
    const QRect area = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    const QRect expected(area.x() + area.width() - 20 - 240, area.y() + area.height() - 20 - 120, 240, 120);
    QTRY_COMPARE_WITH_TIMEOUT(rootRect(panel), expected, 10000);
    const xcb_window_t id = xcb_window_t(panel->winId());
    // Gone after its six seconds and the fade.
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull() || !mapped(panel), 20000);
    EXPECT_FALSE(X11Util::isViewable(conn(), id));
}

TEST(PanelsX11, PillIsAClickThroughUnmanagedPanel) {
    ConfirmationHUD hud;
    hud.show(QStringLiteral("Copied to Clipboard"));
    QWidget* panel = hud.panel();
    QTRY_VERIFY_WITH_TIMEOUT(mapped(panel), 10000);
    EXPECT_TRUE(overrideRedirect(panel));
    QTRY_VERIFY_WITH_TIMEOUT(!mapped(panel), 15000);
}

} // namespace
