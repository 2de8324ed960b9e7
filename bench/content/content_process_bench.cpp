// Whole-process measures of catalogue loading. Every case runs in a fresh process of this
// program that reads its input the way the app does (a file on disk, decoding included, or the
// provider over HTTP); the parent times the child from start to exit and reports the child's
// own peak resident memory (VmHWM), so warm heaps and data already in memory flatter nothing.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arka/arka.h"
#include "catalogue.h"
#include "local_services.h"
#include "m3u_sample.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/provider_lists.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"
#include "shared/config/huge_page_heap.h"
#include "shared/http/http_thread.h"
#include "support/gap_probe.h"
#include "support/rounds.h"
#include "support/summary.h"

namespace vexaro {
namespace {

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

using bench::await;

// ----- the child's cases: each prints one line "items=N peak_kb=N [gap_ms=N cpu_ms=N]" -----

// The whole text in memory, as the app holds a download's body or a stored copy it has read.
std::optional<std::string> wholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::string text(size_t(file.size()), '\0');
    if (file.read(text.data(), qint64(text.size())) != qint64(text.size()))
        return std::nullopt;
    return text;
}

int childM3U(const QString& path) {
    // ContentRepository::parseM3U's own step: the whole text through parseM3UText.
    auto text = wholeFile(path);
    if (!text)
        return 1;
    M3UCatalogue c = parseM3UText(QByteArrayView(text->data(), qsizetype(text->size())), {});
    text.reset();
    std::printf("items=%lld peak_kb=%ld\n",
                static_cast<long long>(c.channels.size() + c.movies.size() + c.series.size()),
                peakKb());
    return 0;
}

int childMovies(const QString& path) {
    // ContentRepository::getContents's own step: the whole text through contentsFromJson.
    auto text = wholeFile(path);
    if (!text)
        return 1;
    const auto parsed = contentsFromJson(std::string_view(*text), ContentsType::movie, {});
    text.reset();
    std::printf("items=%lld peak_kb=%ld\n",
                static_cast<long long>(parsed ? parsed->items.size() : -1), peakKb());
    return 0;
}

// The six lists of a provider account loaded as one catalogue load: fetched over HTTP into a fresh
// box, or, in a folder that such a load left, taken from the stored copy.
int childHttp(const QString& playerApiUrl, const QString& folder) {
    QTemporaryDir fresh;
    const QString path = folder.isEmpty() ? fresh.path() : folder;
    arka::ArkaImpl engine;
    DataProtector protector(QDir(path).filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, path) ||
        !storage.openDataStorage(QStringLiteral("large")))
        return 1;
    AppConstants::PLAYER_API_URL = playerApiUrl;
    ContentRepository repo(storage);
    repo.beginLoad();
    bench::GapProbe probe;
    probe.start();
    auto movieCategories = await(repo.getCategories(ContentsType::movie));
    auto seriesCategories = await(repo.getCategories(ContentsType::series));
    auto channelCategories = await(repo.getCategories(ContentsType::channel));
    auto movies = await(repo.getContents(ContentsType::movie));
    auto series = await(repo.getContents(ContentsType::series));
    auto channels = await(repo.getChannels());
    probe.stop();
    qint64 answerBytes = 0;
    for (const char* key :
         {"saved-movie-categories", "saved-series-categories", "saved-channel-categories",
          "saved-movies", "saved-series", "saved-channels"})
        if (const auto stored = storage.dataBox()->getSharedString(key))
            answerBytes += qint64(stored->size());
    const qsizetype items = movieCategories.size() + seriesCategories.size() +
                            channelCategories.size() + movies.size() + series.size() +
                            channels.size();
    std::printf("items=%lld peak_kb=%ld gap_ms=%lld cpu_ms=%.1f answer_bytes=%lld gap_end_s=%.6f\n",
                static_cast<long long>(items), peakKb(), static_cast<long long>(probe.longest()),
                probe.worstCpuMs(), static_cast<long long>(answerBytes), probe.longestEndS());
    return 0;
}

// The services' own part of a load: the same six answers fetched one after the other and
// dropped, with nothing parsed or stored.
int childFetch(const QString& playerApiUrl) {
    HttpThread http;
    qint64 bytes = 0;
    for (const char* action : {"get_vod_categories", "get_series_categories", "get_live_categories",
                               "get_vod_streams", "get_series", "get_live_streams"}) {
        HttpOptions options;
        options.maxBodyBytes = qint64(1) << 31;
        const HttpThread::Answer answer = await(http.get(
            QUrl(playerApiUrl + QStringLiteral("&action=") + QLatin1String(action)), options));
        if (!answer.reply.ok())
            return 1;
        bytes += qint64(answer.body.size());
    }
    std::printf("items=0 peak_kb=%ld answer_bytes=%lld\n", peakKb(), static_cast<long long>(bytes));
    return 0;
}

// The large scenario's provider on its own, for profiling a child by hand.
int serveLarge(quint16 port) {
    services::ServicesOptions options;
    options.scenario = services::Scenario::Large;
    services::LocalServices provider(options);
    if (!provider.start(port, loopback::LoopbackHttpServer::Threading::OwnThread))
        return 1;
    (void)provider.catalogue();
    std::printf("%s\n", qPrintable(provider.baseUrl()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ----- the parent -------------------------------------------------------------------------

struct ChildResult {
    bool ok = false;
    double seconds = 0;
    QHash<QString, double> values;
};

ChildResult runProgram(const QString& program, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    ChildResult result;
    QProcess child;
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(program, args);
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return result;
    result.seconds = timer.nsecsElapsed() / 1e9;
    for (const QString& pair :
         QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ')) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            result.values.insert(pair.left(eq), pair.mid(eq + 1).toDouble());
    }
    result.ok = true;
    return result;
}

// The allocator modes every case runs in, both sides alike: glibc's normal pages, and the heap
// on transparent huge pages the app starts itself with where the kernel offers them on request.
struct AllocatorMode {
    const char* name;
    const char* tunables;
};
constexpr AllocatorMode kModes[] = {{"normal pages", "glibc.malloc.hugetlb=0"},
                                    {"huge pages", "glibc.malloc.hugetlb=1"}};

// The environment of both sides in `mode`: the app's child keeps a tunable that is set, so it
// does not restart itself into another mode.
QProcessEnvironment environmentFor(const AllocatorMode& mode) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(mode.tunables));
    return env;
}

ChildResult runChild(const QStringList& args, const AllocatorMode& mode = kModes[1]) {
    return runProgram(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--child")} + args, environmentFor(mode));
}

// The Node anchor for a case, run right after each of our runs on the same file, when the
// machine has Node: its scripts sit beside this file.
ChildResult runNode(const char* script, const QString& input, const AllocatorMode& mode) {
    static const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        return {};
    // In the same allocator mode as our child of the round.
    return runProgram(node,
                      {QStringLiteral(VEXARO_NODE_ANCHORS "/") + QLatin1String(script), input},
                      environmentFor(mode));
}

QTemporaryDir& inputs() {
    static QTemporaryDir dir;
    return dir;
}

const services::Catalogue& largeCatalogue() {
    static const services::Catalogue catalogue(services::Flavor::Large,
                                               QStringLiteral("http://127.0.0.1:8080"));
    return catalogue;
}

QString inputFile(const char* name, const std::function<QByteArray()>& make) {
    const QString path = inputs().filePath(QString::fromLatin1(name));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(make());
    }
    return path;
}

void report(benchmark::State& state, const QList<ChildResult>& runs, double inputMb) {
    double peak = 0;
    for (const auto& r : runs)
        peak = std::max(peak, r.values.value(QStringLiteral("peak_kb")) / 1024.0);
    state.counters["input_MB"] = inputMb;
    state.counters["items"] =
        runs.isEmpty() ? 0 : runs.last().values.value(QStringLiteral("items"));
    state.counters["peak_MiB"] = peak;
}

std::vector<double> millis(const QList<ChildResult>& runs) {
    std::vector<double> out;
    for (const auto& r : runs)
        out.push_back(r.seconds * 1e3);
    return out;
}

using bench::summary;

// A warm-up round, then the rounds; each round runs our child and the Node anchor on the same
// file, in turn (the order changing from round to round), so that the load of a busy machine
// falls on both alike. The time is the median of our rounds; the ratio the median of the
// rounds' own ratios.
void runCase(benchmark::State& state, const char* name, const QStringList& args, double inputMb,
             const char* nodeScript) {
    const int rounds = bench::benchRounds();
    for (auto _ : state) {
        for (const AllocatorMode& mode : kModes) {
            QList<ChildResult> ours, node;
            std::vector<double> ratios;
            const double loadBefore = bench::loadAverage();
            for (int r = -1; r < rounds; ++r) {
                ChildResult mine, anchor;
                if (r % 2 == 0) {
                    mine = runChild(args, mode);
                    anchor = runNode(nodeScript, args.last(), mode);
                } else {
                    anchor = runNode(nodeScript, args.last(), mode);
                    mine = runChild(args, mode);
                }
                if (!mine.ok) {
                    state.SkipWithError("the child process failed");
                    return;
                }
                if (r < 0)
                    continue;
                ours << mine;
                if (anchor.ok) {
                    node << anchor;
                    ratios.push_back(mine.seconds / anchor.seconds);
                }
            }
            const double loadAfter = bench::loadAverage();
            const bench::Spread mine = bench::spreadOf(millis(ours));
            state.SetIterationTime(mine.median / 1e3);
            report(state, ours, inputMb);
            QString line = QStringLiteral("%1, both sides on %2 (GLIBC_TUNABLES=%3): ours %4 ms")
                               .arg(QLatin1String(name), QLatin1String(mode.name),
                                    QLatin1String(mode.tunables),
                                    QString::fromStdString(bench::formatSpread(mine)));
            if (node.size() == ours.size()) {
                double nodePeak = 0;
                for (const auto& n : node)
                    nodePeak =
                        std::max(nodePeak, n.values.value(QStringLiteral("peak_kb")) / 1024.0);
                const bench::Spread anchorMs = bench::spreadOf(millis(node));
                const bench::Spread ratio = bench::spreadOf(ratios);
                state.counters["node_ms"] = anchorMs.median;
                state.counters["node_peak_MiB"] = nodePeak;
                state.counters["time_over_node"] = ratio.median;
                line += QStringLiteral(", node %1 ms (peak %3 MiB), ratio %2")
                            .arg(QString::fromStdString(bench::formatSpread(anchorMs)),
                                 QString::fromStdString(bench::formatSpread(ratio, "%.2f")))
                            .arg(nodePeak, 0, 'f', 1);
            }
            state.counters["load"] = loadAfter;
            summary() << line + QStringLiteral(" (%1 rounds, peak %2 MiB, load %3-%4)")
                                    .arg(ours.size())
                                    .arg(state.counters["peak_MiB"].value, 0, 'f', 1)
                                    .arg(loadBefore, 0, 'f', 1)
                                    .arg(loadAfter, 0, 'f', 1);
        }
    }
}

// A 200,000-entry M3U list (45 MB) from its file to the catalogue, beside a plain Node M3U
// reader on the same file.
void BM_ProcessM3UFileToCatalogue(benchmark::State& state) {
    const QString path = inputFile("list.m3u", [] { return generatedM3U(200000).toUtf8(); });
    runCase(state, "m3u", {QStringLiteral("m3u"), path}, QFile(path).size() / 1e6, "m3u_parse.js");
}
BENCHMARK(BM_ProcessM3UFileToCatalogue)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same 200,000-entry list with Russian names in Windows-1251, beside itself in UTF-8: the
// legacy list's decoding is all that differs. Both run as the m3u case's child, in turn (the
// order changing from round to round); the ratio is the median of the rounds' own.
void BM_ProcessCp1251M3UBesideUtf8(benchmark::State& state) {
    const QString legacy = inputFile("list-cp1251.m3u", [] {
        QByteArray utf8 = generatedCyrillicM3U(200000).toUtf8();
        QByteArray out(utf8.size(), '\0');
        const iconv_t converter = iconv_open("WINDOWS-1251", "UTF-8");
        char* in = utf8.data();
        size_t inLeft = size_t(utf8.size());
        char* at = out.data();
        size_t outLeft = size_t(out.size());
        const bool done = iconv(converter, &in, &inLeft, &at, &outLeft) != size_t(-1);
        iconv_close(converter);
        out.truncate(done ? at - out.data() : 0);
        return out;
    });
    const QString utf8 =
        inputFile("list-cyrillic-utf8.m3u", [] { return generatedCyrillicM3U(200000).toUtf8(); });
    if (QFile(legacy).size() == 0) {
        state.SkipWithError("iconv gave no Windows-1251 text");
        return;
    }
    const int rounds = bench::benchRounds();
    for (auto _ : state) {
        QList<ChildResult> ours, anchor;
        std::vector<double> ratios;
        const double loadBefore = bench::loadAverage();
        for (int r = -1; r < rounds; ++r) {
            ChildResult l, u;
            if (r % 2 == 0) {
                l = runChild({QStringLiteral("m3u"), legacy});
                u = runChild({QStringLiteral("m3u"), utf8});
            } else {
                u = runChild({QStringLiteral("m3u"), utf8});
                l = runChild({QStringLiteral("m3u"), legacy});
            }
            if (!l.ok || !u.ok ||
                l.values.value(QStringLiteral("items")) !=
                    u.values.value(QStringLiteral("items"))) {
                state.SkipWithError(
                    "a child process failed, or the two lists gave different catalogues");
                return;
            }
            if (r < 0)
                continue;
            ours << l;
            anchor << u;
            ratios.push_back(l.seconds / u.seconds);
        }
        const double loadAfter = bench::loadAverage();
        const bench::Spread legacyMs = bench::spreadOf(millis(ours));
        const bench::Spread utf8Ms = bench::spreadOf(millis(anchor));
        state.SetIterationTime(legacyMs.median / 1e3);
        report(state, ours, QFile(legacy).size() / 1e6);
        state.counters["utf8_ms"] = utf8Ms.median;
        state.counters["cp1251_over_utf8"] = bench::spreadOf(ratios).median;
        state.counters["load"] = loadAfter;
        summary()
            << QStringLiteral(
                   "m3u in Windows-1251 (%1 MB): %2 ms; the same list in UTF-8 (%3 MB): %4 ms; "
                   "ratio %5 (%6 rounds, load %7-%8)")
                   .arg(QFile(legacy).size() / 1e6, 0, 'f', 1)
                   .arg(QString::fromStdString(bench::formatSpread(legacyMs)))
                   .arg(QFile(utf8).size() / 1e6, 0, 'f', 1)
                   .arg(
                       QString::fromStdString(bench::formatSpread(utf8Ms)),
                       QString::fromStdString(bench::formatSpread(bench::spreadOf(ratios), "%.2f")))
                   .arg(ours.size())
                   .arg(loadBefore, 0, 'f', 1)
                   .arg(loadAfter, 0, 'f', 1);
    }
}
BENCHMARK(BM_ProcessCp1251M3UBesideUtf8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 300,000 movies (102 MB of JSON) from their file to models, beside Node's JSON.parse and a map.
void BM_ProcessMoviesJsonToModels(benchmark::State& state) {
    const QString path = inputFile("movies.json", [] { return largeCatalogue().vodStreams(); });
    runCase(state, "movies", {QStringLiteral("movies"), path}, QFile(path).size() / 1e6,
            "movies_map.js");
}
BENCHMARK(BM_ProcessMoviesJsonToModels)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The large scenario's six lists over HTTP from the local provider (in this parent process) into
// a fresh child: the UI thread's longest gap and the child's peak against the answers' size.
void BM_ProcessLargeLoadOverHttp(benchmark::State& state) {
    services::ServicesOptions options;
    options.scenario = services::Scenario::Large;
    services::LocalServices provider(options);
    if (!provider.start(0, loopback::LoopbackHttpServer::Threading::OwnThread)) {
        state.SkipWithError("the local provider did not start");
        return;
    }
    (void)provider.catalogue();  // made before the first timed run
    const services::Account& account = options.accounts.first();
    const QString url = provider.baseUrl() + QStringLiteral("/player_api.php?username=") +
                        account.username + QStringLiteral("&password=") + account.password;
    const int rounds = bench::benchRounds();
    for (auto _ : state) {
        QList<ChildResult> fresh, stored, served;
        std::vector<double> ratios;
        double worstGap = 0;
        double worstCpu = 0;
        double answerMb = 0;
        const double loadBefore = bench::loadAverage();
        for (int r = -1; r < rounds; ++r) {
            // The stored run reads the box the fresh run of its round left.
            QTemporaryDir folder;
            ChildResult f, k, s;
            if (r % 2 == 0) {
                s = runChild({QStringLiteral("fetch"), url});
                f = runChild({QStringLiteral("http"), url, folder.path()});
                k = runChild({QStringLiteral("http"), url, folder.path()});
            } else {
                f = runChild({QStringLiteral("http"), url, folder.path()});
                k = runChild({QStringLiteral("http"), url, folder.path()});
                s = runChild({QStringLiteral("fetch"), url});
            }
            if (!f.ok || !k.ok || !s.ok) {
                state.SkipWithError("a child process failed");
                return;
            }
            if (r < 0)
                continue;
            worstGap = std::max({worstGap, f.values.value(QStringLiteral("gap_ms")),
                                 k.values.value(QStringLiteral("gap_ms"))});
            worstCpu = std::max({worstCpu, f.values.value(QStringLiteral("cpu_ms")),
                                 k.values.value(QStringLiteral("cpu_ms"))});
            answerMb = f.values.value(QStringLiteral("answer_bytes")) / 1e6;
            fresh << f;
            stored << k;
            served << s;
            ratios.push_back(f.seconds / s.seconds);
        }
        const double loadAfter = bench::loadAverage();
        const bench::Spread freshMs = bench::spreadOf(millis(fresh));
        const bench::Spread storedMs = bench::spreadOf(millis(stored));
        const bench::Spread servedMs = bench::spreadOf(millis(served));
        state.SetIterationTime(freshMs.median / 1e3);
        report(state, fresh + stored, answerMb);
        state.counters["stored_ms"] = storedMs.median;
        state.counters["served_ms"] = servedMs.median;
        state.counters["fresh_over_served"] = bench::spreadOf(ratios).median;
        state.counters["worst_ui_gap_ms"] = worstGap;
        state.counters["worst_ui_cpu_ms"] = worstCpu;
        state.counters["peak_over_answer"] =
            answerMb > 0 ? state.counters["peak_MiB"] * 1.048576 / answerMb : 0;
        state.counters["load"] = loadAfter;
        summary() << QStringLiteral(
                         "large load (every child on huge pages, GLIBC_TUNABLES=%8): fresh %1 ms, "
                         "from the stored copy %2 ms, the services' own serving %3 ms, "
                         "fresh/served %4 (%5 rounds, load %6-%7)")
                         .arg(QString::fromStdString(bench::formatSpread(freshMs)),
                              QString::fromStdString(bench::formatSpread(storedMs)),
                              QString::fromStdString(bench::formatSpread(servedMs)),
                              QString::fromStdString(
                                  bench::formatSpread(bench::spreadOf(ratios), "%.2f")))
                         .arg(fresh.size())
                         .arg(loadBefore, 0, 'f', 1)
                         .arg(loadAfter, 0, 'f', 1)
                         .arg(QLatin1String(kModes[1].tunables));
    }
}
BENCHMARK(BM_ProcessLargeLoadOverHttp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);  // as the app runs
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--child")) {
        if (args[2] == QLatin1String("m3u"))
            return vexaro::childM3U(args[3]);
        if (args[2] == QLatin1String("movies"))
            return vexaro::childMovies(args[3]);
        if (args[2] == QLatin1String("http"))
            return vexaro::childHttp(args[3], args.value(4));
        if (args[2] == QLatin1String("fetch"))
            return vexaro::childFetch(args[3]);
        if (args[2] == QLatin1String("serve"))
            return vexaro::serveLarge(args[3].toUShort());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    vexaro::bench::printSummary(
        "median [min-max] of the rounds after a warm-up round; ratios are the rounds' own");
    benchmark::Shutdown();
    return 0;
}
