#include "Platform/X11SyntheticInput.h"

#include "Platform/PointerWarp.h"
#include "Platform/ScreenGeometry.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xtest.h>

#include <cstdlib>

std::unique_ptr<SyntheticInput> SyntheticInput::createDefault() {
    if (!X11Connection::available())
        return nullptr;
    return std::make_unique<X11SyntheticInput>();
}

std::optional<QPointF> X11SyntheticInput::pointerPosition() {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return std::nullopt;
    auto reply = X11Util::get(xcb_query_pointer_reply, c, xcb_query_pointer(c, X11Connection::rootWindow()));
    if (!reply)
        return std::nullopt;
    const QPoint native(reply->root_x, reply->root_y);
    const QScreen* screen = ScreenGeometry::screenAtNative(native);
    if (!screen)
        return QPointF(native);
    // Device pixels within the screen to its logical coordinates.
    const QPoint local = native - ScreenGeometry::nativeRect(screen).topLeft();
    return QPointF(screen->geometry().topLeft()) + QPointF(local) / screen->devicePixelRatio();
}

void X11SyntheticInput::warpPointer(QPointF global) {
    PointerWarp::warp(global);
}

bool X11SyntheticInput::scrollWheel(int notches) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c || notches == 0)
        return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    const uint8_t button = notches > 0 ? 4 : 5;
    for (int i = 0, n = std::abs(notches); i < n; ++i) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(c);
    return true;
}
