#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroTask>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vexaro {

// Runs `fn` on the global thread pool and gives its value to the awaiting coroutine, so parsing
// a large catalogue never holds up the UI thread. `fn` must own everything it reads; it and its
// captures are destroyed on the worker. The value is moved to the caller, never copied, and
// nothing of it stays behind on the calling thread to be freed there later.
template <typename Fn>
auto runOnWorker(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    static_assert(!std::is_void_v<T>, "the work must give a value");
    struct Slot {
        QPromise<void> done;
        std::optional<T> value;
    };
    auto slot = std::make_shared<Slot>();
    QFuture<void> finished = slot->done.future();
    slot->done.start();
    QThreadPool::globalInstance()->start([slot, fn = std::move(fn)]() mutable {
        slot->value.emplace(fn());
        slot->done.finish();
    });
    co_await finished;
    T value = std::move(*slot->value);
    slot->value.reset();
    co_return value;
}

// Lets the last reference to `value` go on a worker, so a large list or buffer is freed there
// rather than on the calling thread. Whatever others still share stays alive with them.
template <typename T>
void releaseOnWorker(T value) {
    QThreadPool::globalInstance()->start(
        [value = std::move(value)]() mutable { T gone = std::move(value); });
}

// Gives the pages that the allocator holds free back to the system, on a worker. A catalogue
// load frees hundreds of megabytes of answers, stored texts and parse buffers spread over the
// heaps of the threads that read them; glibc returns only the free memory at the top of each.
inline void returnFreeMemoryOnWorker() {
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

}  // namespace vexaro
