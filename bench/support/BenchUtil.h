#pragma once

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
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

inline void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace bench
