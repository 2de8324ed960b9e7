// Catalogue loads at the sizes large providers serve. Each benchmark also reports what a user
// would notice: peak memory added by the parse (from the kernel's high-water mark) and the longest
// gap between UI-thread timer ticks while a catalogue loads.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "arka/arka.h"
#include "m3u_sample.h"
#include "support/summary.h"
#include "support/gap_probe.h"
#include "catalogue.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/provider_lists.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"
#include "shared/config/huge_page_heap.h"

namespace vexaro {
namespace {

// Kilobytes of a /proc/self/status field.
long statusKb(const char* field) {
    // Matches the field at the start of a line, e.g. "VmHWM:" against "VmHWM:\t  420000 kB";
    // std::stol skips the whitespace after the colon and stops at " kB", giving 420000. A field
    // that is never found gives 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return 0;
}

// Resets the peak-RSS mark so the next reading covers only what follows.
void resetPeak() {
    // The stream flushes when it is destroyed at the end of this function, so the reset has taken
    // effect before the caller reads VmRSS next.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The text and the 2,000 favourite marks are built once, outside the timed loop, so that each
// iteration times only the parse. The marks use multiples of 7 (0, 7, … 13993) as channel ids. The
// reported peak is the largest of the three iterations.
void BM_ParseM3U(benchmark::State& state) {
    const QString text = generatedM3U(200000);
    const double mb = text.toUtf8().size() / 1e6;
    M3UMarks marks;
    for (int i = 0; i < 2000; ++i)
        marks.favoriteChannels.insert(QString::number(i * 7));
    long peakKb = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS");
        M3UCatalogue c = parseM3UText(text, marks);
        // VmHWM was reset to the resident set just before, so this difference is what the parse
        // added at its peak. For example, 300000 kB before and a 420000 kB mark give 120000 kB,
        // about 117.2 MB.
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
        benchmark::DoNotOptimize(c.channels.size());
        state.PauseTiming();
        // Freeing the models here, with timing paused, keeps their destruction out of the timed
        // region. It also brings the resident set down before the next iteration's baseline is
        // taken.
        c = {};
        state.ResumeTiming();
    }
    state.counters["text_MB"] = mb;
    state.counters["peak_added_MB"] = peakKb / 1024.0;
    // This is the peak's size relative to the input. For example, a 60 MB text with a 180 MB peak
    // gives 3.0.
    state.counters["peak_over_text"] = peakKb / 1024.0 / mb;
}
BENCHMARK(BM_ParseM3U)->Unit(benchmark::kMillisecond)->Iterations(3);

// This is a function-local static, so the catalogue is built on the first call only and then
// shared by every benchmark that asks for it; its initialisation is thread-safe under C++11.
const services::Catalogue& largeCatalogue() {
    static const services::Catalogue catalogue(services::Flavor::Large,
                                               QStringLiteral("http://127.0.0.1:8080"));
    return catalogue;
}

// The JSON is fetched once, outside the loop. Each resume mark has the form "<i*13>-0.<i%100>";
// for example, i = 5 gives "65-0.5".
void BM_MoviesJsonToModels(benchmark::State& state) {
    const QByteArray json = largeCatalogue().vodStreams();
    ListMarks marks;
    for (int i = 0; i < 1000; ++i)
        marks.resume << QStringLiteral("%1-0.%2").arg(i * 13).arg(i % 100);
    qsizetype items = 0;
    long peakKb = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS");
        auto parsed = contentsFromJson(utf8View(json), ContentsType::movie, marks);
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
        // A failed parse leaves parsed empty and reports -1 movies, so a failure shows in the
        // counters instead of being lost.
        items = parsed ? parsed->items.size() : -1;
        state.PauseTiming();
        parsed.reset();
        state.ResumeTiming();
    }
    state.counters["json_MB"] = json.size() / 1e6;
    state.counters["movies"] = static_cast<double>(items);
    state.counters["peak_added_MB"] = peakKb / 1024.0;
}
BENCHMARK(BM_MoviesJsonToModels)->Unit(benchmark::kMillisecond)->Iterations(3);

using bench::await;

// Finished futures keep a copy of their models until their watchers are deleted on the next turn
// of the event loop; without this, one step frees the last step's catalogue inside the next load.
void dropFinishedWork() {
    // Sending DeferredDelete events directly runs the pending deleteLater deletions, since
    // processEvents alone does not deliver them. processEvents then handles anything else that is
    // queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The six lists of the large scenario in a playlist box, loaded the way the catalogue state
// holder loads them, with a 1 ms UI timer watching for stalls.
void BM_LargeCatalogueFromCache(benchmark::State& state) {
    // The temporary directory holds the protector's key file and the store, and both are removed
    // when the benchmark returns. The six lists are saved before the loop, so each iteration
    // measures only the loads.
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector(dir.filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, dir.path()) ||
        !storage.openDataStorage(QStringLiteral("large"))) {
        state.SkipWithError("store did not open");
        return;
    }
    const auto& c = largeCatalogue();
    storage.saveStringData(QStringLiteral("saved-movie-categories"),
                           QString::fromUtf8(c.vodCategories()));
    storage.saveStringData(QStringLiteral("saved-series-categories"),
                           QString::fromUtf8(c.seriesCategories()));
    storage.saveStringData(QStringLiteral("saved-channel-categories"),
                           QString::fromUtf8(c.liveCategories()));
    storage.saveStringData(QStringLiteral("saved-movies"), QString::fromUtf8(c.vodStreams()));
    storage.saveStringData(QStringLiteral("saved-series"), QString::fromUtf8(c.seriesList()));
    storage.saveStringData(QStringLiteral("saved-channels"), QString::fromUtf8(c.liveStreams()));
    storage.setSavedContentUpdateDate(QDateTime::currentDateTime());
    AppConstants::PLAYER_API_URL =
        QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
    ContentRepository repo(storage);

    // This clears out deferred deletions left by the saves, so they do not land inside the first
    // measured load.
    dropFinishedWork();
    qint64 worstGapMs = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        // The ticker fires every 1 ms, and each tick records the time since the previous one.
        // Ticks are delivered only when the thread returns to the event loop, so a long gap is
        // time the thread spent away from it. worstGapMs is never reset, so it is the worst gap
        // across all iterations.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { worstGapMs = std::max(worstGapMs, sinceTick.restart()); });
        ticker.start(1);
        items = 0;
        // Kept until the end so that freeing them is not counted as part of a load step.
        auto movieCategories = await(repo.getCategories(ContentsType::movie));
        auto seriesCategories = await(repo.getCategories(ContentsType::series));
        auto channelCategories = await(repo.getCategories(ContentsType::channel));
        auto movies = await(repo.getContents(ContentsType::movie));
        auto series = await(repo.getContents(ContentsType::series));
        auto channels = await(repo.getChannels());
        // The ticker stops before the sums and the clean-up, so freeing the lists never counts as
        // a UI gap.
        ticker.stop();
        items = movieCategories.size() + seriesCategories.size() + channelCategories.size() +
                movies.size() + series.size() + channels.size();
        state.PauseTiming();
        // Everything is cleared with timing paused. dropFinishedWork then frees the copies the
        // finished futures still hold; without it, this step's catalogue would be freed inside the
        // next iteration's loads.
        movieCategories.clear(), seriesCategories.clear(), channelCategories.clear();
        movies.clear(), series.clear(), channels.clear();
        dropFinishedWork();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["worst_ui_gap_ms"] = static_cast<double>(worstGapMs);
}
BENCHMARK(BM_LargeCatalogueFromCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 200,000-entry M3U list from the playlist box to models, as a plain M3U playlist loads.
void BM_M3UFromCache(benchmark::State& state) {
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector(dir.filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, dir.path()) ||
        !storage.openDataStorage(QStringLiteral("m3u"))) {
        state.SkipWithError("store did not open");
        return;
    }
    // The 200,000-entry text is saved once. Each iteration then measures the load from the box and
    // the parse into models.
    storage.saveStringData(QStringLiteral("saved-m3u-data"), generatedM3U(200000));
    ContentRepository repo(storage);
    dropFinishedWork();
    qint64 worstGapMs = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { worstGapMs = std::max(worstGapMs, sinceTick.restart()); });
        ticker.start(1);
        M3UCatalogue c = await(repo.parseM3U(QStringLiteral("http://127.0.0.1:9/unused.m3u")));
        ticker.stop();
        // items counts the models of all three kinds the parse produced. A parse that yields
        // nothing shows as 0.
        items = c.channels.size() + c.movies.size() + c.series.size();
        state.PauseTiming();
        c = {};
        dropFinishedWork();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["worst_ui_gap_ms"] = static_cast<double>(worstGapMs);
}
BENCHMARK(BM_M3UFromCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole large scenario from the cache: the six provider lists and the protected M3U text of
// a plain playlist, one after the other, as a user switching playlists would load them.
void BM_LargeLoadUiGap(benchmark::State& state) {
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector(dir.filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, dir.path()) ||
        !storage.openDataStorage(QStringLiteral("large"))) {
        state.SkipWithError("store did not open");
        return;
    }
    const auto& c = largeCatalogue();
    storage.saveStringData(QStringLiteral("saved-movie-categories"),
                           QString::fromUtf8(c.vodCategories()));
    storage.saveStringData(QStringLiteral("saved-series-categories"),
                           QString::fromUtf8(c.seriesCategories()));
    storage.saveStringData(QStringLiteral("saved-channel-categories"),
                           QString::fromUtf8(c.liveCategories()));
    storage.saveStringData(QStringLiteral("saved-movies"), QString::fromUtf8(c.vodStreams()));
    storage.saveStringData(QStringLiteral("saved-series"), QString::fromUtf8(c.seriesList()));
    storage.saveStringData(QStringLiteral("saved-channels"), QString::fromUtf8(c.liveStreams()));
    storage.saveStringData(QStringLiteral("saved-m3u-data"), generatedM3U(200000));
    storage.setSavedContentUpdateDate(QDateTime::currentDateTime());
    AppConstants::PLAYER_API_URL =
        QStringLiteral("http://127.0.0.1:9/player_api.php?username=u&password=p");
    ContentRepository repo(storage);

    dropFinishedWork();
    double worstCpuMs = 0;
    qint64 worstGapMs = 0;
    qsizetype items = 0;
    for (auto _ : state) {
        // A fresh probe is used for each iteration. Its longest gap and worst CPU figure are
        // folded into running maxima, so the counters report the worst of the three iterations.
        bench::GapProbe probe;
        probe.start();
        auto movieCategories = await(repo.getCategories(ContentsType::movie));
        auto seriesCategories = await(repo.getCategories(ContentsType::series));
        auto channelCategories = await(repo.getCategories(ContentsType::channel));
        auto movies = await(repo.getContents(ContentsType::movie));
        auto series = await(repo.getContents(ContentsType::series));
        auto channels = await(repo.getChannels());
        // The M3U load comes after the six provider lists. All seven results are held until the
        // pause, so no list is freed while a later one loads.
        M3UCatalogue m3u = await(repo.parseM3U(QStringLiteral("http://127.0.0.1:9/unused.m3u")));
        probe.stop();
        worstGapMs = std::max(worstGapMs, probe.longest());
        worstCpuMs = std::max(worstCpuMs, probe.worstCpuMs());
        items = movieCategories.size() + seriesCategories.size() + channelCategories.size() +
                movies.size() + series.size() + channels.size() + m3u.channels.size() +
                m3u.movies.size() + m3u.series.size();
        state.PauseTiming();
        movieCategories.clear(), seriesCategories.clear(), channelCategories.clear();
        movies.clear(), series.clear(), channels.clear();
        m3u = {};
        dropFinishedWork();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["worst_ui_gap_ms"] = static_cast<double>(worstGapMs);
    state.counters["worst_ui_cpu_ms"] = worstCpuMs;
}
BENCHMARK(BM_LargeLoadUiGap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeping fetched lists: the movie list and the protected M3U text saved through the text path
// (arg 0, as the catalogue saved them before) or the byte path (arg 1), with the UI probe.
void BM_SaveLargeValuesUiGap(benchmark::State& state) {
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector(dir.filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, dir.path()) ||
        !storage.openDataStorage(QStringLiteral("large"))) {
        state.SkipWithError("store did not open");
        return;
    }
    const QByteArray movies = largeCatalogue().vodStreams();
    const QByteArray m3u = generatedM3U(200000).toUtf8();
    // This reads the value given by Arg(0) or Arg(1) at registration; any value other than 1
    // selects the text path.
    const bool bytePath = state.range(0) == 1;
    // The text path takes a QString; the catalogue decoded fetched bytes on a worker.
    const QString moviesText = QString::fromUtf8(movies);
    // Both decodes happen once, before the loop, so the text path's timing covers only the saves
    // and not the UTF-8 decoding.
    const QString m3uText = QString::fromUtf8(m3u);
    qint64 worstGapMs = 0;
    double worstCpuMs = 0;
    for (auto _ : state) {
        bench::GapProbe probe;
        probe.start();
        // The byte path awaits each save before the next one starts. The text path calls
        // saveStringData directly and does not wait on a result.
        if (bytePath) {
            await(storage.saveStringDataUtf8(QStringLiteral("saved-movies"), movies));
            await(storage.saveStringDataUtf8(QStringLiteral("saved-m3u-data"), m3u));
        } else {
            storage.saveStringData(QStringLiteral("saved-movies"), moviesText);
            storage.saveStringData(QStringLiteral("saved-m3u-data"), m3uText);
        }
        probe.stop();
        worstGapMs = std::max(worstGapMs, probe.longest());
        worstCpuMs = std::max(worstCpuMs, probe.worstCpuMs());
        // With timing paused, the flush of the box named "kiv-large" is waited on, so writes
        // queued in one iteration do not run into the next one's measurement. value() expects that
        // box to be open.
        state.PauseTiming();
        (void)engine.box("kiv-large").value()->flush().get();
        dropFinishedWork();
        state.ResumeTiming();
    }
    state.counters["worst_ui_gap_ms"] = static_cast<double>(worstGapMs);
    state.counters["worst_ui_cpu_ms"] = worstCpuMs;
}
// Two runs are registered, the text path (0) and the byte path (1), each with three iterations.
BENCHMARK(BM_SaveLargeValuesUiGap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The UI-thread part of a cached load: reading the cached movie text out of the playlist box.
void BM_StoreReadOfCachedMovies(benchmark::State& state) {
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector(dir.filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, dir.path()) ||
        !storage.openDataStorage(QStringLiteral("large"))) {
        state.SkipWithError("store did not open");
        return;
    }
    // The movie text is saved once, before the loop. Each iteration reads the whole value back,
    // and DoNotOptimize on its size keeps the read from being dropped.
    storage.saveStringData(QStringLiteral("saved-movies"),
                           QString::fromUtf8(largeCatalogue().vodStreams()));
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.getStringData(QStringLiteral("saved-movies")).size());
}
BENCHMARK(BM_StoreReadOfCachedMovies)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same for the stored M3U text, which the store keeps protected.
void BM_StoreReadOfCachedM3U(benchmark::State& state) {
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector(dir.filePath(QStringLiteral("protect.key")));
    StorageRepository storage(engine, protector);
    if (!storage.initCoreStorage(nullptr, dir.path()) ||
        !storage.openDataStorage(QStringLiteral("m3u"))) {
        state.SkipWithError("store did not open");
        return;
    }
    // This is saved through the same call as the movie text. Each iteration below therefore reads
    // back the full 200,000-entry text as stored.
    storage.saveStringData(QStringLiteral("saved-m3u-data"), generatedM3U(200000));
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.getStringData(QStringLiteral("saved-m3u-data")).size());
}
BENCHMARK(BM_StoreReadOfCachedM3U)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    // This runs before QCoreApplication and benchmark::Initialize, so it comes before either of
    // them parses argv.
    vexaro::useHugePageHeap(argv);  // as the app runs
    // The application object must exist before the benchmarks run, because they use QTimer ticks
    // and event processing.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
