// The live TV page over a 200,000-channel catalogue: opening it and typing a channel filter.
// Besides the time of each step, the longest the UI thread stood still while it ran
// ("longest_gap_ms", see GapProbe).

#include "arka/arka.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_source.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/widgets/assets.h"
#include "support/gap_probe.h"
#include "views/channels/channels_screen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace vexaro {
namespace {

constexpr int kChannels = 200'000;
constexpr int kCategories = 400;

using bench::GapProbe;
using bench::spin;

class BigSource : public ContentSource {
public:
    BigSource() {
        auto cat = [](QString id, QString title) {
            auto c = std::make_shared<CategoryModel>();
            c->id = std::move(id);
            c->title = std::move(title);
            return c;
        };
        lists.channelCategories << cat("recent", "Recently Viewed") << cat("all", "ALL") << cat("favorites", "Favorites");
        for (int i = 0; i < kCategories; ++i)
            lists.channelCategories << cat(QString::number(i), QStringLiteral("Country %1 | Group").arg(i));
        static const char* words[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Series", "Local"};
        lists.channels.reserve(kChannels);
        for (int i = 0; i < kChannels; ++i) {
            auto c = std::make_shared<ChannelModel>();
            c->id = QString::number(i + 1);
            c->title = QStringLiteral("%1 %2 HD %3").arg(QLatin1String(words[i % 8])).arg(i).arg(i % 97);
            c->categoryId = QString::number(i % kCategories);
            c->tvArchive = i % 3 == 0;
            lists.channels << c;
        }
    }
    QCoro::Task<M3UCatalogue> parseM3U(QString) override { co_return lists; }
    QCoro::Task<QList<CategoryModelPtr>> getCategories(ContentsType) override { co_return {}; }
    QCoro::Task<QList<ContentModelPtr>> getContents(ContentsType) override { co_return {}; }
    QCoro::Task<QList<ChannelModelPtr>> getChannels() override { co_return {}; }

    M3UCatalogue lists;
};

struct World {
    World() {
        engine.init(dir.path().toStdString());
        protector = std::make_unique<DataProtector>(dir.filePath(QStringLiteral("key")));
        storage = std::make_unique<StorageRepository>(engine, *protector);
        (void)storage->initCoreStorage(nullptr, dir.path());
        (void)storage->openDataStorage(QStringLiteral("bench"), nullptr);
        player = std::make_unique<PlayerRepository>(*storage);
        util = std::make_unique<UtilRepository>(*storage);
        bloc = std::make_unique<ContentBloc>(*player, *storage, source);
        bloc->loadContents(QStringLiteral("http://127.0.0.1/list.m3u"));
        while (bloc->state().channels.size() != kChannels)
            spin(10);
        window.resize(1920, 1080);
        window.show();
    }

    LivePageServices services() {
        LivePageServices s;
        s.bloc = bloc.get();
        s.storage = storage.get();
        s.util = util.get();
        s.guide = [](QString) -> QCoro::Task<ProgramGuide> { co_return ProgramGuide{}; };
        s.playback.playerRepository = player.get();
        s.playback.storage = storage.get();
        s.playback.makeVideoView = [](std::shared_ptr<VideoController>, VideoViewOptions, QWidget* parent) {
            return new QWidget(parent);
        };
        return s;
    }

    QTemporaryDir dir;
    arka::ArkaImpl engine;
    std::unique_ptr<DataProtector> protector;
    std::unique_ptr<StorageRepository> storage;
    std::unique_ptr<PlayerRepository> player;
    std::unique_ptr<UtilRepository> util;
    BigSource source;
    std::unique_ptr<ContentBloc> bloc;
    media::Player live;
    QWidget window;
};

World& world() {
    static World* w = new World;  // one catalogue for every benchmark; left to the process end
    return *w;
}

ChannelsScreen* openPage(World& w) {
    auto* page = new ChannelsScreen(&w.live, false, {}, w.services(), &w.window);
    page->resize(w.window.size());
    page->show();
    QApplication::processEvents();
    return page;
}

// Opening Live: the page is made, derives its lists and lays them out; the first channel plays.
void BM_OpenLive(benchmark::State& state) {
    World& w = world();
    GapProbe probe;
    qint64 longest = 0;
    for (auto _ : state) {
        probe.start();
        ChannelsScreen* page = openPage(w);
        spin(50);
        longest = std::max(longest, probe.stop());
        state.PauseTiming();
        delete page;
        spin(10);
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = double(longest);
}
BENCHMARK(BM_OpenLive)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing "sport 1" letter by letter into the main search box while "all" shows every channel;
// each letter goes through the holder (SEARCH, then SEARCHED 10 ms later) and re-derives.
void BM_TypeFilter(benchmark::State& state) {
    World& w = world();
    ChannelsScreen* page = openPage(w);
    spin(50);
    GapProbe probe;
    qint64 longest = 0;
    const QString text = QStringLiteral("sport 1");
    for (auto _ : state) {
        probe.start();
        for (int i = 1; i <= text.size(); ++i) {
            w.bloc->searchTitle(true, text.left(i));
            spin(30);
        }
        w.bloc->searchTitle(true, QString());
        spin(30);
        longest = std::max(longest, probe.stop());
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.counters["shown_after"] = page->shownChannelCount();
    delete page;
}
BENCHMARK(BM_TypeFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same filter with the "a-z" order, whose sorted order is made once per catalogue.
void BM_TypeFilterSorted(benchmark::State& state) {
    World& w = world();
    w.storage->saveCoreData(QStringLiteral("sort-channel-type"), QStringLiteral("a-z"));
    ChannelsScreen* page = openPage(w);
    spin(50);
    GapProbe probe;
    qint64 longest = 0;
    for (auto _ : state) {
        probe.start();
        w.bloc->searchTitle(true, QStringLiteral("kids 7"));
        spin(40);
        w.bloc->searchTitle(true, QString());
        spin(40);
        longest = std::max(longest, probe.stop());
    }
    state.counters["longest_gap_ms"] = double(longest);
    delete page;
    w.storage->saveCoreData(QStringLiteral("sort-channel-type"), QString());
}
BENCHMARK(BM_TypeFilterSorted)->Unit(benchmark::kMillisecond)->Iterations(5);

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
    std::_Exit(0);  // the world is left to the process end
}
