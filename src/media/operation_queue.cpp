/*
 * Runs queued jobs on one worker thread in first-in, first-out order. It also offers a barrier
 * that waits for everything queued so far, and a helper that starts detached one-off threads. The
 * constructor starts and detaches the worker, which sleeps on the condition variable until enqueue
 * pushes a job.
 */
#include "media/operation_queue.h"

#include <memory>

namespace vexaro::media {

OperationQueue& OperationQueue::instance() {
    // Never destroyed: jobs may still be parked on a player that the process is leaving.
    static auto* queue = new OperationQueue;
    return *queue;
}

OperationQueue::OperationQueue() {
    std::thread worker([this] { run(); });
    // The id must be read before detach, because a detached std::thread no longer reports it.
    m_workerId = worker.get_id();
    worker.detach();
}

void OperationQueue::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_cv.notify_one();
}

bool OperationQueue::finishQueued(std::chrono::milliseconds limit) {
    // On the worker, a marker queued behind the running job could never run while this call waits
    // for it, so it fails at once.
    if (onWorker())
        return false;
    struct Marker {
        std::mutex mutex;
        std::condition_variable cv;
        bool reached = false;
    };
    // The marker is shared so that it outlives a waiter that timed out before the job ran.
    auto marker = std::make_shared<Marker>();
    enqueue([marker] {
        std::lock_guard lock(marker->mutex);
        marker->reached = true;
        marker->cv.notify_all();
    });
    std::unique_lock lock(marker->mutex);
    return marker->cv.wait_for(lock, limit, [&] { return marker->reached; });
}

void OperationQueue::runDetached(std::function<void()> job) {
    std::thread(std::move(job)).detach();
}

void OperationQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_jobs.empty(); });
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs outside the lock, so it may enqueue further jobs without deadlock.
        job();
    }
}

}  // namespace vexaro::media
