/*
 * Reads, moves and matches the pointer at device-pixel precision, converting through the screen
 * that holds the point. Reading and warping talk to the X server directly. For mouse events,
 * trackEvents() must run first: it installs a native filter that stores the latest root position,
 * which eventPosition() later converts and compares with Qt's own point. Until a position has been
 * stored, eventPosition() hands back its argument.
 */
#include "Platform/PointerWarp.h"

#include "Platform/ScreenGeometry.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xinput.h>

#include <cmath>

namespace {

// Device pixels of the desktop to Qt's global logical coordinates.
QPointF toLogical(QPoint native) {
    const QScreen* screen = ScreenGeometry::screenAtNative(native);
    // Off every screen there is no scale to apply, so the device point passes through unchanged.
    if (!screen)
        return QPointF(native);
    // On a scale-2 screen at (1920, 0), device point (2021, 51) is (101, 51) within the screen and
    // becomes (1970.5, 25.5).
    const QPoint local = native - ScreenGeometry::nativeRect(screen).topLeft();
    return QPointF(screen->geometry().topLeft()) + QPointF(local) / screen->devicePixelRatio();
}

// Keeps the root position of the last pointer event Qt receives, before Qt
// rounds it. Qt compresses motion before filters see it, so the last event
// seen here is the one Qt delivers next.
class EventPositions final : public QAbstractNativeEventFilter {
public:
    EventPositions() {
        if (xcb_connection_t* c = X11Connection::connection()) {
            const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
            // The server assigns the opcode at run time. It stays 0 without the extension, and the
            // filter then skips generic events.
            if (xi && xi->present)
                xiOpcode_ = xi->major_opcode;
        }
    }

    std::optional<QPoint> last;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events made with SendEvent; masking it lets them match the same cases.
        switch (event->response_type & ~0x80) {
        case XCB_MOTION_NOTIFY:
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // Core press, release and motion share this layout.
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            last = QPoint(e->root_x, e->root_y);
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
            last = QPoint(e->root_x, e->root_y);
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (!xiOpcode_ || ge->extension != xiOpcode_)
                break;
            switch (ge->event_type) {
            case XCB_INPUT_MOTION:
            case XCB_INPUT_BUTTON_PRESS:
            case XCB_INPUT_BUTTON_RELEASE: {
                const auto* e = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
                // XInput 2 gives root positions in 1/65536 pixel: 6586368 is 100.5 and lies in
                // pixel 100. floor also holds left of the origin, where -0.5 belongs to pixel -1
                // but a plain cast would give 0.
                last = QPoint(int(std::floor(e->root_x / 65536.0)), int(std::floor(e->root_y / 65536.0)));
                break;
            }
            case XCB_INPUT_ENTER:
            case XCB_INPUT_LEAVE: {
                const auto* e = reinterpret_cast<const xcb_input_enter_event_t*>(event);
                last = QPoint(int(std::floor(e->root_x / 65536.0)), int(std::floor(e->root_y / 65536.0)));
                break;
            }
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
        // The filter only observes; returning true would keep the event from Qt.
        return false;
    }

private:
    uint8_t xiOpcode_ = 0;
};

EventPositions* eventPositions = nullptr;

} // namespace

namespace PointerWarp {

void warp(QPointF global) {
    // The rounded point serves the screen lookup and the fallback. The exact one is kept for the
    // device position below.
    const QPoint whole(int(std::lround(global.x())), int(std::lround(global.y())));
    xcb_connection_t* c = X11Connection::connection();
    QScreen* screen = QGuiApplication::screenAt(whole);
    if (!c || !screen) {
        QCursor::setPos(whole);
        return;
    }
    const QPoint origin = ScreenGeometry::nativeRect(screen).topLeft();
    const QPointF local = (global - QPointF(screen->geometry().topLeft())) * screen->devicePixelRatio();
    // On a scale-2 screen at (1920, 0), x = 1970.5 gives local 101 and device 2021, while whole
    // logical pixels reach only 2020 or 2022.
    const int x = origin.x() + int(std::lround(local.x())), y = origin.y() + int(std::lround(local.y()));
    xcb_warp_pointer(c, XCB_NONE, X11Connection::rootWindow(), 0, 0, 0, 0, int16_t(x), int16_t(y));
    // xcb buffers requests, so without the flush the pointer could stay put until something else
    // sends the queue.
    xcb_flush(c);
}

std::optional<QPointF> position() {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return std::nullopt;
    auto reply = X11Util::get(xcb_query_pointer_reply, c, xcb_query_pointer(c, X11Connection::rootWindow()));
    if (!reply)
        return std::nullopt;
    return toLogical(QPoint(reply->root_x, reply->root_y));
}

void trackEvents() {
    // A repeated call does nothing. A call made before the application or the connection exists
    // leaves the pointer null, so a later one can still install the filter.
    if (eventPositions || !X11Connection::connection() || !QCoreApplication::instance())
        return;
    // Lives as long as the process; the application drops its filters when it goes.
    eventPositions = new EventPositions;
    QCoreApplication::instance()->installNativeEventFilter(eventPositions);
}

QPointF eventPosition(QPointF qtGlobal) {
    if (!eventPositions || !eventPositions->last)
        return qtGlobal;
    const QPointF precise = toLogical(*eventPositions->last);
    // Qt's position is the precise one rounded to whole logical pixels; any
    // other means the two belong to different events.
    constexpr double slack = 0.5 + 1e-6;
    // Device pixel 101 at scale 2 is 50.5, which is 0.5 from both 50 and 51, so either rounding
    // passes; the extra 1e-6 absorbs floating-point error.
    if (std::abs(precise.x() - qtGlobal.x()) > slack || std::abs(precise.y() - qtGlobal.y()) > slack)
        return qtGlobal;
    return precise;
}

} // namespace PointerWarp
