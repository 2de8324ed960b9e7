// The first start on the large catalogue (200,000 channels, 300,000 movies, 50,000 series) as a
// user meets it: the start-up and its run in a fresh process (vexaro-headless, the app's own
// start-up with every state holder and no screens) against the local services (vexaro-services
// --scenario large, a process of its own), from process start to the home screen and to the
// catalogue loaded. "fresh" starts on an empty data folder, so the catalogue comes over HTTP;
// "stored" starts again on the folder the fresh start left, so it comes from the stored copy.
// Beside them, the services' own time to serve the same six lists to a plain client that
// parses nothing. Rounds as in the other benches: a warm-up round, then VEXARO_BENCH_ROUNDS
// (5 unless set), medians with min-max, the machine's load before and after. Each start also
// reports its resident memory at home and once the catalogue is loaded, and the CPU the process
// used until then (all threads): beside the wall time, it tells work from waiting on a busy machine.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <unistd.h>
#include <optional>
#include <vector>

#include "shared/config/huge_page_heap.h"
#include "shared/http/http_thread.h"
#include "support/rounds.h"

namespace vexaro {
namespace {

constexpr int kStartBoundMs = 600'000;

double rssMb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return double(line.mid(6).trimmed().split(' ').value(0).toLongLong()) / 1024.0;
    return 0;
}

// User plus system CPU seconds of every thread of a process so far.
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The local services of the large scenario, in a process of their own.
class Services {
public:
    bool start() {
        m_envFile = m_dir.filePath(QStringLiteral("services.env"));
        m_process.setProgram(QStringLiteral(VEXARO_SERVICES_PROGRAM));
        m_process.setArguments({QStringLiteral("--scenario"), QStringLiteral("large"), QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--env-out"), m_envFile});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30'000) {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
            if (QFile(m_envFile).size() > 0 && m_output.contains("listening "))
                break;
        }
        const qsizetype at = m_output.indexOf("listening ");
        if (at < 0)
            return false;
        m_baseUrl = QString::fromUtf8(m_output.mid(at + 10).split('\n').value(0)).trimmed();
        return true;
    }
    ~Services() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    const QString& envFile() const { return m_envFile; }
    QString playerApiUrl() const {
        return m_baseUrl + QStringLiteral("/player_api.php?username=vexaro&password=demo1234");
    }

private:
    QTemporaryDir m_dir;
    QString m_envFile;
    QString m_baseUrl;
    QByteArray m_output;
    QProcess m_process;
};

struct Start {
    bool ok = false;
    double homeMs = 0;     // process start to the home screen
    double loadedMs = 0;   // process start to the catalogue loaded (the content holder's LOADED)
    double homeRssMb = 0;
    double loadedRssMb = 0;
    double loadedCpuMs = 0;  // the process's CPU until the catalogue was loaded, all threads
};

// One start of the headless app on `folder` (its data and configuration folders), until both the
// home screen and the catalogue are there; then it is told to quit.
Start runStart(const Services& services, const QString& folder) {
    Start out;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXARO_ENV_FILE"), services.envFile());
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    app.start(QStringLiteral(VEXARO_HEADLESS_PROGRAM), QStringList());
    if (!app.waitForStarted())
        return out;
    QByteArray pending;
    bool home = false, loaded = false;
    while ((!home || !loaded) && clock.elapsed() < kStartBoundMs && app.state() == QProcess::Running) {
        app.waitForReadyRead(50);
        pending += app.readAllStandardOutput();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QJsonObject line = QJsonDocument::fromJson(pending.left(nl)).object();
            pending.remove(0, nl + 1);
            const double at = double(clock.nsecsElapsed()) / 1e6;
            if (!home && line.value(QStringLiteral("screen")).toString() == QLatin1String("home")) {
                home = true;
                out.homeMs = at;
                out.homeRssMb = rssMb(app.processId());
            }
            if (!loaded && line.value(QStringLiteral("holder")).toString() == QLatin1String("ContentBloc") &&
                line.value(QStringLiteral("status")).toString() == QLatin1String("LOADED")) {
                loaded = true;
                out.loadedMs = at;
                out.loadedRssMb = rssMb(app.processId());
                out.loadedCpuMs = cpuSeconds(app.processId()) * 1e3;
            }
        }
    }
    app.write("quit\n");
    app.closeWriteChannel();
    if (!app.waitForFinished(120'000))
        app.kill();
    out.ok = home && loaded;
    return out;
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

// The services' own part: the six answers fetched one after the other and dropped.
double serveMs(const Services& services) {
    HttpThread http;
    QElapsedTimer clock;
    clock.start();
    for (const char* action : {"get_vod_categories", "get_series_categories", "get_live_categories",
                               "get_vod_streams", "get_series", "get_live_streams"}) {
        HttpOptions options;
        options.maxBodyBytes = qint64(1) << 31;
        const HttpThread::Answer answer =
            await(http.get(QUrl(services.playerApiUrl() + QStringLiteral("&action=") + QLatin1String(action)), options));
        if (!answer.reply.ok())
            return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

QStringList& summary() {
    static QStringList lines;
    return lines;
}

QString spread(const std::vector<double>& values, const char* format = "%.0f") {
    return QString::fromStdString(bench::formatSpread(bench::spreadOf(values), format));
}

void BM_FirstStartLarge(benchmark::State& state) {
    Services services;
    if (!services.start()) {
        state.SkipWithError("the local services did not start");
        return;
    }
    const int rounds = bench::benchRounds();
    for (auto _ : state) {
        std::vector<double> freshHome, freshLoaded, storedHome, storedLoaded, served;
        std::vector<double> freshHomeRss, freshLoadedRss, storedHomeRss, storedLoadedRss, freshCpu, storedCpu;
        const double loadBefore = bench::loadAverage();
        for (int r = -1; r < rounds; ++r) {
            QTemporaryDir home;
            double s = 0;
            if (r % 2 != 0)
                s = serveMs(services);
            const Start fresh = runStart(services, home.path());
            const Start stored = fresh.ok ? runStart(services, home.path()) : Start{};
            if (r % 2 == 0)
                s = serveMs(services);
            if (!fresh.ok || !stored.ok || s < 0) {
                state.SkipWithError("a start did not reach home and its catalogue");
                return;
            }
            if (r < 0)
                continue;
            freshHome.push_back(fresh.homeMs);
            freshLoaded.push_back(fresh.loadedMs);
            storedHome.push_back(stored.homeMs);
            storedLoaded.push_back(stored.loadedMs);
            freshHomeRss.push_back(fresh.homeRssMb);
            freshLoadedRss.push_back(fresh.loadedRssMb);
            storedHomeRss.push_back(stored.homeRssMb);
            storedLoadedRss.push_back(stored.loadedRssMb);
            served.push_back(s);
            freshCpu.push_back(fresh.loadedCpuMs);
            storedCpu.push_back(stored.loadedCpuMs);
        }
        const double loadAfter = bench::loadAverage();
        state.SetIterationTime(bench::spreadOf(freshHome).median / 1e3);
        state.counters["fresh_loaded_ms"] = bench::spreadOf(freshLoaded).median;
        state.counters["stored_home_ms"] = bench::spreadOf(storedHome).median;
        state.counters["stored_loaded_ms"] = bench::spreadOf(storedLoaded).median;
        state.counters["served_ms"] = bench::spreadOf(served).median;
        state.counters["load"] = loadAfter;
        summary() << QStringLiteral("fresh start: home %1 ms, catalogue loaded %2 ms, CPU until then %3 ms (resident %4 / %5 MiB)")
                         .arg(spread(freshHome), spread(freshLoaded), spread(freshCpu), spread(freshHomeRss),
                              spread(freshLoadedRss))
                  << QStringLiteral("start on the stored copy: home %1 ms, catalogue loaded %2 ms, CPU until then %3 ms (resident %4 / %5 MiB)")
                         .arg(spread(storedHome), spread(storedLoaded), spread(storedCpu), spread(storedHomeRss),
                              spread(storedLoadedRss))
                  << QStringLiteral("the services serving the six lists: %1 ms").arg(spread(served))
                  << QStringLiteral("%1 rounds after a warm-up round, load %2-%3")
                         .arg(freshHome.size())
                         .arg(loadBefore, 0, 'f', 1)
                         .arg(loadAfter, 0, 'f', 1);
    }
}
BENCHMARK(BM_FirstStartLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);  // as the app runs
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nmedian [min-max]\n");
    for (const QString& line : vexaro::summary())
        std::printf("%s\n", qPrintable(line));
    benchmark::Shutdown();
    return 0;
}
