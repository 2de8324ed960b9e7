#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace vexaro {

// Watches the UI thread with a 5 ms timer and keeps the longest time between two ticks, which is
// the longest the thread was kept from its events (a tick that fires on time adds about 5 ms).
// It also keeps the most CPU time the thread used between two ticks: on a loaded machine a gap
// can be the scheduler's, and this tells the thread's own work apart from that.
class UiGapProbe {
public:
    UiGapProbe() {
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_sinceTick.start();
        m_lastCpuMs = threadCpuMs();
        m_ticker.start(5);
    }
    void stop() {
        m_ticker.stop();
        tick();
    }
    qint64 worstGapMs() const { return m_worstMs; }
    double worstCpuMs() const { return m_worstCpuMs; }
    // When the worst gap ended, in CLOCK_MONOTONIC seconds (what `perf record -k mono` stamps
    // its samples with), to find what the thread ran during it.
    double worstGapEndS() const { return m_worstEndS; }

private:
    static double threadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
    void tick() {
        const qint64 gap = m_sinceTick.restart();
        if (gap > m_worstMs) {
            m_worstMs = gap;
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            m_worstEndS = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        }
        const double cpu = threadCpuMs();
        m_worstCpuMs = std::max(m_worstCpuMs, cpu - m_lastCpuMs);
        m_lastCpuMs = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    qint64 m_worstMs = 0;
    double m_worstEndS = 0;
    double m_lastCpuMs = 0;
    double m_worstCpuMs = 0;
};

}  // namespace vexaro
