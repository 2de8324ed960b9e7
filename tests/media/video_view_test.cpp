#include "media/mpv_library.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "shared/kit/route_stack.h"
#include "support/test_support.h"
#include "views/widgets/video/full_screen_button.h"
#include "views/widgets/video/seek_bar.h"
#include "views/widgets/video/video_view.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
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
        return waitUntil([&] {
            return v.controller()->textureSize() == QSize(320, 240) && !v.pictureRect().isEmpty();
        }, 10s);
    }

    std::unique_ptr<Player> player;
    std::unique_ptr<VideoView> view;
    std::map<VideoView*, Bar> bars;
};

TEST_F(VideoViewTest, ShowsThePictureContainedAndCentred) {
    makeView({640, 480});
    const QImage before = view->grabFramebuffer();
    EXPECT_EQ(before.pixelColor(320, 240), QColor(Qt::black));  // no picture yet: black ground

    player->open(MediaItem(mediaFile("halves.mp4")));
    ASSERT_TRUE(waitUntil([&] { return view->controller()->attached().isFinished(); }));
    ASSERT_TRUE(view->controller()->attached().result().ok())
        << qPrintable(view->controller()->attached().result().message());
    ASSERT_TRUE(waitForPicture(*view));
    EXPECT_EQ(view->pictureRect(), QRect(0, 0, 640, 480));
    EXPECT_TRUE(view->wakeLockHeld());  // held while the player plays
    waitUntil([&] { return view->grabFramebuffer().pixelColor(320, 100).red() > 180; });
    const QImage shot = view->grabFramebuffer();
    EXPECT_GT(shot.pixelColor(320, 100).red(), 180);   // red half above
    EXPECT_LT(shot.pixelColor(320, 100).blue(), 80);
    EXPECT_GT(shot.pixelColor(320, 380).blue(), 180);  // blue half below
    EXPECT_LT(shot.pixelColor(320, 380).red(), 80);

    // A wide view letterboxes the 4:3 picture left and right.
    view->resize(960, 480);
    waitUntil([&] {
        return view->pictureRect() == QRect(160, 0, 640, 480) && view->grabFramebuffer().pixelColor(480, 100).red() > 180;
    });
    EXPECT_EQ(view->pictureRect(), QRect(160, 0, 640, 480));
    const QImage wide = view->grabFramebuffer();
    EXPECT_EQ(wide.pixelColor(60, 100), QColor(Qt::black));
    EXPECT_GT(wide.pixelColor(480, 100).red(), 180);

    player->pause();
    EXPECT_TRUE(waitUntil([&] { return !view->wakeLockHeld(); }));
}

// The hub's shared live player plays before the preview pane builds its view.
TEST_F(VideoViewTest, ViewAttachedToAPlayingPlayerShowsThePicture) {
    player->open(MediaItem(mediaFile("live.ts")));
    ASSERT_TRUE(waitUntil([&] { return player->state().duration > 0us && player->state().position > 100ms; }));
    makeView({320, 240});
    ASSERT_TRUE(waitForPicture(*view));
    EXPECT_TRUE(waitUntil([&] {
        const QImage shot = view->grabFramebuffer();
        int lit = 0;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8)
                lit += qGray(shot.pixel(x, y)) > 40;
        return lit > 200;
    }, 5s));
}

TEST_F(VideoViewTest, ViewsOfOnePlayerShareTheSurface) {
    auto a = VideoController::forPlayer(player.get());
    auto b = VideoController::forPlayer(player.get());
    EXPECT_EQ(a.get(), b.get());
    Player other;
    EXPECT_NE(VideoController::forPlayer(&other).get(), a.get());
}

TEST_F(VideoViewTest, SubtitleLinesAreDrawnOverThePicture) {
    makeView();
    player->open(MediaItem(mediaFile("tracks.mkv")));
    ASSERT_TRUE(waitUntil([&] { return player->state().tracks.subtitle.size() == 3; }));
    player->setSubtitleTrack(player->state().tracks.subtitle[2]);
    ASSERT_TRUE(waitUntil([&] { return view->subtitleTextShown() == "First cue line"; }));
    // The cue sits at the bottom on its background box.
    auto whiteAtBottom = [&] {
        const QImage shot = view->grabFramebuffer();
        int white = 0;
        for (int y = 380; y < 480; ++y)
            for (int x = 150; x < 490; x += 2)
                white += shot.pixelColor(x, y).lightness() > 230;
        return white;
    };
    EXPECT_TRUE(waitUntil([&] { return whiteAtBottom() > 50; }, 3s)) << whiteAtBottom();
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
    waitUntil([&] { return page->grabFramebuffer().pixelColor(page->width() / 2, page->height() / 4).red() > 180; });
    EXPECT_GT(page->grabFramebuffer().pixelColor(page->width() / 2, page->height() / 4).red(), 180);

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
    ASSERT_TRUE(waitUntil([&] { return player->state().playing && player->state().position > 200ms; }, 10s));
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
    waitUntil([&] { return view->grabFramebuffer().pixelColor(320, 100) == QColor(Qt::black); });
    EXPECT_EQ(view->grabFramebuffer().pixelColor(320, 100), QColor(Qt::black));
}

}  // namespace
