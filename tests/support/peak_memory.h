#pragma once

// The growth of this process's peak resident size over a stretch of work: the kernel's peak
// (VmHWM) is brought down to the current size first, so only what the work adds counts, however
// much the process held at its height before. Other threads' allocations meanwhile count too.

#include <QByteArray>
#include <QFile>

namespace vexaro::memory {

// Bytes of a /proc/self/status field ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

class PeakGrowth {
public:
    // Starts measuring from now; false (and measuring nothing) when the peak cannot be reset.
    bool start() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_ok = clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5") == 1;
        clear.close();
        m_start = statusBytes("VmRSS:");
        m_ok = m_ok && m_start >= 0;
        return m_ok;
    }
    // The highest resident size since start(), over the size at start().
    qint64 bytes() const { return m_ok ? statusBytes("VmHWM:") - m_start : 0; }

private:
    bool m_ok = false;
    qint64 m_start = 0;
};

}  // namespace vexaro::memory
