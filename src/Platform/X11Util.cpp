/*
 * Blocking xcb round trips folded into plain values for the X11 backends. The query helpers send a
 * request, wait for the reply through get(), and turn a failure into an empty list, false or
 * XCB_WINDOW_NONE, so a window that vanishes midway looks like an ordinary negative answer.
 * sendToRoot() differs: it only queues an event and leaves the flush to its caller.
 */
#include "Platform/X11Util.h"

#include "Platform/X11Connection.h"

namespace X11Util {

// The cookie must come from a `_checked` request; the error of an unchecked one goes to the event
// queue instead.
bool succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* e = xcb_request_check(c, cookie);
    const bool ok = e == nullptr;
    std::free(e);
    return ok;
}

QVector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                            uint32_t maxItems) {
    QVector<uint32_t> out;
    if (!c || property == XCB_ATOM_NONE)
        return out;
    auto r = get(xcb_get_property_reply, c, xcb_get_property(c, 0, window, property, type, 0, maxItems));
    if (!r || r->format != 32 || r->type == XCB_ATOM_NONE)
        return out;
    // The length is in bytes, so 8 bytes make two items. A property of another type than asked for
    // comes back without value bytes, which leaves n at 0 and the list empty.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    out = QVector<uint32_t>(v, v + n);
    return out;
}

xcb_window_t topLevel(xcb_connection_t* c, xcb_window_t window) {
    xcb_window_t w = window;
    for (int depth = 0; depth < 64; ++depth) {
        auto r = get(xcb_query_tree_reply, c, xcb_query_tree(c, w));
        if (!r)
            return XCB_WINDOW_NONE;
        // The root has no parent, so asking for the root itself yields XCB_WINDOW_NONE.
        if (r->parent == r->root || r->parent == XCB_WINDOW_NONE)
            return w == r->root ? xcb_window_t(XCB_WINDOW_NONE) : w;
        w = r->parent;
    }
    return XCB_WINDOW_NONE;
}

bool geometry(xcb_connection_t* c, xcb_drawable_t drawable, Geometry* out, bool isWindow) {
    auto g = get(xcb_get_geometry_reply, c, xcb_get_geometry(c, drawable));
    if (!g)
        return false;
    int x = g->x, y = g->y;
    if (isWindow) {
        auto t =
            get(xcb_translate_coordinates_reply, c, xcb_translate_coordinates(c, drawable, g->root, 0, 0));
        if (!t)
            return false;
        // Translation gives the inside corner; the outer rectangle starts at the border.
        x = t->dst_x - g->border_width;
        y = t->dst_y - g->border_width;
    }
    // X sizes leave out the border, so it is added on both sides: width 100 with border 2 gives
    // 104.
    out->rect = QRect(x, y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    out->depth = g->depth;
    out->border = g->border_width;
    return true;
}

bool isViewable(xcb_connection_t* c, xcb_window_t window) {
    auto a = get(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t item : data) {
        // A client message holds five 32-bit items; further ones are dropped.
        if (i < 5)
            event.data.data32[i++] = item;
    }
    xcb_send_event(c, 0, X11Connection::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

} // namespace X11Util
