/*
 * Hands out Qt's own xcb connection and what is looked up over it: the screen, its root window and
 * interned atoms. The connection is asked of Qt at each use rather than kept, so without an
 * application object, or on another platform, the lookups yield null, XCB_WINDOW_NONE or
 * XCB_ATOM_NONE.
 */
#include "Platform/X11Connection.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>

#include <cstdlib>

namespace X11Connection {

xcb_connection_t* connection() {
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool available() {
    return connection() != nullptr;
}

xcb_screen_t* screen() {
    xcb_connection_t* c = connection();
    if (!c)
        return nullptr;
    // Qt opens the default screen of $DISPLAY; Xinerama/RandR setups have one X screen.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

xcb_window_t rootWindow() {
    xcb_screen_t* s = screen();
    return s ? s->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(const QByteArray& name) {
    static QMutex mutex;
    static QHash<QByteArray, xcb_atom_t> cache;
    // Held across the round trip too, so two threads asking for one new name do not both intern
    // it.
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    xcb_connection_t* c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failure is not cached, so a later call with the same name asks again.
    if (result != XCB_ATOM_NONE)
        cache.insert(name, result);
    return result;
}

} // namespace X11Connection
