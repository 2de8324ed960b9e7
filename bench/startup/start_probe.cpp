// The app as it starts (main.cpp's steps: the allocator's restart, the start-up sequence, the
// shell), with stamps of what the user sees, for startup_bench. Every
// stamp is a line "MARK name ms", the milliseconds since the driver started the process
// (VEXARO_BENCH_START_NS). A step counts as drawn once the window flush that followed its paint
// has returned. `VEXARO_BENCH_PROBE` chooses the walk:
//   live    as soon as home shows: Left, Left, Enter (Live TV), each key once the last one took
//           effect (the first marks Live TV, whose tile takes the keyboard after a redraw); ends at the preview's first
//           frame on the screen, once the catalogue is loaded too
//   movies  once home takes keys and the catalogue is loaded: the Movies tile, Enter; then five
//           category moves (Down) and five tile moves (Right, Left, ...) on the movies page, each timed
//           from the key to its result drawn
// Stamps: main (after the allocator's restart), app (application object), sequence (start-up
// sequence done), window (first flush), the start-up run's stages, screen_home, home_keys (a
// tile has the keyboard after the first key), loading/loaded (the catalogue), keys_sent, hub_title (the hub's title
// drawn), video_view (the preview is made), first_frame.

#include "app_main.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "logger_setup.h"
#include "repositories/playlist/playlist_repository.h"
#include "shared/config/huge_page_heap.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "support/child_process.h"
#include "views/app/my_app.h"
#include "views/contents/content_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/widgets/video/video_controller.h"
#include "views/widgets/video/video_view.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

namespace vexaro {
namespace {

using bench::monotonicNs;
using bench::sinceStartMs;

std::set<std::string> g_marked;

void mark(const char* name, double ms) {
    std::printf("MARK %s %.1f\n", name, ms);
    std::fflush(stdout);
}

// Once per name.
void markNow(const char* name) {
    if (g_marked.insert(name).second)
        mark(name, sinceStartMs(monotonicNs()));
}

// Watches paints and the window flushes after them. A step waits for a widget (or a predicate
// on a painted widget) to be painted; it is drawn when the flush after that paint returns.
class ProbeApplication : public QApplication {
public:
    using QApplication::QApplication;

    // `painted` is asked for every widget painted until it holds; `drawn` runs after the flush.
    void await(std::function<bool(QWidget*)> painted, std::function<void(qint64 ns)> drawn) {
        m_painted = std::move(painted);
        m_drawn = std::move(drawn);
        m_hit = false;
    }
    bool awaiting() const { return bool(m_drawn); }

    bool notify(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Paint && m_painted && !m_hit && receiver->isWidgetType())
            m_hit = m_painted(static_cast<QWidget*>(receiver));
        const bool result = QApplication::notify(receiver, event);
        if ((type == QEvent::UpdateRequest || type == QEvent::Expose) &&
            (receiver->isWindowType() ||
             (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow()))) {
            markNow("window");
            if (m_hit && m_drawn) {
                auto drawn = std::exchange(m_drawn, {});
                m_painted = {};
                m_hit = false;
                drawn(monotonicNs());
            }
        }
        return result;
    }

private:
    std::function<bool(QWidget*)> m_painted;
    std::function<void(qint64)> m_drawn;
    bool m_hit = false;
};

ProbeApplication* probeApp() {
    return static_cast<ProbeApplication*>(QCoreApplication::instance());
}

void sendKey(int key) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget()
                                              : views::MyApp::instance()->window();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &up);
}

// Polls `ready` on the event loop every 2 ms, then runs `then`.
void when(std::function<bool()> ready, std::function<void()> then) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, ready = std::move(ready), then = std::move(then)] {
                         if (!ready())
                             return;
                         timer->stop();
                         timer->deleteLater();
                         then();
                     });
    timer->start();
}

class Probe {
public:
    explicit Probe(views::MyApp& app) : m_app(app) {
        QObject::connect(
            &ServiceRegistry::instance().get<PlaylistRepository>(),
            &PlaylistRepository::stageReached, &app, [](PlaylistRepository::RunStage stage) {
                const char* name =
                    QMetaEnum::fromType<PlaylistRepository::RunStage>().valueToKey(int(stage));
                markNow((std::string("stage_") + name).c_str());
            });
        QObject::connect(&app, &views::MyApp::screenShown, &app, [this](const QString& name) {
            if (name == QLatin1String("home") && !m_homeSeen) {
                m_homeSeen = true;
                markNow("screen_home");
                onHome();
            }
        });
        if (auto* content = app.locator().find<ContentBloc>())
            content->listen(&app, [this](const ContentState& s) {
                if (s.status == ContentProcessStatus::LOADING)
                    markNow("loading");
                if (s.status == ContentProcessStatus::LOADED) {
                    markNow("loaded");
                    m_loaded = true;
                }
            });
    }

private:
    views::HomeScreen* home() const {
        return qobject_cast<views::HomeScreen*>(m_app.routes()->top());
    }
    ContentsScreen* hub() const { return qobject_cast<ContentsScreen*>(m_app.routes()->top()); }

    // As a user types at a fresh home: the first arrow marks Live TV, whose tile takes the
    // keyboard once the screen has redrawn; the next keys go once it has.
    void onHome() {
        QTimer::singleShot(10'000, &m_app, [this] {
            if (!g_marked.count("home_keys"))
                std::fprintf(
                    stderr,
                    "home takes no keys after 10 s: marked %d, focus %s, active window %d\n",
                    home() ? home()->markedTile() : -2,
                    QApplication::focusWidget()
                        ? QApplication::focusWidget()->metaObject()->className()
                        : "none",
                    QApplication::activeWindow() == m_app.window());
        });
        when([this] { return home() && QApplication::focusWidget(); },
             [this] {
                 markNow("first_key");
                 sendKey(Qt::Key_Left);
                 when([this] { return home() && home()->focusedTile() == views::kTileLiveTv; },
                      [this] {
                          markNow("home_keys");
                          if (qEnvironmentVariable("VEXARO_BENCH_PROBE") == QLatin1String("movies"))
                              when([this] { return m_loaded; }, [this] { openMovies(); });
                          else
                              openLive();
                      });
             });
    }

    // The hub's title drawn after Enter; then `next`.
    void enterTile(const char* name, std::function<void()> next) {
        const qint64 t0 = monotonicNs();
        probeApp()->await(
            [this](QWidget* w) {
                ContentsScreen* h = hub();
                return h && w == h->titleLabel() && !h->titleLabel()->text().isEmpty();
            },
            [t0, next](qint64 ns) {
                mark("hub_title", sinceStartMs(ns));
                mark("enter_to_title", double(ns - t0) / 1e6);
                next();
            });
        markNow(name);
        sendKey(Qt::Key_Return);
    }

    void openLive() {
        sendKey(Qt::Key_Left);
        if (home()->markedTile() != views::kTileLiveTv) {
            std::fprintf(stderr, "Left, Left marked tile %d, not Live TV\n", home()->markedTile());
            ProcessExit::exitProcess(3);
            return;
        }
        enterTile("keys_sent", [this] { awaitFrame(); });
    }

    void awaitFrame() {
        probeApp()->await(
            [this](QWidget* w) {
                VideoView* view = VideoView::of(w);
                if (!view)
                    return false;
                markNow("video_view");
                m_view = view;
                return w == view->pictureLayer() && view->controller()->textureSize().width() > 1 &&
                       !view->controller()->frame().isNull();
            },
            [this](qint64 ns) {
                mark("first_frame", sinceStartMs(ns));
                // The stream the preview plays, for the driver's mpv run on the same one.
                const QString file = qEnvironmentVariable("VEXARO_BENCH_STREAM_FILE");
                if (m_view && !file.isEmpty()) {
                    m_view->player()
                        ->propertyText(QStringLiteral("path"))
                        .then(&m_app, [this, file](QString path) {
                            QFile out(file);
                            if (out.open(QIODevice::WriteOnly))
                                out.write(path.toUtf8());
                            m_pathWritten = true;
                        });
                } else {
                    m_pathWritten = true;
                }
                when([this] { return m_loaded && m_pathWritten; },
                     [] { ProcessExit::exitProcess(0); });
            });
    }

    ContentScreen* moviesPage() const {
        ContentsScreen* h = hub();
        return h ? h->findChild<ContentScreen*>() : nullptr;
    }

    void openMovies() {
        sendKey(Qt::Key_Right);
        if (home()->markedTile() != views::kTileMovies ||
            home()->focusedTile() != views::kTileMovies) {
            std::fprintf(stderr, "Right marked tile %d, not Movies\n", home()->markedTile());
            ProcessExit::exitProcess(3);
            return;
        }
        QTimer::singleShot(300, &m_app, [this] { enterMovies(); });
    }

    void enterMovies() {
        enterTile("keys_sent", [this] {
            // The page's first build and its lists shown, before the first move.
            when(
                [this] {
                    ContentScreen* page = moviesPage();
                    return page && page->isVisible() && page->shownItemCount() > 0 &&
                           !page->findsItems() && page->inCategories();
                },
                [this] {
                    markNow("movies_shown");
                    QTimer::singleShot(300, [this] { move(0); });
                });
        });
    }

    // Moves of each kind: 5, or VEXARO_BENCH_MOVES (many, to profile them).
    static int moves() {
        static const int n = qEnvironmentVariableIntValue("VEXARO_BENCH_MOVES") > 0
                                 ? qEnvironmentVariableIntValue("VEXARO_BENCH_MOVES")
                                 : 5;
        return n;
    }

    // The first moves go down the categories, the next along the tiles (after one Right into the grid).
    void move(int n) {
        ContentScreen* page = moviesPage();
        if (!page) {
            ProcessExit::exitProcess(3);
            return;
        }
        if (n == 2 * moves()) {
            ProcessExit::exitProcess(0);
            return;
        }
        if (n == moves() && page->inCategories()) {
            sendKey(Qt::Key_Right);
            QTimer::singleShot(300, [this, n] { move(n); });
            return;
        }
        const bool category = n < moves();
        // Tiles: right and back left, so that no move meets the row's end.
        const bool back = !category && (n - moves()) % 2 == 1;
        const int target = (category ? page->categoryIndex() : page->tileIndex()) + (back ? -1 : 1);
        const qint64 t0 = monotonicNs();
        QPointer<ContentScreen> guard(page);
        probeApp()->await(
            [guard, category, target](QWidget* w) {
                if (!guard || w != guard->gridView()->viewport())
                    return false;
                if (category)
                    return guard->categoryIndex() == target && !guard->findsItems() &&
                           !guard->showsLoading();
                return guard->tileIndex() == target;
            },
            [this, n, t0, category, guard](qint64 ns) {
                const std::string name =
                    (category ? "category_" : "tile_") + std::to_string(category ? n : n - moves());
                mark(name.c_str(), double(ns - t0) / 1e6);
                if (category && guard && guard->selectedCategory() &&
                    qEnvironmentVariableIsSet("VEXARO_BENCH_SAY_CATEGORY"))
                    std::fprintf(stderr, "%s: %s (%d items)\n", name.c_str(),
                                 qPrintable(guard->selectedCategory()->id),
                                 guard->shownItemCount());
                m_moved = n + 1;
                QTimer::singleShot(300, [this, n] { move(n + 1); });
            });
        QTimer::singleShot(30'000, &m_app, [n, this] {
            if (m_moved < n + 1) {
                std::fprintf(stderr, "move %d was not drawn in 30 s\n", n);
                ProcessExit::exitProcess(3);
            }
        });
        sendKey(category ? Qt::Key_Down : back ? Qt::Key_Left : Qt::Key_Right);
        // The key's own handling, apart from what is drawn after it.
        const std::string name =
            (category ? "key_category_" : "key_tile_") + std::to_string(category ? n : n - moves());
        mark(name.c_str(), double(monotonicNs() - t0) / 1e6);
    }

    views::MyApp& m_app;
    bool m_homeSeen = false;
    bool m_loaded = false;
    bool m_pathWritten = false;
    int m_moved = 0;
    QPointer<VideoView> m_view;
};

}  // namespace
}  // namespace vexaro

// What main.cpp and runVexaro do, with the probe attached once the shell exists.
int main(int argc, char** argv) {
    using namespace vexaro;
    useHugePageHeap(argv);
    mark("main", sinceStartMs(monotonicNs()));
    initRootLogger();
    QApplication::setApplicationName(QStringLiteral("Vexaro"));
    ProbeApplication app(argc, argv);
    mark("app", sinceStartMs(monotonicNs()));
    // Hover selects a home tile, and the display's pointer stays where the last program left it:
    // the walk starts with it in the screen's bottom-left corner, over no tile, as a user's keys
    // at a fresh home would find it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QCursor::setPos(screen->geometry().left() + 4, screen->geometry().bottom() - 4);
    ProcessExit::installSignalHandlers();
    QString error;
    if (const int failed = runStartupSequence(StartupOptions{}, &error); failed != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        ProcessExit::finish();
        return failed;
    }
    mark("sequence", sinceStartMs(monotonicNs()));
    std::unique_ptr<Probe> probe;
    QTimer::singleShot(0, &app,
                       [&probe] { probe = std::make_unique<Probe>(*views::MyApp::instance()); });
    const int code = views::runShell({});
    probe.reset();
    ServiceRegistry::instance().reset();
    return code;
}
