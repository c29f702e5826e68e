#include "Platform/PointerWarp.h"

#include "Platform/ScreenGeometry.h"
#include "Platform/X11Connection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace PointerWarp {

void warp(QPointF global) {
    const QPoint whole(int(std::lround(global.x())), int(std::lround(global.y())));
    xcb_connection_t* c = X11Connection::connection();
    QScreen* screen = QGuiApplication::screenAt(whole);
    if (!c || !screen) {
        QCursor::setPos(whole);
        return;
    }
    const QPoint origin = ScreenGeometry::nativeRect(screen).topLeft();
    const QPointF local = (global - QPointF(screen->geometry().topLeft())) * screen->devicePixelRatio();
    const int x = origin.x() + int(std::lround(local.x())), y = origin.y() + int(std::lround(local.y()));
    xcb_warp_pointer(c, XCB_NONE, X11Connection::rootWindow(), 0, 0, 0, 0, int16_t(x), int16_t(y));
    xcb_flush(c);
}

} // namespace PointerWarp
