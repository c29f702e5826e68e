#pragma once

#include <QDir>

#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <thread>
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

// Puts the calling thread under the idle policy while it lives: a worker it
// wakes on the same processor then runs to its end before the thread goes
// on, so work it starts has finished when the call that started it returns.
// Does nothing where a thread could not be given its policy back.
class IdlePolicy {
public:
    IdlePolicy() {
        if (!reversible())
            return;
        const sched_param none{};
        m_set = sched_setscheduler(0, SCHED_IDLE, &none) == 0;
    }
    ~IdlePolicy() {
        const sched_param none{};
        if (m_set)
            sched_setscheduler(0, SCHED_OTHER, &none);
    }
    IdlePolicy(const IdlePolicy&) = delete;
    IdlePolicy& operator=(const IdlePolicy&) = delete;

    // Leaving the idle policy takes a nice limit or privilege; tried on a
    // thread of its own.
    static bool reversible() {
        static const bool result = [] {
            bool back = false;
            std::thread([&back] {
                const sched_param none{};
                back = sched_setscheduler(0, SCHED_IDLE, &none) == 0 &&
                       sched_setscheduler(0, SCHED_OTHER, &none) == 0;
            }).join();
            return back;
        }();
        return result;
    }

private:
    bool m_set = false;
};
