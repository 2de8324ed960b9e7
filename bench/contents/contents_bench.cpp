// The movies page over the large catalogue (300,000 movies, 50,000 series): opening Movies,
// switching to "All", typing a search letter by letter and scrolling the grid to its end. Besides
// the time of each step, "longest_gap_ms" is the longest the UI thread stood still while it ran
// (GapProbe). The posters come from the local services on 127.0.0.1; "picture_cache_max_mib" is
// the most the page's picture cache held while scrolling through the whole grid.

#include "arka/arka.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_source.h"
#include "local_services.h"
#include "repositories/player/player_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/widgets/assets.h"
#include "support/gap_probe.h"
#include "views/contents/content_screen.h"
#include "views/widgets/list/picture_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace vexaro {
namespace {

using bench::GapProbe;
using bench::spin;

constexpr int kMovies = 300'000;
constexpr int kSeries = 50'000;
constexpr int kCategories = 200;

class BigSource : public ContentSource {
public:
    explicit BigSource(const QString& pictures) {
        auto cat = [](QString id, QString title) {
            auto c = std::make_shared<CategoryModel>();
            c->id = std::move(id);
            c->title = std::move(title);
            return c;
        };
        lists.movieCategories << cat("continue-watching", "Resume to Watch") << cat("all", "ALL")
                              << cat("favorites", "Favorites");
        lists.seriesCategories << cat("recent", "Recently Viewed") << cat("all", "ALL") << cat("favorites", "Favorites");
        for (int i = 0; i < kCategories; ++i) {
            lists.movieCategories << cat(QString::number(i), QStringLiteral("Movie Genre %1").arg(i));
            lists.seriesCategories << cat(QString::number(i), QStringLiteral("Series Genre %1").arg(i));
        }
        static const char* words[] = {"Iron", "Night", "Quiet", "Orbit", "Paper", "Skyline", "Velvet", "Harbor"};
        auto make = [&](int i, bool series) {
            auto c = std::make_shared<ContentModel>();
            c->id = QString::number((series ? 5000000 : 1000000) + i);
            c->title = QStringLiteral("%1 %2 Movie %3").arg(QLatin1String(words[i % 8])).arg(i % 977).arg(i);
            c->categoryId = QString::number(i % kCategories);
            c->added = QString::number(1700000000 - (i * 7919) % 400000);
            c->rating = QString::number(5.0 + (i * 37 % 45) / 10.0, 'f', 1);
            c->icon = pictures + QStringLiteral("/images/poster/movie-%1.png").arg(i % 5000);
            return c;
        };
        lists.movies.reserve(kMovies);
        for (int i = 0; i < kMovies; ++i)
            lists.movies << make(i, false);
        lists.series.reserve(kSeries);
        for (int i = 0; i < kSeries; ++i)
            lists.series << make(i, true);
    }
    QCoro::Task<M3UCatalogue> parseM3U(QString) override { co_return lists; }
    QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType) override { co_return {}; }
    QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType) override { co_return {}; }
    QCoro::Task<QList<ChannelModelPtr>> getChannels() override { co_return {}; }

    M3UCatalogue lists;
};

struct World {
    World() {
        services::ServicesOptions options;
        provider = std::make_unique<services::LocalServices>(options);
        provider->start(0, loopback::LoopbackHttpServer::Threading::OwnThread);
        source = std::make_unique<BigSource>(provider->baseUrl());
        engine.init(dir.path().toStdString());
        protector = std::make_unique<DataProtector>(dir.filePath(QStringLiteral("key")));
        storage = std::make_unique<StorageRepository>(engine, *protector);
        (void)storage->initCoreStorage(nullptr, dir.path());
        (void)storage->openDataStorage(QStringLiteral("bench"), nullptr);
        player = std::make_unique<PlayerRepository>(*storage);
        util = std::make_unique<UtilRepository>(*storage);
        bloc = std::make_unique<ContentBloc>(*player, *storage, *source);
        bloc->loadContents(QStringLiteral("http://127.0.0.1/list.m3u"));
        while (bloc->state().movies.size() != kMovies)
            spin(10);
        window.resize(1920, 1080);
        window.show();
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
    std::unique_ptr<BigSource> source;
    arka::ArkaImpl engine;
    std::unique_ptr<DataProtector> protector;
    std::unique_ptr<StorageRepository> storage;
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
    for (int i = 0; i < 2000 && (page->showsLoading() || page->shownItemCount() == 0); ++i)
        spin(5);
    return page->shownItemCount() > 0;
}

// Opening Movies: the page is made; the first time over a catalogue its keys are made off the
// UI thread (the loading view shows meanwhile), then "all" is derived and laid out.
void BM_OpenMovies(benchmark::State& state) {
    World& w = world();
    GapProbe probe;
    qint64 longest = 0;
    for (auto _ : state) {
        probe.start();
        ContentScreen* page = openPage(w);
        waitShown(page);
        spin(50);
        longest = std::max(longest, probe.stop());
        state.PauseTiming();
        delete page;
        spin(10);
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = double(longest);
}
BENCHMARK(BM_OpenMovies)->Unit(benchmark::kMillisecond)->Iterations(5);

// From a genre back to "all": every movie, newest first.
void BM_SwitchToAll(benchmark::State& state) {
    World& w = world();
    ContentScreen* page = openPage(w);
    waitShown(page);
    GapProbe probe;
    qint64 longest = 0;
    for (auto _ : state) {
        page->selectCategory(3);
        spin(30);
        probe.start();
        page->selectCategory(1);
        spin(30);
        longest = std::max(longest, probe.stop());
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.counters["shown"] = page->shownItemCount();
    delete page;
}
BENCHMARK(BM_SwitchToAll)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing "night 9" letter by letter into the main search while "all" shows; each letter goes
// through the holder (SEARCH, then SEARCHED 10 ms later) and re-derives.
void BM_TypeSearch(benchmark::State& state) {
    World& w = world();
    ContentScreen* page = openPage(w);
    waitShown(page);
    GapProbe probe;
    qint64 longest = 0;
    const QString text = QStringLiteral("night 9");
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
        longest = std::max(longest, probe.stop());
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.counters["shown_after"] = shown;
    delete page;
}
BENCHMARK(BM_TypeSearch)->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling the grid of every movie to its end, a screenful a step, with the posters of the
// tiles on screen fetched from the local services.
void BM_ScrollToEnd(benchmark::State& state) {
    World& w = world();
    ContentScreen* page = openPage(w);
    waitShown(page);
    spin(100);
    QScrollBar* bar = page->gridView()->verticalScrollBar();
    GapProbe probe;
    qint64 longest = 0;
    qint64 most = 0;
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(0);
        spin(20);
        probe.start();
        // A long jump every few steps, as a dragged thumb does; screenfuls in between.
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + (steps % 10 == 9 ? bar->maximum() / 20 : page->gridView()->viewport()->height()));
            ++steps;
            spin(8);
            most = std::max(most, page->pictures()->keptBytes());
        }
        spin(200);
        longest = std::max(longest, probe.stop());
        most = std::max(most, page->pictures()->keptBytes());
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.counters["steps"] = steps;
    state.counters["picture_cache_max_mib"] = double(most) / (1024 * 1024);
    state.counters["pictures_kept"] = page->pictures()->keptCount();
    delete page;
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vexaro::EnvConfig::setInstance(vexaro::EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n")));
    vexaro::Assets::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(nullptr);
    std::_Exit(0);  // the world is left to the process end
}
