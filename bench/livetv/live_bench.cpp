// The live TV page over a 200,000-channel catalogue, on a real window with the media engine.
//
// Every case runs in a fresh process of this binary (`--case=NAME`), so no warm index, heap or
// engine flatters it. The UI thread is watched for the whole case (GapProbe): "gap_ms" is the
// longest it stood still, "gap_cpu_ms" the most CPU it used itself between two ticks of the
// probe (on a loaded machine a gap can be the scheduler's). Each case opens the page the way the
// hub does and plays the first channel through libmpv, from the local services on 127.0.0.1
// that this driver runs for all cases. "rss_MB" and "peak_MB" are the case's resident memory at
// the end and at its highest.
//
// Cases:
//   open        the page is made and shows its lists; ends when the first picture is drawn
//               (the process's first video view: the window's OpenGL and the engine start too;
//               "gap_until_shown_ms" is the longest gap until the lists were shown)
//   first_key   a key right after the page is made (before the background index is ready);
//               ends when the filtered list is shown and the first picture is drawn
//   open_lists, first_key_lists
//               the same with a plain widget in place of the video view: the page's own part,
//               without the window's OpenGL, the render surface and the first frame
//   gl_switch   the toolkit's own part of the first video start: with the page shown (lists only),
//               a bare QOpenGLWidget that only clears is put where the preview is; watched from
//               then until its first frame is on the screen. No engine, render context or frame of
//               ours takes part: it is what any OpenGL child costs this window here
//   type        "sport 1" typed letter by letter, then cleared, with the index ready (watched
//               from the first letter on, while the channel plays)
//   type_sorted the same with the "a-z" order
//   play        the first channel playing in the preview (320×240 stream, the preview area in a
//               1920×1080 window): CPU of the whole process and of the UI thread over 10 s
//   idle        after the channel has played 3 s its player is disposed: the CPU of the process over 5 s
//               on the Live page ("live_idle_cpu_pct"), then with the page hidden behind another
//               plain page, as when the user went on to another screen ("away_idle_cpu_pct")
//   The cases with a picture run on both video outputs: "/software" (libmpv's software
//   renderer into plain widgets, the default without a GPU) and "/opengl" (the OpenGL widget).
//   mpv         the same stream in mpv (Debian's player), in a window of the preview's size and
//               in one of the app window's size, measured the same way; skipped without mpv
//
// Needs an X display (scripts/xsession.sh): the picture goes through the window's OpenGL. The
// cases run under dbus-run-session when there is no session bus (else the display wake lock
// starts one, forking the whole case on the UI thread).

#include "arka/arka.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_source.h"
#include "local_services.h"
#include "media/media_devices.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "support/gap_probe.h"
#include "support/child_process.h"
#include "support/proc_stats.h"
#include "views/channels/channels_screen.h"
#include "views/widgets/video/video_controller.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>
#include "shared/config/huge_page_heap.h"

namespace vexaro {
namespace {

constexpr int kChannels = 200'000;
constexpr int kCategories = 400;
// The stream every channel plays: the services' live channel 101 (the test clip, 320×240).
constexpr char kStreamPath[] = "/live/vexaro/demo1234/101.ts";
constexpr char kStreamEnv[] = "VEXARO_BENCH_STREAM";
constexpr int kMeasureMs = 10'000;
constexpr int kWarmUpMs = 3'000;
// The hub's app bar above the page: with it the preview area is about 830×460 in the window.
constexpr int kAppBarHeight = 140;

using bench::GapProbe;
using bench::spin;
using bench::spinUntil;

using bench::cpuSeconds;
using bench::CpuSpan;
using bench::statusMb;

// ----- the page's world -------------------------------------------------------------------------

class BigSource : public ContentSource {
public:
    explicit BigSource(const QString& stream) {
        auto cat = [](QString id, QString title) {
            auto c = std::make_shared<CategoryModel>();
            c->id = std::move(id);
            c->title = std::move(title);
            return c;
        };
        lists.channelCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                                << cat("favorites", "Favorites");
        for (int i = 0; i < kCategories; ++i)
            lists.channelCategories
                << cat(QString::number(i), QStringLiteral("Country %1 | Group").arg(i));
        static const char* words[] = {"News",  "Sport", "Movies", "Kids",
                                      "Music", "Docs",  "Series", "Local"};
        lists.channels.reserve(kChannels);
        for (int i = 0; i < kChannels; ++i) {
            auto c = std::make_shared<ChannelModel>();
            c->id = QString::number(i + 1);
            c->title =
                QStringLiteral("%1 %2 HD %3").arg(QLatin1String(words[i % 8])).arg(i).arg(i % 97);
            c->categoryId = QString::number(i % kCategories);
            c->tvArchive = i % 3 == 0;
            c->m3uUrl = stream;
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
    explicit World(const QString& stream)
        : source(stream), live(media::PlayerConfiguration::sharedLive()) {
        engine.init(dir.path().toStdString());
        protector = std::make_unique<DataProtector>(dir.filePath(QStringLiteral("key")));
        storage = std::make_unique<StorageRepository>(engine, *protector);
        (void)storage->initCoreStorage(nullptr, dir.path());
        (void)storage->openDataStorage(QStringLiteral("bench"), nullptr);
        player = std::make_unique<PlayerRepository>(*storage);
        util = std::make_unique<UtilRepository>(*storage);
        bloc = std::make_unique<ContentBloc>(*player, *storage, source);
        bloc->loadContents(QStringLiteral("http://127.0.0.1/list.m3u"));
        spinUntil([this] { return bloc->state().channels.size() == kChannels; }, 60'000);
        window.resize(1920, 1080);
        window.show();
        spinUntil([this] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                  10'000);
        spin(200);
    }

    LivePageServices services() {
        LivePageServices s;
        s.bloc = bloc.get();
        s.storage = storage.get();
        s.util = util.get();
        s.guide = [](QString) -> QCoro::Task<ProgramGuide> { co_return ProgramGuide{}; };
        s.playback.playerRepository = player.get();
        s.playback.storage = storage.get();
        return s;
    }

    ChannelsScreen* openPage() {
        LivePageServices s = services();
        // Without the picture: what the page itself costs, apart from the video's start.
        if (placeholderVideo)
            s.playback.makeVideoView = [](std::shared_ptr<VideoController>, VideoViewOptions,
                                          QWidget* parent) { return new QWidget(parent); };
        auto* page = new ChannelsScreen(&live, false, {}, s, &window);
        page->setGeometry(0, kAppBarHeight, window.width(), window.height() - kAppBarHeight);
        page->show();
        return page;
    }

    // The first picture of the stream is on the screen.
    bool picture() {
        auto controller = VideoController::forPlayer(&live);
        return live.state().playing && controller->textureSize().width() > 1;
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
    bool placeholderVideo = false;
};

int countContaining(const World& w, const QString& text) {
    const QString needle = text.toLower();
    int n = 0;
    for (const ChannelModelPtr& c : w.bloc->state().channels)
        n += c->title.toLower().contains(needle);
    return n;
}

using bench::Figures;

int shortList(const ChannelsScreen* page, int expected) {
    std::fprintf(stderr, "the page shows %d channels, not %d\n", page->shownChannelCount(),
                 expected);
    return 2;
}

void endCase(Figures& f, const GapProbe& probe) {
    f["gap_ms"] = double(probe.longest());
    f["gap_cpu_ms"] = probe.worstCpuMs();
    f["gap_end_s"] = probe.longestEndS();  // to find the gap's samples in `perf record -k mono`
    f["rss_MB"] = statusMb("VmRSS:");
    f["peak_MB"] = statusMb("VmHWM:");
}

// Opening, with an optional key right after the page is made.
int openCase(World& w, const QString& firstKey, Figures& f) {
    const int expected = firstKey.isEmpty() ? kChannels : countContaining(w, firstKey);
    GapProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    ChannelsScreen* page = w.openPage();
    QApplication::processEvents();
    if (!firstKey.isEmpty())
        w.bloc->searchTitle(true, firstKey);
    if (!spinUntil([&] { return page->shownChannelCount() == expected; }, 30'000))
        return shortList(page, expected);
    f["shown_ms"] = double(clock.elapsed());
    f["gap_until_shown_ms"] = double(probe.longest());
    if (!w.placeholderVideo) {
        if (!spinUntil([&] { return w.picture(); }, 30'000))
            return 3;
        f["picture_ms"] = double(clock.elapsed());
    }
    spin(500);
    probe.stop();
    endCase(f, probe);
    return 0;
}

// Clears to black and counts the frames it put on the screen.
class BareGlView : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    int swapped = 0;

protected:
    void initializeGL() override {
        connect(this, &QOpenGLWidget::frameSwapped, this, [this] { ++swapped; });
    }
    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
};

int glSwitchCase(World& w, Figures& f) {
    ChannelsScreen* page = w.openPage();
    if (!spinUntil([&] { return page->shownChannelCount() == kChannels; }, 30'000))
        return shortList(page, kChannels);
    spin(1000);
    const QRect area(page->previewArea()->mapTo(&w.window, QPoint(0, 0)),
                     page->previewArea()->size());
    GapProbe probe;
    QElapsedTimer clock;
    probe.start();
    clock.start();
    auto* view = new BareGlView(&w.window);
    view->setGeometry(area);
    view->show();
    if (!spinUntil([&] { return view->swapped > 0; }, 30'000))
        return 3;
    f["picture_ms"] = double(clock.elapsed());
    spin(500);
    probe.stop();
    endCase(f, probe);
    return 0;
}

int typeCase(World& w, bool sorted, Figures& f) {
    if (sorted)
        w.storage->saveCoreData(QStringLiteral("sort-channel-type"), QStringLiteral("a-z"));
    const QString text = QStringLiteral("sport 1");
    QList<int> expected;
    for (int i = 1; i <= text.size(); ++i)
        expected << countContaining(w, text.left(i));
    ChannelsScreen* page = w.openPage();
    if (!spinUntil([&] { return w.picture() && page->shownChannelCount() == kChannels; }, 30'000))
        return 3;
    spin(1000);  // the background index is in by now; the opening is the open case's
    GapProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= text.size(); ++i) {
        w.bloc->searchTitle(true, text.left(i));
        if (!spinUntil([&] { return page->shownChannelCount() == expected[i - 1]; }, 10'000))
            return shortList(page, expected[i - 1]);
        spin(30);
    }
    w.bloc->searchTitle(true, QString());
    if (!spinUntil([&] { return page->shownChannelCount() == kChannels; }, 10'000))
        return shortList(page, kChannels);
    f["typing_ms"] = double(clock.elapsed());
    spin(200);
    probe.stop();
    endCase(f, probe);
    return 0;
}

int playCase(World& w, Figures& f) {
    GapProbe probe;
    probe.start();
    ChannelsScreen* page = w.openPage();
    if (!spinUntil([&] { return w.picture(); }, 30'000))
        return 3;
    spin(kWarmUpMs);
    auto controller = VideoController::forPlayer(&w.live);
    int frames = 0;
    QObject::connect(controller.get(), &VideoController::frameReady, &w.window,
                     [&frames] { ++frames; });
    CpuSpan cpu(QCoreApplication::applicationPid());
    spin(kMeasureMs);
    f["process_cpu_pct"] = cpu.processPercent();
    f["ui_thread_cpu_pct"] = cpu.threadPercent();
    f["fps"] = frames / cpu.seconds();
    f["preview_w"] = page->previewArea()->width();
    f["preview_h"] = page->previewArea()->height();
    probe.stop();
    endCase(f, probe);
    return 0;
}

// After a video has played, the screens stand still: what the process spends while nothing moves.
int idleCase(World& w, Figures& f) {
    GapProbe probe;
    probe.start();
    ChannelsScreen* page = w.openPage();
    if (!spinUntil([&] { return w.picture(); }, 30'000))
        return 3;
    spin(kWarmUpMs);
    // Stopped for good: the page would start a paused channel again.
    auto controller = VideoController::forPlayer(&w.live);
    w.live.dispose();
    if (!spinUntil([&] { return w.live.isDisposed() && !controller->hasSurface(); }, 10'000))
        return 3;
    spin(1000);
    int frames = 0;
    QObject::connect(controller.get(), &VideoController::frameReady, &w.window,
                     [&frames] { ++frames; });
    {
        CpuSpan cpu(QCoreApplication::applicationPid());
        spin(5000);
        f["live_idle_frames"] = frames;
        f["live_idle_cpu_pct"] = cpu.processPercent();
        f["live_idle_ui_cpu_pct"] = cpu.threadPercent();
    }
    auto* other = new QWidget(&w.window);
    other->setGeometry(page->geometry());
    other->setAutoFillBackground(true);
    page->hide();
    other->show();
    spin(1000);
    {
        CpuSpan cpu(QCoreApplication::applicationPid());
        spin(5000);
        f["away_idle_cpu_pct"] = cpu.processPercent();
    }
    probe.stop();
    endCase(f, probe);
    return 0;
}

int runChild(const std::string& name) {
    const QString stream = qEnvironmentVariable(kStreamEnv);
    if (stream.isEmpty()) {
        std::fprintf(stderr, "%s is not set: run the driver, not a case\n", kStreamEnv);
        return 64;
    }
    QString error;
    if (!media::startMediaEngine(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 65;
    }
    EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n")));
    Assets::ensureLoaded();
    AppConstants::IS_M3U = true;
    AppConstants::CHANNEL_AUTO_PLAY = true;
    auto* w = new World(stream);  // left to the process end
    Figures f;
    int rc = 64;
    w->placeholderVideo = name.ends_with("_lists") || name == "gl_switch";
    if (name == "open" || name == "open_lists")
        rc = openCase(*w, {}, f);
    else if (name == "first_key_lists")
        rc = openCase(*w, QStringLiteral("s"), f);
    else if (name == "first_key")
        rc = openCase(*w, QStringLiteral("s"), f);
    else if (name == "type")
        rc = typeCase(*w, false, f);
    else if (name == "type_sorted")
        rc = typeCase(*w, true, f);
    else if (name == "play")
        rc = playCase(*w, f);
    else if (name == "gl_switch")
        rc = glSwitchCase(*w, f);
    else if (name == "idle")
        rc = idleCase(*w, f);
    if (rc != 0)
        return rc;
    bench::printResult(f);
    return 0;
}

// ----- the driver -------------------------------------------------------------------------------

bool runCase(const std::string& name, const QString& stream, const QString& output, Figures& out) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStreamEnv), stream);
    if (!output.isEmpty())
        env.insert(QStringLiteral("VEXARO_VIDEO_OUTPUT"), output);
    // The picture needs the display's OpenGL, whatever the platform the other benchmarks use.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QString program = QCoreApplication::applicationFilePath();
    QStringList args = {QString::fromStdString("--case=" + name)};
    // Without a session bus the display wake lock would start one by forking the whole case.
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")) && !session.isEmpty()) {
        args.prepend(program);
        args.prepend(QStringLiteral("--"));
        program = session;
    }
    child.start(program, args);
    if (!child.waitForFinished(180'000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "case %s failed (exit %d)\n", name.c_str(), child.exitCode());
        child.kill();
        child.waitForFinished();
        return false;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT"))
            continue;
        out = bench::parseResult(line);
        return true;
    }
    return false;
}

void inChild(benchmark::State& state, const std::string& name, const QString& stream,
             const QString& output = {}) {
    for (auto _ : state) {
        Figures f;
        if (!runCase(name, stream, output, f)) {
            state.SkipWithError("the case failed");
            return;
        }
        for (const auto& [k, v] : f)
            state.counters[k] = v;
    }
}

// Debian's mpv on the same stream, as a user would run it: its own window of `size`, the GPU
// output (software GL here, which mpv refuses without --gpu-sw), the same scaler, decoder and
// audio choice as the app on this machine.
void mpvAnchor(benchmark::State& state, const QString& size, const QString& stream) {
    const QString mpvPath = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpvPath.isEmpty()) {
        state.SkipWithError("mpv is not installed (apt-get install mpv)");
        return;
    }
    const bool quietAudio =
        media::audioOutputFor({}, media::presentMediaDevices()) == QLatin1String("null");
    for (auto _ : state) {
        QProcess mpv;
        mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mpv.setStandardOutputFile(QProcess::nullDevice());
        QStringList args = {
            "--no-config",      "--vo=gpu",          "--gpu-sw=yes", "--hwdec=no",
            "--scale=bilinear", "--dscale=bilinear", "--no-border",  "--geometry=" + size + "+0+0",
            "--osc=no",         "--really-quiet",    stream};
        if (quietAudio)
            args.prepend("--ao=null");
        mpv.start(mpvPath, args);
        if (!mpv.waitForStarted()) {
            state.SkipWithError("mpv did not start");
            return;
        }
        spin(kWarmUpMs);
        CpuSpan cpu(mpv.processId());
        spin(kMeasureMs);
        const double process = cpu.processPercent(), thread = cpu.threadPercent();
        if (mpv.state() != QProcess::Running || process < 0) {
            state.SkipWithError("mpv ended before the measurement did");
            return;
        }
        state.counters["process_cpu_pct"] = process;
        state.counters["ui_thread_cpu_pct"] = thread;
        state.counters["rss_MB"] = statusMb("VmRSS:", mpv.processId());
        mpv.kill();
        mpv.waitForFinished();
    }
}

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    vexaro::useHugePageHeap(argv);  // as the app runs
    using namespace vexaro;
    if (argc == 2 && std::strncmp(argv[1], "--case=", 7) == 0) {
        QApplication app(argc, argv);
        const int rc = runChild(argv[1] + 7);
        std::fflush(stdout);
        std::_Exit(rc);  // the world is left to the process end
    }
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "livetv_bench needs an X display (scripts/xsession.sh: start_x_session)\n");
        return 0;
    }
    services::ServicesOptions options;
    options.mediaDir = QStringLiteral(VEXARO_BENCH_MEDIA_DIR);
    services::LocalServices provider(options);
    if (!provider.start(0, loopback::LoopbackHttpServer::Threading::OwnThread)) {
        std::fprintf(stderr, "the local services did not start\n");
        return 1;
    }
    const QString stream = provider.baseUrl() + QLatin1String(kStreamPath);
    benchmark::Initialize(&argc, argv);
    for (const char* name : {"open", "first_key", "play", "idle"}) {
        for (const char* output : {"software", "opengl"}) {
            const std::string n = name;
            const QString o = QString::fromLatin1(output);
            benchmark::RegisterBenchmark(
                ("live/" + n + "/" + output).c_str(),
                [n, o, stream](benchmark::State& s) { inChild(s, n, stream, o); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const char* name : {"open_lists", "first_key_lists", "gl_switch", "type", "type_sorted"}) {
        const std::string n = name;
        benchmark::RegisterBenchmark(("live/" + n).c_str(),
                                     [n, stream](benchmark::State& s) { inChild(s, n, stream); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* size : {"830x460", "1920x1080"}) {
        const QString sz = QString::fromLatin1(size);
        benchmark::RegisterBenchmark(
            (std::string("mpv/") + size).c_str(),
            [sz, stream](benchmark::State& s) { mpvAnchor(s, sz, stream); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
