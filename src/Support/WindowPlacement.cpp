/*
 * Works out client rectangles whose decoration still fits a screen's work area, and applies them
 * to a window. fit() leads: it takes the work area and the frame margins, caps the sizes to the
 * room they leave, then lets centred() or inside() choose the place. The rectangle functions are
 * pure; the frame lookup shares one remembered value, kept in device pixels so that each screen
 * can convert it with its own scale.
 */
#include "Support/WindowPlacement.h"

#include "Platform/WindowHints.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Our windows share one kind of decoration: what one window was told serves
// another whose window manager cannot answer in time.
std::optional<QMargins> lastKnownExtents;

} // namespace

namespace WindowPlacement {

QSize room(const QRect& area, const QMargins& frame) {
    // At least 1 by 1, so a frame larger than the area does not yield an empty or negative size.
    return QSize(std::max(1, area.width() - frame.left() - frame.right()),
                 std::max(1, area.height() - frame.top() - frame.bottom()));
}

QRect centred(QSize size, const QRect& area, const QMargins& frame) {
    const QSize client = size.boundedTo(room(area, frame));
    const QSize outer = client.grownBy(frame);
    // The frame is centred, not the client. In a 1440x900 area at the origin with a 30 px title
    // bar only, an 800x600 client has an 800x630 frame at (320, 135) and itself starts at (320,
    // 165).
    const QPoint frameTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    return QRect(frameTopLeft + QPoint(frame.left(), frame.top()), client);
}

QRect inside(const QRect& client, const QRect& area, const QMargins& frame) {
    const QSize size = client.size().boundedTo(room(area, frame));
    const QRect allowed = area.marginsRemoved(frame);
    // The upper bound is left + width, since QRect::right() is one less: 800 wide in an allowed
    // 1440 from 0 may start at 640 at most.
    const int x = std::clamp(client.x(), allowed.left(), allowed.left() + allowed.width() - size.width());
    const int y = std::clamp(client.y(), allowed.top(), allowed.top() + allowed.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect workArea(const QScreen* screen) {
    // Qt reads the work area (_NET_WORKAREA) into the available geometry.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
}

QMargins frameMargins(QWidget* window, const QScreen* screen) {
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry(), inner = window->geometry();
        // Equal rectangles tell nothing about a frame, so the lookup goes on to the window manager
        // and the remembered value.
        if (outer != inner)
            return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                            outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    if (std::optional<QMargins> told = WindowHints::frameExtents(window))
        lastKnownExtents = told;
    if (!lastKnownExtents)
        return {};
    // Device pixels to logical ones, rounded up so the frame is never short.
    const double scale = screen ? screen->devicePixelRatio() : 1;
    // The small subtraction keeps floating-point noise from adding a pixel to an exact result. At
    // scale 1.5, 30 device pixels give 20 and 31 give 21.
    const auto logical = [scale](int device) { return int(std::ceil(device / scale - 1e-9)); };
    return QMargins(logical(lastKnownExtents->left()), logical(lastKnownExtents->top()),
                    logical(lastKnownExtents->right()), logical(lastKnownExtents->bottom()));
}

void fit(QWidget* window, QScreen* screen, QSize minimum, QSize wanted, bool centre) {
    if (!window)
        return;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = workArea(screen);
    const QMargins frame = frameMargins(window, screen);
    const QSize space = room(area, frame);
    const bool fixed = window->minimumSize() == window->maximumSize();
    if (fixed) {
        window->setFixedSize(wanted.boundedTo(space));
    } else {
        // The minimum is capped first and the wanted size then raised to it; the other order could
        // ask for less than the window accepts.
        window->setMinimumSize(minimum.boundedTo(space));
        wanted = wanted.expandedTo(window->minimumSize());
    }
    const QRect client = centre ? centred(wanted, area, frame)
                                : inside(QRect(window->geometry().topLeft(), wanted), area, frame);
    window->setGeometry(client);
}

} // namespace WindowPlacement
