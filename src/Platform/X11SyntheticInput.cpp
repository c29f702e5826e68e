/*
 * Fakes wheel notches as X button clicks at a given point, and reads or moves the pointer through
 * PointerWarp. The factory returns null without an X11 connection, so callers must expect that. A
 * scroll borrows the real pointer: its position is saved, it is warped to the point for the
 * clicks, then put back before the flush.
 */
#include "Platform/X11SyntheticInput.h"

#include "Platform/PointerWarp.h"
#include "Platform/X11Connection.h"

#include <xcb/xtest.h>

#include <cstdlib>

std::unique_ptr<SyntheticInput> SyntheticInput::createDefault() {
    if (!X11Connection::available())
        return nullptr;
    return std::make_unique<X11SyntheticInput>();
}

std::optional<QPointF> X11SyntheticInput::pointerPosition() {
    return PointerWarp::position();
}

void X11SyntheticInput::warpPointer(QPointF global) {
    PointerWarp::warp(global);
}

bool X11SyntheticInput::scrollWheel(int notches, QPointF at) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c || notches == 0)
        return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    // The server handles these requests in order, and XTest input at once,
    // so the presses reach whatever lies under the point, not under the
    // user's pointer.
    const std::optional<QPointF> pointer = PointerWarp::position();
    PointerWarp::warp(at);
    // The sign picks the button and the size the number of press and release pairs: -3 gives three
    // pairs of button 5.
    const uint8_t button = notches > 0 ? 4 : 5;
    for (int i = 0, n = std::abs(notches); i < n; ++i) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    if (pointer)
        PointerWarp::warp(*pointer);
    xcb_flush(c);
    return true;
}
