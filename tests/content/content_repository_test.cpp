#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include "arka/arka.h"
#include "loopback_http_server.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/program_guide.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/env_config.h"
#include "shared/utils/app_constants.h"
#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::HttpRequest;
using loopback::HttpResponse;
using loopback::LoopbackHttpServer;
using testing::runTask;

// Categories of the three types are asked first, then movies, series and live streams, the order
// one full load sends.
const char* const kLoadOrder =
    "get_vod_categories,get_series_categories,get_live_categories,get_vod_streams,get_series,get_"
    "live_streams";

QByteArray movieList() {
    // Items mix value types: ids as numbers and strings, an empty name, a numeric rating and
    // category, an empty `added`, and a tmdb number too long for 64 bits.
    return R"([{"stream_id":11,"name":"Alpha","stream_icon":"http://p/a.png","rating":"7.5","category_id":"1",)"
           R"("container_extension":"mkv","added":"1700000000","tmdb":603,"trailer":"t1"},)"
           R"({"stream_id":"12","name":"","rating":8,"category_id":2,"added":""},)"
           R"({"stream_id":13,"name":"Gamma","tmdb":12345678901234567890}])";
}

// A provider catalogue behind a loopback server, with a fresh store for each test.
class ContentRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The core store lives in the temporary directory; "p1" opens the per-playlist data store
        // that the cached lists go into.
        ASSERT_TRUE(storage.initCoreStorage(nullptr, dir.path()));
        ASSERT_TRUE(storage.openDataStorage(QStringLiteral("p1")));
        ASSERT_TRUE(server.listen());
        // One answer per provider action; tests overwrite entries to change a single list.
        answers = {
            {"get_vod_categories",
             HttpResponse::json(QByteArray(
                 R"([{"category_id":1,"category_name":"Action"},{"category_id":"2"}])"))},
            {"get_series_categories",
             HttpResponse::json(QByteArray(R"([{"category_id":"5","category_name":"Drama"}])"))},
            {"get_live_categories",
             HttpResponse::json(QByteArray(R"([{"category_id":"9","category_name":"News"}])"))},
            {"get_vod_streams", HttpResponse::json(movieList())},
            {"get_series",
             HttpResponse::json(QByteArray(
                 R"([{"series_id":70,"name":"Show","cover":"c.png","last_modified":"1690000000","youtube_trailer":"yt","category_id":"5"}])"))},
            {"get_live_streams",
             HttpResponse::json(QByteArray(
                 R"([{"stream_id":1,"name":"News=HD","tv_archive":1,"category_id":"9"},{"stream_id":2,"name":"Sport"}])"))},
        };
        // Any action without an entry gets an empty JSON list.
        server.route(QStringLiteral("/player_api.php"), [this](const HttpRequest& request) {
            return answers.value(request.queryValue(QStringLiteral("action")),
                                 HttpResponse::json(QByteArray("[]")));
        });
        // The credentials in this address come back as query values, which the tests check to see
        // which account a request was made for.
        AppConstants::PLAYER_API_URL =
            server.baseUrl() + QStringLiteral("/player_api.php?username=u&password=p");
        // No clock offset, so guide times come back as they were sent unless a test sets one.
        AppConstants::TIME_OFFSET = 0;
    }

    // The actions asked since the last clearRequests(), joined by ",".
    std::string actions() const {
        QStringList out;
        for (const auto& request : server.requests())
            out << request.queryValue(QStringLiteral("action"));
        return out.join(u',').toStdString();
    }

    // One catalogue load as the catalogue state holder runs it; returns a text of every list.
    QString load() {
        QStringList out;
        // Each category becomes "id|title", one line per content type.
        for (auto type : {ContentsType::movie, ContentsType::series, ContentsType::channel}) {
            QStringList row;
            for (const auto& c :
                 runTask(repo.getCategories(type)).value_or(QList<CategoryModelPtr>{}))
                row << c->id + u'|' + c->title;
            out << row.join(u',');
        }
        for (auto type : {ContentsType::movie, ContentsType::series}) {
            QStringList row;
            // A failed task and an empty list both give an empty line.
            for (const auto& m : runTask(repo.getContents(type)).value_or(QList<ContentModelPtr>{}))
                row << QStringList{m->id,
                                   m->categoryId,
                                   m->title,
                                   m->icon,
                                   m->rating,
                                   m->extension,
                                   m->added,
                                   m->trailer,
                                   m->tmdb,
                                   QString::number(m->liked),
                                   QString::number(m->watched),
                                   QString::number(m->progress)}
                           .join(u'|');
            out << row.join(u',');
        }
        QStringList row;
        for (const auto& c : runTask(repo.getChannels()).value_or(QList<ChannelModelPtr>{}))
            row << QStringList{c->id,
                               c->title,
                               c->extension,
                               QString::number(c->tvArchive),
                               c->categoryId,
                               QString::number(c->liked),
                               QString::number(c->watched)}
                       .join(u'|');
        out << row.join(u',');
        // Six lines: categories of movies, series and channels (0–2), then movies (3), series (4)
        // and channels (5); when every list fails the text is five newlines.
        return out.join(u'\n');
    }

    // The stamp keeps only the hour: set it `hours` before the start of the current hour.
    void setStampHoursAgo(int hours) {
        QDateTime hour = QDateTime::currentDateTime();
        // Dropping the minutes keeps the offset in whole hours: at 14:37 with 25 hours, the stamp
        // is 13:00 on the day before.
        hour.setTime(QTime(hour.time().hour(), 0));
        storage.setSavedContentUpdateDate(hour.addSecs(-hours * 3600LL));
    }

    QTemporaryDir dir;
    arka::ArkaImpl engine;
    // Declared after `dir`, whose path it uses; members are built in order of declaration.
    DataProtector protector{dir.filePath(QStringLiteral("protect.key"))};
    StorageRepository storage{engine, protector};
    LoopbackHttpServer server;
    QHash<QString, HttpResponse> answers;
    // Declared last because it is built over `storage`.
    ContentRepository repo{storage, ContentRepository::Options{1s}};
};

TEST_F(ContentRepositoryTest, FirstLoadFetchesEachListOnceAndSecondLoadNone) {
    const QString fresh = load();
    // One request per list, in load order.
    EXPECT_EQ(actions(), kLoadOrder);
    for (const auto& request : server.requests()) {
        // Every request carries the fixed User-Agent and the account from the configured address.
        EXPECT_EQ(request.header("User-Agent"), "Vexaro");
        EXPECT_EQ(request.queryValue("username"), "u");
    }
    // The cache keeps the answer's own text.
    EXPECT_EQ(storage.getStringData("saved-movies").toUtf8(), movieList());

    // The second load comes within the refresh period, so it is served from the store alone and
    // must give the same text as the first.
    server.clearRequests();
    const QString cached = load();
    EXPECT_EQ(actions(), "");
    EXPECT_EQ(cached.toStdString(), fresh.toStdString());
}

TEST_F(ContentRepositoryTest, ListsBecomeModelsByTheProvidersFields) {
    // Favourites, watched and progress are stored before the load, so the models pick them up as
    // they are built.
    storage.saveStringData("favorite-movies", "12");
    storage.saveStringData("watched-movies", "11");
    storage.saveStringData("continue-watch-movies", "13-0.25,11-0.50,11-0.75");
    storage.saveStringData("favorite-channels", "2");
    const QStringList lists = load().split(u'\n');
    // Pseudo-categories come first; category 2, sent without a name, becomes "Unknown".
    EXPECT_EQ(lists[0].toStdString(),
              "continue-watching|Resume to Watch,all|ALL,favorites|Favorites,1|Action,2|Unknown");
    EXPECT_EQ(lists[1].toStdString(), "recent|Recently Viewed,all|ALL,favorites|Favorites,5|Drama");
    // Movie 12 shows the defaults: empty name "Unknown", no extension "mp4", empty `added` "0".
    // Movie 11 appears twice in the progress list and takes 0.5; the tmdb id of 13 stays exact
    // text.
    EXPECT_EQ(lists[3].toStdString(),
              "11|1|Alpha|http://p/a.png|7.5|mkv|1700000000|t1|603|0|1|0.5,"
              "12|2|Unknown||8|mp4|0|||1|0|0,"
              "13||Gamma||0|mp4|0||12345678901234567890|0|0|0.25");
    EXPECT_EQ(lists[4].toStdString(), "70|5|Show|c.png|0|mp4|1690000000|yt||0|0|0");
    // The "=" is removed from the channel name, live streams get the "ts" extension, and the
    // stored favourite "2" marks channel 2 as liked.
    EXPECT_EQ(lists[5].toStdString(), "1|NewsHD|ts|1|9|0|0,2|Sport|ts|0||1|0");
}

TEST_F(ContentRepositoryTest, RefreshFollowsTheSharedStamp) {
    load();
    struct Row {
        const char* name;
        const char* period;
        int hoursAgo;
        const char* expected;
    };
    // The period is in days and is measured against the stamp's age in hours: with period 2, 47
    // hours stays fresh and 49 refreshes. Rows run in order on one store, each setting its own
    // period and stamp.
    const Row rows[] = {
        {"within the period", "1", 23, ""},
        {"period 1, stamp 25 hours old: only the first list", "1", 25, "get_vod_categories"},
        {"period 2, stamp 47 hours old", "2", 47, ""},
        {"period 2, stamp 49 hours old", "2", 49, "get_vod_categories"},
        {"empty period counts as one day", "", 25, "get_vod_categories"},
        {"period 0 fetches everything", "0", 0, kLoadOrder},
        {"a stamp under an hour ahead counts as 0 hours", "0", -1, kLoadOrder},
        {"a stamp an hour or more ahead is not stale even with period 0", "0", -2, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        storage.saveCoreData("content-update-period", row.period);
        setStampHoursAgo(row.hoursAgo);
        server.clearRequests();
        load();
        EXPECT_EQ(actions(), row.expected);
    }
}

TEST_F(ContentRepositoryTest, StampKeepsTheHourOnly) {
    // A stamp from long ago is stale, so this load refreshes and writes a new stamp.
    storage.saveCoreData("saved-content-update-date", "2020-01-01 10");
    load();
    const QString stamp = storage.getCoreData("saved-content-update-date");
    // Only the date and the hour are written, in the same form the old stamp had.
    EXPECT_EQ(stamp, QDateTime::currentDateTime().toString("yyyy-MM-dd HH"));
}

TEST_F(ContentRepositoryTest, UnreadableStampRefreshesInsteadOfFailingForEver) {
    load();
    // A stamp that cannot be read is taken as stale, so the load refreshes and does not fail.
    storage.saveCoreData("saved-content-update-date", "garbage");
    server.clearRequests();
    const QString lists = load();
    EXPECT_EQ(actions(), "get_vod_categories");
    // The lists still come through, from the cache or the answer.
    EXPECT_TRUE(lists.contains("Alpha"));
}

TEST_F(ContentRepositoryTest, EmptyListsAreFetchedAtEveryLoad) {
    // Empty lists answer the first load; they leave nothing in the store, so each later load asks
    // for them again.
    answers["get_series"] = HttpResponse::json(QByteArray("[]"));
    answers["get_series_categories"] = HttpResponse::json(QByteArray("[]"));
    // An answer that is no list at all is not kept either, though its text reaches the box
    // before it is read.
    answers["get_live_streams"] = HttpResponse::json(QByteArray(R"({"user_info":{"auth":0}})"));
    load();
    EXPECT_TRUE(storage.getStringData("saved-series").isEmpty());
    EXPECT_TRUE(storage.getStringData("saved-channels").isEmpty());
    server.clearRequests();
    const QStringList lists = load().split(u'\n');
    // The movie lists were cached and fresh; only the three that were never kept are asked again.
    EXPECT_EQ(actions(), "get_series_categories,get_series,get_live_streams");
    EXPECT_EQ(lists[1].toStdString(), "recent|Recently Viewed,all|ALL,favorites|Favorites");
    EXPECT_TRUE(lists[4].isEmpty());
    EXPECT_TRUE(lists[5].isEmpty());
}

TEST_F(ContentRepositoryTest, TextAnswersAreDecodedExceptLiveStreams) {
    // Served with a text content type instead of JSON: movies are still read, live streams are not
    // and are not kept.
    answers["get_vod_streams"] = HttpResponse::text(movieList());
    answers["get_live_streams"] = HttpResponse::text(R"([{"stream_id":1,"name":"News"}])");
    const QStringList lists = load().split(u'\n');
    EXPECT_TRUE(lists[3].startsWith("11|1|Alpha"));
    EXPECT_TRUE(lists[5].isEmpty());
    EXPECT_TRUE(storage.getStringData("saved-channels").isEmpty());
}

TEST_F(ContentRepositoryTest, StoredCopyThatIsNoListIsAskedForAgain) {
    load();
    // A write cut short: the stored text ends in the middle of an item.
    storage.saveStringData("saved-movies", QString::fromUtf8(movieList().left(40)));
    server.clearRequests();
    // The broken copy yields an empty movie list without a request, and it is removed from the
    // store.
    EXPECT_TRUE(load().split(u'\n')[3].isEmpty());
    EXPECT_EQ(actions(), "");
    EXPECT_TRUE(storage.getStringData("saved-movies").isEmpty());
    // With the copy gone, the next load fetches movies again.
    EXPECT_TRUE(load().split(u'\n')[3].startsWith("11|1|Alpha"));
    EXPECT_EQ(actions(), "get_vod_streams");
}

TEST_F(ContentRepositoryTest, FailedRefreshKeepsTheCacheForTheNextLoad) {
    const QString fresh = load();
    // Period 0 forces a refresh, and every request then gets a 403 page.
    storage.saveCoreData("content-update-period", "0");
    server.setOverride(
        [](const HttpRequest&) { return HttpResponse::html("<h1>Forbidden</h1>", 403); });
    // Every list comes back empty.
    EXPECT_EQ(load().toStdString(), "\n\n\n\n\n");
    server.setOverride(nullptr);
    // Back to a one-day period, the earlier cache serves the next load with no request.
    storage.saveCoreData("content-update-period", "1");
    server.clearRequests();
    EXPECT_EQ(load().toStdString(), fresh.toStdString());
    EXPECT_EQ(actions(), "");
}

TEST_F(ContentRepositoryTest, ClearingTheCacheFetchesEverythingAgain) {
    load();
    // The stored M3U text is one of the keys the clear empties too.
    storage.saveStringData("saved-m3u-data", "#EXTM3U");
    runTask(repo.clearLocalContentsData());
    for (const char* key :
         {"saved-movie-categories", "saved-series-categories", "saved-channel-categories",
          "saved-movies", "saved-series", "saved-channels", "saved-m3u-data"})
        EXPECT_TRUE(storage.getStringData(key).isEmpty()) << key;
    server.clearRequests();
    load();
    EXPECT_EQ(actions(), kLoadOrder);
}

TEST_F(ContentRepositoryTest, OtherTypesAskNothing) {
    // Episode categories and channel "contents" have no provider action, so both return an empty
    // list and no request goes out.
    EXPECT_TRUE(runTask(repo.getCategories(ContentsType::episod))->isEmpty());
    EXPECT_TRUE(runTask(repo.getContents(ContentsType::channel))->isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ContentRepositoryTest, Details) {
    // The series details answer is a list, so its details come back as an empty object.
    answers["get_vod_info"] =
        HttpResponse::json(QByteArray(R"({"info":{"plot":"p"},"movie_data":{"stream_id":7}})"));
    answers["get_series_info"] = HttpResponse::json(QByteArray("[]"));
    const QJsonObject movie = runTask(repo.getDetails(ContentsType::movie, "7")).value();
    EXPECT_EQ(movie.value("info").toObject().value("plot").toString(), "p");
    EXPECT_TRUE(runTask(repo.getDetails(ContentsType::series, "70"))->isEmpty());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Movie details go by `vod_id`, series details by `series_id`.
    EXPECT_EQ(requests[0].queryValue("vod_id"), "7");
    EXPECT_EQ(requests[1].queryValue("action"), "get_series_info");
    EXPECT_EQ(requests[1].queryValue("series_id"), "70");
}

TEST_F(ContentRepositoryTest, NumbersKeepTheTextTheyWereWrittenIn) {
    // Ratings written as 7.0, 7.50 and 1e1 keep their exact text; a whole-number real as an id
    // keeps its text too, and a missing rating reads "0".
    answers["get_vod_streams"] = HttpResponse::json(QByteArray(
        R"([{"stream_id":1,"rating":7.0},{"stream_id":2,"rating":7.50},{"stream_id":3,"rating":8},)"
        R"({"stream_id":4,"rating":"7.0"},{"stream_id":5,"rating":1e1},{"stream_id":6.0}])"));
    QStringList got;
    const auto movies = runTask(repo.getContents(ContentsType::movie)).value();
    for (const auto& m : movies)
        got << m->id + u'=' + m->rating;
    EXPECT_EQ(got.join(u' ').toStdString(), "1=7.0 2=7.50 3=8 4=7.0 5=1e1 6.0=0");

    // Details arrive as a map; its whole-number reals stay texts as written, integers stay numbers.
    answers["get_vod_info"] = HttpResponse::json(
        QByteArray(R"({"info":{"rating":7.0,"rating_5based":3.5,"duration_secs":5400}})"));
    const QJsonObject info =
        runTask(repo.getDetails(ContentsType::movie, "1")).value().value("info").toObject();
    EXPECT_EQ(info.value("rating").toString(), "7.0");
    EXPECT_EQ(info.value("rating_5based").toString(), "3.5");
    EXPECT_EQ(info.value("duration_secs").toInteger(), 5400);
}

// Hostile or broken details answers: each is read or refused (the page's failure toast), none
// crashes or holds the app up. A refused answer differs from an unreachable provider.
TEST_F(ContentRepositoryTest, HostileDetailsAnswersAreReadOrRefused) {
    // Deep enough nesting to be refused, unlike the 1,000 levels of `nestedFine`.
    const int deep = 100000;
    QByteArray manyKeys = R"({"info":{"plot":"p"},"extra":{)";
    // Keys "k0" to "k299999", each with its own index as its value.
    for (int i = 0; i < 300000; ++i)
        manyKeys += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    manyKeys += "}}";
    const QByteArray nestedFine =
        R"({"info":{"plot":"p"},"x":)" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}";
    using Check = std::function<void(const QJsonObject&)>;
    const struct {
        const char* name;
        QByteArray body;
        bool refused;
        Check check;
    } rows[] = {
        {"nested 100,000 deep",
         R"({"info":)" + QByteArray(deep, '[') + QByteArray(deep, ']') + "}",
         true,
         {}},
        {"nested 100,000 deep, unclosed", R"({"info":)" + QByteArray(deep, '['), true, {}},
        {"nested 1,000 deep", nestedFine, false,
         [](const QJsonObject& o) {
             EXPECT_EQ(o.value("info").toObject().value("plot").toString(), "p");
         }},
        {"300,000 keys", manyKeys, false,
         [](const QJsonObject& o) {
             const QJsonObject extra = o.value("extra").toObject();
             EXPECT_EQ(extra.size(), 300000);
             EXPECT_EQ(extra.value("k123456").toInteger(), 123456);
         }},
        {"a 30-digit number and raw control characters",
         "{\"info\":{\"plot\":\"a\tb\x01\",\"rating\":"
         "123456789012345678901234567890,\"rating_5based\":3.50}}",
         false,
         [](const QJsonObject& o) {
             const QJsonObject info = o.value("info").toObject();
             EXPECT_EQ(info.value("plot").toString(), QStringLiteral("a\tb\x01"));
             EXPECT_DOUBLE_EQ(info.value("rating").toDouble(), 1.2345678901234568e29);
             EXPECT_EQ(info.value("rating_5based").toString(), "3.50");
         }},
        {"nuli", R"({"info":{"plot":nuli}})", true, {}},
        {"n", R"({"info":n})", true, {}},
        {"nxyz in a field nobody reads", R"({"info":{"plot":"p"},"x":nxyz})", true, {}},
        {"tru", R"({"info":{"plot":"p","adult":tru}})", true, {}},
        {"1.", R"({"info":{"rating":1.}})", true, {}},
        {"-.5", R"({"info":{"rating":-.5}})", true, {}},
        {"01.5", R"({"info":{"rating":01.5}})", true, {}},
        {"1e", R"({"info":{"rating":1e}})", true, {}},
        {"01", R"({"info":{"episode":01}})", true, {}},
        {"1.5.5", R"({"info":{"rating":1.5.5}})", true, {}},
        {"text after the object", R"({"info":{"plot":"p"}} x)", true, {}},
        {"a real where a key goes", R"({"info":{"plot":"p"},1.5:2})", true, {}},
        {"a list, not an object", "[1.5]", false,
         [](const QJsonObject& o) { EXPECT_TRUE(o.isEmpty()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        answers["get_vod_info"] = HttpResponse::json(row.body);
        // getDetailsReply tells a refused answer from an unreachable provider; each row has up to
        // 30 s.
        const std::optional<DetailsReply> reply =
            runTask(repo.getDetailsReply(ContentsType::movie, "1"), 30s);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->refused, row.refused);
        if (row.refused) {
            // A refused answer never carries partial data.
            EXPECT_TRUE(reply->object.isEmpty());
        }
        if (row.check)
            row.check(reply->object);
    }
    // The provider out of reach is no refusal: the page stays silent.
    server.setOverride([](const HttpRequest&) { return HttpResponse::closeConnection(); });
    const std::optional<DetailsReply> unreachable =
        runTask(repo.getDetailsReply(ContentsType::series, "1"), 30s);
    ASSERT_TRUE(unreachable.has_value());
    EXPECT_FALSE(unreachable->refused);
}

// A long number or a raw control character costs nothing; a malformed literal costs its item.
TEST_F(ContentRepositoryTest, OddValuesInAListCostOnlyTheirItem) {
    // Items 1–3 and 8 are read: a 30-digit rating stays exact text, raw control characters in
    // strings are kept. Items 4–7 each hold a malformed literal and are dropped alone.
    answers["get_vod_streams"] = HttpResponse::json(
        QByteArray("[{\"stream_id\":1,\"name\":\"A\",\"rating\":123456789012345678901234567890},"
                   "{\"stream_id\":2,\"name\":\"B\",\"description\":\"x\ty\x01\"},"
                   "{\"stream_id\":3,\"name\":\"T\tab\"},"
                   "{\"stream_id\":4,\"name\":nuli},{\"stream_id\":5,\"container_extension\":tru},{"
                   "\"stream_id\":n},"
                   "{\"stream_id\":7,\"tmdb\":1.}, {\"stream_id\":8}]"));
    // A series id too big for any integer type stays exact text.
    answers["get_series"] = HttpResponse::json(
        QByteArray("[{\"series_id\":1,\"name\":\"S\",\"plot\":\"a\tb\"},"
                   "{\"series_id\":99999999999999999999999999999,\"name\":\"big\"}]"));
    // A huge number as the archive flag reads as 0; a control character in the EPG id does not
    // cost its item.
    answers["get_live_streams"] = HttpResponse::json(QByteArray(
        "[{\"stream_id\":1,\"name\":\"N\t1\",\"tv_archive\":123456789012345678901234567890},"
        "{\"stream_id\":2,\"epg_channel_id\":\"\x02\"}]"));
    QStringList movies;
    const auto movieModels = runTask(repo.getContents(ContentsType::movie)).value();
    for (const auto& m : movieModels)
        movies << m->id + u'|' + m->title + u'|' + m->rating;
    EXPECT_EQ(movies, QStringList({"1|A|123456789012345678901234567890", "2|B|0", "3|T\tab|0",
                                   "8|Unknown|0"}));
    QStringList series;
    const auto seriesList = runTask(repo.getContents(ContentsType::series)).value();
    for (const auto& m : seriesList)
        series << m->id + u'|' + m->title;
    EXPECT_EQ(series, QStringList({"1|S", "99999999999999999999999999999|big"}));
    QStringList channels;
    const auto channelList = runTask(repo.getChannels()).value();
    for (const auto& c : channelList)
        channels << c->id + u'|' + c->title + u'|' + QString::number(c->tvArchive);
    EXPECT_EQ(channels, QStringList({"1|N\t1|0", "2|Unknown|0"}));

    // A raw TAB in a later parse run of a long list, read fetched and then from the cache.
    const int count = 30000;
    QByteArray long_ = "[";
    for (int i = 0; i < count; ++i)
        long_ += QByteArray(i ? "," : "") + R"({"stream_id":)" + QByteArray::number(i) +
                 R"(,"name":"name )" + QByteArray::number(i) + (i == 25000 ? "\t" : "") +
                 R"(","description":"a fairly long text that takes room in the list"})";
    long_ += "]";
    ASSERT_GT(long_.size(), 2 << 20);
    answers["get_vod_streams"] = HttpResponse::json(long_);
    // Empties the cached copy, so the first pass fetches and the second reads the text it wrote.
    storage.saveStringData("saved-movies", QString());
    for (const char* pass : {"fetched", "cached"}) {
        SCOPED_TRACE(pass);
        const auto list = runTask(repo.getContents(ContentsType::movie)).value();
        ASSERT_EQ(list.size(), count);
        // The TAB written after "name 25000" survives in the title.
        EXPECT_EQ(list[25000]->title, "name 25000\t");
        EXPECT_EQ(list[24999]->title, "name 24999");
    }
}

TEST_F(ContentRepositoryTest, ItemsWithoutTheirIdNeverBecomeModels) {
    // Empty objects by the hundred thousand must cost nothing once read.
    QByteArray empties = "[";
    for (int i = 0; i < 100000; ++i)
        empties += "{},";
    answers["get_vod_categories"] = HttpResponse::json(
        QByteArray(R"([{"category_name":"x"},{"category_id":null},{"category_id":"3"}])"));
    answers["get_vod_streams"] =
        HttpResponse::json(empties + R"({"name":"no id"},{"stream_id":null},{"stream_id":5}])");
    answers["get_live_streams"] =
        HttpResponse::json(QByteArray(R"([{},{"name":"x"},{"stream_id":"9"}])"));
    const auto categories = runTask(repo.getCategories(ContentsType::movie)).value();
    // Three pseudo-categories plus "3".
    ASSERT_EQ(categories.size(), 4);  // the three pseudo-categories and "3"
    EXPECT_EQ(categories.last()->id, "3");
    const auto movies = runTask(repo.getContents(ContentsType::movie)).value();
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies.first()->id, "5");
    const auto channels = runTask(repo.getChannels()).value();
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels.first()->id, "9");
}

TEST_F(ContentRepositoryTest, ListsLongerThanOneParseRunReadWhole) {
    // Several runs long, with names holding quotes, backslashes, brackets and commas.
    const int count = 30000;
    // 30,000 items whose names hold escaped quotes and backslashes, brackets, braces and commas,
    // and whose ratings end in i % 10.
    QByteArray movies = "[";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        movies += QByteArray(i ? "," : "") + R"({"stream_id":)" + n +
                  R"(,"name":"a \"q\", [b] {c} \\)" + n + R"(\\","stream_icon":"http://p/)" + n +
                  R"(.png","rating":7.)" + QByteArray::number(i % 10) + "}";
    }
    movies += "]";
    // Over 2 MiB, so the list runs across several parse runs.
    ASSERT_GT(movies.size(), 2 << 20);
    // A fault in the list's frame fails the whole list, whichever run it falls in.
    const std::pair<const char*, QByteArray> broken[] = {
        {"cut off", movies.left(movies.size() - 40)},
        {"comma before the end", movies.chopped(1) + ",]"},
        {"closed as an object", movies.chopped(1) + "}"},
        {"not an array", "{\"user_info\":{}}"},
        {"a comma before the first element", R"([ ,{"stream_id":1}])"},
        {"a comma before the first element, a run away",
         "[" + QByteArray(1100000, ' ') + R"(,{"stream_id":1}])"},
    };
    for (const auto& [name, text] : broken) {
        SCOPED_TRACE(name);
        answers["get_vod_streams"] = HttpResponse::json(text);
        const quint64 before = repo.listFailures();
        EXPECT_TRUE(runTask(repo.getContents(ContentsType::movie)).value().isEmpty());
        // Each broken frame counts exactly one list failure.
        EXPECT_EQ(repo.listFailures(), before + 1);
    }
    answers["get_vod_streams"] = HttpResponse::json(movies);
    for (const char* pass : {"fetched", "cached"}) {
        SCOPED_TRACE(pass);
        const auto list = runTask(repo.getContents(ContentsType::movie)).value();
        ASSERT_EQ(list.size(), count);
        for (const int i : {0, 12345, count - 1}) {
            EXPECT_EQ(list[i]->id, QString::number(i));
            EXPECT_EQ(list[i]->title, QStringLiteral("a \"q\", [b] {c} \\%1\\").arg(i));
            EXPECT_EQ(list[i]->icon, QStringLiteral("http://p/%1.png").arg(i));
            EXPECT_EQ(list[i]->rating, QStringLiteral("7.%1").arg(i % 10));
        }
    }
    // The cache holds the answer byte for byte.
    EXPECT_EQ(storage.getStringData("saved-movies").toUtf8(), movies);
    // A malformed element in a later run costs only itself.
    QByteArray badElement = movies;
    // A double comma inside item 20000 breaks only that item.
    badElement.replace(R"({"stream_id":20000,)", R"({"stream_id":20000,,)");
    answers["get_vod_streams"] = HttpResponse::json(badElement);
    storage.saveStringData("saved-movies", QString());
    const auto list = runTask(repo.getContents(ContentsType::movie)).value();
    ASSERT_EQ(list.size(), count - 1);
    EXPECT_EQ(list[19999]->id, "19999");
    // With item 20000 gone, index 20000 holds id 20001.
    EXPECT_EQ(list[20000]->id, "20001");
}

TEST_F(ContentRepositoryTest, LoadStaysWithThePlaylistItWasStartedFor) {
    // The movie answer is held back 400 ms, so the switch below happens while the request is in
    // flight.
    answers["get_vod_streams"] = HttpResponse::json(movieList()).withDelay(400);
    const QString firstUrl = AppConstants::PLAYER_API_URL;
    // Marks the start of a load; the request below belongs to it.
    repo.beginLoad();
    std::optional<QList<ContentModelPtr>> movies;
    auto task = [&]() -> QCoro::Task<> { movies = co_await repo.getContents(ContentsType::movie); };
    auto running = task();
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    // Another playlist is selected meanwhile, with another provider account.
    ASSERT_TRUE(storage.openDataStorage(QStringLiteral("p2")));
    AppConstants::PLAYER_API_URL =
        server.baseUrl() + QStringLiteral("/player_api.php?username=other&password=x");
    ASSERT_TRUE(testing::waitUntil([&] { return movies.has_value(); }, 10s));
    EXPECT_EQ(movies->size(), 3);
    // The request went out with the first account.
    EXPECT_EQ(server.requests().first().queryValue("username"), "u");
    // Gives any late save time to land before the "p2" store is checked.
    testing::spin(200);
    EXPECT_TRUE(storage.getStringData("saved-movies").isEmpty());
    ASSERT_TRUE(storage.openDataStorage(QStringLiteral("p1")));
    // The answer was saved into "p1", the store its load was started for.
    EXPECT_EQ(storage.getStringData("saved-movies").toUtf8(), movieList());
    AppConstants::PLAYER_API_URL = firstUrl;
}

TEST_F(ContentRepositoryTest, NewerLoadCancelsTheOlderOnesRequestAndSaves) {
    server.clearRequests();
    answers["get_live_streams"] =
        HttpResponse::json(QByteArray(R"([{"stream_id":1}])")).withDelay(3000);
    repo.beginLoad();
    std::optional<QList<ChannelModelPtr>> channels;
    auto task = [&]() -> QCoro::Task<> { channels = co_await repo.getChannels(); };
    auto running = task();
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    QElapsedTimer timer;
    timer.start();
    // A second beginLoad while the first load's request is still open.
    repo.beginLoad();
    ASSERT_TRUE(testing::waitUntil([&] { return channels.has_value(); }, 10s));
    // The older request ends well before its 3-s answer would have come.
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_TRUE(channels->isEmpty());
    testing::spin(200);
    // The cancelled load's answer is not saved.
    EXPECT_TRUE(storage.getStringData("saved-channels").isEmpty());
}

// A load's movies, series and channels are asked one after another: each list's text is parsed
// and written, and let go, before the next is requested, so a load never holds all three texts
// (a hundred megabytes each on a large catalogue) beside the models they become.
TEST_F(ContentRepositoryTest, ItemListsAreReadOneAtATime) {
    answers["get_vod_streams"] = HttpResponse::json(movieList()).withDelay(300);
    answers["get_series"].withDelay(300);
    server.clearRequests();
    repo.beginLoad();
    std::optional<QList<ContentModelPtr>> movies, series;
    std::optional<QList<ChannelModelPtr>> channels;
    // The server's request count when each read finished; 1 after movies means series had not been
    // asked yet.
    int askedWithMovies = -1, askedWithSeries = -1;
    auto readMovies = [&]() -> QCoro::Task<> {
        movies = co_await repo.getContents(ContentsType::movie);
        askedWithMovies = server.requestCount();
    };
    auto readSeries = [&]() -> QCoro::Task<> {
        series = co_await repo.getContents(ContentsType::series);
        askedWithSeries = server.requestCount();
    };
    auto readChannels = [&]() -> QCoro::Task<> { channels = co_await repo.getChannels(); };
    auto a = readMovies();
    auto b = readSeries();
    auto c = readChannels();
    ASSERT_TRUE(testing::waitUntil([&] { return movies && series && channels; }, 20s));
    // Movies were done before series were asked, and series before channels.
    EXPECT_EQ(askedWithMovies, 1);
    EXPECT_EQ(askedWithSeries, 2);
    EXPECT_EQ(actions(), "get_vod_streams,get_series,get_live_streams");
    EXPECT_EQ(movies->size(), 3);
    EXPECT_EQ(series->size(), 1);
    EXPECT_EQ(channels->size(), 2);
    // Each text was written before the next list was asked.
    EXPECT_EQ(storage.getStringData("saved-movies").toUtf8(), movieList());
    EXPECT_FALSE(storage.getStringData("saved-series").isEmpty());
    EXPECT_FALSE(storage.getStringData("saved-channels").isEmpty());

    // A load replaced while its lists wait for their turn lets the newer one through.
    answers["get_vod_streams"] = HttpResponse::json(movieList()).withDelay(3000);
    // Empties the cache, so every list must be fetched again.
    runTask(repo.clearLocalContentsData());
    server.clearRequests();
    repo.beginLoad();
    movies.reset();
    series.reset();
    auto d = readMovies();
    auto e = readSeries();
    // The three-second movie request is in flight when the load is replaced.
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    repo.beginLoad();
    answers["get_vod_streams"] = HttpResponse::json(movieList());
    std::optional<QList<ChannelModelPtr>> newer;
    auto readNewer = [&]() -> QCoro::Task<> { newer = co_await repo.getChannels(); };
    auto f = readNewer();
    ASSERT_TRUE(testing::waitUntil([&] { return movies && series && newer; }, 10s));
    // The older load's waiting reads give empty lists.
    EXPECT_TRUE(movies->isEmpty());
    EXPECT_TRUE(series->isEmpty());
    // The newer load's channels come through while the older load's lists are still waiting.
    EXPECT_EQ(newer->size(), 2);
}

TEST_F(ContentRepositoryTest, SilentProviderFailsAfterTheInactivityTimeOut) {
    // The server accepts every request but never answers.
    server.setOverride([](const HttpRequest&) { return HttpResponse::hang(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(runTask(repo.getCategories(ContentsType::movie), 10s).value().isEmpty());
    EXPECT_TRUE(runTask(repo.getDetails(ContentsType::movie, "1"), 10s).value().isEmpty());
    EXPECT_FALSE(runTask(repo.getPrograms("1"), 10s).value().listed);
    // All three calls give up, empty or unlisted, well before the provider could answer.
    EXPECT_LT(timer.elapsed(), 8000);
}

// Guide times: this binary runs with TZ=UTC, so local wall-clock texts are UTC.
QString wall(qint64 epoch) {
    // Provider guide times are local wall-clock text to the second.
    return QDateTime::fromSecsSinceEpoch(epoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray guide(const QList<std::pair<qint64, qint64>>& spans) {
    QJsonArray listings;
    int id = 0;
    // Listings get ids "1", "2", … in span order; title and description are fixed encoded texts,
    // and every listing has an archive.
    for (const auto& [start, stop] : spans)
        listings.append(QJsonObject{{"id", QString::number(++id)},
                                    {"title", "VA=="},
                                    {"description", "RA=="},
                                    {"start", wall(start)},
                                    {"end", wall(stop)},
                                    {"has_archive", 1}});
    return QJsonDocument(QJsonObject{{"epg_listings", listings}}).toJson();
}

TEST(ProgramGuideFromJson, ProgrammeOnAirHasStrictBounds) {
    const qint64 now = 1'800'000'000;
    struct Row {
        const char* name;
        QList<std::pair<qint64, qint64>> spans;
        const char* current;
    };
    const Row rows[] = {
        {"starts now", {{now, now + 60}}, ""},
        {"ends now", {{now - 60, now}}, ""},
        {"on air", {{now - 120, now - 60}, {now - 1, now + 1}}, "2"},
        {"overlapping: the earlier in the answer",
         {{now - 10, now + 10}, {now - 20, now + 20}},
         "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second argument is the clock offset in seconds, the third the time taken as now.
        const ProgramGuide g = programGuideFromJson(guide(row.spans), 0, now);
        EXPECT_TRUE(g.listed);
        EXPECT_EQ(g.programs.size(), row.spans.size());
        EXPECT_EQ(g.currentProgram ? g.currentProgram->id.toStdString() : std::string(),
                  row.current);
    }
}

TEST(ProgramGuideFromJson, OffsetAndFailures) {
    const qint64 now = 1'800'000'000;
    const ProgramGuide shifted =
        programGuideFromJson(guide({{now - 3600 - 30, now - 3600 + 30}}), 3600, now);
    ASSERT_EQ(shifted.programs.size(), 1);
    EXPECT_EQ(shifted.programs[0]->start, QString::number(now - 30));
    EXPECT_EQ(shifted.programs[0]->stop, QString::number(now + 30));
    EXPECT_TRUE(shifted.programs[0]->hasArchive);
    // Titles are kept encoded as sent.
    EXPECT_EQ(shifted.programs[0]->title, "VA==");
    EXPECT_TRUE(shifted.currentProgram);

    // An empty listing is still a guide that was read.
    const ProgramGuide empty = programGuideFromJson(R"({"epg_listings":[]})", 0, now);
    EXPECT_TRUE(empty.listed);
    EXPECT_TRUE(empty.programs.isEmpty());

    // A missing field, null, an object that is not keyed by numbers, a bare list, or no JSON at
    // all: none yields a guide.
    for (const char* bad : {R"({"other":1})", R"({"epg_listings":null})",
                            R"({"epg_listings":{"a":{}}})", R"([])", "not json"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(programGuideFromJson(bad, 0, now).listed);
    }
}

// A bad listing costs only itself: the good ones around it make the guide.
TEST(ProgramGuideFromJson, BadListingIsDroppedAlone) {
    const qint64 now = 1'800'000'000;
    const QByteArray good = guide({{now - 60, now + 60}});
    for (
        const char* bad :
        {R"({"start":"2026-01-01 10:00:00","end":"bad","description":""})",
         R"({"start":"2026-01-01 10:00:00","end":"2026-01-01 11:00:00"})",
         R"({"id":"9","title":[],"description":"d","start":"2026-01-01 10:00:00","end":"2026-01-01 11:00:00"})",
         "1", "null", R"("x")"}) {
        SCOPED_TRACE(bad);
        QByteArray both = good;
        // toJson's indented form writes the key as `"epg_listings": [`; the splice puts the bad
        // listing first, and ASSERT_NE checks that the text matched.
        both.replace("\"epg_listings\": [", QByteArray("\"epg_listings\": [") + bad + ",");
        ASSERT_NE(both, good);
        const ProgramGuide g = programGuideFromJson(both, 0, now);
        EXPECT_TRUE(g.listed);
        ASSERT_EQ(g.programs.size(), 1);
        EXPECT_EQ(g.programs[0]->id, "1");
        EXPECT_TRUE(g.currentProgram);
    }
}

TEST(ProgramGuideFromJson, BadListingCostsOnlyItselfAndPhpObjectFormIsAList) {
    const QByteArray good1 =
        R"({"id":"1","title":"QQ==","description":"","start":"2026-01-01 10:00:00","end":"2026-01-01 11:00:00"})";
    const QByteArray good2 =
        R"({"id":"2","title":"Qg==","description":"","start":"2026-01-01 11:00:00","end":"2026-01-01 12:00:00"})";
    // A listing without a description, one with an unreadable end, a number and a null.
    const char* const badListings[] = {
        R"({"id":"9","title":"WA==","start":"2026-01-01 10:00:00","end":"2026-01-01 11:00:00"})",  // no description
        R"({"id":"9","start":"2026-01-01 10:00:00","end":"bad","description":""})",
        R"(1)",
        R"(null)",
    };
    for (const char* bad : badListings) {
        SCOPED_TRACE(bad);
        // The bad listing first, in the middle, last, and as one value of an object keyed by
        // numbers.
        for (const QByteArray& listings :
             {"[" + QByteArray(bad) + "," + good1 + "," + good2 + "]",
              "[" + good1 + "," + bad + "," + good2 + "]",
              "[" + good1 + "," + good2 + "," + bad + "]",
              R"({"0":)" + good1 + R"(,"3":)" + bad + R"(,"7":)" + good2 + "}"}) {
            const ProgramGuide g =
                programGuideFromJson(R"({"epg_listings":)" + listings + "}", 0, 0);
            EXPECT_TRUE(g.listed);
            ASSERT_EQ(g.programs.size(), 2);
            EXPECT_EQ(g.programs[0]->id, "1");
            EXPECT_EQ(g.programs[1]->id, "2");
        }
    }
    // The object's values go in the order of their numbers, "10" after "9".
    const ProgramGuide ordered =
        programGuideFromJson(R"({"epg_listings":{"10":)" + good2 + R"(,"9":)" + good1 + "}}", 0, 0);
    ASSERT_EQ(ordered.programs.size(), 2);
    EXPECT_EQ(ordered.programs[0]->id, "1");
}

TEST_F(ContentRepositoryTest, GuideRequestCarriesTheStream) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    answers["get_simple_data_table"] =
        HttpResponse::json(guide({{now - 7200 - 60, now - 7200 + 60}}));
    AppConstants::TIME_OFFSET = 7200;
    const ProgramGuide g = runTask(repo.getPrograms("42")).value();
    ASSERT_EQ(g.programs.size(), 1);
    EXPECT_TRUE(g.currentProgram);
    EXPECT_EQ(server.requests().last().queryValue("stream_id"), "42");
}

class TmdbTest : public ContentRepositoryTest {
protected:
    void SetUp() override {
        ContentRepositoryTest::SetUp();
        EnvConfig::setInstance(
            EnvConfig::parse("TMDB_API_URL=" + server.baseUrl() + "\nTMDB_IMAGE_URL=http://img"));
        AppConstants::TMDB_KEY = "k3y";
        // Answers by path: cast lists for ids 603, 1, 2 and 3, a filmography for person 6384, and
        // a 404 status body for anything else.
        server.routePrefix("/3/", [](const HttpRequest& request) {
            if (request.path == "/3/movie/603/credits")
                return HttpResponse::json(QByteArray(
                    R"({"id":603,"cast":[{"id":6384,"name":"Keanu","profile_path":"/k.jpg"},{"id":2975,"name":"Laurence"}]})"));
            if (request.path == "/3/person/6384/movie_credits")
                return HttpResponse::json(QByteArray(
                    R"({"cast":[{"id":603,"title":"The Matrix","poster_path":"/m.jpg","vote_average":8.2,"release_date":"1999-03-30"}]})"));
            if (request.path == "/3/movie/1/credits")
                return HttpResponse::json(QByteArray(R"({"cast":[]})"));
            if (request.path == "/3/movie/2/credits")
                return HttpResponse::json(QByteArray(R"({"id":2,"crew":[]})"));
            if (request.path == "/3/movie/3/credits")
                return HttpResponse::json(QByteArray(R"({"cast":[{"id":1,"name":"A"},7]})"));
            return HttpResponse::json(QByteArray(R"({"status_code":34})"), 404);
        });
    }
    void TearDown() override { AppConstants::TMDB_KEY.clear(); }
};

TEST_F(TmdbTest, CastAndFilms) {
    const auto cast = runTask(repo.getCasts("603")).value();
    ASSERT_EQ(cast.size(), 2);
    EXPECT_EQ(cast[0]->name, "Keanu");
    // The image address is the image base, a fixed size segment and the profile path.
    EXPECT_EQ(cast[0]->icon, "http://img/t/p/w220_and_h330_face/k.jpg");
    EXPECT_EQ(cast[1]->icon, "");  // no picture: nothing to ask for
    const auto request = server.requests().last();
    // The key and the language travel as query values.
    EXPECT_EQ(request.queryValue("api_key"), "k3y");
    EXPECT_EQ(request.queryValue("language"), "en-US");

    const auto films = runTask(repo.getMoviesOfCast("6384")).value();
    ASSERT_EQ(films.size(), 1);
    EXPECT_EQ(films[0]->title, "The Matrix");
    // The vote average comes back as text.
    EXPECT_EQ(films[0]->voteAverage, "8.2");
    // An empty cast, a missing cast list and a 404 each give an empty list.
    for (const char* id : {"1", "2", "999"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(runTask(repo.getCasts(id))->isEmpty());
    }
    // An entry that is no object costs only itself.
    const auto some = runTask(repo.getCasts("3")).value();
    ASSERT_EQ(some.size(), 1);
    EXPECT_EQ(some[0]->name, "A");
}

TEST_F(TmdbTest, NoRequestWithoutDigitsOrKey) {
    // An empty id, a space, a path, a sign, a query and full-width digits: none is plain ASCII
    // digits, so none may be sent.
    for (const char* id : {"", "60 3", "603/../../x", "-1", "603?x=1", "６０３"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(runTask(repo.getCasts(QString::fromUtf8(id)))->isEmpty());
        EXPECT_TRUE(runTask(repo.getMoviesOfCast(QString::fromUtf8(id)))->isEmpty());
    }
    // An empty key and the text "null" count as no key.
    for (const char* key : {"", "null"}) {
        AppConstants::TMDB_KEY = key;
        EXPECT_TRUE(runTask(repo.getCasts("603"))->isEmpty());
    }
    // Not one request went out in the whole test.
    EXPECT_EQ(server.requestCount(), 0);
}

class M3UDownloadTest : public ContentRepositoryTest {
protected:
    void SetUp() override {
        ContentRepositoryTest::SetUp();
        // Serves whatever `playlist` holds when the request arrives, so a test can change it
        // between downloads.
        server.route("/list.m3u", [this](const HttpRequest&) { return playlist; });
    }
    HttpResponse playlist = HttpResponse::text(
        "#EXTM3U\n#EXTINF:-1 tvg-name=\"One\" group-title=\"News\",One\nhttp://h/live/1.ts\n",
        "audio/x-mpegurl");
};

TEST_F(M3UDownloadTest, DownloadsOnceThenParsesTheStoredText) {
    // A stored favourite "0" marks the list's only channel as liked.
    storage.saveStringData("favorite-channels", "0");
    const M3UCatalogue first = runTask(repo.parseM3U(server.baseUrl() + "/list.m3u")).value();
    ASSERT_EQ(first.channels.size(), 1);
    EXPECT_TRUE(first.channels[0]->liked);
    EXPECT_EQ(first.channelCategories.size(), 4);
    EXPECT_TRUE(storage.getStringData("saved-m3u-data").startsWith("#EXTM3U"));
    // The second parse reads the stored text; the server still counts one download.
    const M3UCatalogue second = runTask(repo.parseM3U(server.baseUrl() + "/list.m3u")).value();
    EXPECT_EQ(second.channels.size(), 1);
    EXPECT_EQ(server.requestCount("/list.m3u"), 1);
}

TEST_F(M3UDownloadTest, DownloadOverTheSizeLimitFails) {
    // A list announced above a gibibyte fails as soon as its length is known.
    const QString piece = dir.filePath("piece.m3u");
    {
        QFile file(piece);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One MiB of '#', which the server repeats 1025 times: just over a gibibyte.
        file.write(QByteArray(1 << 20, '#'));
    }
    server.setOverride([piece](const HttpRequest&) {
        HttpResponse r = HttpResponse::file(piece, "audio/x-mpegurl");
        r.fileRepeat = 1025;
        return r;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(runTask(repo.parseM3U(server.baseUrl() + "/list.m3u"), 10s)->isEmpty());
    // The download fails quickly, well before a gibibyte could be read.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(storage.getStringData("saved-m3u-data").isEmpty());
}

TEST_F(M3UDownloadTest, FailedOrEmptyDownloadsAreNotKept) {
    const QString url = server.baseUrl() + "/list.m3u";
    // An empty body, a 403 page and a JSON error body.
    for (HttpResponse answer :
         {HttpResponse::text(""), HttpResponse::html("<h1>Forbidden</h1>", 403),
          HttpResponse::json(QByteArray(R"({"error":"no list"})"))}) {
        playlist = answer;
        EXPECT_TRUE(runTask(repo.parseM3U(url))->isEmpty());
        EXPECT_TRUE(storage.getStringData("saved-m3u-data").isEmpty());
    }
    // Each failure is asked for again, with no stored copy to fall back on.
    EXPECT_EQ(server.requestCount("/list.m3u"), 3);
}

TEST_F(M3UDownloadTest, WindowsLineEndsLeaveNoCrInAnyAddress) {
    // Windows line ends, with a live channel, a movie and a series episode.
    const QByteArray list =
        "#EXTM3U\r\n#EXTINF:-1 tvg-name=\"One\" group-title=\"News\",One\r\nhttp://h/live/1.ts\r\n"
        "#EXTINF:-1 tvg-name=\"Film\" group-title=\"M\",Film\r\nhttp://h/movie/2.mp4\r\n"
        "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"S\"\r\nhttp://h/series/3.mp4\r\n";
    const auto addresses = [](const M3UCatalogue& c) {
        QStringList out;
        for (const auto& ch : c.channels)
            out << ch->m3uUrl;
        for (const auto& m : c.movies)
            out << m->m3uUrl;
        for (const auto& s : c.series)
            for (const auto& e : s->episods)
                out << e->m3uUrl;
        return out.join(u' ');
    };
    const char* const kClean = "http://h/live/1.ts http://h/movie/2.mp4 http://h/series/3.mp4";
    // Downloaded, then read from its stored copy.
    playlist = HttpResponse::text(list, "audio/x-mpegurl");
    EXPECT_EQ(
        addresses(runTask(repo.parseM3U(server.baseUrl() + "/list.m3u")).value()).toStdString(),
        kClean);
    EXPECT_EQ(
        addresses(runTask(repo.parseM3U(server.baseUrl() + "/list.m3u")).value()).toStdString(),
        kClean);
    EXPECT_EQ(server.requestCount("/list.m3u"), 1);
    // A copy stored before addresses were cleaned keeps the CRs; it reads clean all the same.
    storage.saveStringData("saved-m3u-data", QString::fromUtf8(list));
    EXPECT_EQ(
        addresses(runTask(repo.parseM3U(server.baseUrl() + "/list.m3u")).value()).toStdString(),
        kClean);
    EXPECT_EQ(server.requestCount("/list.m3u"), 1);
}

TEST_F(M3UDownloadTest, AListThatGivesNothingIsAFailureAndAskedForAgain) {
    const QString url = server.baseUrl() + "/list.m3u";
    // UTF-16 without a mark reads as the list it is.
    QByteArray utf16;
    for (const char c :
         QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://h/live/1.ts\n"))
        utf16 += QByteArray(1, c) + '\0';
    // Drops the final newline and its zero byte, so the text ends on the address.
    utf16.chop(2);
    playlist = HttpResponse::text(utf16, "audio/x-mpegurl");
    quint64 failures = repo.listFailures();
    const M3UCatalogue read = runTask(repo.parseM3U(url)).value();
    ASSERT_EQ(read.channels.size(), 1);
    EXPECT_EQ(read.channels[0]->title, "One");
    // A readable list counts no failure.
    EXPECT_EQ(repo.listFailures(), failures);
    // Removes the stored copy, so the next parse downloads again.
    runTask(repo.clearLocalContentsData());
    // Text that is no list: said as a list that could not be read, and not kept.
    playlist = HttpResponse::text("<html>not a list</html>\n", "audio/x-mpegurl");
    EXPECT_TRUE(runTask(repo.parseM3U(url))->isEmpty());
    // Text that holds no playlist counts one list failure and is not stored.
    EXPECT_EQ(repo.listFailures(), failures + 1);
    EXPECT_TRUE(storage.getStringData("saved-m3u-data").isEmpty());
    EXPECT_TRUE(runTask(repo.parseM3U(url))->isEmpty());
    // The UTF-16 list, then the page twice: it was never kept, so each parse downloads it again.
    EXPECT_EQ(server.requestCount("/list.m3u"), 3);
}

}  // namespace
}  // namespace vexaro
