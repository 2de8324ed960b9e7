#pragma once

// A child process of a benchmark, watched line by line: the time from its start to a line it
// printed, on the monotonic clock. The start is handed to the child (VEXARO_BENCH_START_NS) so
// that it can stamp its own steps on the same clock. Also the busy processes a benchmark runs
// beside its cases to measure them on a loaded machine, and the parsing of "RESULT k=v ..." lines.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexaro::bench {

inline constexpr char kStartEnv[] = "VEXARO_BENCH_START_NS";

inline qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Milliseconds from the start the driver handed over (VEXARO_BENCH_START_NS) to `ns`.
inline double sinceStartMs(qint64 ns) {
    static const qint64 start = qEnvironmentVariable(kStartEnv).toLongLong();
    return double(ns - start) / 1e6;
}

using Figures = std::map<std::string, double>;

// A child's figures as one line "RESULT a=1 b=2.5" on standard output.
inline void printResult(const Figures& f) {
    std::string line = "RESULT";
    for (const auto& [k, v] : f)
        line += " " + k + "=" + std::to_string(v);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// "RESULT a=1 b=2.5" → {a: 1, b: 2.5}.
inline Figures parseResult(const QByteArray& line) {
    Figures f;
    for (const QByteArray& pair : line.trimmed().split(' ').mid(1)) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            f[pair.left(eq).toStdString()] = pair.mid(eq + 1).toDouble();
    }
    return f;
}

struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    qint64 startNs = 0;
    QByteArray output;

    void start(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               QProcess::ProcessChannelMode channels = QProcess::MergedChannels) {
        process->setProcessChannelMode(channels);
        process->setProgram(program);
        process->setArguments(args);
        startNs = monotonicNs();
        QProcessEnvironment withStart = env;
        withStart.insert(QString::fromLatin1(kStartEnv), QString::number(startNs));
        process->setProcessEnvironment(withStart);
        process->start();
    }
    // Reads until a line holding `marker` came; the time it came, from the start, in ms (-1: none).
    double waitForLine(const QByteArray& marker, int limitMs, QByteArray* line = nullptr) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            output += process->readAll();
            const qsizetype at = output.indexOf(marker, m_searched);
            if (at < 0 && (clock.elapsed() > limitMs || (!process->waitForReadyRead(20) &&
                                                         process->state() == QProcess::NotRunning &&
                                                         process->bytesAvailable() == 0)))
                return -1;
            if (at >= 0) {
                m_searched = at + marker.size();
                const double ms = double(monotonicNs() - startNs) / 1e6;
                if (line) {
                    qsizetype end = output.indexOf('\n', at);
                    while (end < 0 && process->waitForReadyRead(1000)) {
                        output += process->readAll();
                        end = output.indexOf('\n', at);
                    }
                    *line = output.mid(at, end < 0 ? -1 : end - at);
                }
                return ms;
            }
        }
    }
    // Asks the child to end (SIGTERM) and waits; killed when it does not.
    bool finish(int limitMs) {
        if (process->state() == QProcess::NotRunning)
            return true;
        process->terminate();
        if (process->waitForFinished(limitMs))
            return true;
        stop();
        return false;
    }
    void stop() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    ~Child() { stop(); }

private:
    qsizetype m_searched = 0;
};

// `count` processes that spin on a core each for as long as this object lives: a loaded
// machine of the benchmark's own, on top of whatever else runs.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            p->waitForStarted();
            m_processes.push_back(std::move(p));
        }
    }
    ~BusyProcesses() {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    int count() const { return int(m_processes.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

}  // namespace vexaro::bench
