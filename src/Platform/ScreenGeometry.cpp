/*
 * Maps between device pixels and Qt's logical coordinates one screen at a time. The lookups all
 * test against nativeRect(), which keeps a screen's origin and scales only its size. Screens are
 * queried again on each call, so a changed layout counts from the next one.
 */
#include "Platform/ScreenGeometry.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ScreenGeometry {

QRect nativeRect(const QScreen* screen) {
    const QRect g = screen->geometry();
    const double dpr = screen->devicePixelRatio();
    return QRect(g.topLeft(), QSize(int(std::lround(g.width() * dpr)), int(std::lround(g.height() * dpr))));
}

QScreen* screenAtNative(QPoint native) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (nativeRect(s).contains(native))
            return s;
    }
    return nullptr;
}

QScreen* screenNearNative(QPoint native) {
    QScreen* nearest = nullptr;
    qint64 best = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect r = nativeRect(s);
        if (r.contains(native))
            return s;
        // How far the point lies outside each axis, 0 within the span. QRect::right() is the last
        // pixel inside, so for a screen covering 0 to 1919, x = 1950 gives 31.
        const qint64 dx = std::max({r.left() - native.x(), native.x() - r.right(), 0});
        const qint64 dy = std::max({r.top() - native.y(), native.y() - r.bottom(), 0});
        const qint64 distance = dx * dx + dy * dy;
        // Squared distances order the same as real ones, and a tie keeps the screen listed first.
        if (!nearest || distance < best) {
            nearest = s;
            best = distance;
        }
    }
    return nearest;
}

QScreen* pointerScreen() {
    if (xcb_connection_t* c = X11Connection::connection()) {
        auto reply =
            X11Util::get(xcb_query_pointer_reply, c, xcb_query_pointer(c, X11Connection::rootWindow()));
        if (reply) {
            if (QScreen* s = screenNearNative(QPoint(reply->root_x, reply->root_y)))
                return s;
        }
    }
    if (QScreen* s = QGuiApplication::screenAt(QCursor::pos()))
        return s;
    return QGuiApplication::primaryScreen();
}

QRectF toLogical(const QRect& native) {
    const QScreen* s = screenAtNative(native.center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return QRectF(native);
    const double dpr = s->devicePixelRatio();
    const QPointF origin = s->geometry().topLeft();
    // One scale serves the whole rectangle, even where it reaches onto another screen.
    return QRectF(origin + QPointF(native.topLeft() - s->geometry().topLeft()) / dpr,
                  QSizeF(native.size()) / dpr);
}

} // namespace ScreenGeometry
