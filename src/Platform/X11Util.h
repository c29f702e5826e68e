#pragma once

#include <QRect>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

// Small helpers shared by the X11 backends.
namespace X11Util {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for a reply and swallows its error, so that an expected failure (a
// window closed meanwhile) does not reach Qt's error log.
template <typename R, typename Cookie>
Reply<R> get(R* (*fn)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c, Cookie cookie) {
    xcb_generic_error_t* e = nullptr;
    Reply<R> r(fn(c, cookie, &e));
    std::free(e);
    return r;
}
// Waits for a checked request; true when it succeeded.
bool succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie);

// The 32-bit items of a window property; empty when it is missing or of
// another format. `type` XCB_ATOM_ANY accepts any type.
QVector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                            xcb_atom_t type = XCB_ATOM_ANY, uint32_t maxItems = 4096);

// The ancestor of `window` whose parent is the root (the window manager's
// frame, or the window itself); XCB_WINDOW_NONE when the window is gone.
xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window);

// The window's outer rectangle (border included) in root coordinates, and its depth.
struct Geometry {
    QRect rect;
    int depth = 0;
    int border = 0;
};
bool geometry(xcb_connection_t* c, xcb_drawable_t drawable, Geometry* out, bool isWindow = true);

bool isViewable(xcb_connection_t* c, xcb_window_t window);

// A 32-bit client message about `window` to the root, where the window
// manager listens (EWMH requests); unused items are 0. Not flushed.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data);

} // namespace X11Util
