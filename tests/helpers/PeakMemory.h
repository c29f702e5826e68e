#pragma once

#include <QByteArray>
#include <QFile>

// The peak resident memory of this process alone. getrusage's ru_maxrss is
// inherited across exec (the forked test program's peak would count), so the
// peak is reset through clear_refs and read back as VmHWM.
namespace PeakMemory {

inline void reset() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// In KB; -1 where /proc cannot tell.
inline long peakKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace PeakMemory
