/*
 * Runs nested event loops so synchronous test code can wait on coroutines and timers.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vexaro::testing {

// When the task finishes during the wrapper call, done is already true and no loop runs; otherwise
// the loop ends at completion or after limit, and done tells which.
bool runTask(QCoro::Task<> task, std::chrono::milliseconds limit) {
    QEventLoop loop;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString testMediaDir() { return qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR"); }

}  // namespace vexaro::testing
