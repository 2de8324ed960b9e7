// Search over the large catalogue (200,000 channels, 300,000 movies, 50,000 series): a six-letter
// text typed letter by letter into the search screen, one key every 60 ms. "longest_gap_ms" is the
// longest the UI thread stood still while typing and until the last result was in (a 5 ms timer's
// longest gap between two ticks); "final_result_ms" the time from the last key until every row of
// the last text was shown; "open_gap_ms" and "leave_gap_ms" the longest stand-still while the
// screen opens and makes its index (the first opening apart: "first_open_gap_ms"), and while it
// goes.

#include "arka/arka.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_source.h"
#include "repositories/player/player_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/route_stack.h"
#include "shared/widgets/assets.h"
#include "views/search/search_items.h"
#include "views/search/search_screen.h"
#include "support/gap_probe.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include "shared/config/huge_page_heap.h"

namespace vexaro {
namespace {

using bench::GapProbe;
using bench::spin;

constexpr int kChannels = 200'000;
constexpr int kMovies = 300'000;
constexpr int kSeries = 50'000;
constexpr int kKeyGapMs = 60;

class LargeSource : public ContentSource {
public:
    LargeSource() {
        static const char* words[] = {"News",   "Sport", "Movies", "Kids",  "Music",  "Docs",
                                      "Series", "Local", "Shadow", "River", "Golden", "Night"};
        auto cat = [](QString id) {
            auto c = std::make_shared<CategoryModel>();
            c->id = id;
            c->title = QStringLiteral("Group ") + id;
            return c;
        };
        for (int i = 0; i < 300; ++i) {
            lists.channelCategories << cat(QString::number(i));
            lists.movieCategories << cat(QString::number(i));
            lists.seriesCategories << cat(QString::number(i));
        }
        for (int i = 0; i < kChannels; ++i) {
            auto c = std::make_shared<ChannelModel>();
            c->id = QString::number(i + 1);
            c->title = QStringLiteral("%1 %2 HD").arg(QLatin1String(words[i % 12])).arg(i);
            c->categoryId = QString::number(i % 300);
            lists.channels << c;
        }
        auto content = [&](int i, const char* kind) {
            auto c = std::make_shared<ContentModel>();
            c->id = QString::number(i + 1);
            c->title = QStringLiteral("The %1 %2 of %3")
                           .arg(QLatin1String(words[i % 12]), QLatin1String(kind))
                           .arg(i);
            c->categoryId = QString::number(i % 300);
            return c;
        };
        for (int i = 0; i < kMovies; ++i)
            lists.movies << content(i, "Story");
        for (int i = 0; i < kSeries; ++i)
            lists.series << content(i, "Saga");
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
        while (bloc->state().movies.size() != kMovies)
            spin(10);
        window.resize(1920, 1080);
        stack = new kit::RouteStack(&window);
        stack->resize(window.size());
        stack->push(new kit::Screen);
        window.show();
        // The window's first showing (its backing store, the fonts) is not the screen's to pay.
        while (!window.windowHandle() || !window.windowHandle()->isExposed())
            spin(5);
        spin(200);
    }

    QTemporaryDir dir;
    arka::ArkaImpl engine;
    std::unique_ptr<DataProtector> protector;
    std::unique_ptr<StorageRepository> storage;
    std::unique_ptr<PlayerRepository> player;
    std::unique_ptr<UtilRepository> util;
    LargeSource source;
    std::unique_ptr<ContentBloc> bloc;
    QWidget window;
    kit::RouteStack* stack = nullptr;
};

World& world() {
    static World* w = new World;
    return *w;
}

void BM_TypeSixLetters(benchmark::State& state) {
    World& w = world();
    qint64 gap = 0;
    qint64 final = 0;
    qint64 firstOpenGap = -1;
    qint64 openGap = 0;
    qint64 leaveGap = 0;
    for (auto _ : state) {
        SearchServices s;
        s.bloc = w.bloc.get();
        s.storage = w.storage.get();
        s.util = w.util.get();
        // Opening: the screen made and its index built, as a user who starts typing finds it.
        GapProbe opening;
        opening.start();
        QPointer<SearchScreen> screen = new SearchScreen(false, std::nullopt, s);
        w.stack->push(screen);
        while (!screen->settled())
            spin(5);
        spin(50);
        // The first opening in the process also pays for the first paint of its kind of widgets
        // (glyphs, icons); it is shown on its own.
        const qint64 opened = opening.stop();
        if (firstOpenGap < 0)
            firstOpenGap = opened;
        else
            openGap = std::max(openGap, opened);

        GapProbe probe;
        probe.start();
        const QString text = QStringLiteral("shadow");
        QElapsedTimer sinceLast;
        for (int i = 1; i <= text.size(); ++i) {
            screen->setSearchText(text.left(i));
            sinceLast.start();
            if (i < text.size())
                spin(kKeyGapMs);
        }
        while (!screen->settled())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        final = std::max(final, sinceLast.elapsed());
        QApplication::processEvents();
        gap = std::max(gap, probe.stop());
        benchmark::DoNotOptimize(screen->rowModel(ContentsType::movie)->size());

        // Leaving: the screen and its index go.
        GapProbe leaving;
        leaving.start();
        screen->leave();
        while (screen)
            spin(5);
        spin(50);
        leaveGap = std::max(leaveGap, leaving.stop());
    }
    // The same probe over an idle half second: what the machine itself costs the UI thread.
    GapProbe idle;
    idle.start();
    spin(500);
    state.counters["idle_gap_ms"] = double(idle.stop());
    state.counters["longest_gap_ms"] = double(gap);
    state.counters["final_result_ms"] = double(final);
    state.counters["first_open_gap_ms"] = double(firstOpenGap);
    state.counters["open_gap_ms"] = double(openGap);
    state.counters["leave_gap_ms"] = double(leaveGap);
}
BENCHMARK(BM_TypeSixLetters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vexaro

namespace {
// With SEARCH_BENCH_SLOW=ms, every event handled for longer than that is named on stderr.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        static const int slow = qEnvironmentVariableIntValue("SEARCH_BENCH_SLOW");
        if (slow <= 0)
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        // Taken first: a deferred delete takes the receiver with it.
        const QByteArray name =
            QByteArray(receiver->metaObject()->className()) + " " + receiver->objectName().toUtf8();
        const bool done = QApplication::notify(receiver, event);
        if (t.elapsed() >= slow)
            std::fprintf(stderr, "slow event %d on %s: %lld ms\n", type, name.constData(),
                         static_cast<long long>(t.elapsed()));
        return done;
    }
};
}  // namespace

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);  // as the app runs
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    vexaro::Assets::ensureLoaded();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
