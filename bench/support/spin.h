#pragma once

// Waiting on the event loop in a benchmark: for a time, or until a condition holds.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace vexaro::bench {

inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Spins until `done` holds or `limitMs` has passed, looking every `stepMs`; whether it held.
template <typename Pred>
bool spinUntil(Pred done, int limitMs, int stepMs = 5) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        spin(stepMs);
    }
    return true;
}

}  // namespace vexaro::bench
