#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs jobs strictly in submission order. Jobs must
// carry their own data: they run while the submitter goes on.
class SerialQueue final {
public:
    // `name` shows in debuggers and `top -H` (at most 15 characters).
    explicit SerialQueue(const char* name);
    // Runs every job already submitted, then stops the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void submit(std::function<void()> job);
    // Blocks until every job submitted before the call has run. Must not be
    // called from a job.
    void flush();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    unsigned long long m_submitted = 0;
    unsigned long long m_finished = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
