/*
 * Runs the app's provider login, content repository and player against a local HTTP service that
 * acts as an Xtream-style provider and a TMDB-like catalogue, then checks what the client loads,
 * caches, drops and refuses. ServicesTest builds that service, a storage in a temporary directory
 * with one data store open, a ProviderLogin and two ContentRepository objects over the same
 * storage. Most tests call check() first, because the login writes shared AppConstants values
 * (server URL, credentials, time offset) that the tests then compare against. load() and
 * loadTogether() gather the six lists into a Catalogue. actions() reads back the provider requests
 * the server recorded, so clearing requests between two loads tells a fetch from a read of the
 * stored copy.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "arka/arka.h"
#include "local_services.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/provider_lists.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/provider_login.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/env_config.h"
#include "shared/utils/app_constants.h"
#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using services::LocalServices;
using services::Scenario;
using testing::runTask;

// The longest time the UI thread went without running its timer: how long the window would not
// have answered a key.
class GapProbe {
public:
    GapProbe() {
        // The clock starts before the timer does, so a thread that is busy before the first tick
        // is still measured from construction.
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start(5);
    }
    std::chrono::milliseconds longest() const {
        // This also counts the gap still open since the last tick. A thread blocked right up to
        // this call therefore is not missed: after ticks every 5 ms and then 1.2 s with none,
        // m_longest is 5 but the result is 1200 ms.
        return std::chrono::milliseconds(std::max(m_longest, m_since.elapsed()));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    // The longest gap between ticks, in milliseconds, seen so far; it is 0 until the first tick.
    qint64 m_longest = 0;
};

// The six lists one load yields; a list the load could not get stays empty.
struct Catalogue {
    QList<CategoryModelPtr> movieCategories, seriesCategories, channelCategories;
    QList<ContentModelPtr> movies, series;
    QList<ChannelModelPtr> channels;
};

// The client against the local provider, a TMDB-like service and a fresh store. The login's
// time-outs are generous (a loaded machine answers late); the fault cases shorten them.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        services::ServicesOptions options;
        // The second account's name and password hold a space, "&", "+" and "#", which must be
        // percent-encoded in a URL; CredentialsWithSpecialCharactersLogIn logs in with it.
        options.accounts = {{"vexaro", "demo1234"}, {"odd user", "a&b+c#d"}};
        options.tmdbKey = "tmdb-test-key";
        // The provider's clock runs 3600 s ahead, which is why the first test expects a
        // TIME_OFFSET near -3600.
        options.providerClockOffset = 3600;
        options.portalTrickleInterval = 100ms;
        options.mediaDir = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR");
        local = std::make_unique<LocalServices>(options);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
        // local service.
        ASSERT_TRUE(local->start());
        // The core storage lives in the per-fixture temporary directory, so every test starts with
        // an empty store.
        ASSERT_TRUE(storage.initCoreStorage(nullptr, dir.path()));
        ASSERT_TRUE(storage.openDataStorage("p1"));
        // Points the TMDB API and image URLs at the local service, so getCasts and getMoviesOfCast
        // reach it instead of the network.
        EnvConfig::setInstance(EnvConfig::parse("TMDB_API_URL=" + local->baseUrl() +
                                                "\nTMDB_IMAGE_URL=" + local->baseUrl()));
        // The key must match options.tmdbKey. It is a static value shared by every test in the
        // process, which is why TearDown clears it.
        AppConstants::TMDB_KEY = "tmdb-test-key";
        login.setTimeouts(generous);
    }
    void TearDown() override { AppConstants::TMDB_KEY.clear(); }

    // generous sets two 20 s bounds and shortened sets three 2 s bounds. Only the fault loop
    // switches to shortened, so that each failing login there ends within seconds.
    static constexpr ProviderLogin::Timeouts generous{std::chrono::seconds(20),
                                                      std::chrono::seconds(20)};
    static constexpr ProviderLogin::Timeouts shortened{
        std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::seconds(2)};

    bool check(const QString& url) {
        // runTask gives no value when the task does not finish within 20 s; that counts as false,
        // the same as an answer that is not an Xtream account.
        return runTask(login.checkIsXtreme(url), 20s).value_or(false);
    }

    Catalogue load() { return load(repo); }
    // The six calls run one after another, in the same order the first test expects actions() to
    // list them. A call that yields nothing leaves its field at the default empty list.
    Catalogue load(ContentRepository& from) {
        Catalogue c;
        c.movieCategories =
            runTask(from.getCategories(ContentsType::movie), 20s).value_or(c.movieCategories);
        c.seriesCategories =
            runTask(from.getCategories(ContentsType::series), 20s).value_or(c.seriesCategories);
        c.channelCategories =
            runTask(from.getCategories(ContentsType::channel), 20s).value_or(c.channelCategories);
        c.movies = runTask(from.getContents(ContentsType::movie), 20s).value_or(c.movies);
        c.series = runTask(from.getContents(ContentsType::series), 20s).value_or(c.series);
        c.channels = runTask(from.getChannels(), 20s).value_or(c.channels);
        return c;
    }

    std::string actions() const {
        QStringList out;
        // Collects the action query value of each recorded /player_api.php request, in the order
        // the requests arrived; with no requests the result is the empty string.
        for (const auto& request : local->server().requests("/player_api.php"))
            out << request.queryValue("action");
        return out.join(u',').toStdString();
    }

    // Members are built in the order they are declared and destroyed in reverse. The directory
    // therefore exists before the protector and storage that use its path, and outlives them.
    QTemporaryDir dir;
    arka::ArkaImpl engine;
    DataProtector protector{dir.filePath("protect.key")};
    StorageRepository storage{engine, protector};
    std::unique_ptr<LocalServices> local;
    // Declared before login, which is constructed from it.
    HttpClient portalHttp;
    QString expiry;
    // The login hands the account's expiry date to this callback. Tests check expiry to see
    // whether a date was passed on at all.
    ProviderLogin login{portalHttp, [this](const QString& date) { expiry = date; }};
    // repo and impatient share one storage; the fault test clears impatient's stored contents
    // before each scenario.
    ContentRepository repo{storage, ContentRepository::Options{20s}};
    // For the faults: a silent provider costs half a second a request, a trickling one 800 ms.
    ContentRepository impatient{storage, ContentRepository::Options{500ms, 800ms, 800ms}};
};

TEST_F(ServicesTest, ProviderAccountLoadsOnceThenFromTheCache) {
    // The login must succeed first, since it sets SERVER_URL and TIME_OFFSET, which are checked
    // next.
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    EXPECT_EQ(AppConstants::SERVER_URL, local->baseUrl());
    EXPECT_NEAR(AppConstants::TIME_OFFSET, -3600, 2);  // TZ=UTC, provider clock an hour ahead
    EXPECT_FALSE(expiry.isEmpty());

    // Requests are cleared before each load, so actions() reports only that load's provider calls.
    local->server().clearRequests();
    const Catalogue fresh = load();
    // Exactly one request per list, in load()'s order, so no list is fetched twice.
    EXPECT_EQ(actions(),
              "get_vod_categories,get_series_categories,get_live_categories,get_vod_streams,get_"
              "series,get_live_streams");
    EXPECT_EQ(fresh.movies.size(), local->catalogue().movieCount());
    EXPECT_EQ(fresh.series.size(), local->catalogue().seriesCount());
    EXPECT_EQ(fresh.channels.size(), local->catalogue().liveCount());
    EXPECT_GT(fresh.movieCategories.size(), 3);

    local->server().clearRequests();
    const Catalogue cached = load();
    // The second load sends nothing to the provider, so all six lists come from the store.
    EXPECT_EQ(actions(), "");
    ASSERT_EQ(cached.movies.size(), fresh.movies.size());
    // The cached copy must keep the fetched order as well as each item's id, rating and tmdb
    // values.
    for (qsizetype i = 0; i < fresh.movies.size(); ++i) {
        EXPECT_EQ(cached.movies[i]->id, fresh.movies[i]->id);
        EXPECT_EQ(cached.movies[i]->rating, fresh.movies[i]->rating);
        EXPECT_EQ(cached.movies[i]->tmdb, fresh.movies[i]->tmdb);
    }

    // value() on an empty optional throws, so a guide request that never finishes fails the test
    // here.
    const ProgramGuide guide = runTask(repo.getPrograms(fresh.channels.first()->id)).value();
    EXPECT_TRUE(guide.listed);
    EXPECT_FALSE(guide.programs.isEmpty());
    EXPECT_TRUE(guide.currentProgram) << "the local guide runs around now, on the provider's clock";
    EXPECT_FALSE(
        runTask(repo.getDetails(ContentsType::movie, fresh.movies.first()->id))->isEmpty());
    EXPECT_FALSE(
        runTask(repo.getDetails(ContentsType::series, fresh.series.first()->id))->isEmpty());
    // Chains the two TMDB calls: cast members by the first movie's tmdb id, then the films of the
    // first cast member.
    const auto cast = runTask(repo.getCasts(fresh.movies.first()->tmdb)).value();
    ASSERT_FALSE(cast.isEmpty());
    EXPECT_FALSE(runTask(repo.getMoviesOfCast(cast.first()->id))->isEmpty());
}

// The six calls as the content holder makes them: movie categories first, then the other five at
// once, so that lists are fetched, read from the store and parsed on several threads together.
QCoro::Task<Catalogue> loadTogether(ContentRepository& from) {
    Catalogue c;
    // Movie categories are awaited alone before any other call starts.
    c.movieCategories = co_await from.getCategories(ContentsType::movie);
    // QCoro tasks start running when they are called, so all five requests are under way before
    // the first co_await below.
    auto seriesCategories = from.getCategories(ContentsType::series);
    auto channelCategories = from.getCategories(ContentsType::channel);
    auto movies = from.getContents(ContentsType::movie);
    auto series = from.getContents(ContentsType::series);
    auto channels = from.getChannels();
    // The tasks are awaited in a fixed order; one that finished earlier simply hands over its
    // result. Each task is moved because awaiting consumes it.
    c.seriesCategories = co_await std::move(seriesCategories);
    c.channelCategories = co_await std::move(channelCategories);
    c.movies = co_await std::move(movies);
    c.series = co_await std::move(series);
    c.channels = co_await std::move(channels);
    co_return c;
}

std::string contentRow(const ContentModelPtr& m) {
    // The nine fields are joined with "|" into one string, so a mismatch prints the whole row in
    // the failure message.
    return QStringList{m->id,        m->categoryId, m->title,   m->icon, m->rating,
                       m->extension, m->added,      m->trailer, m->tmdb}
        .join(u'|')
        .toStdString();
}

// A list of a hundred megabytes is cut into runs that several threads read at once: the
// catalogue, fresh and from the stored copy, holds every item in the provider's order, as the
// one-thread reader of the same text gives it (movies, series) and as Qt's own reader sees it
// (channels).
TEST_F(ServicesTest, LargeListsReadOnSeveralThreadsKeepEveryItemInOrder) {
    // In the Large scenario the provider serves the list of about a hundred megabytes described
    // above.
    local->setScenario(Scenario::Large);
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    // Parses the same text on one thread, through a QBuffer and contentsFromJson. A parse failure
    // yields an empty list, which the size assertions below then catch.
    auto serial = [](const QByteArray& text, ContentsType type) {
        QBuffer device;
        device.setData(text);
        device.open(QIODevice::ReadOnly);
        return contentsFromJson(device, type, {}).value_or(ParsedList<ContentModelPtr>{}).items;
    };
    const QList<ContentModelPtr> movies =
        serial(local->catalogue().vodStreams(), ContentsType::movie);
    const QList<ContentModelPtr> series =
        serial(local->catalogue().seriesList(), ContentsType::series);
    ASSERT_EQ(movies.size(), local->catalogue().movieCount());
    ASSERT_EQ(series.size(), local->catalogue().seriesCount());
    QStringList channels;
    for (const QJsonValue& item :
         QJsonDocument::fromJson(local->catalogue().liveStreams()).array()) {
        const QJsonObject object = item.toObject();
        // A channel's title drops its "=" and is "Unknown" when the list gives none.
        QString title = object.value("name").toVariant().toString().remove(u'=');
        channels << object.value("stream_id").toVariant().toString() + u'|' +
                        (title.isEmpty() ? "Unknown" : title) + u'|' +
                        object.value("category_id").toVariant().toString();
    }
    ASSERT_EQ(channels.size(), local->catalogue().liveCount());

    // Both rounds run the same checks. Only the requests differ: the first round must send some,
    // the second none.
    for (const char* round : {"fresh", "from the stored copy"}) {
        SCOPED_TRACE(round);
        local->server().clearRequests();
        // The 300 s bound leaves room for lists this large.
        const std::optional<Catalogue> got = runTask(loadTogether(repo), 300s);
        ASSERT_TRUE(got);
        EXPECT_EQ(actions().empty(), std::string(round) != "fresh");
        ASSERT_EQ(got->movies.size(), movies.size());
        // ASSERT inside the loop stops at the first differing row, so a shifted list reports one
        // failure rather than thousands.
        for (qsizetype i = 0; i < movies.size(); ++i)
            ASSERT_EQ(contentRow(got->movies[i]), contentRow(movies[i])) << "movie " << i;
        ASSERT_EQ(got->series.size(), series.size());
        for (qsizetype i = 0; i < series.size(); ++i)
            ASSERT_EQ(contentRow(got->series[i]), contentRow(series[i])) << "series " << i;
        ASSERT_EQ(got->channels.size(), channels.size());
        for (qsizetype i = 0; i < channels.size(); ++i) {
            const ChannelModelPtr& c = got->channels[i];
            ASSERT_EQ((c->id + u'|' + c->title + u'|' + c->categoryId).toStdString(),
                      channels[i].toStdString())
                << "channel " << i;
        }
        EXPECT_GT(got->movieCategories.size(), 3);
        EXPECT_GT(got->seriesCategories.size(), 3);
        EXPECT_GT(got->channelCategories.size(), 3);
    }
}

TEST_F(ServicesTest, CredentialsWithSpecialCharactersLogIn) {
    // In the query "+" decodes to a space, %26 to "&", %2B to "+" and %23 to "#". The password
    // therefore reads a&b+c#d, as the next line checks.
    EXPECT_TRUE(check(local->baseUrl() +
                      "/get.php?username=odd+user&password=a%26b%2Bc%23d&type=m3u_plus"));
    EXPECT_EQ(AppConstants::PASSWORD.toStdString(), "a&b+c#d");
    // In a path "+" stays a plus, and only %20 becomes a space. This form reaches the same
    // account, a&b+c#d.
    EXPECT_TRUE(check(local->baseUrl() + "/playlist/odd%20user/a%26b+c%23d/m3u_plus"));
    EXPECT_TRUE(check(local->demoPlaylistUrl()));
    // The same user with a wrong password must not count as an account.
    EXPECT_FALSE(check(local->baseUrl() + "/get.php?username=odd+user&password=wrong"));
}

TEST_F(ServicesTest, PlainM3UListParsesIntoTheSixLists) {
    // A plain M3U address is not an Xtream account: the login fails and leaves USERNAME empty.
    EXPECT_FALSE(check(local->m3uPlaylistUrl()));
    EXPECT_TRUE(AppConstants::USERNAME.isEmpty());
    const M3UCatalogue list = runTask(repo.parseM3U(local->m3uPlaylistUrl()), 20s).value();
    EXPECT_FALSE(list.channels.isEmpty());
    EXPECT_FALSE(list.movies.isEmpty());
    EXPECT_FALSE(list.series.isEmpty());
    EXPECT_FALSE(list.series.first()->seasons.isEmpty());
    EXPECT_GT(list.channelCategories.size(), 3);
    // Every channel must be playable from the local provider's /live/ path.
    for (const auto& channel : list.channels)
        EXPECT_TRUE(channel->m3uUrl.startsWith(local->baseUrl() + "/live/"))
            << channel->m3uUrl.toStdString();
}

TEST_F(ServicesTest, OddValuesCostTheirItemsAlone) {
    local->setScenario(Scenario::OddValues);
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    auto goodCategories = [](const QByteArray& list) {
        // The repository's category lists are expected to hold three entries more than the parser
        // keeps from the raw list. The M3U check below likewise skips the first three with mid(3).
        return categoriesFromJson(utf8View(list))->items.size() + 3;
    };
    // The same checks run on the fetched lists and on the cached copy. listFailures stays 0 both
    // times, because dropping single bad items does not fail a list.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "fetched" : "cached");
        const Catalogue c = load();
        // The malformed items are dropped alone; the channel named in Latin-1 reads with U+FFFD.
        ASSERT_EQ(c.channels.size(), local->catalogue().liveCount() + 1);
        EXPECT_EQ(c.channels.first()->title, QStringLiteral("Caf\uFFFD Latin-1"));
        EXPECT_EQ(c.movies.size(), local->catalogue().movieCount());
        EXPECT_EQ(c.series.size(), local->catalogue().seriesCount());
        EXPECT_EQ(c.channelCategories.size(), goodCategories(local->catalogue().liveCategories()));
        EXPECT_EQ(c.movieCategories.size(), goodCategories(local->catalogue().vodCategories()));
        EXPECT_EQ(c.seriesCategories.size(), goodCategories(local->catalogue().seriesCategories()));
        EXPECT_EQ(repo.listFailures(), 0u);
    }

    // The guide in PHP's object form, one listing without its description: the others stay.
    const Catalogue c = load();
    // Takes the guide of the second channel and expects 71 listings.
    const ProgramGuide guide = runTask(repo.getPrograms(c.channels.at(1)->id), 20s).value();
    EXPECT_TRUE(guide.listed);
    EXPECT_EQ(guide.programs.size(), 71);
    EXPECT_TRUE(guide.currentProgram);
    // Each start must be greater than the one before: the guide is sorted and holds no duplicate
    // start.
    for (qsizetype i = 1; i < guide.programs.size(); ++i)
        EXPECT_LT(guide.programs[i - 1]->start.toLongLong(), guide.programs[i]->start.toLongLong());

    // Windows-1251, fetched and then from the cache: names as written, groups and series apart.
    for (const char* pass : {"fetched", "cached"}) {
        SCOPED_TRACE(pass);
        const M3UCatalogue cp1251 = runTask(repo.parseM3U(local->m3uPlaylistUrl()), 20s).value();
        QStringList channels, groups, series;
        for (const auto& c : cp1251.channels)
            channels << c->title + u'@' + c->categoryId;
        // mid(3) skips the three leading entries that the list itself does not name.
        for (const auto& c : cp1251.channelCategories.mid(3))
            groups << c->title;
        for (const auto& s : cp1251.series)
            series << s->title.trimmed() + u'@' + s->categoryId + u'@' +
                          QString::number(s->episods.size());
        EXPECT_EQ(channels.join(u'|').toStdString(),
                  "Матч ТВ@Спорт|Карусель@Детям|Футбол, прямой эфир@Uncategorized|Мульт@Детям");
        EXPECT_EQ(groups.join(u'|').toStdString(), "Спорт|Детям|Uncategorized");
        EXPECT_EQ(series.join(u'|').toStdString(), "Тьма@Сериалы@1|Сеть@Сериалы@1");
        ASSERT_EQ(cp1251.movies.size(), 1);
        EXPECT_EQ(cp1251.movies.first()->title.toStdString(), "Брат");
        ASSERT_EQ(cp1251.channels.size(), 4);
        // Spelled "HTTP://" in the list; the engine knows its protocols in lower case only.
        EXPECT_TRUE(cp1251.channels[2]->m3uUrl.startsWith(local->baseUrl() + "/live/"))
            << cp1251.channels[2]->m3uUrl.toStdString();
    }
    // The list's own address in capitals is a web address too.
    ASSERT_TRUE(storage.openDataStorage("p3"));
    const QString shouted = "HTTP" + local->m3uPlaylistUrl().mid(4);
    // The capitalised address still is no Xtream account, yet the next line reads it as an M3U
    // list of four channels.
    EXPECT_FALSE(check(shouted));
    EXPECT_EQ(runTask(repo.parseM3U(shouted), 20s).value().channels.size(), 4);

    // Names alone, no tvg- attribute: every entry is there, titled by its line.
    ASSERT_TRUE(storage.openDataStorage("p2"));
    // The p2 store is opened first. type=m3u gives entries with no tvg- attributes.
    const M3UCatalogue plain =
        runTask(
            repo.parseM3U(local->baseUrl() + "/get.php?username=vexaro&password=demo1234&type=m3u"),
            20s)
            .value();
    EXPECT_EQ(plain.channels.size(), local->catalogue().liveCount());
    EXPECT_EQ(plain.movies.size(), local->catalogue().movieCount());
    EXPECT_FALSE(plain.series.isEmpty());
    for (const auto& channel : plain.channels)
        EXPECT_NE(channel->title, "Unknown");
}

TEST_F(ServicesTest, HugeCastListLeavesTheThreadFree) {
    // 100,000 cast entries (about 25 MB) are read off this thread. The stand-in writes them on a
    // thread of its own, so that the probe measures the client alone. Generous: a loaded machine.
    services::ServicesOptions options;
    // A second service, with its own thread, serves only TMDB; the fixture's local service keeps
    // serving the provider.
    options.scenario = Scenario::OddValues;
    options.tmdbKey = "tmdb-test-key";
    LocalServices tmdb(options);
    ASSERT_TRUE(tmdb.start(0, loopback::LoopbackHttpServer::Threading::OwnThread));
    // EnvConfig is global; the next test's SetUp points it back at that test's own service.
    EnvConfig::setInstance(
        EnvConfig::parse("TMDB_API_URL=" + tmdb.baseUrl() + "\nTMDB_IMAGE_URL=" + tmdb.baseUrl()));
    // Written before the request, so that its answer comes at once.
    ASSERT_TRUE(tmdb.catalogue().tmdbMovieCredits("550", LocalServices::kHugeCastSize));
    // The probe starts just before the request, so only the request and the reading of its answer
    // are measured.
    GapProbe probe;
    const auto cast = runTask(repo.getCasts("550"), 60s).value();
    EXPECT_EQ(cast.size(), LocalServices::kHugeCastSize);
    // No single stall of this thread may reach a second while the 100,000 entries arrive and are
    // parsed.
    EXPECT_LT(probe.longest(), 1000ms);
}

TEST_F(ServicesTest, LooselyTypedAnswersStillLoad) {
    local->setScenario(Scenario::Loose);
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    // In the Loose scenario the login still succeeds.
    EXPECT_TRUE(expiry.isEmpty()) << "a null expiry is not handed on";
    const Catalogue c = load();
    EXPECT_EQ(c.movies.size(), local->catalogue().movieCount());
    EXPECT_EQ(c.series.size(), local->catalogue().seriesCount());
    EXPECT_EQ(c.channels.size(), local->catalogue().liveCount());
    EXPECT_GT(c.channelCategories.size(), 3);
    EXPECT_FALSE(runTask(repo.getDetails(ContentsType::movie, c.movies.first()->id))->isEmpty());
}

// A whole real keeps its ".0" in the text the models read, also when it comes from the cache.
TEST_F(ServicesTest, WholeRealRatingReadsAsWrittenAlsoFromTheCache) {
    local->setScenario(Scenario::Loose);  // movie 1011 is rated with the number 6.0 there
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    for (const char* pass : {"fetched", "cached"}) {
        SCOPED_TRACE(pass);
        const Catalogue c = load();
        const auto movie = std::find_if(c.movies.begin(), c.movies.end(),
                                        [](const auto& m) { return m->id == "1011"; });
        ASSERT_NE(movie, c.movies.end());
        // The text must be "6.0" as written. Printing the double 6.0 with QString::number would
        // give "6".
        EXPECT_EQ((*movie)->rating, "6.0");
    }
    // One get_vod_streams request across both passes: the second pass read the cached list.
    EXPECT_EQ(local->actionCount("get_vod_streams"), 1);
}

TEST_F(ServicesTest, LiveStreamsSentAsTextGiveNoChannels) {
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    // Both lists get the same text/html label, yet only the channels come out empty. The movie
    // list is still read under that label while the live list is not.
    local->setActionContentType("get_live_streams", "text/html; charset=UTF-8");
    local->setActionContentType("get_vod_streams", "text/html; charset=UTF-8");
    const Catalogue c = load();
    EXPECT_TRUE(c.channels.isEmpty());
    EXPECT_EQ(c.movies.size(), local->catalogue().movieCount());
}

// The catch-up address built from a guide programme names that programme on the provider's own
// clock (an hour ahead here), so the provider serves it.
TEST_F(ServicesTest, CatchUpUrlOfAnArchivedProgrammeIsAccepted) {
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    // value_or yields an empty guide, so a failed request trips the ASSERT below rather than
    // throwing.
    const ProgramGuide guide = runTask(repo.getPrograms("101"), 20s).value_or(ProgramGuide{});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ProgramModelPtr archived;
    // Later matches overwrite earlier ones, so the last archived programme in guide order whose
    // stop has passed is kept.
    for (const auto& p : guide.programs)
        if (p->hasArchive && p->stop.toLongLong() <= now)
            archived = p;  // the latest one
    ASSERT_TRUE(archived);
    PlayerRepository player(storage);
    const QString url = player.getProgramPlayUrl("101", *archived);
    HttpClient http;
    HttpOptions range;
    // Asks for the first 100 bytes only. Status 206 (Partial Content) shows the provider accepted
    // the built address.
    range.headers = {{"Range", "bytes=0-99"}};
    const auto reply = runTask(http.get(QUrl(url), range), 20s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 206) << url.toStdString();
}

// An account the player API refuses is loaded from its M3U list.
TEST_F(ServicesTest, AccountThePlayerApiRefusesLoadsFromItsList) {
    // The player API refuses this account, so the login fails, yet its M3U list still gives every
    // channel and movie.
    EXPECT_FALSE(check(local->m3uOnlyPlaylistUrl()));
    const M3UCatalogue list = runTask(repo.parseM3U(local->m3uOnlyPlaylistUrl()), 20s).value();
    EXPECT_EQ(list.channels.size(), local->catalogue().liveCount());
    EXPECT_EQ(list.movies.size(), local->catalogue().movieCount());
    ASSERT_FALSE(list.channels.isEmpty());
    // Channel addresses keep the path segments the list gave for this account.
    EXPECT_TRUE(list.channels.first()->m3uUrl.contains("/live/m3uonly/m3u1234/"));
}

TEST_F(ServicesTest, ProviderAnswersTheAppMustNotTakeAsAnAccountOrEpisodes) {
    // Many panels label the login's JSON text/html: it is still the account.
    local->setScenario(Scenario::LoginHtml);
    EXPECT_TRUE(check(local->providerPlaylistUrl()));

    local->setScenario(Scenario::SeriesNoEpisodes);
    // With SeriesNoEpisodes the details keep their seasons and gain no "episodes" key.
    const QJsonObject details =
        runTask(repo.getDetails(ContentsType::series, "501"), 20s).value_or(QJsonObject{});
    EXPECT_TRUE(details.contains("seasons"));
    EXPECT_FALSE(details.contains("episodes"));
}

// The films of a person are asked for in English whatever the interface language.
TEST_F(ServicesTest, CastFilmsComeInEnglish) {
    AppConstants::LANGUAGE_CODE = "fr";
    const auto films =
        runTask(repo.getMoviesOfCast("1001"), 20s).value_or(QList<CastMovieModelPtr>{});
    // Reset before the assertions: a failing ASSERT returns at once and would otherwise leave the
    // global set to "fr" for later tests.
    AppConstants::LANGUAGE_CODE.clear();
    ASSERT_FALSE(films.isEmpty());
    for (const auto& film : films)
        EXPECT_FALSE(film->title.startsWith("[")) << film->title.toStdString();
}

TEST_F(ServicesTest, FaultsEndEmptyWithinTheTimeOutAndLeaveTheClientWorking) {
    ASSERT_TRUE(check(local->providerPlaylistUrl()));
    // A channel id taken from a normal load; each fault scenario asks for its guide.
    const QString channel = load().channels.first()->id;
    // A trickling provider is never silent for long; each whole request is bounded all the same.
    for (Scenario scenario :
         {Scenario::Html403, Scenario::TruncatedJson, Scenario::Hang, Scenario::Trickle}) {
        SCOPED_TRACE(services::scenarioName(scenario).toStdString());
        // Clears the stored contents first, so every list in this round must come from the faulty
        // provider.
        runTask(impatient.clearLocalContentsData());
        local->setScenario(scenario);
        QElapsedTimer timer;
        timer.start();
        // The shortened bounds apply only to this login; the generous ones come back at once for
        // the logins that follow.
        login.setTimeouts(shortened);
        EXPECT_FALSE(check(local->providerPlaylistUrl()));
        login.setTimeouts(generous);
        const Catalogue c = load(impatient);
        EXPECT_TRUE(c.movieCategories.isEmpty() && c.seriesCategories.isEmpty() &&
                    c.channelCategories.isEmpty());
        EXPECT_TRUE(c.movies.isEmpty() && c.series.isEmpty() && c.channels.isEmpty());
        EXPECT_FALSE(runTask(impatient.getPrograms(channel), 20s).value().listed);
        EXPECT_TRUE(runTask(impatient.getDetails(ContentsType::movie, "1"), 20s).value().isEmpty());
        EXPECT_TRUE(runTask(impatient.parseM3U(local->m3uPlaylistUrl()), 20s).value().isEmpty());
        // A failed load stores nothing under "saved-movies".
        EXPECT_TRUE(storage.getStringData("saved-movies").isEmpty());
        // All of the round's calls, including the failing login, must finish within 15 s.
        EXPECT_LT(timer.elapsed(), 15000);

        local->setScenario(Scenario::Normal);
        ASSERT_TRUE(check(local->providerPlaylistUrl()));
        storage.saveCoreData("content-update-period", "0");
        // After each fault the normal provider must again yield channels through repo, so no fault
        // leaves the client unable to load.
        EXPECT_FALSE(load().channels.isEmpty());
        storage.saveCoreData("content-update-period", "1");
    }
}

}  // namespace
}  // namespace vexaro
