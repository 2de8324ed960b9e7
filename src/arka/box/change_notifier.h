#pragma once

#include "arka/arka.h"
#include "arka/binary/frame.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace vexaro::arka {

// The box's channel of change events. Events are queued while the box's lock is held, in the
// order of the changes, and handed to the listeners after it is released, still in that order,
// whichever thread hands them on. Costs nothing while nobody listens.
class ChangeNotifier {
public:
    bool listening() const { return listening_.load(std::memory_order_relaxed); }

    // Reads the value of a frame that does not hold it decoded, for the event that brings such
    // a frame back. Set once, before the box is shared.
    using Loader = std::function<std::shared_ptr<const Value>(const Frame&)>;
    void setLoader(Loader loader) { loader_ = std::move(loader); }

    // Under the box's lock.
    void changed(const FramePtr& frame);
    void removed(const Key& key);

    // Outside the box's lock: delivers what is queued. A listener may call the box; what it
    // changes is delivered after the events before it.
    void deliver();

    uint64_t add(std::function<void(const BoxEvent&)> onChange, std::function<void()> onClosed);
    void remove(uint64_t id);
    // Delivers what is queued, then tells every listener that the channel is closed and drops
    // them. Later events go nowhere.
    void close();

private:
    struct Listener {
        std::function<void(const BoxEvent&)> onChange;
        std::function<void()> onClosed;
    };

    Loader loader_;
    std::atomic<bool> listening_{false};
    std::mutex mu_;  // the queue and the listeners
    std::deque<BoxEvent> queue_;
    std::map<uint64_t, std::shared_ptr<Listener>> listeners_;
    uint64_t nextId_ = 1;
    bool closed_ = false;
    std::recursive_mutex delivering_;  // one thread delivers at a time
    bool inDelivery_ = false;
};

}  // namespace vexaro::arka
