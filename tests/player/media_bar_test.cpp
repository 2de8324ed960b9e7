// The bars over the real engine: the adapter's streams reach the bar, the end of a movie stops
// it, and the ends of a looping item do not.

#include "bar_fixture.h"
#include "l10n/localization_service.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "support/test_support.h"
#include "views/widgets/player/player_control_bar.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vexaro;
using vexaro::testing::BarWorld;
using vexaro::testing::waitUntil;

namespace {

QString mediaFile(const char* name) { return qEnvironmentVariable("MEDIA_TEST_DIR") + "/" + name; }

class MediaBarTest : public ::testing::Test {
protected:
    // The engine is started once for the whole suite, before any fixture is built. A failure here
    // stops every test in the suite.
    static void SetUpTestSuite() { ASSERT_TRUE(media::startMediaEngine()); }

    LocalizationService l10n;
    BarWorld world;
    std::unique_ptr<media::Player> engine;
    std::unique_ptr<MediaBarPlayer> player;

    void SetUp() override {
        media::PlayerConfiguration c;
        // The "null" audio output lets the engine play without a sound device.
        c.audioOutput = QStringLiteral("null");
        engine = std::make_unique<media::Player>(c);
        player = std::make_unique<MediaBarPlayer>(engine.get());
    }
    void TearDown() override {
        // dispose() returns a future that finishes asynchronously. Waiting up to 10 s for it keeps
        // the members from being destroyed under a player that is still shutting down.
        QFuture<media::MediaStatus> done = engine->dispose();
        waitUntil([&] { return done.isFinished(); }, 10s);
    }

    std::unique_ptr<PlayerControlBar> makeBar(ContentsType type) {
        auto movie = std::make_shared<ContentModel>();
        movie->id = "m1";
        auto episod = std::make_shared<EpisodModel>();
        episod->id = "e1";
        return std::make_unique<PlayerControlBar>(player.get(), type, movie, episod,
                                                  vexaro::testing::recordingCallbacks(world),
                                                  world.services());
    }

    // Requiring a duration over 1 s makes sure the later seek to duration - 500ms lands inside the
    // item, before its end.
    bool openAndPlay() {
        engine->open(media::MediaItem(mediaFile("live.ts")));
        engine->play();
        return waitUntil([&] { return engine->state().playing && engine->state().duration > 1s; },
                         15s);
    }
};

TEST_F(MediaBarTest, PlayingTickAndTheEndOfAMovie) {
    auto bar = makeBar(ContentsType::movie);
    ASSERT_TRUE(openAndPlay());
    // RETRY_COUNT starts at 2 so that one playing tick can be seen resetting it to 0.
    AppConstants::RETRY_COUNT = 2;
    world.second();
    EXPECT_EQ(bar->playerStatus(), PlayerStatus::playing);
    EXPECT_EQ(AppConstants::RETRY_COUNT, 0);

    // Seeking to 500 ms before the end makes the movie reach its end. The movie bar must then
    // stop, record "remove m1", and show the play icon again.
    engine->seek(engine->state().duration - 500ms);
    ASSERT_TRUE(waitUntil([&] { return bar->stopped(); }, 15s));
    EXPECT_TRUE(world.events.contains("remove m1"));
    EXPECT_EQ(static_cast<BarButton*>(bar->playPauseButton())->asset(), "ic_play.png");
}

TEST_F(MediaBarTest, LoopingEpisodePlaysOnOverItsEnds) {
    auto bar = makeBar(ContentsType::episod);
    ASSERT_TRUE(openAndPlay());
    bar->toggleLoop();
    // toggleLoop() reaches the engine asynchronously, so the test waits for the playlist mode
    // before seeking.
    ASSERT_TRUE(
        waitUntil([&] { return engine->state().playlistMode == media::PlaylistMode::loop; }, 5s));
    const auto duration = engine->state().duration;
    engine->seek(duration - 500ms);
    // Past the end and round again.
    ASSERT_TRUE(waitUntil(
        [&] { return engine->state().position > 0us && engine->state().position < 2s; }, 15s));
    // The 300 ms spin gives any end-of-item event time to reach the bar before the test checks
    // that nothing stopped or skipped.
    vexaro::testing::spin(300);
    EXPECT_FALSE(bar->stopped());
    EXPECT_FALSE(world.events.contains("skip next"));

    // Loop off: the next end moves to the next episode.
    bar->toggleLoop();
    ASSERT_TRUE(
        waitUntil([&] { return engine->state().playlistMode == media::PlaylistMode::none; }, 5s));
    // The same seek as before, now with looping off, so the episode bar must ask for the next
    // episode.
    engine->seek(duration - 500ms);
    EXPECT_TRUE(waitUntil([&] { return world.events.contains("skip next"); }, 15s));
}

}  // namespace
