/*
 * Filters a source's window descriptions in one pass, keeping their order, and picks the active
 * window from the filtered list. The overloads without a source create the default one per call
 * and return an empty result without it.
 */
#include "Capture/WindowList.h"

#include <QCoreApplication>

namespace WindowList {

namespace {
constexpr double kMinimumSide = 40;
}

QList<WindowInfo> onScreen(WindowListSource& source) {
    const qint32 self = qint32(QCoreApplication::applicationPid());
    QList<WindowInfo> out;
    for (const WindowDescription& d : source.windows()) {
        if (!d.layer || *d.layer != 0)
            continue;
        if (!d.ownerPID || *d.ownerPID == self)
            continue;
        if (!d.number)
            continue;
        // An unknown alpha passes; zero, negative and NaN do not.
        if (d.alpha && !(*d.alpha > 0))
            continue;
        if (!d.bounds || d.bounds->width() < kMinimumSide || d.bounds->height() < kMinimumSide)
            continue;
        out.append(WindowInfo{*d.number, *d.ownerPID, *d.bounds, d.nativeBounds});
    }
    return out;
}

QList<WindowInfo> onScreen() {
    const auto source = WindowListSource::createDefault();
    return source ? onScreen(*source) : QList<WindowInfo>{};
}

std::optional<WindowInfo> activeWindow(WindowListSource& source) {
    const QList<WindowInfo> list = onScreen(source);
    if (const auto pid = source.frontmostPID()) {
        for (const WindowInfo& w : list) {
            if (w.ownerPID == *pid)
                return w;
        }
    }
    // Reached when the front process is unknown or has no window left in the list, as when it is
    // this application itself.
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

std::optional<WindowInfo> activeWindow() {
    const auto source = WindowListSource::createDefault();
    return source ? activeWindow(*source) : std::nullopt;
}

} // namespace WindowList
