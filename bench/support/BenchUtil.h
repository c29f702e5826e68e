#pragma once

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Median wall time of `runs` calls, in milliseconds; medians resist the odd
// scheduler hiccup better than means.
template <typename F> double medianMs(int runs, F&& f) {
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Lets work a figure started in the background (Qt's global pool, results
// posted back to this thread) end before the next figure starts timing.
// Bounded, as a running timer would always have an event to deliver.
inline void settle() {
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    for (int round = 0; round < 100; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        if (!events || !events->processEvents(QEventLoop::AllEvents))
            break;
    }
}

// Runs this program again inside a private X session of `size` (WxH, through
// scripts/with-x11) with `variable` set to the size, so the child knows it is
// the one to measure; its output passes through. The child's exit status.
inline int runUnderX(const QString& size, const char* variable) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), size);
    if (!env.contains(QStringLiteral("QT_LOGGING_RULES")))
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvilant.*.info=false"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(CORVILANT_SOURCE_DIR "/scripts/with-x11"),
                {QStringLiteral("--size"), size, QStringLiteral("--"),
                 QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()});
    if (!child.waitForFinished(600000)) {
        std::fprintf(stderr, "bench: the X session of %s did not end\n", qPrintable(size));
        return 1;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "bench: the run in the X session of %s failed (%s)\n", qPrintable(size),
                     qPrintable(child.errorString()));
        return 1;
    }
    return 0;
}

inline void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace bench
