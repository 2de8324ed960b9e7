#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <type_traits>
#include <utility>

namespace vexaro {

// Runs `fn` on the global thread pool and gives its value as a future (await it with QCoro), so
// parsing a large catalogue never holds up the UI thread. `fn` must own everything it reads.
template <typename Fn>
auto runOnWorker(Fn fn) -> QFuture<std::invoke_result_t<Fn>> {
    using T = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
        promise->addResult(fn());
        promise->finish();
    });
    return future;
}

}  // namespace vexaro
