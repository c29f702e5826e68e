/*
 * Hands jobs from submitting threads to one worker through a deque guarded by m_mutex. m_wake
 * tells the worker about jobs or stopping, and m_idle tells flush about progress, measured by two
 * running counts.
 */
#include "Support/SerialQueue.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>

SerialQueue::SerialQueue(const char* name) {
    m_thread = std::thread([this, label = std::string(name).substr(0, 15)] {
        pthread_setname_np(pthread_self(), label.c_str());
        run();
    });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_submitted;
    }
    m_wake.notify_one();
}

void SerialQueue::flush() {
    std::unique_lock lock(m_mutex);
    // Counts are compared because an empty deque would not do: the running job has already left
    // it. Jobs submitted later do not prolong the wait.
    const unsigned long long target = m_submitted;
    m_idle.wait(lock, [&] { return m_finished >= target; });
}

void SerialQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to do
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked while the job runs, so other threads, and the job itself, can submit.
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            // A failed job must not take the later ones (or the process) with it.
            std::fprintf(stderr, "serial queue job failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "serial queue job failed\n");
        }
        job = nullptr; // release what the job held before reporting it done
        lock.lock();
        ++m_finished;
        m_idle.notify_all();
    }
}
