// Playback beside mpv (Debian's player), each run in a fresh process, app and mpv interleaved.
//
//   zap/<stream>   from the process's start to the first picture on the screen. The app's child
//                  starts as the app does (the allocator's restart, the application object, the
//                  engine's library), shows a 1920×1080 window and plays the stream in a video
//                  view of the live preview's size (830×460) through the live player. It ends
//                  when the view has painted a frame of the picture (software output) or its
//                  OpenGL widget has swapped one to the screen. mpv plays the same stream in a
//                  window of the same size and ends when it logs "first video frame after restart
//                  shown" (which it does once the frame is handed to its output, a little before
//                  the output shows it). Both are timed by this driver from just before it
//                  starts the process to the moment the child's line arrives. The app's child
//                  also reports its steps (`*_ms`, from the same start) to tell where it goes.
//                  Beside them, the app's floors (`floor_sw_`, `floor_gl_`): the same start and
//                  window with a first picture in the preview's place but no player (a widget
//                  painted black, or a bare OpenGL widget that clears), what the zap costs before
//                  any stream work.
//   play/<stream>/<size>
//                  the stream playing at the preview's size and at the window's (1920×1080), the
//                  app's software output beside mpv's own (`--vo=x11`): the CPU of the process and
//                  of its main thread, and the frames shown per second, over 10 s after 3 s.
//   scaler/<stream>
//                  the app's software output at the window's size with a sharper scaler than the
//                  fast bilinear one it uses for "low" (bicubic), against fast bilinear.
//
// Each figure is a median over rounds (min and max beside it); `--rounds=N` (default 5) after one
// warm-up round. Needs an X display (scripts/xsession.sh); the mpv cases need `mpv` on the PATH.
// Without a session bus the driver runs itself under dbus-run-session, so that no child starts one.

#include "local_services.h"
#include "media/media_devices.h"
#include "media/media_item.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "shared/config/huge_page_heap.h"
#include "views/widgets/video/video_controller.h"
#include "views/widgets/video/video_view.h"
#include "support/child_process.h"
#include "support/mpv_anchor.h"
#include "support/proc_stats.h"
#include "support/spin.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLocalSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vexaro {
namespace {

constexpr int kWarmUpMs = 3'000;
constexpr int kMeasureMs = 10'000;
const QSize kWindow(1920, 1080);
// Where the live page puts its preview in the window, and its size.
const QRect kPreview(1060, 160, 830, 460);
using bench::Child;
using bench::CpuSpan;
using bench::Figures;
using bench::monotonicNs;
using bench::mpvArguments;
using bench::mpvPath;
using bench::parseResult;
using bench::printResult;
using bench::sinceStartMs;
using bench::spin;

template <typename Pred>
bool spinUntil(Pred done, int limitMs) {
    return bench::spinUntil(done, limitMs, 2);
}

// ----- the app's child --------------------------------------------------------------------------

// Counts the frames a view put on the screen: paints of a new software frame, or swaps of its
// OpenGL widget after a new frame was drawn.
class FrameWatch : public QObject {
public:
    FrameWatch(VideoView* view, std::shared_ptr<VideoController> controller)
        : m_view(view), m_controller(std::move(controller)) {
        connect(m_controller.get(), &VideoController::frameReady, this, [this] {
            ++rendered;
            if (!firstRenderedNs)
                firstRenderedNs = monotonicNs();
        });
        if (auto* gl = qobject_cast<QOpenGLWidget*>(view->pictureLayer())) {
            connect(gl, &QOpenGLWidget::frameSwapped, this, [this] {
                if (rendered != m_renderedAtSwap && hasPicture()) {
                    m_renderedAtSwap = rendered;
                    shownNow();
                }
            });
        } else {
            view->pictureLayer()->installEventFilter(this);
        }
    }

    bool hasPicture() const { return m_controller->textureSize().width() > 1; }

    int rendered = 0;
    int shown = 0;
    qint64 firstRenderedNs = 0;
    qint64 firstShownNs = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        const QImage frame = m_controller->frame();
        if (!frame.isNull() && hasPicture() && frame.cacheKey() != m_lastKey) {
            m_lastKey = frame.cacheKey();
            // Flushed to the screen as soon as the paint returns.
            QTimer::singleShot(0, this, [this] { shownNow(); });
        }
        return false;
    }

private:
    void shownNow() {
        ++shown;
        if (!firstShownNs)
            firstShownNs = monotonicNs();
    }

    VideoView* m_view;
    std::shared_ptr<VideoController> m_controller;
    int m_renderedAtSwap = 0;
    qint64 m_lastKey = 0;
};

// --child=zap|play|scaler STREAM [preview|window]
qint64 g_mainNs = 0;  // main() entered, the allocator's restart behind it

// A bare OpenGL widget that only clears, in the preview's place.
class BareGlWidget : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;

protected:
    void paintGL() override {
        context()->functions()->glClearColor(0, 0, 0, 1);
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    }
};

std::atomic<qint64> g_engineLoadedNs{0};

// The engine's start as the app's start-up sequence has it: the load runs on a thread of its own,
// the start waits only until the library is found, and the first player waits for the rest.
// `engine_loaded_ms` is the load's end, `engine_found_ms` the end of the wait.
int startEngineAsTheAppDoes(Figures& f) {
    f["main_ms"] = sinceStartMs(g_mainNs);
    f["app_made_ms"] = sinceStartMs(monotonicNs());
    media::startMediaEngineInBackground(
        [](bool, const QString&) { g_engineLoadedNs = monotonicNs(); });
    QString error;
    if (!media::mediaEngineFound(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 65;
    }
    f["engine_found_ms"] = sinceStartMs(monotonicNs());
    return 0;
}

void stampEngineLoaded(Figures& f) {
    if (const qint64 ns = g_engineLoadedNs.load())
        f["engine_loaded_ms"] = sinceStartMs(ns);
}

// The app window's size and background, as the children show it before any picture.
QWidget* makeAppWindow() {
    auto* window = new QWidget;
    window->resize(kWindow);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0x16, 0x13, 0x20));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    return window;
}

// --child=floor: the start as the app's (the allocator's restart, the application object, the
// engine's library) and the window with its first picture in the preview's place, but no player:
// a widget that paints black (software output) or a bare OpenGL widget (OpenGL output). What the
// app's zap costs before any stream work.
int runFloorChild(Figures& f) {
    if (const int failed = startEngineAsTheAppDoes(f))
        return failed;
    auto* window = makeAppWindow();
    bool shown = false;
    QWidget* picture = nullptr;
    if (VideoController::outputPath() == VideoOutputPath::OpenGL) {
        auto* gl = new BareGlWidget(window);
        QObject::connect(gl, &QOpenGLWidget::frameSwapped, [&shown] { shown = true; });
        picture = gl;
    } else {
        picture = new QWidget(window);
        picture->setAutoFillBackground(true);
        QPalette black = picture->palette();
        black.setColor(QPalette::Window, Qt::black);
        picture->setPalette(black);
        struct PaintWatch : QObject {
            bool* shown;
            explicit PaintWatch(bool* s) : shown(s) {}
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    QTimer::singleShot(0, o, [this] { *shown = true; });
                return false;
            }
        };
        picture->installEventFilter(new PaintWatch(&shown));
    }
    picture->setGeometry(kPreview);
    window->show();
    if (!spinUntil([&] { return shown; }, 60'000))
        return 3;
    f["first_shown_ms"] = sinceStartMs(monotonicNs());
    std::printf("FIRST_FRAME\n");
    std::fflush(stdout);
    // The load's end, for the record: the first picture did not wait for it.
    spinUntil([] { return g_engineLoadedNs.load() != 0; }, 10'000);
    stampEngineLoaded(f);
    return 0;
}

int runChild(const QString& mode, const QString& stream, const QString& size, Figures& f) {
    if (const int failed = startEngineAsTheAppDoes(f))
        return failed;
    auto* window = makeAppWindow();
    auto* player = new media::Player(media::PlayerConfiguration::sharedLive());
    QObject::connect(player, &media::Player::ready,
                     [&f] { f["player_ready_ms"] = sinceStartMs(monotonicNs()); });
    auto controller = VideoController::forPlayer(player);
    auto* view = new VideoView(controller, {}, window);
    view->setGeometry(size == QLatin1String("window") ? QRect(QPoint(0, 0), kWindow) : kPreview);
    auto* watch = new FrameWatch(view, controller);
    if (mode == QLatin1String("scaler")) {
        // After the controller's own attachment, which sets the cheap scalers, and before the open.
        if (!spinUntil([&] { return controller->attached().isFinished(); }, 30'000))
            return 3;
        player->attachRenderer([](mpv_handle* handle) {
            // Only the filter changes: the fast paths the app allows stay allowed.
            for (const auto& [name, value] :
                 {std::pair{"sws-scaler", "bicubic"}, std::pair{"zimg-scaler", "bicubic"}})
                media::mpv().set_property_string(handle, name, value);
            return media::MediaStatus::Ok();
        });
    }
    window->show();
    player->open(media::MediaItem(stream)).then(window, [&f](media::MediaStatus) {
        f["open_done_ms"] = sinceStartMs(monotonicNs());
    });
    controller->attached().then(window, [&f](media::MediaStatus) {
        f["renderer_attached_ms"] = sinceStartMs(monotonicNs());
    });
    if (!spinUntil(
            [&] {
                if (!f.count("window_shown_ms") && window->windowHandle() &&
                    window->windowHandle()->isExposed())
                    f["window_shown_ms"] = sinceStartMs(monotonicNs());
                return watch->shown > 0;
            },
            60'000))
        return 3;
    f["first_rendered_ms"] = sinceStartMs(watch->firstRenderedNs);
    f["first_shown_ms"] = sinceStartMs(watch->firstShownNs);
    stampEngineLoaded(f);
    if (mode == QLatin1String("zap")) {
        std::printf("FIRST_FRAME\n");
        return 0;
    }
    spin(kWarmUpMs);
    const int shown0 = watch->shown;
    CpuSpan cpu(QCoreApplication::applicationPid());
    spin(kMeasureMs);
    f["process_cpu_pct"] = cpu.processPercent();
    f["ui_thread_cpu_pct"] = cpu.threadPercent();
    f["fps"] = (watch->shown - shown0) / cpu.seconds();
    return 0;
}

// ----- the driver -------------------------------------------------------------------------------

// The environment a user starts programs in: without the huge-page tunable this driver's own
// restart added, so that the app's child restarts onto huge pages as the app does, and mpv runs
// as it would.
constexpr char kTunablesAdded[] = "VEXARO_BENCH_TUNABLES_ADDED";

QProcessEnvironment userEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QString::fromLatin1(kTunablesAdded))) {
        env.remove(QStringLiteral("GLIBC_TUNABLES"));
        env.remove(QString::fromLatin1(kTunablesAdded));
    }
    return env;
}

QProcessEnvironment childEnvironment(const QString& output) {
    QProcessEnvironment env = userEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VEXARO_VIDEO_OUTPUT"), output);
    return env;
}

// One run of the app's child; its figures, with "zap_ms" as this driver saw it.
std::optional<Figures> runApp(const QString& mode, const QString& output, const QString& stream,
                              const QString& size, const QString& build = {},
                              const QString& cache = {}) {
    Child child;
    const QString program = build.isEmpty() ? QCoreApplication::applicationFilePath() : build;
    QProcessEnvironment env = childEnvironment(output);
    if (!cache.isEmpty())
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    child.start(program, {"--child=" + mode, stream, size}, env);
    const bool zap = mode == QLatin1String("zap") || mode == QLatin1String("floor");
    const double firstFrame = zap ? child.waitForLine("FIRST_FRAME", 60'000) : 0;
    QByteArray line;
    if (child.waitForLine("RESULT", zap ? 10'000 : 90'000, &line) < 0 || (zap && firstFrame < 0)) {
        std::fprintf(stderr, "the app's %s run failed:\n%s\n", qPrintable(mode),
                     child.output.constData());
        return std::nullopt;
    }
    Figures f = parseResult(line);
    if (zap)
        f["zap_ms"] = firstFrame;
    return f;
}

std::optional<Figures> runMpvZap(const QString& vo, const QString& stream) {
    Child child;
    child.start(mpvPath(), mpvArguments(vo, kPreview, stream), userEnvironment());
    const double ms = child.waitForLine(bench::kMpvFirstFrame, 60'000);
    if (ms < 0) {
        std::fprintf(stderr, "mpv --vo=%s showed no frame:\n%s\n", qPrintable(vo),
                     child.output.constData());
        return std::nullopt;
    }
    return Figures{{"zap_ms", ms}};
}

// mpv's property over its IPC socket (one request, one answer).
double mpvProperty(QLocalSocket& socket, const char* name) {
    socket.write(QByteArray("{\"command\":[\"get_property\",\"") + name + "\"]}\n");
    socket.flush();
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        if (!socket.waitForReadyRead(100))
            continue;
        buffer += socket.readAll();
        for (const QByteArray& line : buffer.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.contains(QLatin1String("error")) && !o.contains(QLatin1String("event")))
                return o.value(QLatin1String("data")).toDouble(-1);
        }
    }
    return -1;
}

std::optional<Figures> runMpvPlay(const QString& stream, const QRect& geometry) {
    QTemporaryDir dir;
    const QString ipc = dir.filePath(QStringLiteral("mpv.sock"));
    Child child;
    QStringList args = mpvArguments(QStringLiteral("x11"), geometry, stream);
    args.prepend("--input-ipc-server=" + ipc);
    child.start(mpvPath(), args, QProcessEnvironment::systemEnvironment());
    if (child.waitForLine(bench::kMpvFirstFrame, 60'000) < 0)
        return std::nullopt;
    spin(kWarmUpMs);
    QLocalSocket socket;
    socket.connectToServer(ipc);
    if (!socket.waitForConnected(3000))
        return std::nullopt;
    // Frames shown: the frames played less those the output dropped.
    auto shownFrames = [&] {
        return mpvProperty(socket, "estimated-frame-number") -
               mpvProperty(socket, "frame-drop-count");
    };
    const double shown0 = shownFrames();
    const qint64 pid = child.process->processId();
    CpuSpan cpu(pid);
    spin(kMeasureMs);
    Figures f;
    f["process_cpu_pct"] = cpu.processPercent();
    f["ui_thread_cpu_pct"] = cpu.threadPercent();
    f["fps"] = (shownFrames() - shown0) / cpu.seconds();
    return f;
}

int g_rounds = 5;

struct Series {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string& prefix, const Figures& f) {
        for (const auto& [k, v] : f)
            values[prefix + k].push_back(v);
    }
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty()      ? 0
               : v.size() % 2 ? v[v.size() / 2]
                              : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double median(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? 0 : median(it->second);
    }
    // Median with min and max beside it, as counters, and printed as a line.
    void report(benchmark::State& state, const std::string& key, bool counters = true) const {
        auto it = values.find(key);
        if (it == values.end() || it->second.empty())
            return;
        const auto [lo, hi] = std::minmax_element(it->second.begin(), it->second.end());
        if (counters) {
            state.counters[key] = median(it->second);
            state.counters[key + "_min"] = *lo;
            state.counters[key + "_max"] = *hi;
        }
        std::fprintf(stderr, "  %-34s median %9.1f  min %9.1f  max %9.1f  (n=%zu)\n", key.c_str(),
                     median(it->second), *lo, *hi, it->second.size());
    }
};

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// Runs a round's runs in an order that turns each round, so that no side always runs first;
// false, with the bench marked failed, when one fails.
bool runTurned(std::vector<std::function<bool()>>& runs, int round, benchmark::State& state) {
    std::rotate(runs.begin(), runs.begin() + round % runs.size(), runs.end());
    for (auto& run : runs)
        if (!run()) {
            state.SkipWithError("a run failed");
            return false;
        }
    return true;
}

void zapBench(benchmark::State& state, const QString& stream) {
    const bool withMpv = !mpvPath().isEmpty();
    for (auto _ : state) {
        Series s;
        state.counters["load_before"] = loadAverage();
        for (int round = 0; round <= g_rounds; ++round) {
            // Round 0 warms the caches and is not counted; the order turns each round.
            std::vector<std::function<bool()>> runs = {
                [&] {
                    auto f = runApp("zap", "software", stream, "preview");
                    if (f && round)
                        s.add("app_sw_", *f);
                    return bool(f);
                },
                [&] {
                    auto f = withMpv ? runMpvZap("x11", stream) : Figures{};
                    if (f && round && withMpv)
                        s.add("mpv_x11_", *f);
                    return bool(f);
                },
                [&] {
                    auto f = runApp("zap", "opengl", stream, "preview");
                    if (f && round)
                        s.add("app_gl_", *f);
                    return bool(f);
                },
                [&] {
                    auto f = withMpv ? runMpvZap("gpu", stream) : Figures{};
                    if (f && round && withMpv)
                        s.add("mpv_gpu_", *f);
                    return bool(f);
                },
            };
            // The floors: the app's start and window with a first picture and no player.
            for (const char* output : {"software", "opengl"}) {
                const QString o = QString::fromLatin1(output);
                runs.push_back([&, o] {
                    auto f = runApp("floor", o, stream, "preview");
                    if (f && round)
                        s.add(o == QLatin1String("software") ? "floor_sw_" : "floor_gl_", *f);
                    return bool(f);
                });
            }
            // VEXARO_BENCH_OTHER_BUILD: the app's side from another build of this program as well
            // ("other_sw_", "other_gl_"), to set two builds side by side in one run.
            const QString other = qEnvironmentVariable("VEXARO_BENCH_OTHER_BUILD");
            for (const char* output : {"software", "opengl"}) {
                if (other.isEmpty())
                    break;
                const QString o = QString::fromLatin1(output);
                runs.push_back([&, o] {
                    auto f = runApp("zap", o, stream, "preview", other);
                    if (f && round)
                        s.add(o == QLatin1String("software") ? "other_sw_" : "other_gl_", *f);
                    return bool(f);
                });
            }
            if (!runTurned(runs, round, state))
                return;
        }
        state.counters["load_after"] = loadAverage();
        std::fprintf(stderr, "zap (ms from the process's start), load %.1f -> %.1f:\n",
                     state.counters["load_before"].value, state.counters["load_after"].value);
        for (const char* k :
             {"app_sw_zap_ms", "other_sw_zap_ms", "floor_sw_zap_ms", "mpv_x11_zap_ms",
              "app_gl_zap_ms", "other_gl_zap_ms", "floor_gl_zap_ms", "mpv_gpu_zap_ms"})
            s.report(state, k);
        for (const char* side : {"floor_sw_", "floor_gl_"})
            for (const char* step : {"main_ms", "app_made_ms", "engine_found_ms",
                                     "engine_loaded_ms", "first_shown_ms"})
                s.report(state, std::string(side) + step, false);
        for (const char* side : {"app_sw_", "other_sw_", "app_gl_", "other_gl_"})
            for (const char* step :
                 {"main_ms", "app_made_ms", "engine_found_ms", "engine_loaded_ms",
                  "window_shown_ms", "player_ready_ms", "renderer_attached_ms", "open_done_ms",
                  "first_rendered_ms", "first_shown_ms"})
                s.report(state, std::string(side) + step, false);
        if (withMpv) {
            state.counters["sw_over_mpv"] = s.median("app_sw_zap_ms") / s.median("mpv_x11_zap_ms");
            state.counters["gl_over_mpv"] = s.median("app_gl_zap_ms") / s.median("mpv_gpu_zap_ms");
        }
    }
}

void playBench(benchmark::State& state, const QString& label, const QString& stream,
               const QString& size) {
    const bool withMpv = !mpvPath().isEmpty();
    const QRect geometry =
        size == QLatin1String("window") ? QRect(QPoint(0, 0), kWindow) : kPreview;
    for (auto _ : state) {
        Series s;
        state.counters["load_before"] = loadAverage();
        // VEXARO_BENCH_OTHER_BUILD: another build of this program's app side as well ("other_").
        const QString other = qEnvironmentVariable("VEXARO_BENCH_OTHER_BUILD");
        for (int round = 0; round < g_rounds; ++round) {
            std::vector<std::function<bool()>> runs = {
                [&] {
                    auto f = runApp("play", "software", stream, size);
                    if (f)
                        s.add("app_", *f);
                    return bool(f);
                },
            };
            if (withMpv)
                runs.push_back([&] {
                    auto f = runMpvPlay(stream, geometry);
                    if (f)
                        s.add("mpv_", *f);
                    return bool(f);
                });
            if (!other.isEmpty())
                runs.push_back([&] {
                    auto f = runApp("play", "software", stream, size, other);
                    if (f)
                        s.add("other_", *f);
                    return bool(f);
                });
            if (!runTurned(runs, round, state))
                return;
        }
        state.counters["load_after"] = loadAverage();
        std::fprintf(stderr, "play %s at the %s's size, load %.1f -> %.1f:\n", qPrintable(label),
                     qPrintable(size), state.counters["load_before"].value,
                     state.counters["load_after"].value);
        for (const char* side : {"app_", "other_", "mpv_"})
            for (const char* k : {"process_cpu_pct", "ui_thread_cpu_pct", "fps"})
                s.report(state, std::string(side) + k);
        if (withMpv) {
            state.counters["cpu_over_mpv"] =
                s.median("app_process_cpu_pct") / s.median("mpv_process_cpu_pct");
            if (!other.isEmpty())
                state.counters["other_cpu_over_mpv"] =
                    s.median("other_process_cpu_pct") / s.median("mpv_process_cpu_pct");
        }
    }
}

void scalerBench(benchmark::State& state, const QString& label, const QString& stream) {
    for (auto _ : state) {
        Series s;
        state.counters["load_before"] = loadAverage();
        for (int round = 0; round < g_rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool sharp = (side == 0) == (round % 2 == 0);
                auto f = runApp(sharp ? "scaler" : "play", "software", stream, "window");
                if (!f) {
                    state.SkipWithError("a run failed");
                    return;
                }
                s.add(sharp ? "bicubic_" : "fast_bilinear_", *f);
            }
        }
        state.counters["load_after"] = loadAverage();
        std::fprintf(stderr, "scaler, %s at the window's size, load %.1f -> %.1f:\n",
                     qPrintable(label), state.counters["load_before"].value,
                     state.counters["load_after"].value);
        for (const char* side : {"fast_bilinear_", "bicubic_"})
            for (const char* k : {"process_cpu_pct", "ui_thread_cpu_pct", "fps"})
                s.report(state, std::string(side) + k);
        state.counters["bicubic_over_fast"] =
            s.median("bicubic_process_cpu_pct") / s.median("fast_bilinear_process_cpu_pct");
    }
}

// The engine's start with and without the library list the last start left: the floor child
// (software output), each side with a cache folder of its own; "unlisted" has its list removed
// before each start, "listed" keeps it. VEXARO_BENCH_OTHER_BUILD adds that build's floor with
// its own list ("other_listed_").
void engineListBench(benchmark::State& state, const QString& stream) {
    QTemporaryDir caches;
    const QString other = qEnvironmentVariable("VEXARO_BENCH_OTHER_BUILD");
    auto removeList = [](const QString& cache) {
        QDirIterator it(cache, {QStringLiteral("engine-libraries")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
    };
    for (auto _ : state) {
        Series s;
        state.counters["load_before"] = loadAverage();
        for (int round = 0; round <= g_rounds; ++round) {
            std::vector<std::function<bool()>> runs;
            for (const char* side : {"listed_", "unlisted_", "other_listed_"}) {
                const std::string name = side;
                if (name == "other_listed_" && other.isEmpty())
                    continue;
                const QString cache = caches.filePath(QString::fromStdString(name));
                runs.push_back([&, name, cache] {
                    if (name == "unlisted_")
                        removeList(cache);
                    auto f = runApp("floor", "software", stream, "preview",
                                    name == "other_listed_" ? other : QString(), cache);
                    if (f && round)
                        s.add(name, *f);
                    return bool(f);
                });
            }
            if (!runTurned(runs, round, state))
                return;
        }
        state.counters["load_after"] = loadAverage();
        std::fprintf(stderr, "engine list (ms from the process's start), load %.1f -> %.1f:\n",
                     state.counters["load_before"].value, state.counters["load_after"].value);
        for (const char* side : {"listed_", "unlisted_", "other_listed_"})
            for (const char* step :
                 {"engine_found_ms", "engine_loaded_ms", "first_shown_ms", "zap_ms"})
                s.report(state, std::string(side) + step);
    }
}

struct Stream {
    const char* name;
    const char* clip;
    std::unique_ptr<services::LocalServices> services;
};

}  // namespace
}  // namespace vexaro

int main(int argc, char** argv) {
    if (!std::getenv("GLIBC_TUNABLES"))
        setenv(vexaro::kTunablesAdded, "1", 0);
    vexaro::useHugePageHeap(argv);  // as the app starts
    using namespace vexaro;
    if (argc >= 3 && std::strncmp(argv[1], "--child=", 8) == 0) {
        g_mainNs = monotonicNs();
        QApplication app(argc, argv);
        Figures f;
        const QString mode = QString::fromLatin1(argv[1] + 8);
        const int rc = mode == QLatin1String("floor")
                           ? runFloorChild(f)
                           : runChild(mode, QString::fromUtf8(argv[2]),
                                      QString::fromLatin1(argc > 3 ? argv[3] : "preview"), f);
        if (rc == 0)
            printResult(f);
        std::fflush(stdout);
        std::_Exit(rc);  // the player and its window are left to the process end
    }
    // Every child shares one session bus: none starts its own, and none pays for one in its start.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QByteArray session =
            QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).toLocal8Bit();
        if (!session.isEmpty()) {
            std::vector<char*> args = {const_cast<char*>(session.constData()),
                                       const_cast<char*>("--")};
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            if (n > 0) {
                self[n] = '\0';
                args.push_back(self);
                for (int i = 1; i < argc; ++i)
                    args.push_back(argv[i]);
                args.push_back(nullptr);
                execv(session.constData(), args.data());
            }
        }
    }
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(
            stderr,
            "livetv_playback_bench needs an X display (scripts/xsession.sh: start_x_session)\n");
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            g_rounds = std::max(1, std::atoi(argv[i] + 9));
    if (mpvPath().isEmpty())
        std::fprintf(stderr, "mpv is not installed (apt-get install mpv): the app runs alone\n");
    std::vector<Stream> streams;
    streams.push_back({"240p", "live.ts", nullptr});
    streams.push_back({"720p", "live-720p.ts", nullptr});
    streams.push_back({"1080p", "live-1080p.ts", nullptr});
    std::map<std::string, QString> urls;
    for (Stream& s : streams) {
        if (!QFile::exists(
                QDir(QStringLiteral(VEXARO_BENCH_MEDIA_DIR)).filePath(QString::fromLatin1(s.clip))))
            continue;
        services::ServicesOptions options;
        options.mediaDir = QStringLiteral(VEXARO_BENCH_MEDIA_DIR);
        options.liveClip = QString::fromLatin1(s.clip);
        s.services = std::make_unique<services::LocalServices>(options);
        if (!s.services->start(0, loopback::LoopbackHttpServer::Threading::OwnThread)) {
            std::fprintf(stderr, "the local services did not start\n");
            return 1;
        }
        urls[s.name] = s.services->baseUrl() + QStringLiteral("/live/vexaro/demo1234/101.ts");
    }
    // Google Benchmark refuses options it does not know.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) != 0)
            rest.push_back(argv[i]);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    for (const auto& [name, url] : urls) {
        const QString u = url;
        benchmark::RegisterBenchmark(("zap/" + name).c_str(),
                                     [u](benchmark::State& s) { zapBench(s, u); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    if (urls.count("240p")) {
        const QString u = urls["240p"];
        benchmark::RegisterBenchmark("engine_list",
                                     [u](benchmark::State& s) { engineListBench(s, u); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [name, url] : urls) {
        if (name == "240p")
            continue;
        for (const char* size : {"preview", "window"}) {
            const QString u = url, sz = QString::fromLatin1(size),
                          label = QString::fromStdString(name);
            benchmark::RegisterBenchmark(
                ("play/" + name + "/" + size).c_str(),
                [label, u, sz](benchmark::State& s) { playBench(s, label, u, sz); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
        const QString u = url, label = QString::fromStdString(name);
        benchmark::RegisterBenchmark(("scaler/" + name).c_str(),
                                     [label, u](benchmark::State& s) { scalerBench(s, label, u); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
