#pragma once

// A process's figures from /proc: CPU time of the process or one of its threads, and the
// resident sizes of /proc/PID/status.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace vexaro::bench {

// User plus system CPU seconds of a process (every thread), or of one of its threads; -1 when
// it is gone.
inline double cpuSeconds(qint64 pid, qint64 tid = 0) {
    const QString path = tid ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid)
                             : QStringLiteral("/proc/%1/stat").arg(pid);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    // Fields after the command name, which may hold spaces: utime and stime are 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Mebibytes of a /proc/PID/status field ("VmRSS:", "VmHWM:"); pid 0 is this process.
inline double statusMb(const char* field, qint64 pid = 0) {
    QFile f(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return double(line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong()) /
                   1024.0;
    return 0;
}

// CPU use over a span, in per cent of one core, for the whole process and its main thread.
struct CpuSpan {
    qint64 pid;
    double process0 = 0, thread0 = 0;
    QElapsedTimer clock;
    explicit CpuSpan(qint64 p) : pid(p), process0(cpuSeconds(p)), thread0(cpuSeconds(p, p)) {
        clock.start();
    }
    double seconds() const { return double(clock.elapsed()) / 1e3; }
    double processPercent() const { return 100.0 * (cpuSeconds(pid) - process0) / seconds(); }
    double threadPercent() const { return 100.0 * (cpuSeconds(pid, pid) - thread0) / seconds(); }
};

}  // namespace vexaro::bench
