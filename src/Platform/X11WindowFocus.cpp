#include "Platform/X11WindowFocus.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

namespace {

class NoWindowFocus : public WindowFocus {
public:
    std::optional<quint32> activeForeignWindow() override { return std::nullopt; }
    void activate(quint32) override {}
};

bool isOwnWindow(xcb_connection_t* c, xcb_window_t window) {
    const auto windows = QGuiApplication::allWindows();
    for (const QWindow* w : windows) {
        // winId() would create a native window where there is none yet, so handle() is tested
        // first.
        if (w->handle() && xcb_window_t(w->winId()) == window)
            return true;
    }
    const QVector<uint32_t> pid =
        X11Util::cardinals(c, window, X11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    return pid.size() == 1 && pid[0] == uint32_t(getpid());
}

} // namespace

std::unique_ptr<WindowFocus> WindowFocus::createDefault() {
    if (X11Connection::available())
        return std::make_unique<X11WindowFocus>();
    return std::make_unique<NoWindowFocus>();
}

std::optional<quint32> X11WindowFocus::activeForeignWindow() {
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return std::nullopt;
    const QVector<uint32_t> active = X11Util::cardinals(
        c, X11Connection::rootWindow(), X11Connection::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (active.size() != 1 || active[0] == XCB_WINDOW_NONE || isOwnWindow(c, active[0]))
        return std::nullopt;
    return quint32(active[0]);
}

void X11WindowFocus::activate(quint32 window) {
    xcb_connection_t* c = X11Connection::connection();
    if (!c || window == XCB_WINDOW_NONE || !X11Util::isViewable(c, window))
        return;
    // Source 2, a pager: focus-stealing prevention lets it through.
    X11Util::sendToRoot(c, window, X11Connection::atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME});
    // sendToRoot() only queues the message; without a flush it could sit in the output buffer.
    xcb_flush(c);
}
