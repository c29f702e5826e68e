/*
 * Chooses the route by the window's state: one that is hidden or has no native handle gets only
 * Qt's flag, while a shown one leads to a state request sent to the root window.
 */
#include "Platform/WindowLevel.h"

#include "Platform/X11Connection.h"

#include <QWidget>

namespace WindowLevel {

void setKeepAbove(QWidget* window, bool above) {
    if (!window)
        return;
    if (!window->isVisible() || !window->windowHandle()) {
        window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
        return;
    }
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return;
    // _NET_WM_STATE client message: 1 adds, 0 removes; source 1 = application.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = X11Connection::atom("_NET_WM_STATE");
    event.data.data32[0] = above ? 1 : 0;
    event.data.data32[1] = X11Connection::atom("_NET_WM_STATE_ABOVE");
    event.data.data32[2] = 0;
    event.data.data32[3] = 1;
    // The substructure masks direct the event to the window manager, and the flush sends it now,
    // as no reply is awaited.
    xcb_send_event(c, 0, X11Connection::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace WindowLevel
