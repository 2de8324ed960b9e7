#pragma once

// The lines a benchmark prints after Google Benchmark's table, and a task run to its end on an
// event loop of its own (the benches' drivers and children are plain programs).

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace vexaro::bench {

inline QStringList& summary() {
    static QStringList lines;
    return lines;
}

inline void printSummary(const char* heading) {
    std::printf("\n%s\n", heading);
    for (const QString& line : summary())
        std::printf("%s\n", qPrintable(line));
}

template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> out;
    auto run = [&]() -> QCoro::Task<> {
        out = co_await std::move(task);
        loop.quit();
    };
    auto running = run();
    if (!out)
        loop.exec();
    return std::move(*out);
}

inline void await(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
}

}  // namespace vexaro::bench
