#pragma once

// The longest time the UI thread stood still while a step ran: a 5 ms timer records the longest
// gap between two of its ticks. It also keeps the most CPU the thread itself used between two
// ticks: on a loaded machine a long gap can be the scheduler's, and this tells the thread's own
// work apart from that.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "support/spin.h"

#include <algorithm>
#include <ctime>

namespace vexaro::bench {

class GapProbe {
public:
    GapProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_longestEndS = 0;
        m_worstCpuMs = 0;
        m_lastCpuMs = threadCpuMs();
        m_clock.start();
        m_timer.start();
    }
    qint64 stop() {
        m_timer.stop();
        tick();
        return m_longest;
    }
    qint64 longest() const { return m_longest; }
    double worstCpuMs() const { return m_worstCpuMs; }
    // When the longest gap ended, in CLOCK_MONOTONIC seconds (what `perf record -k mono` stamps
    // its samples with), to find what the thread ran during it.
    double longestEndS() const { return m_longestEndS; }

private:
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    void tick() {
        const qint64 gap = m_clock.restart();
        if (gap > m_longest) {
            m_longest = gap;
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            m_longestEndS = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
        }
        const double cpu = threadCpuMs();
        m_worstCpuMs = std::max(m_worstCpuMs, cpu - m_lastCpuMs);
        m_lastCpuMs = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    double m_longestEndS = 0;
    double m_lastCpuMs = 0;
    double m_worstCpuMs = 0;
};

}  // namespace vexaro::bench
