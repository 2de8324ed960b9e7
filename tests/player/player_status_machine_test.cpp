/*
 * These tests check PlayerStatusMachine, which turns one Sample per second (playing, buffering,
 * duration) into a PlayerStatus. It keeps its counts in the global AppConstants::RETRY_COUNT and
 * BUFFERING_COUNT, and tick() returns true when the stream should be re-opened. A table runs
 * sample sequences from chosen start states and counter values. Other tests cover the stopped
 * machine, the overlay choice, and machines that share one player through attach(), where only the
 * machine attached last counts. The BarTick tests run the same rules inside a PlayerControlBar
 * over a FakePlayer, with world.second() driving each tick. Because the counters are global, each
 * test sets them before it relies on them.
 */
#include "bar_fixture.h"
#include "shared/utils/app_constants.h"
#include "views/widgets/player/player_control_bar.h"
#include "views/widgets/player/player_status_machine.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vexaro;
using vexaro::testing::BarWorld;
using vexaro::testing::FakePlayer;
using Sample = PlayerStatusMachine::Sample;
using Overlay = PlayerStatusMachine::Overlay;

namespace {

const Sample kPlaying{true, false, 10s};
// A playing sample with at most 100 ms of duration is treated as buffering. 101 ms is the smallest
// duration here that counts as playing.
const Sample kPlayingNoDuration{true, false, 100ms};
const Sample kPlayingJustOver{true, false, 101ms};
const Sample kBuffering{false, true, 0s};
const Sample kIdle{false, false, 0s};

// retry and buffering are written into the global counters after driveTo(). samples are fed in
// order. refreshes is how many ticks returned true.
struct TickCase {
    const char* name;
    int retry, buffering;  // counters before the run
    PlayerStatus start;
    std::vector<Sample> samples;
    PlayerStatus status;
    int retryAfter, bufferingAfter, refreshes;
};

// Only the buffering and error starts need driving. Error is reached the way the table shows: with
// retries already at 3, one idle tick gives error. Any other start leaves the machine in the state
// it was built in.
void driveTo(PlayerStatusMachine& m, PlayerStatus status) {
    if (status == PlayerStatus::buffering)
        m.bufferingStarted();
    if (status == PlayerStatus::error) {
        AppConstants::RETRY_COUNT = 3;
        m.tick(kIdle);
    }
}

TEST(PlayerStatusMachine, TickTable) {
    // 21 buffering ticks keep the status at buffering. The 22nd turns it to error while
    // BUFFERING_COUNT stays at 21.
    const std::vector<Sample> buffering21(21, kBuffering);
    std::vector<Sample> buffering22(22, kBuffering);
    std::vector<Sample> noDuration22(22, kPlayingNoDuration);
    // An idle tick re-opens the stream and clears the buffering count, as in "idle retries three
    // times" (buffering 2 goes to 0). After two buffering ticks, idle still retries. After three,
    // it goes straight to error with no refresh.
    const TickCase cases[] = {
        {"playing resets both counters",
         2,
         7,
         PlayerStatus::none,
         {kPlaying},
         PlayerStatus::playing,
         0,
         0,
         0},
        {"21 buffering ticks are tolerated", 0, 0, PlayerStatus::none, buffering21,
         PlayerStatus::buffering, 0, 21, 0},
        {"the 22nd buffering tick is error", 0, 0, PlayerStatus::none, buffering22,
         PlayerStatus::error, 0, 21, 0},
        {"playing with at most 100 ms counts as buffering", 0, 0, PlayerStatus::none, noDuration22,
         PlayerStatus::error, 0, 21, 0},
        {"101 ms of duration is playing",
         1,
         4,
         PlayerStatus::none,
         {kPlayingJustOver},
         PlayerStatus::playing,
         0,
         0,
         0},
        {"idle retries three times",
         0,
         2,
         PlayerStatus::none,
         {kIdle, kIdle, kIdle},
         PlayerStatus::none,
         3,
         0,
         3},
        {"the fourth idle tick is error",
         0,
         0,
         PlayerStatus::none,
         {kIdle, kIdle, kIdle, kIdle},
         PlayerStatus::error,
         3,
         0,
         3},
        {"error stays error while idle",
         0,
         0,
         PlayerStatus::error,
         {kIdle, kIdle},
         PlayerStatus::error,
         3,
         0,
         0},
        {"buffering after error is buffering again",
         0,
         0,
         PlayerStatus::error,
         {kBuffering},
         PlayerStatus::buffering,
         3,
         1,
         0},
        {"a retry clears the buffering count",
         0,
         2,
         PlayerStatus::buffering,
         {kIdle},
         PlayerStatus::buffering,
         1,
         0,
         1},
        // A silent server: the open buffers until the engine's time-out, then fails.
        {"idle after three buffering ticks is error",
         0,
         0,
         PlayerStatus::none,
         {kBuffering, kBuffering, kBuffering, kIdle},
         PlayerStatus::error,
         0,
         3,
         0},
        {"idle after two buffering ticks retries",
         0,
         0,
         PlayerStatus::none,
         {kBuffering, kBuffering, kIdle},
         PlayerStatus::buffering,
         1,
         0,
         1},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerStatusMachine m;
        // Both counters are zeroed first so that driveTo() starts from a known state. The case's
        // own values are written afterwards.
        AppConstants::RETRY_COUNT = 0;
        AppConstants::BUFFERING_COUNT = 0;
        driveTo(m, c.start);
        // An error start keeps RETRY_COUNT at 3, the value driveTo() used to reach error. The
        // case's retry field is not used for these rows.
        AppConstants::RETRY_COUNT = c.start == PlayerStatus::error ? 3 : c.retry;
        AppConstants::BUFFERING_COUNT = c.buffering;
        int refreshes = 0;
        for (const Sample& s : c.samples)
            refreshes += m.tick(s) ? 1 : 0;
        EXPECT_EQ(m.status(), c.status);
        EXPECT_EQ(AppConstants::RETRY_COUNT, c.retryAfter);
        EXPECT_EQ(AppConstants::BUFFERING_COUNT, c.bufferingAfter);
        EXPECT_EQ(refreshes, c.refreshes);
    }
}

// A stopped machine returns false from every tick and leaves both its status and the global
// counters unchanged.
TEST(PlayerStatusMachine, StoppedMovesNothing) {
    PlayerStatusMachine m;
    AppConstants::RETRY_COUNT = 1;
    AppConstants::BUFFERING_COUNT = 4;
    m.setStopped(true);
    EXPECT_FALSE(m.tick(kIdle));
    EXPECT_FALSE(m.tick(kBuffering));
    EXPECT_EQ(m.status(), PlayerStatus::none);
    EXPECT_EQ(AppConstants::RETRY_COUNT, 1);
    EXPECT_EQ(AppConstants::BUFFERING_COUNT, 4);
}

// Buffering always shows loading. Error shows noSignal only while the duration is under 1 s: at
// 999 ms it does, at 1 s it does not. Playing and none show no overlay.
TEST(PlayerStatusMachine, OverlayTable) {
    struct Row {
        PlayerStatus status;
        media::Microseconds duration;
        Overlay overlay;
    };
    const Row rows[] = {
        {PlayerStatus::buffering, 0s, Overlay::loading},
        {PlayerStatus::buffering, 60s, Overlay::loading},
        {PlayerStatus::error, 0s, Overlay::noSignal},
        {PlayerStatus::error, 999ms, Overlay::noSignal},
        {PlayerStatus::error, 1s, Overlay::none},
        {PlayerStatus::playing, 0s, Overlay::none},
        {PlayerStatus::none, 0s, Overlay::none},
    };
    for (const Row& r : rows) {
        // The row's duration in milliseconds is printed so that a failing row can be found.
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(r.duration).count());
        EXPECT_EQ(PlayerStatusMachine::overlayFor(r.status, r.duration), r.overlay);
    }
}

// Two bars over one player (the host's and the full-screen page's) used to tick the shared
// counters twice a second: buffering turned to error after 11 s and a stall re-opened the stream
// twice per second. Only the bar attached last counts now; the other shows its status.
TEST(PlayerStatusMachine, SecondMachineOverOnePlayerDoesNotCountTwice) {
    // One chained assignment zeroes both counters.
    AppConstants::RETRY_COUNT = AppConstants::BUFFERING_COUNT = 0;
    // The address of key stands for the player. Machines attached to the same address share that
    // player.
    int key = 0;
    PlayerStatusMachine host;
    host.attach(&key);
    int refreshes = 0;
    {
        PlayerStatusMachine page;
        page.attach(&key);
        EXPECT_FALSE(host.countsTicks());
        EXPECT_TRUE(page.countsTicks());
        // Both machines tick every second, yet BUFFERING_COUNT ends at 21 and not 42, because only
        // page counts. host still reports the shared status.
        for (int second = 0; second < 21; ++second) {
            refreshes += host.tick(kBuffering);
            refreshes += page.tick(kBuffering);
        }
        EXPECT_EQ(AppConstants::BUFFERING_COUNT, 21);
        EXPECT_EQ(page.status(), PlayerStatus::buffering);
        EXPECT_EQ(host.status(), PlayerStatus::buffering);
        // It plays a second, then stops without buffering.
        host.tick(kPlaying);
        page.tick(kPlaying);
        for (int second = 0; second < 2; ++second) {
            refreshes += host.tick(kIdle);
            refreshes += page.tick(kIdle);
        }
        EXPECT_EQ(refreshes, 2);
        EXPECT_EQ(AppConstants::RETRY_COUNT, 2);
    }
    // The page closed: the host's bar counts again.
    EXPECT_TRUE(host.countsTicks());
    // With page destroyed, host counts again. The third retry re-opens the stream, and the next
    // idle tick becomes error without a refresh.
    EXPECT_TRUE(host.tick(kIdle));
    EXPECT_EQ(AppConstants::RETRY_COUNT, 3);
    EXPECT_FALSE(host.tick(kIdle));
    EXPECT_EQ(host.status(), PlayerStatus::error);
}

// Machines attached to different players each count on their own.
TEST(PlayerStatusMachine, MachinesOfOtherPlayersCountOnTheirOwn) {
    int a = 0, b = 0;
    PlayerStatusMachine first, second;
    first.attach(&a);
    second.attach(&b);
    EXPECT_TRUE(first.countsTicks());
    EXPECT_TRUE(second.countsTicks());
}

// ----- the same machine inside a bar, driven by the world's clock ---------------------------

class BarTick : public ::testing::Test {
protected:
    BarWorld world;
    FakePlayer player;
    // Each bar is built over the same FakePlayer. recordingCallbacks writes actions such as
    // "refresh" and "back" into world.events.
    std::unique_ptr<PlayerControlBar> makeBar(ContentsType type = ContentsType::movie) {
        auto movie = std::make_shared<ContentModel>();
        movie->id = "m1";
        movie->title = "Movie";
        auto episod = std::make_shared<EpisodModel>();
        episod->id = "e1";
        episod->seriesId = "s1";
        episod->title = "Episode";
        auto bar = std::make_unique<PlayerControlBar>(
            &player, type, movie, episod, vexaro::testing::recordingCallbacks(world, &player),
            world.services());
        bar->resize(1280, 720);
        return bar;
    }
};

// Each of the first three idle seconds re-opens the player. The overlay stays none because status
// is not error yet. The fourth second gives error with noSignal, since the duration is 0 s. Later
// seconds do not re-open.
TEST_F(BarTick, ThreeRetriesReopenTheStreamThenNoSignal) {
    auto bar = makeBar();
    player.setIdle();
    for (int i = 0; i < 3; ++i)
        world.second();
    EXPECT_EQ(player.opens, 3);
    EXPECT_EQ(world.events.count("refresh"), 3);
    EXPECT_EQ(bar->overlay(), Overlay::none);
    world.second();
    EXPECT_EQ(bar->playerStatus(), PlayerStatus::error);
    EXPECT_EQ(bar->overlay(), Overlay::noSignal);
    world.second();
    EXPECT_EQ(player.opens, 3);
}

TEST_F(BarTick, ErrorWithKnownDurationKeepsThePicture) {
    auto bar = makeBar();
    player.setIdle();
    // A known duration of 2 s, which is at least 1 s, keeps error from showing noSignal.
    player.s.duration = 2s;
    for (int i = 0; i < 4; ++i)
        world.second();
    EXPECT_EQ(bar->playerStatus(), PlayerStatus::error);
    EXPECT_EQ(bar->overlay(), Overlay::none);
}

// After playOrPause() the bar still rebuilds once per second. The retry counter and the player's
// opens stay unchanged, as with a stopped machine.
TEST_F(BarTick, StoppedBarStillRedrawsEverySecond) {
    auto bar = makeBar();
    bar->playOrPause();
    AppConstants::RETRY_COUNT = 2;
    player.setIdle();
    const int before = bar->rebuilds();
    world.second();
    world.second();
    EXPECT_EQ(bar->rebuilds(), before + 2);
    EXPECT_EQ(AppConstants::RETRY_COUNT, 2);
    EXPECT_EQ(player.opens, 0);
}

TEST_F(BarTick, FullScreenBarOverTheSamePlayerTicksAlone) {
    auto host = makeBar();
    // page is built last, so it is the bar that counts. Both bars reach error on the 22nd second.
    auto page = makeBar();
    player.setBuffering();
    for (int i = 0; i < 21; ++i)
        world.second();
    EXPECT_EQ(AppConstants::BUFFERING_COUNT, 21);
    EXPECT_EQ(page->playerStatus(), PlayerStatus::buffering);
    world.second();
    EXPECT_EQ(page->playerStatus(), PlayerStatus::error);
    EXPECT_EQ(host->playerStatus(), PlayerStatus::error);
    player.setIdle();
    // A zero duration and zero retries would lead to a re-open from any status other than error.
    player.s.duration = 0s;
    AppConstants::RETRY_COUNT = 0;
    // Error is left only by playing or buffering, so idle seconds retry no more.
    world.second();
    EXPECT_EQ(player.opens, 0);
}

TEST_F(BarTick, SkipAndLeavingResetTheCounters) {
    auto bar = makeBar();
    AppConstants::RETRY_COUNT = 2;
    AppConstants::BUFFERING_COUNT = 9;
    // onSkip(true) clears both counters and puts the bar back into buffering without stopping it.
    // goBackAction() clears the retry counter as well.
    bar->onSkip(true);
    EXPECT_EQ(AppConstants::RETRY_COUNT, 0);
    EXPECT_EQ(AppConstants::BUFFERING_COUNT, 0);
    EXPECT_EQ(bar->playerStatus(), PlayerStatus::buffering);
    EXPECT_FALSE(bar->stopped());
    AppConstants::RETRY_COUNT = 2;
    bar->goBackAction();
    EXPECT_EQ(AppConstants::RETRY_COUNT, 0);
}

}  // namespace
