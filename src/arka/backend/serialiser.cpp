#include "arka/backend/serialiser.h"

namespace vexaro::arka {

Serialiser::Serialiser() : thread_([this] { run(); }) {}

Serialiser::~Serialiser() { shutdown(); }

void Serialiser::post(std::function<void()> task) {
    bool wake;
    {
        std::lock_guard lock(mu_);
        // With tasks queued the thread is awake and will see this one: a wake-up per put would
        // cost a context switch each.
        wake = queue_.empty();
        queue_.push_back(std::move(task));
    }
    if (wake)
        cv_.notify_one();
}

void Serialiser::shutdown() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_one();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // the last owner let go inside a task; the loop ends by itself
    else
        thread_.join();
}

void Serialiser::run() {
    std::unique_lock lock(mu_);
    while (true) {
        cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, and nothing left
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

}  // namespace vexaro::arka
