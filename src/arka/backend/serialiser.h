#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexaro::arka {

// Runs one box's file work on a thread of its own, one task at a time, in the order posted.
// Since nothing overlaps, every task waits for all earlier ones and holds back all later ones.
class Serialiser {
public:
    Serialiser();
    ~Serialiser();  // runs what is queued, then ends the thread
    Serialiser(const Serialiser&) = delete;
    Serialiser& operator=(const Serialiser&) = delete;

    void post(std::function<void()> task);
    void shutdown();

private:
    void run();

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vexaro::arka
