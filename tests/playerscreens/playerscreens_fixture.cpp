/*
 * Test fixture for the player screens. Once per suite it starts the media engine. Before each test
 * it serves a temporary media directory through a local HTTP provider, points the global
 * AppConstants at that provider, and builds a fresh BlocWorld with a route window. The helpers
 * read the provider's catalogue, feed it into the blocs, and inspect the provider's recorded HTTP
 * requests to count stream opens. The dialog callbacks record into questions, toasts and
 * confirmations instead of showing UI. Every helper dereferences provider or world, so they only
 * work between SetUp and TearDown.
 */
#include "playerscreens_fixture.h"

#include "media/mpv_library.h"
#include "repositories/content/provider_lists.h"
#include "shared/utils/app_constants.h"
#include "support/route_window.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;

namespace vexaro::testing {

namespace {

// The build's test media with our two-minute movie in place of the short one.
QString mediaDir() {
    // The function-local statics keep one directory for the whole process, so the copying runs on
    // the first call only and every test shares the result.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        const QString shared = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR");
        QFile::copy(shared + "/live.ts", dir.filePath("live.ts"));
        QDir().mkpath(dir.filePath("hls"));
        for (const QString& name : QDir(shared + "/hls").entryList(QDir::Files))
            QFile::copy(shared + "/hls/" + name, dir.filePath("hls/" + name));
        QFile::copy(qEnvironmentVariable("PLAYERSCREENS_MEDIA_DIR") + "/movie.mp4",
                    dir.filePath("movie.mp4"));
    }
    return dir.path();
}

}  // namespace

void PlayerScreensTest::SetUpTestSuite() {
    QString error;
    ASSERT_TRUE(media::startMediaEngine(&error)) << error.toStdString();
}

void PlayerScreensTest::SetUp() {
    router = std::make_unique<kit::KeyRouter>();
    services::ServicesOptions options;
    options.mediaDir = mediaDir();
    provider = std::make_unique<services::LocalServices>(options);
    ASSERT_TRUE(provider->start(0, loopback::LoopbackHttpServer::Threading::OwnThread));

    // The URL is read after start() succeeds, so it names the server started for this test; every
    // global is reassigned so that no test inherits another's values.
    AppConstants::SERVER_URL = provider->baseUrl();
    AppConstants::USERNAME = "vexaro";
    AppConstants::PASSWORD = "demo1234";
    AppConstants::IS_M3U = false;
    AppConstants::TIME_OFFSET = 0;
    AppConstants::USER_AGENT = kUserAgent;
    AppConstants::RETRY_COUNT = AppConstants::BUFFERING_COUNT = 0;

    world = std::make_unique<BlocWorld>();
    // The bottom screen stands for the browsing screen below the player.
    ASSERT_TRUE(openRouteWindow(window, stack, world->locator));
}

void PlayerScreensTest::TearDown() {
    // The window goes first and deferred deletions get time to run before world, provider and
    // router are released.
    window.reset();
    spin(50);  // removed screens go on a later turn
    world.reset();
    provider.reset();
    router.reset();
}

media::PlayerConfiguration PlayerScreensTest::playerConfiguration(qint64 bufferSize) const {
    media::PlayerConfiguration c;
    c.bufferSize = bufferSize;
    c.audioOutput = "null";
    return c;
}

PlaybackServices PlayerScreensTest::services() {
    PlaybackServices s;
    s.playerRepository = &world->player;
    s.storage = world->store.storage.get();
    s.playerConfiguration = playerConfiguration();
    // The answer is stored, not called, so a test can inspect the question and run `yes` itself.
    s.askYesNo = [this](QWidget*, const QString& title, const QString& message, qreal height,
                        std::function<void()> yes) {
        questions.append({title, message, height, std::move(yes)});
    };
    s.toast = [this](QWidget*, const QString& text) { toasts << text; };
    // Stop is always confirmed at once, and each request is recorded as "stop".
    s.barServices.confirmStop = [this](QWidget*, std::function<void()> yes) {
        confirmations << "stop";
        yes();
    };
    return s;
}

QList<ContentModelPtr> PlayerScreensTest::movies() const {
    auto parsed =
        contentsFromJson(utf8View(provider->catalogue().vodStreams()), ContentsType::movie, {});
    // A failed parse gives an empty list rather than failing the test.
    return parsed ? parsed->items : QList<ContentModelPtr>{};
}

QList<ChannelModelPtr> PlayerScreensTest::channels() const {
    auto parsed = channelsFromJson(utf8View(provider->catalogue().liveStreams()), {});
    return parsed ? parsed->items : QList<ChannelModelPtr>{};
}

ContentModelPtr PlayerScreensTest::firstSeries() const {
    // The second series has two seasons; its first one five episodes.
    auto parsed =
        contentsFromJson(utf8View(provider->catalogue().seriesList()), ContentsType::series, {});
    // Index 1 is taken, so this is null unless the catalogue has at least two series.
    return parsed && parsed->items.size() > 1 ? parsed->items[1] : nullptr;
}

QJsonObject PlayerScreensTest::seriesInfo(const QString& id) const {
    // An unknown id yields an empty byte array, which parses to a null document and so to an empty
    // object.
    return QJsonDocument::fromJson(provider->catalogue().seriesInfo(id).value_or(QByteArray()))
        .object();
}

void PlayerScreensTest::loadMovies(const QList<ContentModelPtr>& list) {
    FakeContentSource::Answer answer;
    answer.lists.movies = list;
    // The single answer replaces any earlier ones; with an empty list the wait below succeeds at
    // once.
    world->source.answers = {answer};
    world->content().loadContents();
    ASSERT_TRUE(waitUntil([&] { return world->content().state().movies.size() == list.size(); }));
    world->settle();
}

void PlayerScreensTest::loadSeries(const ContentModelPtr& series, int season, int episode,
                                   std::optional<QJsonObject> info) {
    world->episods().loadEpisods(&world->locator, series, info ? *info : seriesInfo(series->id));
    ASSERT_TRUE(waitUntil([&] { return !world->episods().state().seasons.isEmpty(); }));
    world->settle();
    // `true` selects a season and `false` an episode; settling in between lets the episode index
    // apply to the newly selected season.
    world->episods().selectEpisod(true, season);
    world->settle();
    world->episods().selectEpisod(false, episode);
    world->settle();
    ASSERT_EQ(world->episods().state().selectedSeasonIndex, season);
    ASSERT_EQ(world->episods().state().selectedEpisodIndex, episode);
}

QList<loopback::HttpRequest> PlayerScreensTest::streamRequests(const QString& prefix) const {
    QList<loopback::HttpRequest> out;
    for (const loopback::HttpRequest& r : provider->server().requests())
        if (r.path.startsWith(prefix))
            out.append(r);
    return out;
}

QList<loopback::HttpRequest> PlayerScreensTest::openRequests(const QString& path) const {
    QList<loopback::HttpRequest> out;
    bool afterProbe = false;
    // Example: requests with Range none, "bytes=5000-", "bytes=0-", "bytes=0-" give afterProbe
    // false, true, false, false. The first is kept, the third is skipped as the return after the
    // probe, and the fourth is kept, so two opens.
    for (const loopback::HttpRequest& r : streamRequests(path)) {
        const QByteArray range = r.header("Range");
        const bool fromStart = range.isEmpty() || range == "bytes=0-";
        if (fromStart && !afterProbe)
            out.append(r);
        afterProbe = !fromStart;
    }
    return out;
}

bool PlayerScreensTest::waitForStreamRequests(const QString& prefix, int count,
                                              std::chrono::milliseconds limit) {
    return waitUntil([&] { return streamRequests(prefix).size() >= count; }, limit);
}

kit::Screen* PlayerScreensTest::push(kit::Screen* screen) {
    stack->push(screen);
    return screen;
}

bool PlayerScreensTest::waitPosition(media::Player* player, std::chrono::milliseconds atLeast,
                                     std::chrono::milliseconds limit) {
    return waitUntil([&] { return player->state().position >= atLeast; }, limit);
}

bool PlayerScreensTest::seekTo(media::Player* player, std::chrono::seconds target) {
    // Seeking waits for a known duration, up to 30 s, and gives up with false otherwise.
    if (!waitUntil([&] { return player->state().duration > 0us; }, 30s))
        return false;
    player->seek(target);
    return waitUntil([&] { return player->state().position >= target; }, 30s);
}

QString PlayerScreensTest::screenshot(const QString& name) {
    // Without the variable, screenshots go to the system temp directory; an existing file of the
    // same name is overwritten.
    const QString dir = qEnvironmentVariable("PLAYERSCREENS_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    window->grab().save(path);
    return path;
}

}  // namespace vexaro::testing
