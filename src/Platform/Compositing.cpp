#include "Platform/Compositing.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

namespace Compositing {

bool active() {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>; Qt uses screen 0.
    const xcb_atom_t selection = X11Connection::atom("_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    auto reply = X11Util::get(xcb_get_selection_owner_reply, c, xcb_get_selection_owner(c, selection));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

} // namespace Compositing
