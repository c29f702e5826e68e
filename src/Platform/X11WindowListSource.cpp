/*
 * Builds a front-to-back list of the windows on screen, with bounds, layer, owner and opacity, by
 * asking the X server anew on each call. windows() takes the stacking order first, then queries
 * each window in turn and skips those that are unmapped, hidden, part of the desktop or gone by
 * the time they are asked about. frontmostPID() is independent of that list and follows the active
 * window instead.
 */
#include "Platform/X11WindowListSource.h"

#include "Platform/ScreenGeometry.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <algorithm>

using namespace X11Util;

// Returns null without an X11 connection, so the caller has to check.
std::unique_ptr<WindowListSource> WindowListSource::createDefault() {
    if (!X11Connection::available())
        return nullptr;
    return std::make_unique<X11WindowListSource>();
}

namespace {

// Layers like the other desktop's: docks and panels sit above ordinary windows.
constexpr int kDockLayer = 20;
// Override-redirect windows, such as menus and tooltips, bypass the window manager, so they rank
// above docks.
constexpr int kOverrideRedirectLayer = 1000;

} // namespace

QList<WindowDescription> X11WindowListSource::windows() {
    QList<WindowDescription> out;
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return out;
    const xcb_window_t root = X11Connection::rootWindow();
    QVector<uint32_t> stack =
        cardinals(c, root, X11Connection::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    if (stack.isEmpty()) {
        // The server also lists children bottom to top, so the reversal below fits both sources.
        if (auto tree = get(xcb_query_tree_reply, c, xcb_query_tree(c, root))) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stack = QVector<uint32_t>(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    std::reverse(stack.begin(), stack.end()); // bottom-to-top → front-most first

    const xcb_atom_t typeAtom = X11Connection::atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = X11Connection::atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t dockType = X11Connection::atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t stateAtom = X11Connection::atom("_NET_WM_STATE");
    const xcb_atom_t hidden = X11Connection::atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t pidAtom = X11Connection::atom("_NET_WM_PID");
    const xcb_atom_t opacityAtom = X11Connection::atom("_NET_WM_WINDOW_OPACITY");
    const xcb_atom_t gtkExtents = X11Connection::atom("_GTK_FRAME_EXTENTS");

    for (const uint32_t w : stack) {
        auto attrs = get(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, w));
        if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const QVector<uint32_t> types = cardinals(c, w, typeAtom, XCB_ATOM_ATOM, 32);
        if (types.contains(desktopType))
            continue;
        // A window can stay mapped while marked hidden, so the map state alone does not rule out
        // minimised ones.
        if (cardinals(c, w, stateAtom, XCB_ATOM_ATOM, 64).contains(hidden))
            continue;
        // Bounds come from the frame, while properties are read from the client window `w`, where
        // programs set them.
        const xcb_window_t frame = topLevel(c, w);
        Geometry g;
        if (frame == XCB_WINDOW_NONE || !geometry(c, frame, &g))
            continue;
        // A client-drawn shadow is not part of the window.
        QRect rect = g.rect;
        const QVector<uint32_t> extents = cardinals(c, w, gtkExtents, XCB_ATOM_CARDINAL, 4);
        Geometry cg;
        if (extents.size() == 4 && geometry(c, w, &cg)) {
            // The extents come as left, right, top, bottom, hence the index order 0, 2, 1, 3.
            // Extents 20, 20, 10, 30 on a 640 × 480 client at the origin leave 600 × 440 at (20,
            // 10). If the result does not overlap the frame, the frame's rectangle stays.
            const QRect inner =
                cg.rect.adjusted(int(extents[0]), int(extents[2]), -int(extents[1]), -int(extents[3]));
            if (!(inner & rect).isEmpty())
                rect = inner & rect;
        }

        WindowDescription d;
        d.number = w;
        d.layer = attrs->override_redirect   ? kOverrideRedirectLayer
                  : types.contains(dockType) ? kDockLayer
                                             : 0;
        // Clients that do not name their process still own their windows; 0 marks them.
        const QVector<uint32_t> pid = cardinals(c, w, pidAtom, XCB_ATOM_CARDINAL, 1);
        d.ownerPID = pid.size() == 1 ? qint32(pid[0]) : 0;
        QVector<uint32_t> opacity = cardinals(c, w, opacityAtom, XCB_ATOM_CARDINAL, 1);
        // The opacity may be set on the frame rather than the client, so the frame is the second
        // place to look.
        if (opacity.isEmpty() && frame != w)
            opacity = cardinals(c, frame, opacityAtom, XCB_ATOM_CARDINAL, 1);
        // The property scales 0 to 0xffffffff onto 0.0 to 1.0, so 0x7fffffff gives about 0.5; when
        // it is missing, alpha keeps its default.
        if (opacity.size() == 1)
            d.alpha = double(opacity[0]) / double(0xffffffffu);
        d.bounds = ScreenGeometry::toLogical(rect);
        d.nativeBounds = rect;
        out.append(d);
    }
    return out;
}

// Unlike windows(), which records 0 for an unnamed process, this returns nothing when the active
// window carries no process id.
std::optional<qint32> X11WindowListSource::frontmostPID() {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return std::nullopt;
    const QVector<uint32_t> active = cardinals(c, X11Connection::rootWindow(),
                                               X11Connection::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (active.size() != 1 || active[0] == XCB_WINDOW_NONE)
        return std::nullopt;
    const QVector<uint32_t> pid =
        cardinals(c, active[0], X11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    if (pid.size() != 1)
        return std::nullopt;
    return qint32(pid[0]);
}
