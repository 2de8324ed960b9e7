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
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/config/huge_page_heap.h"
#include "shared/http/http_thread.h"
#include "support/child_process.h"
#include "support/mpv_anchor.h"
#include "support/proc_stats.h"
#include "support/rounds.h"
#include "support/summary.h"

namespace vexaro {
namespace {

// Upper bound of 600,000 ms on one headless start; runProbe gives its walks a quarter of it,
// 150,000 ms.
constexpr int kStartBoundMs = 600'000;

// Resident memory of process `pid` in MiB, read at the moment of the call, so the figure is a
// snapshot and not a peak.
double rssMb(qint64 pid) { return bench::statusMb("VmRSS:", pid); }
using bench::cpuSeconds;

// The local services of the large scenario, in a process of their own.
class Services {
public:
    // Starts the services process and waits until it is ready to serve. The port is passed as 0,
    // and the base URL is taken from the services' own "listening " line rather than built here.
    // On false the process may still be running; the destructor ends it either way.
    bool start(const QString& scenario = QStringLiteral("large")) {
        // The env file lives in this object's temporary folder, so it is gone once the Services
        // object is destroyed. Each start gets its own file, and the apps are pointed at it
        // through VEXARO_ENV_FILE.
        m_envFile = m_dir.filePath(QStringLiteral("services.env"));
        m_process.setProgram(QStringLiteral(VEXARO_SERVICES_PROGRAM));
        m_process.setArguments({QStringLiteral("--scenario"), scenario, QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--env-out"), m_envFile});
        // Only standard error is forwarded to the bench's terminal; standard output is kept so the
        // "listening " line can be read from it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        QElapsedTimer clock;
        clock.start();
        // Polls for at most 30 s in steps of up to 100 ms. Ready means both that the env file has
        // content and that the "listening " line has arrived. If the time runs out, the check
        // below still decides from whatever output came.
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
    // Kills the services without a quit request and waits up to 5 s for them to go.
    ~Services() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    const QString& envFile() const { return m_envFile; }
    // The URL of the player API with the account the bench logs in with; serveMs appends
    // "&action=..." to it.
    QString playerApiUrl() const {
        return m_baseUrl + QStringLiteral("/player_api.php?username=vexaro&password=demo1234");
    }

private:
    QTemporaryDir m_dir;
    QString m_envFile;
    QString m_baseUrl;
    // Standard output gathered so far; it grows only until the "listening " line is found.
    QByteArray m_output;
    QProcess m_process;
};

// Outcome of one headless start. Times are in ms from just before the process was started, and
// memory is in MiB.
struct Start {
    // True only when both the home screen and the LOADED line were seen; the other fields are
    // meaningful only then.
    bool ok = false;
    double homeMs = 0;    // process start to the home screen
    double loadedMs = 0;  // process start to the catalogue loaded (the content holder's LOADED)
    double homeRssMb = 0;
    double loadedRssMb = 0;
    double loadedCpuMs = 0;  // the process's CPU until the catalogue was loaded, all threads
};

// One start of the headless app on `folder` (its data and configuration folders), until both the
// home screen and the catalogue are there; then it is told to quit.
Start runStart(const Services& services, const QString& folder) {
    // On a failed launch the default Start comes back with ok false.
    Start out;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXARO_ENV_FILE"), services.envFile());
    // All three XDG folders point inside `folder`. A first start on an empty folder therefore
    // fetches the catalogue, and a second start on the same folder finds the copy the first one
    // stored.
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    // The headless app runs on Qt's offscreen platform, so it needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    // The clock starts before start(), so every figure includes launching the process.
    clock.start();
    app.start(QStringLiteral(VEXARO_HEADLESS_PROGRAM), QStringList());
    if (!app.waitForStarted())
        return out;
    QByteArray pending;
    bool home = false, loaded = false;
    // Leaves the loop once both events are seen, after 600 s, or when the process stops. In each
    // of the last two cases a missing event leaves ok false.
    while ((!home || !loaded) && clock.elapsed() < kStartBoundMs &&
           app.state() == QProcess::Running) {
        app.waitForReadyRead(50);
        pending += app.readAllStandardOutput();
        // Only complete lines are parsed; a partial line stays in `pending` until its newline
        // arrives. A line that is not a JSON object parses to an empty object and matches neither
        // test.
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QJsonObject line = QJsonDocument::fromJson(pending.left(nl)).object();
            pending.remove(0, nl + 1);
            // The time of reading the line, which can come after the moment the app wrote it.
            const double at = double(clock.nsecsElapsed()) / 1e6;
            if (!home && line.value(QStringLiteral("screen")).toString() == QLatin1String("home")) {
                home = true;
                out.homeMs = at;
                // Memory is sampled as soon as the line is read, while the process is still
                // running.
                out.homeRssMb = rssMb(app.processId());
            }
            if (!loaded &&
                line.value(QStringLiteral("holder")).toString() == QLatin1String("ContentBloc") &&
                line.value(QStringLiteral("status")).toString() == QLatin1String("LOADED")) {
                loaded = true;
                out.loadedMs = at;
                out.loadedRssMb = rssMb(app.processId());
                // CPU seconds of the whole process up to this point, converted to ms: 1.5 s of CPU
                // gives 1500.
                out.loadedCpuMs = cpuSeconds(app.processId()) * 1e3;
            }
        }
    }
    // Asks the app to quit on its standard input; closing the channel afterwards also ends its
    // input.
    app.write("quit\n");
    app.closeWriteChannel();
    // Waits up to 120 s for a clean exit, then kills the process. The exit code plays no part in
    // `ok`.
    if (!app.waitForFinished(120'000))
        app.kill();
    out.ok = home && loaded;
    return out;
}

using bench::await;

// The services' own part: the six answers fetched one after the other and dropped.
double serveMs(const Services& services) {
    // Requests go one after another, each awaited before the next starts, so the figure is the sum
    // of the six round trips and no two overlap.
    HttpThread http;
    QElapsedTimer clock;
    clock.start();
    for (const char* action : {"get_vod_categories", "get_series_categories", "get_live_categories",
                               "get_vod_streams", "get_series", "get_live_streams"}) {
        HttpOptions options;
        // Body limit of 2^31 bytes (2 GiB), so the large lists are not cut off by a size limit.
        options.maxBodyBytes = qint64(1) << 31;
        const HttpThread::Answer answer = await(http.get(
            QUrl(services.playerApiUrl() + QStringLiteral("&action=") + QLatin1String(action)),
            options));
        // The first failed answer returns -1, and the caller treats any negative value as a failed
        // round.
        if (!answer.reply.ok())
            return -1;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

using bench::summary;

// Formats the median with min-max in `format`: whole ms by default, "%.2f" for ratios.
QString spread(const std::vector<double>& values, const char* format = "%.0f") {
    return QString::fromStdString(bench::formatSpread(bench::spreadOf(values), format));
}

// One services process serves every round. Each round runs a fresh start, a start on the stored
// copy, and the plain fetch of the six lists.
void BM_FirstStartLarge(benchmark::State& state) {
    Services services;
    if (!services.start()) {
        state.SkipWithError("the local services did not start");
        return;
    }
    // Counted rounds; the loop below adds one warm-up round in front of them as r = -1.
    const int rounds = bench::benchRounds();
    // Iterations(1) lets this body run once, and all rounds happen inside it.
    for (auto _ : state) {
        std::vector<double> freshHome, freshLoaded, storedHome, storedLoaded, served;
        std::vector<double> freshHomeRss, freshLoadedRss, storedHomeRss, storedLoadedRss, freshCpu,
            storedCpu;
        const double loadBefore = bench::loadAverage();
        for (int r = -1; r < rounds; ++r) {
            // A new empty folder each round, removed at the end of the round, so every fresh start
            // really begins empty.
            QTemporaryDir home;
            double s = 0;
            // The fetch alternates sides of the two starts. In C++ -1 % 2 is -1, so the warm-up
            // round and odd rounds fetch before the starts, and even rounds fetch after them.
            if (r % 2 != 0)
                s = serveMs(services);
            const Start fresh = runStart(services, home.path());
            // The stored start runs only after a good fresh start, on the folder that start
            // filled.
            const Start stored = fresh.ok ? runStart(services, home.path()) : Start{};
            if (r % 2 == 0)
                s = serveMs(services);
            // Any failure, the warm-up round's included, ends the whole benchmark with an error.
            if (!fresh.ok || !stored.ok || s < 0) {
                state.SkipWithError("a start did not reach home and its catalogue");
                return;
            }
            // The warm-up round does all the work but records nothing.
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
        // Manual time is in seconds, so the fresh start's median ms to home is divided by 1000.
        // The other medians go out as counters.
        state.SetIterationTime(bench::spreadOf(freshHome).median / 1e3);
        state.counters["fresh_loaded_ms"] = bench::spreadOf(freshLoaded).median;
        state.counters["stored_home_ms"] = bench::spreadOf(storedHome).median;
        state.counters["stored_loaded_ms"] = bench::spreadOf(storedLoaded).median;
        state.counters["served_ms"] = bench::spreadOf(served).median;
        state.counters["load"] = loadAfter;
        summary() << QStringLiteral(
                         "fresh start: home %1 ms, catalogue loaded %2 ms, CPU until then %3 ms "
                         "(resident %4 / %5 MiB)")
                         .arg(spread(freshHome), spread(freshLoaded), spread(freshCpu),
                              spread(freshHomeRss), spread(freshLoadedRss))
                  << QStringLiteral(
                         "start on the stored copy: home %1 ms, catalogue loaded %2 ms, CPU until "
                         "then %3 ms (resident %4 / %5 MiB)")
                         .arg(spread(storedHome), spread(storedLoaded), spread(storedCpu),
                              spread(storedHomeRss), spread(storedLoadedRss))
                  << QStringLiteral("the services serving the six lists: %1 ms").arg(spread(served))
                  << QStringLiteral("%1 rounds after a warm-up round, load %2-%3")
                         .arg(freshHome.size())
                         .arg(loadBefore, 0, 'f', 1)
                         .arg(loadAfter, 0, 'f', 1);
    }
}
BENCHMARK(BM_FirstStartLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ----- start → home → first Live frame, beside mpv; keys on the movies page -------------------

// One run of the app's own start (vexaro-start-probe) on `folder`: its stamps ("MARK name ms"
// from the process start), empty when it did not end well.
bench::Figures runProbe(const Services& services, const QString& folder, const char* walk,
                        const QString& streamFile = {}) {
    // The same folder layout as runStart, so two walks on one folder share the stored copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXARO_ENV_FILE"), services.envFile());
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    // The probe draws real windows on X, which is why the benches that call this need DISPLAY.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VEXARO_BENCH_PROBE"), QString::fromLatin1(walk));
    // Only a run that is given a stream file writes the played stream's path into it, after its
    // first frame.
    if (!streamFile.isEmpty())
        env.insert(QStringLiteral("VEXARO_BENCH_STREAM_FILE"), streamFile);
    bench::Child child;
    child.start(QStringLiteral(VEXARO_START_PROBE_PROGRAM), {}, env, QProcess::SeparateChannels);
    child.process->setReadChannel(QProcess::StandardOutput);
    // Waits up to 150,000 ms for the probe to exit on its own; the probe ends its walk with its
    // own exit code.
    const bool ended = child.process->waitForFinished(kStartBoundMs / 4);
    child.output += child.process->readAllStandardOutput();
    const QByteArray errors = child.process->readAllStandardError();
    bench::Figures f;
    // A timeout, a crash or a non-zero exit all give empty figures, and callers test empty() for
    // failure. The probe's output and errors go to stderr to show where the walk stopped.
    if (!ended || child.process->exitStatus() != QProcess::NormalExit ||
        child.process->exitCode() != 0) {
        std::fprintf(stderr, "the app's %s walk failed (exit %d):\n%s%s\n", walk,
                     child.process->exitCode(), child.output.constData(), errors.constData());
        return f;
    }
    // Only lines of exactly three space-separated parts that begin with "MARK" are kept. A
    // repeated name keeps its last value.
    for (const QByteArray& line : child.output.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "MARK")
            f[parts[1].toStdString()] = parts[2].toDouble();
    }
    return f;
}

// Where the app would draw its video: the software output without a render node.
QString mpvOutput() {
    // Checks for a render node such as renderD128 in /dev/dri. QDir::System is needed to list
    // device nodes at all. Without one, mpv uses its x11 output.
    return QDir(QStringLiteral("/dev/dri"))
                   .entryList({QStringLiteral("renderD*")}, QDir::System)
                   .isEmpty()
               ? QStringLiteral("x11")
               : QStringLiteral("gpu");
}

// The allocator mode both sides run in: the app restarts itself with huge pages where the kernel
// offers them on request, so mpv gets the same tunable.
QString allocatorMode() {
    // The kernel's transparent huge page mode; the file lists every mode and puts the active one
    // in brackets.
    QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    const bool onRequest = thp.open(QIODevice::ReadOnly) && thp.readAll().contains("[madvise]");
    const QString own = qEnvironmentVariable("GLIBC_TUNABLES");
    // A GLIBC_TUNABLES that already sets glibc.malloc.hugetlb is passed on unchanged.
    if (own.contains(QLatin1String("glibc.malloc.hugetlb")))
        return own;
    // Otherwise huge pages are requested only in madvise mode. An empty result leaves mpv's
    // environment as it is, and the summary then reports glibc's default.
    return onRequest ? QStringLiteral("glibc.malloc.hugetlb=1") : QString();
}

// mpv's start → first frame on `stream`, in a window of the preview's size where the app shows it.
double mpvFirstFrameMs(const QString& stream) {
    // The returned mode replaces any GLIBC_TUNABLES value in mpv's environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (const QString mode = allocatorMode(); !mode.isEmpty())
        env.insert(QStringLiteral("GLIBC_TUNABLES"), mode);
    bench::Child child;
    // The window rectangle matches the place where the app shows its preview, so mpv draws a
    // picture of the same size.
    child.start(bench::mpvPath(),
                bench::mpvArguments(mpvOutput(), QRect(1060, 160, 830, 460), stream), env);
    // ms from mpv's start to its first-frame line, waiting at most 60 s; a negative value means no
    // frame came.
    const double ms = child.waitForLine(bench::kMpvFirstFrame, 60'000);
    if (ms < 0)
        std::fprintf(stderr, "mpv showed no frame:\n%s\n", child.output.constData());
    return ms;
}

// A stamp's value, or -1 when the run did not print it. Callers test for >= 0 to tell missing
// stamps from real ones.
double at(const bench::Figures& f, const char* name) {
    const auto it = f.find(name);
    return it == f.end() ? -1 : it->second;
}

// The busy processes of the loaded rows: half the cores, on top of what the machine runs.
int busyCount() { return std::max(2, QThread::idealThreadCount() / 2); }

// Label of a row: 0 busy processes is the machine as it is.
QString loadRowName(int busy) {
    return busy ? QStringLiteral("with %1 busy processes of the bench's own").arg(busy)
                : QStringLiteral("the machine as it is");
}

// Process start → home → the first frame of Live TV (Left, Left, Enter as soon as home takes keys),
// fresh and from the stored copy, beside mpv's start → first frame of the same stream; each row
// once on the machine as it is and once beside busy processes of its own.
void BM_StartToLiveFrame(benchmark::State& state, const QString& scenario) {
    // runProbe starts the probe on xcb, so without an X display no walk can run.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (scripts/xsession.sh: start_x_session)");
        return;
    }
    if (bench::mpvPath().isEmpty()) {
        state.SkipWithError("mpv is not installed (apt-get install mpv)");
        return;
    }
    Services services;
    if (!services.start(scenario)) {
        state.SkipWithError("the local services did not start");
        return;
    }
    // The scratch folder outlives the rounds; it holds the file where the first live walk leaves
    // the path of the stream it played.
    const int rounds = bench::benchRounds();
    QTemporaryDir scratch;
    const QString streamFile = scratch.filePath(QStringLiteral("stream"));
    // Stamps in the order the summary lists them; a stamp a run did not print is left out of that
    // run.
    static const char* const steps[] = {"main",
                                        "app",
                                        "sequence",
                                        "window",
                                        "stage_PortalAnswered",
                                        "stage_StoredCopy",
                                        "stage_DataLoaded",
                                        "loading",
                                        "stage_Selected",
                                        "stage_Home",
                                        "screen_home",
                                        "home_keys",
                                        "hub_title",
                                        "video_view",
                                        "first_frame",
                                        "loaded"};
    for (auto _ : state) {
        // Two rows: first with no extra load, then with busyCount() busy processes. For example, 8
        // threads give 4 and 2 threads give max(2, 1) = 2. The load object lives only for its own
        // row's rounds.
        for (const int busy : {0, busyCount()}) {
            std::optional<bench::BusyProcesses> load;
            if (busy)
                load.emplace(busy);
            std::map<std::string, std::vector<double>> fresh, stored;
            std::vector<double> mpv, beyondOverMpv, storedOverFresh, loadedBeforeHome;
            const double loadBefore = bench::loadAverage();
            // The stream starts unknown for each row and is read once, after that row's first
            // fresh walk.
            QString stream;
            for (int r = -1; r < rounds; ++r) {
                QTemporaryDir home;
                double m = -1;
                // Runs mpv only once the stream is known; otherwise m stays -1.
                auto runMpv = [&] {
                    if (!stream.isEmpty())
                        m = mpvFirstFrameMs(stream);
                };
                // mpv alternates sides of the two walks like serveMs does. In the warm-up round
                // the stream is not yet known, so the pre-walk call does nothing and the check
                // below runs mpv after the walks. Odd rounds then run it before, even rounds
                // after.
                if (r % 2 != 0)
                    runMpv();
                // `a` is the fresh start and writes the stream file. `b` runs on the copy `a`
                // stored, and only after a good `a`.
                const bench::Figures a = runProbe(services, home.path(), "live", streamFile);
                const bench::Figures b =
                    a.empty() ? bench::Figures{} : runProbe(services, home.path(), "live");
                if (stream.isEmpty()) {
                    QFile file(streamFile);
                    if (file.open(QIODevice::ReadOnly))
                        stream = QString::fromUtf8(file.readAll()).trimmed();
                }
                if (r % 2 == 0 || m < 0)
                    runMpv();
                if (a.empty() || b.empty() || m < 0) {
                    state.SkipWithError("a start or mpv did not reach its first frame");
                    return;
                }
                if (r < 0)
                    continue;
                for (const char* step : steps) {
                    if (at(a, step) >= 0)
                        fresh[step].push_back(at(a, step));
                    if (at(b, step) >= 0)
                        stored[step].push_back(at(b, step));
                }
                mpv.push_back(m);
                // Takes 2000 ms off each start's first frame for the 2 s wait the summary names,
                // then divides by mpv's time. Fresh and stored both go into this one list.
                beyondOverMpv.push_back((at(a, "first_frame") - 2000) / m);
                beyondOverMpv.push_back((at(b, "first_frame") - 2000) / m);
                storedOverFresh.push_back(at(b, "first_frame") / at(a, "first_frame"));
                // Stored as 1 or 0, and counted below as rounds where both starts loaded the
                // catalogue no later than home. The live walk exits only once the catalogue is
                // loaded, so "loaded" is present in every good run.
                loadedBeforeHome.push_back(at(a, "loaded") <= at(a, "screen_home") &&
                                           at(b, "loaded") <= at(b, "screen_home"));
            }
            const double loadAfter = bench::loadAverage();
            const QString row = scenario + QStringLiteral(", ") + loadRowName(busy);
            // Only the unloaded row sets the iteration time: the fresh first frame's median in
            // seconds.
            if (!busy)
                state.SetIterationTime(bench::spreadOf(fresh["first_frame"]).median / 1e3);
            // Counters of the busy row carry a "loaded_" prefix, so both rows appear side by side.
            state.counters[(busy ? "loaded_" : "") + std::string("stored_first_frame_ms")] =
                bench::spreadOf(stored["first_frame"]).median;
            state.counters[(busy ? "loaded_" : "") + std::string("mpv_first_frame_ms")] =
                bench::spreadOf(mpv).median;
            int before = 0;
            for (double v : loadedBeforeHome)
                before += v > 0;
            summary()
                << QStringLiteral("%1 (load %2-%3):")
                       .arg(row)
                       .arg(loadBefore, 0, 'f', 1)
                       .arg(loadAfter, 0, 'f', 1)
                << QStringLiteral(
                       "  fresh: home %1 ms, first Live frame %2 ms, catalogue loaded %3 ms")
                       .arg(spread(fresh["screen_home"]), spread(fresh["first_frame"]),
                            spread(fresh["loaded"]))
                << QStringLiteral(
                       "  stored copy: home %1 ms, first Live frame %2 ms, catalogue loaded %3 ms")
                       .arg(spread(stored["screen_home"]), spread(stored["first_frame"]),
                            spread(stored["loaded"]))
                << QStringLiteral(
                       "  mpv start → first frame %1 ms; the app beyond the 2 s wait over mpv %2 "
                       "(fresh and stored); stored over fresh %3; catalogue loaded before home in "
                       "%4 of %5 rounds")
                       .arg(spread(mpv), spread(beyondOverMpv, "%.2f"),
                            spread(storedOverFresh, "%.2f"))
                       .arg(before)
                       .arg(loadedBeforeHome.size());
            // Medians of every stamp present, in whole ms, written as " name value" pairs in the
            // order of `steps`.
            QString freshSteps, storedSteps;
            for (const char* step : steps) {
                if (!fresh[step].empty())
                    freshSteps += QStringLiteral(" %1 %2")
                                      .arg(QLatin1String(step))
                                      .arg(bench::spreadOf(fresh[step]).median, 0, 'f', 0);
                if (!stored[step].empty())
                    storedSteps += QStringLiteral(" %1 %2")
                                       .arg(QLatin1String(step))
                                       .arg(bench::spreadOf(stored[step]).median, 0, 'f', 0);
            }
            summary() << QStringLiteral("  steps, fresh (median ms from process start):") +
                             freshSteps
                      << QStringLiteral("  steps, stored copy:") + storedSteps;
        }
        // Printed once after both rows.
        summary() << QStringLiteral(
                         "  %1 rounds each after a warm-up round; both sides at this bench's "
                         "priority, allocator %2 "
                         "(the app by its own restart, mpv by its environment), video output %3")
                         .arg(rounds)
                         .arg(allocatorMode().isEmpty() ? QStringLiteral("glibc's default")
                                                        : allocatorMode())
                         .arg(mpvOutput());
    }
}
// The same walk against the normal scenario's services.
BENCHMARK_CAPTURE(BM_StartToLiveFrame, normal, QStringLiteral("normal"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The same walk against the large scenario's services.
BENCHMARK_CAPTURE(BM_StartToLiveFrame, large, QStringLiteral("large"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Key → drawn on the movies page: Enter on the home tile → the hub's title, then category moves
// (Down) and tile moves (Right), each in a fresh process on the stored copy, the large scenario's
// 300,000 movies and the normal catalogue in turn.
void BM_MoviesKeys(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (scripts/xsession.sh: start_x_session)");
        return;
    }
    // Both scenarios' services run at once for the whole benchmark.
    Services normal, large;
    if (!normal.start(QStringLiteral("normal")) || !large.start(QStringLiteral("large"))) {
        state.SkipWithError("the local services did not start");
        return;
    }
    // These folders last across all rounds. The warm-up round's walks fill them, so every counted
    // walk starts from the stored copy.
    QTemporaryDir normalHome, largeHome;
    const int rounds = bench::benchRounds();
    // The first move of each kind apart from the others: it may build what the rest reuse.
    auto laterMedian = [](const bench::Figures& f, const char* prefix) {
        std::vector<double> v;
        for (int i = 1; i < 5; ++i)
            if (const double x = at(f, (std::string(prefix) + std::to_string(i)).c_str()); x >= 0)
                v.push_back(x);
        return bench::spreadOf(v).median;
    };
    for (auto _ : state) {
        for (const int busy : {0, busyCount()}) {
            std::optional<bench::BusyProcesses> load;
            if (busy)
                load.emplace(busy);
            // Index 0 is the normal catalogue and 1 the large one, in `figures`, `f` and the
            // runProbe calls alike.
            std::map<std::string, std::vector<double>> figures[2];
            // Large over normal: Enter, first category move, later category moves, later tile
            // moves.
            std::vector<double> ratio[4];
            const double loadBefore = bench::loadAverage();
            for (int r = -1; r < rounds; ++r) {
                bench::Figures f[2];
                for (int k = 0; k < 2; ++k) {
                    // Swaps which catalogue goes first each round. At r = -1, -1 % 2 is -1, so k =
                    // 0 runs normal first. At r = 0, k = 0 runs large first, and so on.
                    const int which = (r % 2 == 0) ? 1 - k : k;
                    f[which] = runProbe(which ? large : normal,
                                        which ? largeHome.path() : normalHome.path(), "movies");
                }
                // A failed walk of either catalogue, in any round, ends the benchmark.
                if (f[0].empty() || f[1].empty()) {
                    state.SkipWithError("a walk on the movies page failed");
                    return;
                }
                if (r < 0)
                    continue;
                for (int k = 0; k < 2; ++k) {
                    figures[k]["enter"].push_back(at(f[k], "enter_to_title"));
                    figures[k]["category_first"].push_back(at(f[k], "category_0"));
                    figures[k]["category"].push_back(laterMedian(f[k], "category_"));
                    figures[k]["tile_first"].push_back(at(f[k], "tile_0"));
                    figures[k]["tile"].push_back(laterMedian(f[k], "tile_"));
                }
                ratio[0].push_back(at(f[1], "enter_to_title") / at(f[0], "enter_to_title"));
                ratio[1].push_back(at(f[1], "category_0") / at(f[0], "category_0"));
                ratio[2].push_back(laterMedian(f[1], "category_") / laterMedian(f[0], "category_"));
                ratio[3].push_back(laterMedian(f[1], "tile_") / laterMedian(f[0], "tile_"));
            }
            const double loadAfter = bench::loadAverage();
            // The unloaded row's iteration time is the median of the large catalogue's later
            // category moves, in seconds.
            if (!busy)
                state.SetIterationTime(bench::spreadOf(figures[1]["category"]).median / 1e3);
            summary() << QStringLiteral("movies page, %1 (load %2-%3):")
                             .arg(loadRowName(busy))
                             .arg(loadBefore, 0, 'f', 1)
                             .arg(loadAfter, 0, 'f', 1);
            // The large catalogue is printed first, then the normal one.
            for (int k = 1; k >= 0; --k)
                summary() << QStringLiteral(
                                 "  %1: Enter → hub title %2 ms; first category move %3 ms, later "
                                 "ones %4 ms; "
                                 "first tile move %5 ms, later ones %6 ms")
                                 .arg(k ? QStringLiteral("large (300,000 movies)")
                                        : QStringLiteral("normal"),
                                      spread(figures[k]["enter"]),
                                      spread(figures[k]["category_first"]),
                                      spread(figures[k]["category"]),
                                      spread(figures[k]["tile_first"]), spread(figures[k]["tile"]));
            summary() << QStringLiteral(
                             "  large over normal: Enter %1, first category move %2, later "
                             "category moves %3, tile moves %4")
                             .arg(spread(ratio[0], "%.2f"), spread(ratio[1], "%.2f"),
                                  spread(ratio[2], "%.2f"), spread(ratio[3], "%.2f"));
        }
        summary()
            << QStringLiteral(
                   "  %1 rounds each after a warm-up round (which also made the stored copies)")
                   .arg(rounds);
    }
}
BENCHMARK(BM_MoviesKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    // Runs before anything else, just as the probe's main does before its first stamp.
    vexaro::useHugePageHeap(argv);  // as the app runs
    // A Qt application object exists before any benchmark runs, for the processes, timers and HTTP
    // requests they use.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The summary lines gathered by all benchmarks are printed once, after every benchmark has
    // run.
    vexaro::bench::printSummary("median [min-max]");
    benchmark::Shutdown();
    return 0;
}
