#pragma once

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>
#include <QCoroTask>

#include <deque>
#include <memory>
#include <utility>

namespace vexaro {

// Lets a few holders at a time through, the others in the order they came. Used on one thread.
// A large list's text (a hundred megabytes) is held from its request until it is parsed and
// written; the lists of one load pass one after another, so that their texts are never all held
// together beside the models they become.
class ListGate {
    struct State {
        int free = 1;
        bool closed = false;
        std::deque<std::shared_ptr<QPromise<void>>> waiting;
    };

public:
    explicit ListGate(int passes = 1) { m_state->free = passes; }
    ListGate(const ListGate&) = delete;
    ListGate& operator=(const ListGate&) = delete;
    ~ListGate() { m_state->closed = true; }

    // Held while the text is; lets the next one in when it goes.
    class Pass {
    public:
        Pass() = default;
        Pass(Pass&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
        Pass& operator=(Pass&& other) noexcept {
            if (this != &other) {
                release();
                m_state = std::exchange(other.m_state, nullptr);
            }
            return *this;
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass() { release(); }

        void release() {
            const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
            if (!state || state->closed)
                return;
            if (state->waiting.empty()) {
                ++state->free;
                return;
            }
            // Handed over as it is: the next holder resumes from the event loop.
            const std::shared_ptr<QPromise<void>> next = std::move(state->waiting.front());
            state->waiting.pop_front();
            next->finish();
        }

    private:
        friend class ListGate;
        explicit Pass(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // A waiter whose gate is gone stays waiting, as a request whose client is gone does: it
    // belonged to an owner that no longer exists, and must not resume into it.
    QCoro::Task<Pass> enter() {
        std::shared_ptr<State> state = m_state;
        if (state->free > 0) {
            --state->free;
            co_return Pass(std::move(state));
        }
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        QFuture<void> ready = turn->future();
        state->waiting.push_back(std::move(turn));
        co_await ready;
        co_return Pass(std::move(state));
    }

    // How many wait for a pass now.
    qsizetype waiting() const { return qsizetype(m_state->waiting.size()); }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace vexaro
