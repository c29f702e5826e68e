#pragma once

#include <QDir>

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

// Keeps every thread of this process on one processor while it lives, and
// threads started meanwhile too. A worker woken there tends to run to its end
// before the thread that woke it goes on: the order a busy machine gives now
// and then, given at almost every call.
class OneCore {
public:
    OneCore() {
        int cpu = sched_getcpu();
        if (cpu < 0)
            cpu = 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const pid_t tid = task.toInt();
            cpu_set_t before;
            if (sched_getaffinity(tid, sizeof before, &before) != 0)
                continue;
            if (sched_setaffinity(tid, sizeof one, &one) == 0)
                m_saved.push_back({tid, before});
        }
    }
    ~OneCore() {
        for (const auto& [tid, mask] : m_saved)
            sched_setaffinity(tid, sizeof mask, &mask);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    struct Saved {
        pid_t tid;
        cpu_set_t mask;
    };
    std::vector<Saved> m_saved;
};
