// The movies page over the large catalogue of the local provider (300,000 movies, 50,000 series),
// loaded the way the app loads it: the provider's lists over HTTP through ContentRepository into
// ContentBloc. Cases: opening Movies, switching to "All", typing a search letter by letter and
// scrolling the grid to its end. Besides the time of each step, "longest_gap_ms" is the longest
// the UI thread stood still while it ran (GapProbe); "picture_cache_max_mib" is the most the
// page's picture cache held while scrolling through the whole grid with the posters of the tiles
// on screen fetched from the provider; "rss_mib" is the process's resident memory after the case.

#include "arka/arka.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_repository_source.h"
#include "local_services.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "support/gap_probe.h"
#include "support/proc_stats.h"
#include "views/contents/content_screen.h"
#include "views/widgets/list/picture_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include "shared/config/huge_page_heap.h"

namespace vexaro {
namespace {

using bench::GapProbe;
using bench::spin;

constexpr int kMovies = 300'000;
constexpr int kSeries = 50'000;

double statusMib(const char* field) { return bench::statusMb((std::string(field) + ":").c_str()); }

struct World {
    World() {
        QElapsedTimer clock;
        clock.start();
        services::ServicesOptions options;
        options.scenario = services::Scenario::Large;
        provider = std::make_unique<services::LocalServices>(options);
        provider->start(0, loopback::LoopbackHttpServer::Threading::OwnThread);
        (void)provider->catalogue();
        engine.init(dir.path().toStdString());
        protector = std::make_unique<DataProtector>(dir.filePath(QStringLiteral("key")));
        storage = std::make_unique<StorageRepository>(engine, *protector);
        (void)storage->initCoreStorage(nullptr, dir.path());
        (void)storage->openDataStorage(QStringLiteral("bench"), nullptr);
        AppConstants::IS_M3U = false;
        const services::Account& account = options.accounts.first();
        AppConstants::PLAYER_API_URL =
            provider->baseUrl() + QStringLiteral("/player_api.php?username=") + account.username +
            QStringLiteral("&password=") + account.password;
        content = std::make_unique<ContentRepository>(*storage);
        source = std::make_unique<ContentRepositorySource>(*content);
        player = std::make_unique<PlayerRepository>(*storage);
        util = std::make_unique<UtilRepository>(*storage);
        bloc = std::make_unique<ContentBloc>(*player, *storage, *source);
        bloc->loadContents(QString());
        for (int i = 0; i < 60000 && (bloc->state().status == ContentProcessStatus::LOADING ||
                                      bloc->state().movies.size() != kMovies ||
                                      bloc->state().series.size() != kSeries);
             ++i)
            spin(10);
        std::fprintf(stderr,
                     "catalogue: %lld movies, %lld series in %.1f s; rss %.0f MiB, peak %.0f MiB\n",
                     static_cast<long long>(bloc->state().movies.size()),
                     static_cast<long long>(bloc->state().series.size()), clock.elapsed() / 1000.0,
                     statusMib("VmRSS"), statusMib("VmHWM"));
        window.resize(1920, 1080);
        window.show();
        // The app opens Movies from a window it has painted already: its backing store is made
        // here, not inside the first case.
        window.repaint();
        spin(50);
    }

    CatalogServices services() {
        CatalogServices s;
        s.bloc = bloc.get();
        s.storage = storage.get();
        s.util = util.get();
        return s;
    }

    QTemporaryDir dir;
    std::unique_ptr<services::LocalServices> provider;
    arka::ArkaImpl engine;
    std::unique_ptr<DataProtector> protector;
    std::unique_ptr<StorageRepository> storage;
    std::unique_ptr<ContentRepository> content;
    std::unique_ptr<ContentRepositorySource> source;
    std::unique_ptr<PlayerRepository> player;
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<ContentBloc> bloc;
    QWidget window;
};

World& world() {
    static World* w = new World;  // one catalogue for every benchmark; left to the process end
    return *w;
}

ContentScreen* openPage(World& w) {
    auto* page = new ContentScreen(ContentsType::movie, false, {}, w.services(), &w.window);
    page->resize(w.window.size());
    page->show();
    return page;
}

bool waitShown(ContentScreen* page) {
    for (int i = 0; i < 6000 && (page->showsLoading() || page->shownItemCount() == 0); ++i)
        spin(5);
    return page->shownItemCount() > 0;
}

// The longest gap over the iterations of a case, with when it ended (for `perf record -k mono`).
// "worst_cpu_ms" is the most CPU the UI thread itself used between two ticks: a gap much longer
// than it is the scheduler's (a loaded machine), not the thread's own work.
struct Longest {
    qint64 ms = 0;
    double endS = 0;
    double cpuMs = 0;
    void take(GapProbe& probe) {
        const qint64 gap = probe.stop();
        cpuMs = std::max(cpuMs, probe.worstCpuMs());
        if (gap >= ms) {
            ms = gap;
            endS = probe.longestEndS();
        }
    }
    void report(benchmark::State& state, const char* name) const {
        state.counters["longest_gap_ms"] = double(ms);
        state.counters["worst_cpu_ms"] = cpuMs;
        std::fprintf(stderr, "%s: longest gap %lld ms, ended at %.6f s (monotonic)\n", name,
                     static_cast<long long>(ms), endS);
    }
};

void memoryCounters(benchmark::State& state) {
    state.counters["rss_mib"] = statusMib("VmRSS");
    state.counters["peak_rss_mib"] = statusMib("VmHWM");
}

// Opening Movies: the page is made; the first time over a catalogue its keys are made off the
// UI thread (the loading view shows meanwhile), then "all" is derived and laid out.
void BM_OpenMovies(benchmark::State& state) {
    World& w = world();
    GapProbe probe;
    Longest longest;
    int opened = 0;
    for (auto _ : state) {
        probe.start();
        ContentScreen* page = openPage(w);
        if (!waitShown(page))
            state.SkipWithError("the grid never showed");
        spin(50);
        longest.take(probe);
        // The first open makes the index; the later ones find it ready.
        std::fprintf(
            stderr,
            "open %d: longest gap %lld ms (ended at %.6f s), most CPU between ticks %.1f ms\n",
            ++opened, static_cast<long long>(probe.longest()), probe.longestEndS(),
            probe.worstCpuMs());
        state.PauseTiming();
        delete page;
        spin(10);
        state.ResumeTiming();
    }
    longest.report(state, "OpenMovies");
    memoryCounters(state);
}
BENCHMARK(BM_OpenMovies)->Unit(benchmark::kMillisecond)->Iterations(5);

// From a genre back to "all": every movie, newest first.
void BM_SwitchToAll(benchmark::State& state) {
    World& w = world();
    ContentScreen* page = openPage(w);
    waitShown(page);
    GapProbe probe;
    Longest longest;
    for (auto _ : state) {
        page->selectCategory(3);
        spin(30);
        probe.start();
        page->selectCategory(1);
        spin(30);
        longest.take(probe);
    }
    longest.report(state, "SwitchToAll");
    state.counters["shown"] = page->shownItemCount();
    memoryCounters(state);
    delete page;
}
BENCHMARK(BM_SwitchToAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing "runner 12" letter by letter into the main search while "all" shows; each letter goes
// through the holder (SEARCH, then SEARCHED 10 ms later) and re-derives.
void BM_TypeSearch(benchmark::State& state) {
    World& w = world();
    ContentScreen* page = openPage(w);
    waitShown(page);
    GapProbe probe;
    Longest longest;
    const QString text = QStringLiteral("runner 12");
    int shown = 0;
    for (auto _ : state) {
        probe.start();
        for (int i = 1; i <= text.size(); ++i) {
            w.bloc->searchTitle(true, text.left(i));
            spin(30);
        }
        shown = page->shownItemCount();
        w.bloc->searchTitle(true, QString());
        spin(30);
        longest.take(probe);
    }
    longest.report(state, "TypeSearch");
    state.counters["shown_after"] = shown;
    memoryCounters(state);
    delete page;
}
BENCHMARK(BM_TypeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling the grid of every movie to its end, a screenful a step with a long jump every few
// steps (as a dragged thumb does), with the posters of the tiles on screen fetched.
void BM_ScrollToEnd(benchmark::State& state) {
    World& w = world();
    ContentScreen* page = openPage(w);
    waitShown(page);
    spin(100);
    QScrollBar* bar = page->gridView()->verticalScrollBar();
    // The grid lays its rows out in batches: the end is known once the range stops growing.
    for (int i = 0, last = -1, still = 0; i < 3000 && still < 40; ++i, spin(10)) {
        still = bar->maximum() == last ? still + 1 : 0;
        last = bar->maximum();
    }
    GapProbe probe;
    Longest longest;
    qint64 most = 0;
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(0);
        spin(20);
        probe.start();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + (steps % 10 == 9
                                              ? bar->maximum() / 20
                                              : page->gridView()->viewport()->height()));
            ++steps;
            spin(8);
            most = std::max(most, page->pictures()->keptBytes());
        }
        spin(200);
        longest.take(probe);
        most = std::max(most, page->pictures()->keptBytes());
    }
    longest.report(state, "ScrollToEnd");
    state.counters["steps"] = steps;
    state.counters["reached_end"] = bar->value() == bar->maximum() && bar->maximum() > 0;
    std::fprintf(stderr, "scroll: at %d of %d\n", bar->value(), bar->maximum());
    state.counters["picture_cache_max_mib"] = double(most) / (1024 * 1024);
    state.counters["pictures_kept"] = page->pictures()->keptCount();
    memoryCounters(state);
    delete page;
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);  // as the app runs
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vexaro::EnvConfig::setInstance(
        vexaro::EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n")));
    vexaro::Assets::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);  // the world is left to the process end
}
