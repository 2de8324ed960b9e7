#include "media/media_devices.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "shared/kit/route_stack.h"
#include "support/test_support.h"
#include "views/widgets/video/full_screen_button.h"
#include "views/widgets/video/seek_bar.h"
#include "shared/widgets/window_shell.h"
#include "views/widgets/player/player_window.h"
#include "views/widgets/video/video_view.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QOpenGLWidget>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <QVBoxLayout>
#include <QTest>

using namespace std::chrono_literals;
using namespace vexaro;
using namespace vexaro::media;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

namespace {

QString mediaFile(const char* name) { return qEnvironmentVariable("MEDIA_TEST_DIR") + "/" + name; }

// A bottom bar like the control bars place: the seek bar and the full-screen button.
struct Bar {
    SeekBar* seek = nullptr;
    FullScreenButton* button = nullptr;
};

class VideoViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startMediaEngine()); }
    void SetUp() override {
        PlayerConfiguration c;
        c.audioOutput = "null";
        player = std::make_unique<Player>(c);
    }
    void TearDown() override {
        view.reset();
        player.reset();
    }
    void makeView(QSize size = {640, 480}, std::optional<VideoControlsTheme> theme = std::nullopt) {
        VideoViewOptions options;
        options.controlsTheme = theme;
        options.controlsBuilder = [this](VideoView& v) {
            auto* controls = new QWidget;
            auto* row = new QHBoxLayout(controls);
            auto* seek = new SeekBar(v.player());
            auto* button = new FullScreenButton;
            row->addWidget(seek);
            row->addWidget(button);
            row->setAlignment(Qt::AlignBottom);
            bars[&v] = Bar{seek, button};
            return controls;
        };
        options.subtitles.font.setPixelSize(40);
        view = std::make_unique<VideoView>(VideoController::forPlayer(player.get()), options);
        view->resize(size);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    bool waitForPicture(VideoView& v) {
        return waitUntil(
            [&] {
                return v.controller()->textureSize() == QSize(320, 240) &&
                       !v.pictureRect().isEmpty();
            },
            10s);
    }

    std::unique_ptr<Player> player;
    std::unique_ptr<VideoView> view;
    std::map<VideoView*, Bar> bars;
};

// The output this run was started for: software unless VEXARO_VIDEO_OUTPUT forces OpenGL (this
// machine has no GPU render node; with one, OpenGL is the default).
VideoOutputPath expectedPath() {
    return videoOutputPathFor(qEnvironmentVariable("VEXARO_VIDEO_OUTPUT"), presentMediaDevices());
}

TEST(VideoOutputPath, SoftwareWithoutAGpuOpenGLWithOneOrWhenForced) {
    const QStringList none = {"/dev/snd/pcmC0D0p"};
    const QStringList gpu = {"/dev/dri/renderD128"};
    const QStringList nvidia = {"/dev/nvidia0"};
    struct Row {
        const char* forced;
        QStringList devices;
        VideoOutputPath path;
    } rows[] = {
        {"", none, VideoOutputPath::Software},       {"", gpu, VideoOutputPath::OpenGL},
        {"", nvidia, VideoOutputPath::OpenGL},       {"opengl", none, VideoOutputPath::OpenGL},
        {" OpenGL ", none, VideoOutputPath::OpenGL}, {"software", gpu, VideoOutputPath::Software},
        {"sw", gpu, VideoOutputPath::Software},      {"bogus", none, VideoOutputPath::Software},
        {"bogus", gpu, VideoOutputPath::OpenGL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.forced) + " " + r.devices.join(",").toStdString());
        EXPECT_EQ(videoOutputPathFor(r.forced, r.devices), r.path);
    }
    EXPECT_EQ(VideoController::outputPath(), expectedPath());
    if (qEnvironmentVariableIsEmpty("VEXARO_VIDEO_OUTPUT") && !gpuPresent(presentMediaDevices())) {
        EXPECT_EQ(VideoController::outputPath(), VideoOutputPath::Software);
    }
}

// One scaler thread up to a 1920×1080 screen (a frame there takes a few milliseconds on one
// core, and a pool's hand-offs cost more than they save); larger screens get one per 1920×1080,
// never more than the cores, so a full-screen frame stays within its time.
TEST(SoftwareScalerThreads, OnePerFullHdOfTheLargestScreen) {
    const int cores = std::max(1, QThread::idealThreadCount());
    struct Row {
        qint64 pixels;
        int threads;
    } rows[] = {
        {0, 1},
        {830 * 460, 1},
        {1920 * 1080, 1},
        {1920 * 1200, std::min(2, cores)},
        {2560 * 1440, std::min(2, cores)},
        {3840 * 2160, std::min(4, cores)},
        {7680 * 4320, std::min(16, cores)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pixels);
        EXPECT_EQ(softwareScalerThreads(r.pixels), r.threads);
    }
}

TEST_F(VideoViewTest, ShowsThePictureContainedAndCentred) {
    makeView({640, 480});
    // Only the OpenGL output puts an OpenGL widget into the window.
    const bool gl = expectedPath() == VideoOutputPath::OpenGL;
    EXPECT_EQ(view->controller()->path(), expectedPath());
    EXPECT_EQ(qobject_cast<QOpenGLWidget*>(view->pictureLayer()) != nullptr, gl);
    const QImage before = view->grabPicture();
    EXPECT_EQ(before.pixelColor(320, 240), QColor(Qt::black));  // no picture yet: black ground

    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitUntil([&] { return view->controller()->attached().isFinished(); }));
    ASSERT_TRUE(view->controller()->attached().result().ok())
        << qPrintable(view->controller()->attached().result().message());
    ASSERT_TRUE(waitForPicture(*view));
    EXPECT_EQ(view->pictureRect(), QRect(0, 0, 640, 480));
    EXPECT_TRUE(view->wakeLockHeld());  // held while the player plays
    waitUntil([&] { return view->grabPicture().pixelColor(320, 100).red() > 180; });
    const QImage shot = view->grabPicture();
    EXPECT_GT(shot.pixelColor(320, 100).red(), 180);  // red half above
    EXPECT_LT(shot.pixelColor(320, 100).blue(), 80);
    EXPECT_GT(shot.pixelColor(320, 380).blue(), 180);  // blue half below
    EXPECT_LT(shot.pixelColor(320, 380).red(), 80);

    // A wide view letterboxes the 4:3 picture left and right.
    view->resize(960, 480);
    waitUntil([&] {
        return view->pictureRect() == QRect(160, 0, 640, 480) &&
               view->grabPicture().pixelColor(480, 100).red() > 180;
    });
    EXPECT_EQ(view->pictureRect(), QRect(160, 0, 640, 480));
    const QImage wide = view->grabPicture();
    EXPECT_EQ(wide.pixelColor(60, 100), QColor(Qt::black));
    EXPECT_GT(wide.pixelColor(480, 100).red(), 180);

    if (!gl) {
        // Drawn at the view's size in device pixels; the window never turned to OpenGL.
        EXPECT_EQ(view->controller()->frame().size(), QSize(640, 480) * view->devicePixelRatio());
        EXPECT_EQ(view->windowHandle()->surfaceType(), QSurface::RasterSurface);
        // The engine took the scaler's thread count (an option it did not know would be dropped).
        qint64 largest = 0;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QSizeF size = QSizeF(screen->size()) * screen->devicePixelRatio();
            largest = std::max(largest, qint64(size.width()) * qint64(size.height()));
        }
        QFuture<QString> threads = player->propertyText("zimg-threads");
        ASSERT_TRUE(waitUntil([&] { return threads.isFinished(); }));
        EXPECT_EQ(threads.result(), QString::number(softwareScalerThreads(largest)));
    }

    player->pause();
    EXPECT_TRUE(waitUntil([&] { return !view->wakeLockHeld(); }));
}

// The hub's shared live player plays before the preview pane builds its view.
TEST_F(VideoViewTest, ViewAttachedToAPlayingPlayerShowsThePicture) {
    player->open(MediaItem(mediaFile("live.ts")));
    ASSERT_TRUE(waitUntil(
        [&] { return player->state().duration > 0us && player->state().position > 100ms; }));
    makeView({320, 240});
    ASSERT_TRUE(waitForPicture(*view));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage shot = view->grabPicture();
            int lit = 0;
            for (int y = 0; y < shot.height(); y += 8)
                for (int x = 0; x < shot.width(); x += 8)
                    lit += qGray(shot.pixel(x, y)) > 40;
            return lit > 200;
        },
        5s));
}

bool redAboveBlue(VideoView& v) {
    const QImage shot = v.grabPicture();
    const QRect p = v.pictureRect();
    if (p.isEmpty() || shot.isNull())
        return false;
    const qreal dpr = shot.devicePixelRatio();
    const QColor top =
        shot.pixelColor((QPointF(p.center().x(), p.top() + p.height() / 4.0) * dpr).toPoint());
    const QColor bottom =
        shot.pixelColor((QPointF(p.center().x(), p.bottom() - p.height() / 4.0) * dpr).toPoint());
    return top.red() > 180 && top.blue() < 80 && bottom.blue() > 180 && bottom.red() < 80;
}

// The live preview and the full-window player are two views of one player: one surface, both
// showing the picture; the software output draws for the largest view on screen.
TEST_F(VideoViewTest, ViewsOfOnePlayerShareTheSurface) {
    auto a = VideoController::forPlayer(player.get());
    auto b = VideoController::forPlayer(player.get());
    EXPECT_EQ(a.get(), b.get());
    Player other;
    EXPECT_NE(VideoController::forPlayer(&other).get(), a.get());

    makeView({320, 240});
    VideoView full(VideoController::forPlayer(player.get()));
    full.resize(960, 540);
    full.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&full));
    EXPECT_EQ(full.controller().get(), view->controller().get());
    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitForPicture(*view));
    EXPECT_TRUE(waitUntil([&] { return redAboveBlue(*view) && redAboveBlue(full); }, 10s));
    EXPECT_EQ(full.pictureRect(), QRect(120, 0, 720, 540));
    if (view->controller()->path() == VideoOutputPath::Software) {
        const qreal dpr = full.devicePixelRatio();
        EXPECT_TRUE(waitUntil(
            [&] { return view->controller()->frame().size() == QSize(720, 540) * dpr; }, 5s));
        // With the large one hidden, frames are drawn at the preview's size.
        full.hide();
        EXPECT_TRUE(waitUntil(
            [&] { return view->controller()->frame().size() == QSize(320, 240) * dpr; }, 5s));
        EXPECT_TRUE(waitUntil([&] { return redAboveBlue(*view); }, 5s));
    }
}

// Picture-in-picture makes the window small and on top (a new native window) and back: the
// picture shows all the way.
TEST_F(VideoViewTest, PictureInPictureRoundTripKeepsThePicture) {
    WindowShell shell;
    shell.resize(1280, 720);
    auto* column = new QVBoxLayout(&shell);
    column->setContentsMargins(0, 0, 0, 0);
    auto* v = new VideoView(VideoController::forPlayer(player.get()));
    column->addWidget(v);
    shell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitForPicture(*v));
    EXPECT_TRUE(waitUntil([&] { return redAboveBlue(*v); }, 10s));

    ShellPlayerWindow pip;
    pip.enterPictureInPicture(v, PlayerWindow::bottomRight);
    ASSERT_TRUE(waitUntil([&] { return shell.size() == PlayerWindow::kPipSize; }, 5s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    EXPECT_TRUE(waitUntil([&] { return v->size() == shell.size() && redAboveBlue(*v); }, 10s));
    pip.leavePictureInPicture(v);
    ASSERT_TRUE(waitUntil([&] { return shell.width() >= 1280 && shell.height() >= 720; }, 5s));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
    EXPECT_TRUE(waitUntil([&] { return v->size() == shell.size() && redAboveBlue(*v); }, 10s));
    if (v->controller()->path() == VideoOutputPath::Software) {
        EXPECT_EQ(shell.windowHandle()->surfaceType(), QSurface::RasterSurface);
    }
}

TEST_F(VideoViewTest, SubtitleLinesAreDrawnOverThePicture) {
    makeView();
    player->open(MediaItem(mediaFile("tracks.mkv")));
    ASSERT_TRUE(waitUntil([&] { return player->state().tracks.subtitle.size() == 3; }));
    player->setSubtitleTrack(player->state().tracks.subtitle[2]);
    ASSERT_TRUE(waitUntil([&] { return view->subtitleTextShown() == "First cue line"; }));
    // The cue sits at the bottom on its background box.
    auto whiteAtBottom = [&] {
        const QImage shot = view->grabPicture();
        int white = 0;
        for (int y = 380; y < 480; ++y)
            for (int x = 150; x < 490; x += 2)
                white += shot.pixelColor(x, y).lightness() > 230;
        return white;
    };
    EXPECT_TRUE(waitUntil([&] { return whiteAtBottom() > 50; }, 3s)) << whiteAtBottom();

    // While the controls' bottom bar shows, the text sits above its seek bar; without it, lower.
    const auto lowestWhite = [&] {
        const QImage shot = view->grabPicture();
        for (int y = shot.height() - 1; y >= 0; --y)
            for (int x = 150; x < 490; x += 2)
                if (shot.pixelColor(x, y).lightness() > 230)
                    return y;
        return -1;
    };
    SeekBar* seek = bars[view.get()].seek;
    const int seekTop = seek->mapTo(view.get(), QPoint(0, 0)).y();
    EXPECT_LT(lowestWhite(), seekTop);
    EXPECT_LT(view->subtitleArea().bottom(), seekTop);
    seek->parentWidget()->hide();
    EXPECT_TRUE(waitUntil([&] { return lowestWhite() > seekTop; }, 3s))
        << lowestWhite() << " " << seekTop;
    EXPECT_EQ(view->subtitleArea().bottom(), view->rect().bottom());
}

TEST(SubtitleText, JoinsNonBlankTrimmedLines) {
    EXPECT_EQ(subtitleText({" one ", "  "}), "one");
    EXPECT_EQ(subtitleText({"one", "two"}), "one\ntwo");
    EXPECT_EQ(subtitleText({"", ""}), "");
    struct Row {
        QSize area;
        double scale;
    } rows[] = {{{960, 540}, 0.5}, {{1920, 1080}, 1.0}, {{3840, 2160}, 1.0}, {{0, 0}, 0.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.area.width());
        EXPECT_DOUBLE_EQ(subtitleScale(r.area), r.scale);
    }
}

TEST_F(VideoViewTest, FullScreenButtonEntersAndLeaves) {
    makeView();
    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitForPicture(*view));
    Bar host = bars[view.get()];
    EXPECT_FALSE(host.button->showsExit());
    QTest::mouseClick(host.button, Qt::LeftButton);
    VideoView* page = view->fullScreenView();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isFullScreen());
    EXPECT_FALSE(view->isFullScreen());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page->window()));
    EXPECT_TRUE(waitUntil([&] { return page->window()->isFullScreen(); }));
    EXPECT_FALSE(page->wakeLockHeld());
    // The page shows the same picture.
    ASSERT_TRUE(waitUntil([&] { return page->pictureRect().height() == page->height(); }));
    waitUntil([&] {
        return page->grabPicture().pixelColor(page->width() / 2, page->height() / 4).red() > 180;
    });
    EXPECT_GT(page->grabPicture().pixelColor(page->width() / 2, page->height() / 4).red(), 180);

    // Entering again from the host does nothing; the page's own button leaves.
    view->enterFullScreen();
    EXPECT_EQ(view->fullScreenView(), page);
    Bar inPage = bars[page];
    EXPECT_TRUE(inPage.button->showsExit());
    QPointer<QWidget> pageWindow = page->window();
    QTest::mouseClick(inPage.button, Qt::LeftButton);
    EXPECT_TRUE(pageWindow.isNull() || !pageWindow->isVisible());
    EXPECT_EQ(view->fullScreenView(), nullptr);
    view->exitFullScreen();  // outside the page: nothing happens
}

// The seek bar and the full-screen button take their look from the view's controls theme, in
// the view and in its full-screen page alike; without one, from the player repository's.
TEST_F(VideoViewTest, ControlsTakeTheViewsTheme) {
    VideoControlsTheme theme = PlayerRepository::setPlayerTheme();
    theme.seekBarPositionColor = 0xFFFF0000;
    theme.seekBarArea = 30;
    theme.buttonSize = 44;
    makeView({640, 480}, theme);
    for (VideoView* v : {view.get(), (view->enterFullScreen(), view->fullScreenView())}) {
        ASSERT_NE(v, nullptr);
        SCOPED_TRACE(v->isFullScreen() ? "full-screen page" : "view");
        const Bar b = bars[v];
        EXPECT_EQ(b.seek->theme().played, QColor(Qt::red));
        EXPECT_EQ(b.seek->height(), 30);
        EXPECT_EQ(b.button->size(), QSize(44, 44));
    }
    view->exitFullScreen();

    bars.clear();
    view.reset();
    makeView();
    const Bar plain = bars[view.get()];
    EXPECT_EQ(plain.seek->theme().played, QColor(Qt::white));
    EXPECT_EQ(plain.seek->theme().track, QColor::fromRgba(0x3DFFFFFF));
    EXPECT_EQ(plain.seek->height(), 36);
    EXPECT_EQ(plain.button->size(), QSize(28, 28));
}

// Inside a screen of the window's route stack the full-screen page is one more route of that
// stack, not a window of its own; leaving it gives the window its state back.
TEST_F(VideoViewTest, FullScreenPageIsARouteOfTheWindow) {
    QWidget window;
    window.resize(800, 600);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* stack = new kit::RouteStack(&window);
    column->addWidget(stack);
    auto* host = new kit::Screen;
    auto* hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    auto* hostView = new VideoView(VideoController::forPlayer(player.get()), {}, host);
    hostColumn->addWidget(hostView);
    auto pushed = stack->push(host);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    hostView->enterFullScreen();
    VideoView* page = hostView->fullScreenView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(page->window(), &window);
    EXPECT_TRUE(page->isFullScreen());
    EXPECT_TRUE(waitUntil([&] { return window.isFullScreen(); }, 5s));
    page->exitFullScreen();
    EXPECT_EQ(hostView->fullScreenView(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return stack->depth() == 1 && !window.isFullScreen(); }, 5s));
}

// A minimised window is the application in the background: the view pauses its player and never
// resumes it when the window comes back.
TEST_F(VideoViewTest, MinimisingPausesAndRestoringDoesNotResume) {
    makeView();
    player->open(MediaItem(mediaFile("live.ts")));
    ASSERT_TRUE(waitUntil(
        [&] { return player->state().playing && player->state().position > 200ms; }, 10s));
    view->showMinimized();
    EXPECT_TRUE(waitUntil([&] { return !player->state().playing; }, 5s));
    view->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    spin(500);
    EXPECT_FALSE(player->state().playing);
}

TEST_F(VideoViewTest, SeekBarReleaseSeeksToThatFraction) {
    makeView({800, 450});
    player->open(MediaItem(mediaFile("live.ts")));
    ASSERT_TRUE(waitUntil([&] { return player->state().duration > 0us; }));
    player->pause();
    SeekBar* bar = bars[view.get()].seek;
    const QRect track = bar->rect().adjusted(16, 0, -16, 0);
    const QPoint at(track.left() + track.width() * 3 / 4, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    EXPECT_NEAR(bar->playedFraction(), 0.75, 0.01);
    const auto target = player->state().duration * 3 / 4;
    EXPECT_TRUE(waitUntil([&] {
        const auto d = player->state().position - target;
        return d < 300ms && d > -300ms;
    }));
}

TEST_F(VideoViewTest, DisposeReleasesTheSurfaceAndTheViewTurnsBlack) {
    makeView();
    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitForPicture(*view));
    player->dispose();
    ASSERT_TRUE(waitUntil([&] { return !view->controller()->hasSurface(); }));
    waitUntil([&] { return view->grabPicture().pixelColor(320, 100) == QColor(Qt::black); });
    EXPECT_EQ(view->grabPicture().pixelColor(320, 100), QColor(Qt::black));
}

}  // namespace
