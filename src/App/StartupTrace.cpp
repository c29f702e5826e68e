/*
 * Logs how long each step of the start took, measured from the moment the kernel started the
 * process. mark() does nothing unless enabled() found the switch, and keeps the start and the
 * previous mark in function statics. watchTrayIcon() installs an event filter that makes one such
 * mark and then removes itself.
 */
#include "App/StartupTrace.h"

#include "App/AppLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <ctime>
#include <unistd.h>

namespace StartupTrace {

namespace {

// CLOCK_BOOTTIME also counts time spent suspended, as the kernel's process start time does, so the
// two can be subtracted.
double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// Field 22 of /proc/self/stat: clock ticks since boot.
double processStartMs() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return nowMs();
    const QByteArray line = stat.readAll();
    // The command name may hold spaces; the fields count from its ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The list begins at field 3, so field 22 is index 19; at 100 ticks a second, 12345 ticks are
    // 123450 ms.
    return fields.value(19).toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

bool enabled() {
    static const bool on = qEnvironmentVariableIntValue("CORVILANT_STARTUP_TRACE") == 1;
    return on;
}

void mark(const char* step) {
    if (!enabled())
        return;
    static const double start = processStartMs();
    // Begins at the process start, so the first mark shows the same number twice.
    static double last = start;
    const double now = nowMs();
    qCInfo(lcApp, "Start-up: %-28s at %6.1f ms (+%.1f)", step, now - start, now - last);
    last = now;
}

} // namespace StartupTrace

namespace StartupTrace {

namespace {

class TrayPaintWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->inherits("QSystemTrayIconSys")) {
            mark("tray icon painted");
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        // The filter only looks on: false lets the paint reach the icon.
        return false;
    }
};

} // namespace

void watchTrayIcon() {
    if (enabled() && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(new TrayPaintWatch(QCoreApplication::instance()));
}

} // namespace StartupTrace
