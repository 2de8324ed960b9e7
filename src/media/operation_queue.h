#pragma once

// The one process-wide lock over player operations: a single worker thread runs the queued
// operations of every player strictly in the order they were issued. Blocking libmpv calls
// happen here, never on the GUI thread, which is also mpv's render thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexaro::media {

class OperationQueue {
public:
    static OperationQueue& instance();

    // Runs `job` on the worker after every job enqueued before it has finished.
    void enqueue(std::function<void()> job);

    // Runs `job` on a short-lived helper thread of its own (work that must not hold the lock).
    static void runDetached(std::function<void()> job);

    // Waits until every job enqueued so far has run, at most `limit`; false when the time ran out.
    bool finishQueued(std::chrono::milliseconds limit);

    // True on the worker thread.
    bool onWorker() const { return std::this_thread::get_id() == m_workerId; }

private:
    OperationQueue();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::thread::id m_workerId;
};

}  // namespace vexaro::media
