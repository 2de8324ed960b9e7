#pragma once

#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>

namespace vexaro::kit::detail {

// The end of a route or an overlay, which one coroutine awaits. It is completed once: with a
// value when the route was popped or the dialog answered, with nothing when it was removed or
// dismissed. The waiting coroutine resumes on a later turn of the event loop, never inside the
// call that completed it, so it cannot run into a half-removed route.
class Completion : public std::enable_shared_from_this<Completion> {
public:
    static std::shared_ptr<Completion> create() { return std::make_shared<Completion>(); }

    bool done() const { return m_done; }
    void complete(std::optional<QVariant> result);

    // co_await *completion
    struct Awaiter {
        std::shared_ptr<Completion> c;
        bool await_ready() const noexcept { return c->m_done && !c->m_resumePending; }
        void await_suspend(std::coroutine_handle<> h) noexcept { c->m_handle = h; }
        std::optional<QVariant> await_resume() const { return c->m_result; }
    };
    static Awaiter wait(std::shared_ptr<Completion> c) { return Awaiter{std::move(c)}; }

private:
    bool m_done = false;
    bool m_resumePending = false;
    std::optional<QVariant> m_result;
    std::coroutine_handle<> m_handle;
};

}  // namespace vexaro::kit::detail
