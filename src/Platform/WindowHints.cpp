#include "Platform/WindowHints.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QWidget>

#include <xcb/xfixes.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint8_t inputKind = 2; // ShapeInput of the SHAPE extension

void sendInputShape(xcb_connection_t* c, xcb_window_t id, const std::vector<xcb_rectangle_t>& rects) {
    const xcb_xfixes_region_t shape = xcb_generate_id(c);
    xcb_xfixes_create_region(c, shape, uint32_t(rects.size()), rects.data());
    xcb_xfixes_set_window_shape_region(c, id, inputKind, 0, 0, shape);
    xcb_xfixes_destroy_region(c, shape);
    xcb_flush(c);
}

// A window manager that takes the input shape over to the frame it makes may
// read it before it listens for its changes (openbox then keeps the whole
// rectangle): each shape is set again whenever its window is reparented or
// mapped, which the window manager sees.
class InputShapes final : public QAbstractNativeEventFilter {
public:
    static InputShapes& instance() {
        static InputShapes* shapes = [] {
            auto* s = new InputShapes;
            QCoreApplication::instance()->installNativeEventFilter(s);
            return s;
        }();
        return *shapes;
    }

    void keep(QWidget* window, xcb_window_t id, std::vector<xcb_rectangle_t> rects) {
        if (!m_shapes.contains(id))
            QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(),
                             [id] { instance().m_shapes.remove(id); });
        m_shapes.insert(id, std::move(rects));
    }
    void forget(xcb_window_t id) { m_shapes.remove(id); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || m_shapes.isEmpty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t id = XCB_WINDOW_NONE;
        switch (event->response_type & ~0x80) {
        case XCB_MAP_NOTIFY:
            id = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
            break;
        case XCB_REPARENT_NOTIFY:
            id = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
            break;
        case XCB_DESTROY_NOTIFY:
            m_shapes.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            return false;
        default:
            return false;
        }
        const auto shape = m_shapes.constFind(id);
        if (shape != m_shapes.cend())
            if (xcb_connection_t* c = X11Connection::connection())
                sendInputShape(c, id, *shape);
        return false;
    }

private:
    QHash<xcb_window_t, std::vector<xcb_rectangle_t>> m_shapes;
};

} // namespace

namespace WindowHints {

void setSticky(QWidget* window) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = X11Connection::atom("_NET_WM_STATE");
    const xcb_atom_t sticky = X11Connection::atom("_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = X11Connection::atom("_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    // Before mapping the window manager reads the properties themselves; Qt
    // keeps state atoms it does not manage when it maps the window.
    QVector<uint32_t> atoms = X11Util::cardinals(c, id, state, XCB_ATOM_ATOM);
    if (!atoms.contains(sticky))
        atoms.append(sticky);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.constData());
    if (desktop != XCB_ATOM_NONE) {
        const uint32_t all = 0xFFFFFFFF;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    xcb_flush(c);
}

void restoreAndActivate(QWidget* window) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !window || !window->isVisible() || !window->windowHandle())
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = X11Connection::rootWindow();
    // An iconic window is unmapped; mapping it asks the window manager to
    // restore it (the state Qt knows may lag behind the user's minimising).
    xcb_map_window(c, id);
    const xcb_atom_t desktopAtom = X11Connection::atom("_NET_WM_DESKTOP");
    const QVector<uint32_t> current =
        X11Util::cardinals(c, root, X11Connection::atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 1);
    const QVector<uint32_t> desktop = X11Util::cardinals(c, id, desktopAtom, XCB_ATOM_CARDINAL, 1);
    // Sticky windows (all desktops) stay where they are.
    if (current.size() == 1 && desktop.size() == 1 && desktop[0] != 0xFFFFFFFF && desktop[0] != current[0])
        X11Util::sendToRoot(c, id, desktopAtom, {current[0], 2});
    X11Util::sendToRoot(c, id, X11Connection::atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME});
    xcb_flush(c);
}

std::optional<QMargins> frameExtents(QWidget* window) {
    xcb_connection_t* c = X11Connection::connection();
    const xcb_atom_t extents = X11Connection::atom("_NET_FRAME_EXTENTS");
    if (!c || !window || extents == XCB_ATOM_NONE)
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const auto read = [&]() -> std::optional<QMargins> {
        const QVector<uint32_t> v = X11Util::cardinals(c, id, extents, XCB_ATOM_CARDINAL, 4);
        if (v.size() != 4)
            return std::nullopt;
        // Left, right, top, bottom.
        return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    };
    if (auto known = read())
        return known;
    // A window manager that supports the request sets the property on the
    // unmapped window; one that does not leaves it missing.
    X11Util::sendToRoot(c, id, X11Connection::atom("_NET_REQUEST_FRAME_EXTENTS"), {});
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150) {
        if (auto answered = read())
            return answered;
        QThread::msleep(2);
    }
    return std::nullopt;
}

void setInputShape(QWidget* window, const std::optional<QRegion>& region) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    if (!region) {
        InputShapes::instance().forget(id);
        xcb_xfixes_set_window_shape_region(c, id, inputKind, 0, 0, XCB_NONE);
        xcb_flush(c);
        return;
    }
    // Native pixels, scaled the way Qt scales a window's mask.
    const qreal dpr = window->devicePixelRatioF();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : *region) {
        const int x = int(std::floor(r.x() * dpr)), y = int(std::floor(r.y() * dpr));
        const int right = int(std::ceil((r.x() + r.width()) * dpr));
        const int bottom = int(std::ceil((r.y() + r.height()) * dpr));
        rects.push_back({int16_t(x), int16_t(y), uint16_t(right - x), uint16_t(bottom - y)});
    }
    sendInputShape(c, id, rects);
    InputShapes::instance().keep(window, id, std::move(rects));
}

} // namespace WindowHints
