/*
 * Queues box change events under mu_ and hands them to a copy of the listener list outside that
 * lock. deliver drains the queue one event at a time, so events keep their order. The recursive
 * delivering_ lock and inDelivery_ make a nested deliver from a listener return at once, and the
 * outer loop picks up what it queued. add, remove and close keep listening_ in step with whether
 * any listener is left, and changed and removed check it first.
 */
#include "arka/box/change_notifier.h"

#include <vector>

namespace vexaro::arka {

void ChangeNotifier::changed(const FramePtr& frame) {
    if (!listening())
        return;
    // The value is shared with its frame, which never changes once built.
    std::shared_ptr<const Value> value(frame, &frame->value);
    if (!frame->holdsValue())
        value = loader_ ? loader_(*frame) : nullptr;
    if (!value)
        value = std::make_shared<const Value>();  // unreadable: still a change, not a removal
    std::lock_guard lock(mu_);
    queue_.push_back(BoxEvent{frame->key, std::move(value)});
}

void ChangeNotifier::removed(const Key& key) {
    if (!listening())
        return;
    std::lock_guard lock(mu_);
    queue_.push_back(BoxEvent{key, nullptr});
}

void ChangeNotifier::deliver() {
    if (!listening())
        return;
    // Recursive, so a listener on the delivering thread that changes the box and calls deliver
    // reaches the inDelivery_ check instead of deadlocking.
    std::lock_guard delivering(delivering_);
    if (inDelivery_)
        return;  // a listener's own change: the loop below gets to it in turn
    inDelivery_ = true;
    while (true) {
        BoxEvent event;
        std::vector<std::shared_ptr<Listener>> listeners;
        {
            std::lock_guard lock(mu_);
            if (queue_.empty())
                break;
            event = std::move(queue_.front());
            queue_.pop_front();
            // The listeners are copied under mu_, so a listener may add or remove listeners during
            // its call without disturbing this loop.
            for (auto& [id, l] : listeners_)
                listeners.push_back(l);
        }
        for (auto& l : listeners)
            l->onChange(event);
    }
    inDelivery_ = false;
}

uint64_t ChangeNotifier::add(std::function<void(const BoxEvent&)> onChange,
                             std::function<void()> onClosed) {
    std::unique_lock lock(mu_);
    if (closed_) {
        // Unlocked before onClosed runs, so the callback may call back into the notifier without
        // blocking on mu_.
        lock.unlock();
        if (onClosed)
            onClosed();
        return 0;
    }
    const uint64_t id = nextId_++;
    listeners_.emplace(
        id, std::make_shared<Listener>(Listener{std::move(onChange), std::move(onClosed)}));
    listening_ = true;
    return id;
}

void ChangeNotifier::remove(uint64_t id) {
    std::lock_guard lock(mu_);
    listeners_.erase(id);
    if (listeners_.empty()) {
        listening_ = false;
        // With no listener left, queued events have nowhere to go.
        queue_.clear();
    }
}

void ChangeNotifier::close() {
    // Drains what is queued first, so listeners see those events before onClosed.
    deliver();
    std::map<uint64_t, std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard lock(mu_);
        if (closed_)
            return;
        closed_ = true;
        listening_ = false;
        queue_.clear();
        listeners.swap(listeners_);
    }
    for (auto& [id, l] : listeners) {
        if (l->onClosed)
            l->onClosed();
    }
}

}  // namespace vexaro::arka
