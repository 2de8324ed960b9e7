// Stream and catch-up URLs, the per-playlist lists, the stored settings and the steps.
#include "repositories/player/player_repository.h"

#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"
#include "store_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

bool run(QCoro::Task<bool> task) { return testing::runTask(std::move(task)).value_or(false); }

class PlayerRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppConstants::SERVER_URL = QStringLiteral("http://srv.example:8080");
        AppConstants::USERNAME = QStringLiteral("anna");
        AppConstants::PASSWORD = QStringLiteral("s3cret");
        AppConstants::TIME_OFFSET = 0;
    }
    // TearDown resets TIME_OFFSET as well, so an offset set by one catch-up case never outlasts
    // its test.
    void TearDown() override { AppConstants::TIME_OFFSET = 0; }

    // These helpers go straight to the per-playlist string store under the keys the repository
    // uses, so the expectations check the saved text and not any state inside the repository.
    QString stored(const char* key) { return store.storage->getStringData(QLatin1String(key)); }
    void put(const char* key, const QString& value) {
        store.storage->saveStringData(QLatin1String(key), value);
    }

    // The repository keeps a reference to this storage, so store must be declared before repo:
    // members are initialised in declaration order.
    testing::StoreFixture store;
    PlayerRepository repo{*store.storage};
};

// Each case gives the content type, id, extension and the URL expected. The two live cases show
// that for live streams the extension is ignored and ".ts" is used, whether the given one is
// "m3u8" or empty. The last two cases expect '/', '?', '#' and '=' in an id or extension to be
// percent-encoded, so they cannot add path segments, a query or a fragment.
TEST_F(PlayerRepositoryTest, PlayUrls) {
    struct Case {
        const char* type;
        const char* id;
        const char* ext;
        const char* url;
    } cases[] = {
        {"movie", "12", "mkv", "http://srv.example:8080/movie/anna/s3cret/12.mkv"},
        {"series", "905", "mp4", "http://srv.example:8080/series/anna/s3cret/905.mp4"},
        {"live", "77", "m3u8", "http://srv.example:8080/live/anna/s3cret/77.ts"},
        {"live", "77", "", "http://srv.example:8080/live/anna/s3cret/77.ts"},
        // Ids and extensions from the provider's lists stay one path segment.
        {"movie", "../12?x=1#f", "mp4",
         "http://srv.example:8080/movie/anna/s3cret/..%2F12%3Fx%3D1%23f.mp4"},
        {"movie", "12", "mp4?a=b", "http://srv.example:8080/movie/anna/s3cret/12.mp4%3Fa%3Db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(repo.getPlayUrl(QLatin1String(c.type), QLatin1String(c.id), QLatin1String(c.ext)),
                  QLatin1String(c.url));
    }
}

// The password "a/b#c" must come out as "a%2Fb%23c", so it stays the single segment between the
// user name and the id.
TEST_F(PlayerRepositoryTest, CredentialsWithUrlCharactersStayInTheirSegment) {
    AppConstants::PASSWORD = QStringLiteral("a/b#c");
    EXPECT_EQ(repo.getPlayUrl(QStringLiteral("movie"), QStringLiteral("1"), QStringLiteral("mp4")),
              QStringLiteral("http://srv.example:8080/movie/anna/a%2Fb%23c/1.mp4"));
}

// Runs under TZ=UTC, so local time is UTC. 1700000000 is 2023-11-14 22:13:20 UTC.
TEST_F(PlayerRepositoryTest, CatchUpUrls) {
    // Worked numbers. A stop of 1700005400 minus a start of 1700000000 is 5400 s, which gives
    // duration=90 minutes; 59 s gives 0 and 119 s gives 1, so the minutes are truncated. An offset
    // of 3600 moves the start from 22-13 to 21-13, and -1800 moves it to 22-43, so the offset is
    // subtracted from the guide's start. A start with letters in place of digits, or an empty
    // stop, gives an empty string.
    struct Case {
        const char* start;
        const char* stop;
        qint64 offset;
        const char* url;  // "" = no URL
    } cases[] = {
        {"1700000000", "1700005400", 0,
         "http://srv.example:8080/streaming/timeshift.php?username=anna&password=s3cret&stream=77"
         "&start=2023-11-14:22-13&duration=90"},
        // The guide's times carry the offset; the provider's own clock is an hour behind.
        {"1700000000", "1700000059", 3600,
         "http://srv.example:8080/streaming/timeshift.php?username=anna&password=s3cret&stream=77"
         "&start=2023-11-14:21-13&duration=0"},
        {"1700000000", "1700000119", -1800,
         "http://srv.example:8080/streaming/timeshift.php?username=anna&password=s3cret&stream=77"
         "&start=2023-11-14:22-43&duration=1"},
        {"17OO000000", "1700000119", 0, ""},
        {"1700000000", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + std::string(" ") + c.stop);
        // getProgramPlayUrl reads the offset from the global constant, so it has to be set before
        // the call in each iteration.
        AppConstants::TIME_OFFSET = c.offset;
        ProgramModel program;
        program.start = QLatin1String(c.start);
        program.stop = QLatin1String(c.stop);
        EXPECT_EQ(repo.getProgramPlayUrl(QStringLiteral("77"), program), QLatin1String(c.url));
    }
}

// The watched list is comma-separated with the newest id first. An id already in the list keeps
// its place and a new id is put in front. Movies, episods, channels and series each have their own
// key, so watching an episode or a channel leaves the movie list alone.
TEST_F(PlayerRepositoryTest, WatchedPutsNewIdsInFrontOnce) {
    put("watched-movies", QStringLiteral("7,12"));
    EXPECT_TRUE(run(repo.watched(ContentsType::movie, QStringLiteral("12"))));
    EXPECT_EQ(stored("watched-movies"), QStringLiteral("7,12"));  // a listed id keeps its place
    EXPECT_TRUE(run(repo.watched(ContentsType::movie, QStringLiteral("3"))));
    EXPECT_EQ(stored("watched-movies"), QStringLiteral("3,7,12"));
    EXPECT_TRUE(run(repo.watched(ContentsType::episod, QStringLiteral("31-905"))));
    EXPECT_EQ(stored("watched-episods"), QStringLiteral("31-905"));
    EXPECT_TRUE(run(repo.watched(ContentsType::channel, QStringLiteral("5"))));
    EXPECT_TRUE(run(repo.watched(ContentsType::series, QStringLiteral("31"))));
    EXPECT_EQ(stored("watched-channels"), QStringLiteral("5"));
    EXPECT_EQ(stored("watched-series"), QStringLiteral("31"));
    // A programme has no watched list, so the call reports false and saves nothing.
    EXPECT_FALSE(run(repo.watched(ContentsType::program, QStringLiteral("1"))));
}

// liked sets the given state instead of flipping it. Liking twice still leaves a single "12",
// unliking an id that is not listed leaves the list empty, and liking again brings it back. The
// steps run in order on one repository, and each one checks the saved text after its call.
TEST_F(PlayerRepositoryTest, FavouritesAreSetNotToggled) {
    struct Step {
        bool liked;
        const char* after;
    } steps[] = {
        {true, "12"}, {true, "12"},  // sent twice: still a favourite
        {false, ""},  {false, ""},  {true, "12"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.after);
        EXPECT_TRUE(run(repo.liked(ContentsType::movie, QStringLiteral("12"), s.liked)));
        EXPECT_EQ(stored("favorite-movies"), QLatin1String(s.after));
    }
    // The duplicates saved here show that the two directions differ. Liking appends a new id at
    // the end and leaves existing duplicates alone, while unliking removes every copy of the id,
    // so "4,9,4,1" becomes "9,1".
    put("favorite-series", QStringLiteral("4,9,4"));
    EXPECT_TRUE(run(repo.liked(ContentsType::series, QStringLiteral("1"), true)));
    EXPECT_EQ(stored("favorite-series"), QStringLiteral("4,9,4,1"));  // appended at the end
    EXPECT_TRUE(run(repo.liked(ContentsType::series, QStringLiteral("4"), false)));
    EXPECT_EQ(stored("favorite-series"), QStringLiteral("9,1"));
    // ContentsType::none has no list, so liked fails.
    EXPECT_FALSE(run(repo.liked(ContentsType::none, QStringLiteral("1"), true)));
}

// Entries are "id-progress" with the progress written to two decimals, newest first. Saving an id
// that is already listed drops its old entry and puts the new one in front, so 12-0.10 becomes
// 12-0.50 at the head. Episode ids keep their ':' as given, and a NaN progress is stored as 0.00.
TEST_F(PlayerRepositoryTest, ContinueWatchingEntries) {
    put("continue-watch-movies", QStringLiteral("7-0.25,12-0.10"));
    EXPECT_TRUE(run(repo.saveToContinueWatching(ContentsType::movie, QStringLiteral("12"), 0.5)));
    EXPECT_EQ(stored("continue-watch-movies"), QStringLiteral("12-0.50,7-0.25"));
    EXPECT_TRUE(
        run(repo.saveToContinueWatching(ContentsType::episod, QStringLiteral("31:905"), 0.75)));
    EXPECT_EQ(stored("continue-watch-episods"), QStringLiteral("31:905-0.75"));
    EXPECT_TRUE(run(
        repo.saveToContinueWatching(ContentsType::episod, QStringLiteral("31:906"), std::nan(""))));
    EXPECT_EQ(stored("continue-watch-episods"), QStringLiteral("31:906-0.00,31:905-0.75"));

    // removeFromContinueWatching takes only an id. Removing an id that is not listed still reports
    // success and leaves the movie list as it was.
    EXPECT_TRUE(run(repo.removeFromContinueWatching(QStringLiteral("99"))));
    EXPECT_EQ(stored("continue-watch-movies"), QStringLiteral("12-0.50,7-0.25"));
    EXPECT_TRUE(run(repo.removeFromContinueWatching(QStringLiteral("12"))));
    EXPECT_EQ(stored("continue-watch-movies"), QStringLiteral("7-0.25"));
}

// Without a selected playlist there is no box to hold the per-playlist lists, so all four list
// operations return false and write nothing.
TEST(PlayerRepositoryNoBoxTest, ListOperationsFailWithoutAPlaylistBox) {
    testing::StoreFixture store(/*selectPlaylist=*/false);
    PlayerRepository repo(*store.storage);
    EXPECT_FALSE(run(repo.watched(ContentsType::movie, QStringLiteral("1"))));
    EXPECT_FALSE(run(repo.liked(ContentsType::movie, QStringLiteral("1"), true)));
    EXPECT_FALSE(run(repo.saveToContinueWatching(ContentsType::movie, QStringLiteral("1"), 0.5)));
    EXPECT_FALSE(run(repo.removeFromContinueWatching(QStringLiteral("1"))));
}

// With nothing stored, each getter returns its default: subtitle size 40, subtitles on, background
// 0xDD000000 for getSubtitleColor(true), text colour 0xFFFFFFFF for false, picture position 0 and
// picture size 400.
TEST_F(PlayerRepositoryTest, SettingsWithDefaultsAndUnreadableValues) {
    EXPECT_EQ(repo.getSubtitleSize(), 40.0);
    EXPECT_TRUE(repo.getSubtitleEnabled());
    EXPECT_EQ(repo.getSubtitleColor(true), 0xDD000000u);
    EXPECT_EQ(repo.getSubtitleColor(false), 0xFFFFFFFFu);
    EXPECT_EQ(repo.getPicturePostion(), 0);
    EXPECT_EQ(repo.getPictureSize(), 400.0);

    // Settings live in core data, not in the per-playlist string store that the lists use.
    auto& s = *store.storage;
    s.saveCoreData(QStringLiteral("subtitle-size"), QStringLiteral("large"));
    s.saveCoreData(QStringLiteral("subtitle-color"), QStringLiteral("#fff"));
    s.saveCoreData(QStringLiteral("pip-position"), QStringLiteral("2.5x"));
    s.saveCoreData(QStringLiteral("pip-size"), QStringLiteral("n/a"));
    // Text that cannot be parsed as a number falls back to the same defaults, including "#fff" as
    // a colour and "2.5x" as a position.
    EXPECT_EQ(repo.getSubtitleSize(), 40.0);
    EXPECT_EQ(repo.getSubtitleColor(false), 0xFFFFFFFFu);
    EXPECT_EQ(repo.getPicturePostion(), 0);
    EXPECT_EQ(repo.getPictureSize(), 400.0);

    // Values that parse are returned as they are. "0" under subtitle-enabled reads as false, and
    // the background colour is stored as a decimal unsigned integer.
    s.saveCoreData(QStringLiteral("subtitle-size"), QStringLiteral("32.5"));
    s.saveCoreData(QStringLiteral("subtitle-enabled"), QStringLiteral("0"));
    s.saveCoreData(QStringLiteral("subtitle-background-color"),
                   QStringLiteral("4278190335"));  // 0xFF0000FF
    s.saveCoreData(QStringLiteral("pip-position"), QStringLiteral("3"));
    s.saveCoreData(QStringLiteral("pip-size"), QStringLiteral("300.0"));
    EXPECT_EQ(repo.getSubtitleSize(), 32.5);
    EXPECT_FALSE(repo.getSubtitleEnabled());
    EXPECT_EQ(repo.getSubtitleColor(true), 0xFF0000FFu);
    EXPECT_EQ(repo.getPicturePostion(), 3);
    EXPECT_EQ(repo.getPictureSize(), 300.0);
}

// A player whose state stays as the test sets it, recording every setVolume and seek call in
// order, so a test can check exactly what the repository asked for.
struct FakePlayer {
    struct State {
        double volume = 50;
        microseconds position{0};
        microseconds duration{0};
    };
    State state() const { return current; }
    void setVolume(double v) { volumes.push_back(v); }
    void seek(microseconds to) { seeks.push_back(to); }

    State current;
    std::vector<double> volumes;
    std::vector<microseconds> seeks;
};

TEST_F(PlayerRepositoryTest, SeekAndVolumeSteps) {
    struct Case {
        microseconds position, duration, back, forward;
    } cases[] = {
        {9900ms, 60s, 0s, 19900ms}, {10s, 60s, 0s, 20s},
        {25s, 60s, 15s, 35s},       {51s, 60s, 41s, 60s},  // 9 s left: to the end
        {50s, 60s, 40s, 60s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.count());
        FakePlayer player;
        player.current.position = c.position;
        player.current.duration = c.duration;
        repo.seekPreview(player);
        repo.seekForward(player);
        ASSERT_EQ(player.seeks.size(), 2u);
        EXPECT_EQ(player.seeks[0], c.back);
        EXPECT_EQ(player.seeks[1], c.forward);
    }
    // Both calls read a volume of 5, because setVolume only records the value. The steps are
    // therefore 5 - 10 = -5 and 5 + 10 = 15, and the repository applies no limit of its own.
    FakePlayer player;
    player.current.volume = 5;
    repo.volumDown(player);
    repo.volumUp(player);
    EXPECT_EQ(player.volumes, (std::vector<double>{-5, 15}));  // the engine clamps
}

}  // namespace
}  // namespace vexaro
