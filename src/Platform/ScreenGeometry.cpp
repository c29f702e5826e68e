#include "Platform/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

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

QRectF toLogical(const QRect& native) {
    const QScreen* s = screenAtNative(native.center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return QRectF(native);
    const double dpr = s->devicePixelRatio();
    const QPointF origin = s->geometry().topLeft();
    return QRectF(origin + QPointF(native.topLeft() - s->geometry().topLeft()) / dpr,
                  QSizeF(native.size()) / dpr);
}

} // namespace ScreenGeometry
