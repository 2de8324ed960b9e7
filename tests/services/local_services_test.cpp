/*
 * Exercises LocalServices through real HTTP requests from a QNetworkAccessManager. LocalServices
 * is a local server that answers as a media provider's player API, playlist links, stream and
 * catch-up files, TMDB-style credits and an encoded device portal. The LocalServicesTest fixture
 * builds the server in SetUp from fixed options, which subclasses may change first through adjust.
 * Its send helper turns each request into a Reply snapshot once the request finishes or its time
 * limit runs out. The api, form and portal helpers add the test account, the PortalCodec encoding
 * and the choice of endpoint on top of send. Scenarios switched with setScenario change the
 * server's answers between requests of one test, and tests that need generated media or ffprobe
 * skip when the environment does not name them.
 */
#include "local_services.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <map>
#include <memory>

using namespace vexaro::services;
using vexaro::loopback::HttpRequest;
using vexaro::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

// The portal alphabet shared by the server options and every PortalCodec built here. Markers in an
// encoded payload are single characters of it, looked up by index, so the tests and the server
// must hold the same string.
const QString kAlphabet = "5Mzu8SaTD6kPtdyn0lxKYmXBZN79bUQR2CjEAL4gVpcs1fqJeoWi3IvOHGrFhw";

// Whether the text is a JSON object by JSON's grammar, where Qt's reader alone also takes
// escapes JSON does not have and raw control characters.
bool strictlyAnObject(const QByteArray& text) {
    // Scans byte by byte before Qt sees the text. A raw byte below 0x20 that is not tab, newline
    // or carriage return fails at once. So does a backslash followed by a character JSON does not
    // allow as an escape, or by nothing at the end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20 && !QByteArray(" \t\n\r").contains(text[i]))
            return false;
        // The ++i steps past the escaped character, so a doubled backslash is consumed as one pair
        // and does not start a new escape. A backslash followed by x fails here at the x.
        if (text[i] == '\\' && (++i == text.size() || !QByteArray("\"\\/bfnrtu").contains(text[i])))
            return false;
    }
    // Only text that passed the scan reaches Qt's parser, and only an object at the top level
    // counts, so a valid JSON array still gives false.
    return QJsonDocument::fromJson(text).isObject();
}

// Snapshot of one finished or abandoned HTTP exchange, copied out of the QNetworkReply so the
// reply can be destroyed when send returns.
struct Reply {
    // HTTP status, left at 0 when no status arrived, as after a timeout or a connection that gave
    // none.
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // False when the time limit ran out and the request was aborted; the other fields then keep
    // their defaults.
    bool finished = false;
    // Parses the body leniently. An array or object comes back as such, and anything else,
    // including truncated or non-JSON text, gives a null QJsonValue, so chained toObject calls
    // yield empty objects instead of failing.
    QJsonValue json() const {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(body, &e);
        return d.isArray()    ? QJsonValue(d.array())
               : d.isObject() ? QJsonValue(d.object())
                              : QJsonValue();
    }
};

// Fixture that owns one started LocalServices per test and the network manager that all requests
// go through.
class LocalServicesTest : public ::testing::Test {
protected:
    // Options are filled in a fixed order: defaults, then the test values, then the adjust hook,
    // and only then is the server constructed, because it takes the options at construction.
    void SetUp() override {
        ServicesOptions options;
        // An unset variable gives an empty path, which the media tests check first and skip on.
        options.mediaDir = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR");
        options.portalAlphabet = kAlphabet;
        options.tmdbKey = "k123";
        options.supportWhatsapp = "15550100";
        options.supportTelegram = "vexaro_support";
        // The second account's name and password hold a space and the characters &, +, # and /,
        // all of which mean something in a URL. This proves that percent-encoded credentials reach
        // the server intact.
        options.accounts = {{"vexaro", "demo1234"}, {"odd user", "p&ss+w#rd/1"}};
        adjust(options);
        services = std::make_unique<LocalServices>(options);
        // A fatal assertion in SetUp stops the test before its body runs, so no test body works
        // with a server that failed to start.
        ASSERT_TRUE(services->start());
        // A transfer timeout of zero turns off the manager's own timeout, leaving the waitUntil
        // limit in send as the only bound on a request.
        nam.setTransferTimeout(0);
    }

    // Hook for LongMoviesTest and ManagementBaseTest to change options before the server is built;
    // the base leaves them as set.
    virtual void adjust(ServicesOptions&) {}

    // A null post body means GET, and any non-null body, even an empty one, means a form POST. A
    // given range is sent verbatim as the Range header, so bytes=100-199 asks for 100 bytes.
    Reply send(const QString& pathAndQuery, const QByteArray& post = {}, int limitMs = 5000,
               const QByteArray& range = {}) {
        QNetworkRequest request(services->server().url(pathAndQuery));
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        // The unique_ptr deletes the reply on every return path, including the early return after
        // an abort.
        std::unique_ptr<QNetworkReply> reply;
        if (post.isNull()) {
            reply.reset(nam.get(request));
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            reply.reset(nam.post(request, post));
        }
        Reply out;
        // Waits until the reply reports finished or limitMs runs out. The Hang and PortalSlow
        // scenarios rely on this limit to end their requests.
        out.finished =
            waitUntil([&] { return reply->isFinished(); }, std::chrono::milliseconds(limitMs));
        // On timeout the reply is aborted, and the Reply goes back with finished false, status 0
        // and an empty body.
        if (!out.finished) {
            reply->abort();
            return out;
        }
        // A missing status attribute converts to 0, so a dropped connection reads as status 0
        // together with a network error.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // Body and error are read only after the reply finishes, so an error status still carries
        // its body, as the PortalError check needs.
        out.body = reply->readAll();
        out.error = reply->error();
        return out;
    }

    // Player API call as the first test account. The query is appended raw, so it must begin with
    // & and already be encoded, e.g. &action=get_live_streams.
    Reply api(const QString& query, int limitMs = 5000) {
        return send("/player_api.php?username=vexaro&password=demo1234" + query, {}, limitMs);
    }

    // Builds the form body the portal expects. The compact JSON is encoded with the shared
    // alphabet and then percent-encoded before QUrlQuery sees it, so a + in the Base64 travels as
    // %2B and is not read back as a space.
    static QByteArray form(const QJsonObject& request) {
        const PortalCodec codec(kAlphabet);
        const QString payload =
            codec.encodeRequest(QJsonDocument(request).toJson(QJsonDocument::Compact));
        QUrlQuery query;
        query.addQueryItem("data", QString::fromLatin1(QUrl::toPercentEncoding(payload)));
        return query.toString(QUrl::FullyEncoded).toUtf8();
    }

    // Posts a portal request as the app does, to the endpoint of its fields, and decodes the answer.
    QJsonObject portal(const QJsonObject& request) {
        // The endpoint is chosen by the fields present: app_type marks a device request,
        // playlist_name an add or edit, and anything else a delete. An add with an empty
        // playlist_id therefore still goes to the edit path.
        const ServicesOptions& o = services->options();
        const QString path = request.contains("app_type")        ? o.portalDevicePath
                             : request.contains("playlist_name") ? o.portalEditPath
                                                                 : o.portalDeletePath;
        const Reply r = send(path, form(request));
        // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions
        // returning void. A wrong status is reported and the decode below still runs.
        EXPECT_EQ(r.status, 200);
        // The data field of the answer is decoded with the same alphabet. When it does not decode,
        // an empty object comes back, so callers see missing fields rather than a crash.
        const auto decoded =
            PortalCodec(kAlphabet).decodeAnswer(r.json().toObject().value("data").toString());
        return decoded ? QJsonDocument::fromJson(*decoded).object() : QJsonObject();
    }

    // Device request for a plain id such as a MAC address. The id is sent as Base64, and the
    // server answers it back decoded, as mac_address in PortalDeviceAddEditDelete shows.
    static QJsonObject deviceRequest(const QString& plainId) {
        return {{"device_id", QString::fromLatin1(plainId.toUtf8().toBase64())},
                {"app_type", "Windows"},
                {"app_name", "vexaro_app"},
                {"version", "1.0.0"}};
    }

    // The start on the provider's clock ("yyyy-MM-dd:HH-mm") of the first archived programme
    // of a channel's guide.
    QString archivedStart(const QString& stream) {
        // Reads the given channel's guide and returns the first listing whose has_archive is 1. An
        // empty string means the channel has no archived programme, which callers assert against.
        for (const QJsonValue& v : api("&action=get_simple_data_table&stream_id=" + stream)
                                       .json()
                                       .toObject()
                                       .value("epg_listings")
                                       .toArray()) {
            const QJsonObject p = v.toObject();
            // The start is rewritten from the guide's yyyy-MM-dd HH:mm:ss into the minute form
            // that catch-up URLs take, dropping the seconds.
            if (p.value("has_archive").toInt() == 1)
                return QDateTime::fromString(p.value("start").toString(), "yyyy-MM-dd HH:mm:ss")
                    .toString("yyyy-MM-dd:HH-mm");
        }
        return {};
    }

    // Declared before services, so members are destroyed in reverse order: the server goes first
    // and the manager after it.
    QNetworkAccessManager nam;
    std::unique_ptr<LocalServices> services;
};

// Checks PortalCodec on its own, without the server. Both directions round-trip, the marker layout
// is as stated, and malformed payloads give no value.
TEST(PortalCodecTest, RoundTripsBothDirectionsAndRejectsMalformedPayloads) {
    const PortalCodec codec(kAlphabet);
    ASSERT_TRUE(codec.isValid());
    EXPECT_FALSE(PortalCodec("abc").isValid());
    const QByteArray json =
        R"({"device_id":"QUE6QkI6Q0M=","app_type":"Windows","app_name":"vexaro_app","version":"1.0.0"})";
    const QString base64 = QString::fromLatin1(json.toBase64());

    // n = 2, m = 0: the markers and the Base64 text unchanged.
    EXPECT_EQ(codec.encodeRequest(json, 2, 0), QString(kAlphabet[2]) + kAlphabet[0] + base64);
    // Repeated so that encodings made without explicit marker counts are checked many times rather
    // than once.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(codec.decodeRequest(codec.encodeRequest(json)), json);
        const QString answer = codec.encodeAnswer(json);
        EXPECT_EQ(codec.decodeAnswer(answer), json);
        // The second-to-last character of an answer is its head-length marker. Its index being
        // non-zero means at least one Base64 character comes before the filler.
        EXPECT_NE(kAlphabet.indexOf(answer.at(answer.size() - 2)), 0);  // never an empty head
    }
    // The answer carries its markers at the end: head 5, filler 3.
    const QString answer = codec.encodeAnswer(json, 5, 3);
    EXPECT_EQ(answer.left(5), base64.left(5));
    EXPECT_EQ(answer.mid(8, base64.size() - 5), base64.mid(5));
    EXPECT_EQ(answer.right(2), QString(kAlphabet[5]) + kAlphabet[3]);

    // Each bad payload runs under its name in SCOPED_TRACE, so a failure says which one was
    // accepted.
    struct Case {
        const char* name;
        QString payload;
    } bad[] = {
        {"empty", ""},
        {"one character", "5"},
        {"marker outside the alphabet", "%%" + base64},
        {"filler longer than the body", QString(kAlphabet[40]) + kAlphabet[61] + "abc"},
        {"not base64", QString(kAlphabet[2]) + kAlphabet[0] + "!!!!"},
    };
    // The filler case puts marker indices 40 and 61 before only three characters, so the counts
    // cannot fit. The last case keeps valid markers, 2 and 0, over text that is not Base64.
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(codec.decodeRequest(c.payload).has_value());
    }
}

// Three player API requests without an action are made here: the good login, the encoded login and
// the wrong password. Hence actionCount for the empty action is 3 at the end, and a rejected login
// is counted too.
TEST_F(LocalServicesTest, LoginAnswersAccountAndClock) {
    const Reply ok = api("");
    ASSERT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.contentType.startsWith("application/json"));
    const QJsonObject root = ok.json().toObject();
    const QJsonObject user = root.value("user_info").toObject();
    const QJsonObject server = root.value("server_info").toObject();
    EXPECT_EQ(user.value("auth").toInt(), 1);
    EXPECT_FALSE(user.value("exp_date").toString().isEmpty());
    const qint64 now = server.value("timestamp_now").toInteger();
    // The server's clock must lie within five seconds of the test's clock.
    EXPECT_NEAR(now, QDateTime::currentSecsSinceEpoch(), 5);
    const QDateTime wall =
        QDateTime::fromString(server.value("time_now").toString(), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(wall.isValid());

    // Special characters arrive intact when the client percent-encodes them.
    const Reply odd = send("/player_api.php?username=odd%20user&password=p%26ss%2Bw%23rd%2F1");
    EXPECT_EQ(odd.json().toObject().value("user_info").toObject().value("auth").toInt(), 1);

    // A wrong password still answers JSON, with auth 0 and without server_info.
    const Reply wrong = send("/player_api.php?username=vexaro&password=nope");
    const QJsonObject rejected = wrong.json().toObject();
    EXPECT_EQ(rejected.value("user_info").toObject().value("auth").toInt(), 0);
    EXPECT_FALSE(rejected.contains("server_info"));
    EXPECT_EQ(services->actionCount(""), 3);
}

// Table-driven: each list action must answer an array of at least four items, each holding its id
// key and a non-empty name.
TEST_F(LocalServicesTest, CatalogueActionsAnswerTheProviderShapes) {
    struct Case {
        const char* action;
        const char* idKey;
        const char* nameKey;
    } lists[] = {
        {"get_live_categories", "category_id", "category_name"},
        {"get_vod_categories", "category_id", "category_name"},
        {"get_series_categories", "category_id", "category_name"},
        {"get_live_streams", "stream_id", "name"},
        {"get_vod_streams", "stream_id", "name"},
        {"get_series", "series_id", "name"},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.action);
        const QJsonArray items = api(QStringLiteral("&action=") + c.action).json().toArray();
        // At least four items per list, so the loop below checks more than one item's shape.
        ASSERT_GE(items.size(), 4);
        for (const QJsonValue& item : items) {
            EXPECT_FALSE(item.toObject().value(c.idKey).isUndefined());
            EXPECT_FALSE(item.toObject().value(c.nameKey).toString().isEmpty());
        }
        // Checked right after the first call of each action, before later calls in this test add
        // to the counts.
        EXPECT_EQ(services->actionCount(c.action), 1);
    }

    const QJsonArray live = api("&action=get_live_categories").json().toArray();
    bool adult = false;
    for (const QJsonValue& c : live)
        adult = adult || c.toObject().value("category_name").toString().contains("XXX");
    EXPECT_TRUE(adult);

    const QJsonArray channels = api("&action=get_live_streams").json().toArray();
    int archived = 0;
    for (const QJsonValue& c : channels)
        archived += c.toObject().value("tv_archive").toInt() == 1;
    EXPECT_GT(archived, 0);
    const QJsonObject movie = api("&action=get_vod_streams").json().toArray().first().toObject();
    for (const char* key : {"stream_icon", "rating", "added", "category_id", "container_extension",
                            "tmdb", "trailer"})
        EXPECT_TRUE(movie.contains(key)) << key;
    // category_id=1 filters live channels down to that category, which the server fills with four
    // channels.
    const QJsonArray newsOnly = api("&action=get_live_streams&category_id=1").json().toArray();
    EXPECT_EQ(newsOnly.size(), 4);

    // Details of a movie and a series; an unknown id gives "[]".
    const QString movieId = QString::number(movie.value("stream_id").toInt());
    const QJsonObject vod = api("&action=get_vod_info&vod_id=" + movieId).json().toObject();
    EXPECT_TRUE(vod.value("info").toObject().contains("description"));
    EXPECT_EQ(vod.value("movie_data").toObject().value("stream_id").toInt(),
              movie.value("stream_id").toInt());
    // An unknown vod_id answers the two-byte body [] rather than an empty object, compared here as
    // raw text.
    EXPECT_EQ(api("&action=get_vod_info&vod_id=999999").body, "[]");

    // The third series is used. Its info must have at least two seasons and an episodes object
    // keyed by season number, with one key per season.
    const QJsonObject series = api("&action=get_series").json().toArray().at(2).toObject();
    const QJsonObject info = api("&action=get_series_info&series_id=" +
                                 QString::number(series.value("series_id").toInt()))
                                 .json()
                                 .toObject();
    const QJsonArray seasons = info.value("seasons").toArray();
    const QJsonObject episodes = info.value("episodes").toObject();
    ASSERT_GE(seasons.size(), 2);
    EXPECT_EQ(episodes.size(), seasons.size());
    const QJsonObject episode = episodes.value("1").toArray().first().toObject();
    for (const char* key : {"id", "episode_num", "title", "container_extension", "info", "season"})
        EXPECT_TRUE(episode.contains(key)) << key;
}

// Reads channel 101's guide and checks each listing's times, Base64 title and description.
TEST_F(LocalServicesTest, GuideHasBase64TitlesAndOneProgrammeOnAir) {
    const QJsonObject guide = api("&action=get_simple_data_table&stream_id=101").json().toObject();
    const QJsonArray listings = guide.value("epg_listings").toArray();
    ASSERT_FALSE(listings.isEmpty());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int onAir = 0, archived = 0;
    for (const QJsonValue& v : listings) {
        const QJsonObject l = v.toObject();
        const QDateTime start =
            QDateTime::fromString(l.value("start").toString(), "yyyy-MM-dd HH:mm:ss");
        const QDateTime end =
            QDateTime::fromString(l.value("end").toString(), "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(start.isValid() && end.isValid());
        // Titles are Base64, so the title must be present and decode to something non-empty.
        EXPECT_FALSE(QByteArray::fromBase64(l.value("title").toString().toLatin1()).isEmpty());
        EXPECT_TRUE(l.contains("description"));
        // A listing is on air when start_timestamp <= now < stop_timestamp, both sent as strings
        // of seconds. Exactly one match means the listings neither overlap nor leave a gap at the
        // current moment.
        onAir += l.value("start_timestamp").toString().toLongLong() <= now &&
                 now < l.value("stop_timestamp").toString().toLongLong();
        archived += l.value("has_archive").toInt();
    }
    EXPECT_EQ(onAir, 1);
    EXPECT_GT(archived, 0);
    // An unknown channel gives an empty listing array rather than an error status.
    EXPECT_EQ(api("&action=get_simple_data_table&stream_id=77777")
                  .json()
                  .toObject()
                  .value("epg_listings")
                  .toArray()
                  .size(),
              0);
}

// The credentialed get.php link, the path-form link and the plain list must all give the same M3U
// Plus shape, with live, movie and series entries.
TEST_F(LocalServicesTest, PlaylistsInBothUrlFormsAndThePlainList) {
    for (const QString& path :
         {QStringLiteral("/get.php?username=vexaro&password=demo1234&type=m3u_plus&output=ts"),
          QStringLiteral("/playlist/demo/demo/m3u_plus"), QStringLiteral("/lists/local.m3u")}) {
        SCOPED_TRACE(path.toStdString());
        const Reply r = send(path);
        ASSERT_EQ(r.status, 200);
        EXPECT_TRUE(r.body.startsWith("#EXTM3U\n"));
        EXPECT_TRUE(r.body.contains("tvg-name=\""));
        EXPECT_TRUE(r.body.contains("group-title=\"Adult XXX\""));
        EXPECT_TRUE(r.body.contains("/live/"));
        EXPECT_TRUE(r.body.contains("/movie/"));
        EXPECT_TRUE(r.body.contains(" S01 E01\""));
        EXPECT_TRUE(r.body.contains("/series/"));
    }
    // Bad credentials on get.php answer 401, unlike the player API, which answers JSON with auth
    // 0.
    EXPECT_EQ(send("/get.php?username=vexaro&password=bad").status, 401);
    // The plain list has no player API behind it, so a login attempt fails as for any M3U link.
    EXPECT_EQ(send("/lists/local.m3u/player_api.php?username=&password=").status, 404);
}

// Covers media serving with Range, for every stream kind and both catch-up URL forms.
TEST_F(LocalServicesTest, StreamsAndCatchUpServeMediaWithRanges) {
    if (services->options().mediaDir.isEmpty() ||
        !QDir(services->options().mediaDir).exists("live.ts"))
        GTEST_SKIP() << "test media not generated";
    // Catch-up URLs need the start of a real archived programme, so it is looked up from the guide
    // first.
    const QString start = archivedStart("101");
    ASSERT_FALSE(start.isEmpty());
    // Expected answers: 206 for the three stream kinds, encoded credentials, both catch-up forms
    // and an HLS segment. 404 for an encoded ../ segment name, unknown channels, movies and
    // episodes. 403 for a wrong password. 400 for a start that is not a time.
    struct Case {
        QString path;
        int status;
    } cases[] = {
        {"/live/vexaro/demo1234/101.ts", 206},
        {"/movie/vexaro/demo1234/1001.mp4", 206},
        {"/series/vexaro/demo1234/50511.mp4", 206},
        {"/live/odd%20user/p%26ss%2Bw%23rd%2F1/101.ts", 206},
        {"/streaming/timeshift.php?username=vexaro&password=demo1234&stream=101&start=" + start +
             "&duration=60",
         206},
        {"/timeshift/vexaro/demo1234/60/" + start + "/101.ts", 206},
        {"/hls/segment000.ts", 206},
        {"/hls/..%2Flive.ts", 404},
        {"/live/vexaro/wrong/101.ts", 403},
        {"/live/vexaro/demo1234/9999.ts", 404},
        {"/series/vexaro/demo1234/50599.mp4", 404},
        {"/streaming/"
         "timeshift.php?username=vexaro&password=demo1234&stream=101&start=yesterday&duration=60",
         400},
    };
    // Every case asks for bytes 100 to 199. A 206 must return exactly those 100 bytes, while error
    // cases are checked by status only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Reply r = send(c.path, {}, 5000, "bytes=100-199");
        EXPECT_EQ(r.status, c.status);
        if (c.status == 206) {
            EXPECT_EQ(r.body.size(), 100);
        }
    }
    // An HLS channel URL leads to the rendition, whose segments resolve next to it.
    const Reply hls = send("/live/vexaro/demo1234/101.m3u8");
    EXPECT_EQ(hls.status, 200);
    EXPECT_TRUE(hls.body.startsWith("#EXTM3U"));
    EXPECT_TRUE(hls.body.contains("segment000.ts"));

    // Without a Range header the whole file comes back with 200, and its size must match movie.mp4
    // on disk.
    const Reply whole = send("/movie/vexaro/demo1234/1002.mp4");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(),
              QFileInfo(QDir(services->options().mediaDir).filePath("movie.mp4")).size());
}

// A live channel is the short clip over and over, served as one unbroken stream: across the
// seam every stream's timestamps go on at their own pace and the demuxer finds nothing amiss
// (a clip repeated as it is makes it report "Packet corrupt" and "DTS out of order", and the
// player buffer at each seam).
TEST_F(LocalServicesTest, LiveChannelRunsOnWithContinuousTimestampsAcrossTheLoop) {
    // An unset or wrong ffprobe path fails the isExecutable check below, so the test skips instead
    // of failing.
    const QString ffprobe = qEnvironmentVariable("VEXARO_FFPROBE");
    if (services->options().mediaDir.isEmpty() ||
        !QDir(services->options().mediaDir).exists("live.ts") || !QFileInfo(ffprobe).isExecutable())
        GTEST_SKIP() << "test media or ffprobe missing";
    // clip is the byte size of one copy of live.ts. The channel serves copies back to back, so the
    // second seam sits at byte 2 * clip.
    const qint64 clip = QFileInfo(QDir(services->options().mediaDir).filePath("live.ts")).size();
    // From half a copy before the second seam to the end of the third copy, in whole packets: only
    // the sample's start is cut mid-frame.
    const qint64 first = (2 * clip - clip / 2) / 188 * 188, last = 3 * clip - 1;
    const QString path = "/live/vexaro/demo1234/102.ts";
    const Reply around =
        send(path, {}, 5000, "bytes=" + QByteArray::number(first) + "-" + QByteArray::number(last));
    ASSERT_EQ(around.status, 206);
    // The full requested length must arrive as a 206 before anything is probed.
    ASSERT_EQ(around.body.size(), last - first + 1);
    // Any range reads the same bytes as the stream does (a reconnect resumes where it was).
    const qint64 seam = 2 * clip - first;
    EXPECT_EQ(send(path, {}, 5000,
                   "bytes=" + QByteArray::number(2 * clip - 1000) + "-" +
                       QByteArray::number(2 * clip + 999))
                  .body,
              around.body.mid(seam - 1000, 2000));

    // The temporary directory and the sample file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QFile sample(dir.filePath("seam.ts"));
    ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
    sample.write(around.body);
    sample.close();
    QProcess probe;
    // ffprobe prints warnings to stderr and, on stdout, one line per packet with its stream index
    // and DTS separated by a comma.
    probe.start(ffprobe, {"-v", "warning", "-show_entries", "packet=stream_index,dts", "-of",
                          "csv=p=0", sample.fileName()});
    // A probe still running after 60 seconds fails the test here.
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString warnings = QString::fromUtf8(probe.readAllStandardError()).trimmed();
    EXPECT_FALSE(warnings.contains("corrupt") || warnings.contains("out of order"))
        << warnings.toStdString();
    std::map<int, QList<qint64>> dts;
    // Lines with fewer than two fields or an empty DTS, such as the trailing empty line, are
    // skipped.
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() >= 2 && !f[1].isEmpty())
            dts[f[0].toInt()].append(f[1].toLongLong());
    }
    // One video and one audio stream are expected, keyed by stream index.
    ASSERT_EQ(dts.size(), 2u) << "a picture and a sound stream";
    // MPEG-TS timestamps run on a 90 kHz clock, which is why the span check below divides by 90000
    // to get seconds.
    for (const auto& [stream, values] : dts) {
        SCOPED_TRACE(stream);
        ASSERT_GT(values.size(), 50);
        // The first difference sets the expected step, and every later difference must equal it,
        // so a jump or a repeat at the seam adds to off.
        const qint64 step = values[1] - values[0];
        EXPECT_GT(step, 0);
        int off = 0;
        for (qsizetype i = 1; i < values.size(); ++i)
            off += values[i] - values[i - 1] != step;
        EXPECT_EQ(off, 0) << "frames one step apart throughout, the seam included";
        // The sample spans a whole copy's worth of time: it did cross the seam.
        EXPECT_GT((values.last() - values.first()) / 90000.0, 8.0);
    }
}

// The credits must list cast members whose profile_path leads to an image the server itself
// serves.
TEST_F(LocalServicesTest, TmdbCreditsNeedTheKeyAndLinkToPictures) {
    const QJsonObject credits =
        send("/3/movie/550/credits?api_key=k123&language=en-US").json().toObject();
    const QJsonArray cast = credits.value("cast").toArray();
    ASSERT_FALSE(cast.isEmpty());
    const QJsonObject person = cast.first().toObject();
    EXPECT_FALSE(person.value("name").toString().isEmpty());
    const QString profile = person.value("profile_path").toString();
    ASSERT_TRUE(profile.startsWith("/"));
    // The profile path is appended to an image size prefix, and the answer must begin with the PNG
    // signature bytes.
    const Reply picture = send("/t/p/w220_and_h330_face" + profile);
    EXPECT_EQ(picture.status, 200);
    EXPECT_TRUE(picture.body.startsWith("\x89PNG"));

    const QJsonArray films =
        send(QStringLiteral("/3/person/%1/movie_credits?api_key=k123&language=en-US")
                 .arg(person.value("id").toInt()))
            .json()
            .toObject()
            .value("cast")
            .toArray();
    ASSERT_FALSE(films.isEmpty());
    for (const char* key :
         {"id", "title", "poster_path", "overview", "release_date", "vote_average"})
        EXPECT_TRUE(films.first().toObject().contains(key)) << key;

    // api_key=null is the literal text null and is refused with 401. An empty or non-numeric movie
    // id answers 404.
    EXPECT_EQ(send("/3/movie/550/credits?api_key=null&language=en-US").status, 401);
    EXPECT_EQ(send("/3/movie//credits?api_key=k123&language=en-US").status, 404);
    EXPECT_EQ(send("/3/movie/abc/credits?api_key=k123&language=en-US").status, 404);
}

// Walks one device through its first request, adding, editing and deleting a playlist, the
// refusals, and the management page.
TEST_F(LocalServicesTest, PortalDeviceAddEditDelete) {
    const QString device = QString::fromLatin1(QByteArray("AA:BB:CC:DD:EE:01").toBase64());
    const QJsonObject answer = portal({{"device_id", device},
                                       {"app_type", "Windows"},
                                       {"app_name", "vexaro_app"},
                                       {"version", "1.0.0"}});
    EXPECT_EQ(answer.value("mac_address").toString(), "AA:BB:CC:DD:EE:01");
    EXPECT_FALSE(answer.value("device_key").toString().isEmpty());
    EXPECT_FALSE(answer.value("windows_app_version").toString().isEmpty());
    EXPECT_EQ(answer.value("themes").toArray().size(), 3);
    EXPECT_EQ(answer.value("notifications").toArray().size(), 3);
    const QJsonArray contacts = answer.value("contacts").toArray();
    ASSERT_GE(contacts.size(), 2);
    // The WhatsApp number from the options comes back with a leading +.
    EXPECT_EQ(contacts.at(0).toObject().value("contact_id").toString(), "+15550100");
    const QJsonArray playlists = answer.value("playlists").toArray();
    // Three starting playlists: the provider's player API URL, the M3U URL, and a demo entry
    // flagged is_demo, whose id is kept for the refusals below.
    ASSERT_EQ(playlists.size(), 3);
    EXPECT_EQ(playlists.at(0).toObject().value("url").toString(), services->providerPlaylistUrl());
    EXPECT_EQ(playlists.at(1).toObject().value("url").toString(), services->m3uPlaylistUrl());
    EXPECT_TRUE(playlists.at(2).toObject().value("is_demo").toBool());
    const QString demoId = playlists.at(2).toObject().value("_id").toString();

    // An empty playlist_id makes this an add. The returned _id is then used to edit the playlist
    // and finally delete it.
    const QJsonObject added = portal({{"device_id", device},
                                      {"playlist_id", ""},
                                      {"playlist_name", "Mine"},
                                      {"playlist_url", "http://127.0.0.1:1/x.m3u"},
                                      {"playlist_type", "general"}});
    ASSERT_TRUE(added.value("success").toBool());
    const QString newId = added.value("data").toObject().value("_id").toString();
    EXPECT_EQ(added.value("data").toObject().value("playlist_name").toString(), "Mine");

    const QJsonObject edited = portal({{"device_id", device},
                                       {"playlist_id", newId},
                                       {"playlist_name", "Renamed"},
                                       {"playlist_url", "http://127.0.0.1:1/y.m3u"},
                                       {"playlist_type", "general"}});
    EXPECT_TRUE(edited.value("success").toBool());
    EXPECT_EQ(edited.value("data").toObject().value("_id").toString(), newId);

    // Each refusal must answer success false. toBool(true) turns a missing success field into
    // true, so an answer without the field fails the check as well.
    struct Refusal {
        const char* name;
        QJsonObject request;
    } refusals[] = {
        {"edit of the demo",
         {{"device_id", device},
          {"playlist_id", demoId},
          {"playlist_name", "x"},
          {"playlist_url", "http://a/b"},
          {"playlist_type", "xc"}}},
        {"unknown playlist",
         {{"device_id", device},
          {"playlist_id", "nope"},
          {"playlist_name", "x"},
          {"playlist_url", "http://a/b"},
          {"playlist_type", "xc"}}},
        {"file url",
         {{"device_id", device},
          {"playlist_id", ""},
          {"playlist_name", "x"},
          {"playlist_url", "file:///etc/passwd"},
          {"playlist_type", "general"}}},
        {"delete of the demo", {{"device_id", device}, {"playlist_id", demoId}}},
        {"delete of an unknown one", {{"device_id", device}, {"playlist_id", "nope"}}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(portal(r.request).value("success").toBool(true));
    }

    // Once the added playlist is deleted, the device answer is back to its three starting
    // playlists.
    EXPECT_TRUE(portal({{"device_id", device}, {"playlist_id", newId}}).value("success").toBool());
    const QJsonArray after = portal({{"device_id", device},
                                     {"app_type", "Windows"},
                                     {"app_name", "vexaro_app"},
                                     {"version", "1.0.0"}})
                                 .value("playlists")
                                 .toArray();
    EXPECT_EQ(after.size(), 3);

    // The management page needs the device_key from the device answer; a wrong key gives 403.
    const Reply page = send("/playlists?mac_address=AA:BB:CC:DD:EE:01&device_key=" +
                            answer.value("device_key").toString());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("Local Provider"));
    EXPECT_EQ(send("/playlists?mac_address=AA:BB:CC:DD:EE:01&device_key=1").status, 403);

    // portalRequests keeps the decoded request JSON in arrival order, so the first entry is the
    // initial device request.
    const auto recorded = services->portalRequests();
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_TRUE(recorded.first().json.contains("\"app_type\":\"Windows\""));
}

// A form reads "+" as a space, as every web server does, so a payload whose Base64 holds "+"
// must arrive percent-encoded.
TEST_F(LocalServicesTest, PortalRefusesAPayloadWhosePlusWasNotEncoded) {
    const PortalCodec codec(kAlphabet);
    const QByteArray json =
        R"({"device_id":"fn5+","app_type":"~~~","app_name":"vexaro_app","version":"1.0.0"})";
    // With markers 2 and 0 the payload is the two markers followed by the Base64 of json
    // unchanged, and this json is chosen so that its Base64 holds a +.
    const QString payload = codec.encodeRequest(json, 2, 0);
    ASSERT_TRUE(payload.contains('+'));
    const QString path = services->options().portalDevicePath;
    // Unencoded, the + is read as a space, the payload no longer decodes, and the portal answers
    // 400 with a null data field.
    const Reply raw = send(path, "data=" + payload.toLatin1());
    EXPECT_EQ(raw.status, 400);
    EXPECT_TRUE(raw.json().toObject().value("data").isNull());
    const Reply encoded = send(path, "data=" + QUrl::toPercentEncoding(payload));
    EXPECT_EQ(encoded.status, 200);
    // Both attempts are recorded, the refused one with empty json, so the log shows failed
    // requests too.
    ASSERT_EQ(services->portalRequests().size(), 2);
    EXPECT_TRUE(services->portalRequests().at(0).json.isEmpty());
    EXPECT_EQ(services->portalRequests().at(1).json, json);
}

// Each scenario is switched in turn on the same server, and checks that only its own side
// misbehaves.
TEST_F(LocalServicesTest, FaultScenariosMisbehaveOnTheProviderSideOnly) {
    const QString device = QString::fromLatin1(QByteArray("machine-id-1").toBase64());
    const QJsonObject deviceRequest{{"device_id", device},
                                    {"app_type", "Windows"},
                                    {"app_name", "vexaro_app"},
                                    {"version", "1.0.0"}};

    // Html403 changes only the provider: the player API answers 403 with HTML while the portal
    // still gives a decodable object.
    services->setScenario(Scenario::Html403);
    Reply r = api("&action=get_live_streams");
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(r.contentType.startsWith("text/html"));
    EXPECT_FALSE(portal(deviceRequest).isEmpty());  // the portal still answers

    // The truncated answer comes with a network error, and its body parses to nothing usable.
    services->setScenario(Scenario::TruncatedJson);
    r = api("&action=get_vod_streams");
    EXPECT_NE(r.error, QNetworkReply::NoError);
    EXPECT_TRUE(r.json().isUndefined() || r.json().isNull());

    services->setScenario(Scenario::Hang);
    // With a one-second limit send gives up. actionCount shows the server did receive and count
    // the request before it hung.
    r = send("/player_api.php?username=vexaro&password=demo1234&action=get_series", {}, 1000);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(services->actionCount("get_series"), 1);

    services->setScenario(Scenario::PortalGarbage);
    const PortalCodec codec(kAlphabet);
    const QString devicePath = services->options().portalDevicePath;
    // Every kind fails to give a result object, in a step of its own.
    QSet<QByteArray> kinds;
    for (int i = 0; i < LocalServices::portalGarbageKinds(); ++i) {
        r = send(devicePath, form(deviceRequest));
        EXPECT_EQ(r.status, 200);
        kinds.insert(r.body);
        const QJsonValue data = r.json().toObject().value("data");
        const auto decoded = codec.decodeAnswer(data.toString());
        // A kind passes only if it fails to decode or decodes to text that is not strictly a JSON
        // object. strictlyAnObject also catches answers that Qt's reader alone would accept.
        EXPECT_FALSE(decoded && strictlyAnObject(*decoded)) << r.body.constData();
    }
    EXPECT_EQ(kinds.size(), LocalServices::portalGarbageKinds());
    EXPECT_EQ(api("").status, 200);  // the provider still answers

    // PortalDown: the request does finish, but with a network error and no HTTP status.
    services->setScenario(Scenario::PortalDown);
    r = send(devicePath, form(deviceRequest));
    EXPECT_TRUE(r.finished);
    EXPECT_NE(r.error, QNetworkReply::NoError);
    EXPECT_EQ(r.status, 0);
}

// Loose mixes value types across items: some channels have text ids and some numeric ids,
// tv_archive as text, and a numeric name. Ratings are N/A, exp_date is null, and info and episodes
// are arrays.
TEST_F(LocalServicesTest, LooseScenarioMixesTypes) {
    services->setScenario(Scenario::Loose);
    const QJsonArray channels = api("&action=get_live_streams").json().toArray();
    bool textId = false, numberId = false, textArchive = false, numberName = false;
    for (const QJsonValue& v : channels) {
        const QJsonObject c = v.toObject();
        textId = textId || c.value("stream_id").isString();
        numberId = numberId || c.value("stream_id").isDouble();
        textArchive = textArchive || c.value("tv_archive").isString();
        numberName = numberName || c.value("name").isDouble();
    }
    EXPECT_TRUE(textId && numberId && textArchive && numberName);
    EXPECT_TRUE(api("&action=get_vod_streams").body.contains(R"("rating":"N/A")"));
    EXPECT_TRUE(api("").json().toObject().value("user_info").toObject().value("exp_date").isNull());
    EXPECT_TRUE(api("&action=get_vod_info&vod_id=1001").json().toObject().value("info").isArray());
    EXPECT_TRUE(
        api("&action=get_series_info&series_id=502").json().toObject().value("episodes").isArray());
}

// The odd-values series information: PHP's object form, with one episode no JSON reader takes
// in the first season, between its first two.
TEST_F(LocalServicesTest, OddValuesSeriesHoldsOneUnreadableEpisode) {
    // The scenario goes back to Normal right after the fetch, and the checks work on the saved
    // body.
    services->setScenario(Scenario::OddValues);
    const QByteArray body = api("&action=get_series_info&series_id=502").body;
    services->setScenario(Scenario::Normal);
    EXPECT_TRUE(body.contains(
        R"("episodes":{"1":{"1":{"id":"99999","episode_num":2,"season":1,"title":NaN},"0":)"))
        << body.left(400).toStdString();
    // NaN is not JSON, so Qt refuses the whole body. Replacing it with null makes a copy readable
    // for the shape checks that follow.
    EXPECT_TRUE(QJsonDocument::fromJson(body).isNull());
    QByteArray readable = body;
    readable.replace(R"("title":NaN)", R"("title":null)");
    const QJsonObject info = QJsonDocument::fromJson(readable).object();
    EXPECT_TRUE(info.value("seasons").isObject());
    // In the readable copy, seasons is an object rather than an array, and season 1's episodes
    // object has key 2 besides the unreadable entry under key 1.
    EXPECT_TRUE(info.value("episodes").toObject().value("1").toObject().contains("2"));
}

// Large builds lists of hundreds of thousands of items. Each request gets five minutes, and most
// counts are taken on raw text instead of parsing.
TEST_F(LocalServicesTest, LargeScenarioIsDeterministicAndComplete) {
    services->setScenario(Scenario::Large);
    // Every item of a list starts with its "num" key, so counting those counts the items.
    auto items = [](const QByteArray& list) { return list.count("{\"num\":"); };
    // Building a list of this size takes minutes in the sanitizer build on a loaded machine.
    const QByteArray movies = api("&action=get_vod_streams", 300000).body;
    // The pattern is counted as raw bytes, so the 300000 movies are counted without building a
    // JSON document.
    EXPECT_EQ(items(movies), 300000);
    // A second request must give byte-identical text, so the large lists are the same on every
    // request.
    EXPECT_EQ(api("&action=get_vod_streams", 300000).body, movies);  // same text on every request
    EXPECT_EQ(items(api("&action=get_live_streams", 300000).body), 200000);
    const QJsonDocument series = QJsonDocument::fromJson(api("&action=get_series", 300000).body);
    EXPECT_EQ(series.array().size(), 50000);
    // Category 1001 holds 1500 movies in this scenario.
    EXPECT_EQ(QJsonDocument::fromJson(api("&action=get_vod_streams&category_id=1001", 300000).body)
                  .array()
                  .size(),
              1500);
    EXPECT_TRUE(api("&action=get_series_info&series_id=2050000", 300000)
                    .json()
                    .toObject()
                    .contains("episodes"));
    // Series 2050000 has info, while 2050001 answers the raw body [].
    EXPECT_EQ(api("&action=get_series_info&series_id=2050001", 300000).body, "[]");
}

// The portal answers on its configured paths only, and each path takes its own request only.
TEST_F(LocalServicesTest, PortalChecksPathMethodTypeAndFields) {
    // Each case changes one thing from a valid device request: the path, a field, a field's type,
    // the application, the id encoding, or the kind of request for the path.
    const ServicesOptions& o = services->options();
    const QJsonObject good = deviceRequest("AA:BB:CC:DD:EE:02");
    QJsonObject missing = good;
    missing.remove("version");
    QJsonObject extra = good;
    extra.insert("playlist_id", "");
    QJsonObject number = good;
    number.insert("version", 1);
    QJsonObject otherApp = good;
    otherApp.insert("app_name", "other_app");
    QJsonObject notBase64 = good;
    notBase64.insert("device_id", "not base64!");
    // An add request shares the device id but carries playlist fields; sent to the device path it
    // must be refused.
    const QJsonObject add{{"device_id", good.value("device_id")},
                          {"playlist_id", ""},
                          {"playlist_name", "x"},
                          {"playlist_url", "http://127.0.0.1:1/x.m3u"},
                          {"playlist_type", "general"}};
    struct Case {
        const char* name;
        QString path;
        QByteArray body;
        int status;
    } cases[] = {
        {"device request", o.portalDevicePath, form(good), 200},
        {"another path", "/8xJ2mQ4rT7vB1nK5pL9sD3fG6hW0yZcA", form(good), 404},
        {"a field missing", o.portalDevicePath, form(missing), 400},
        {"a field too many", o.portalDevicePath, form(extra), 400},
        {"a number for a text", o.portalDevicePath, form(number), 400},
        {"another application", o.portalDevicePath, form(otherApp), 400},
        {"a device id that is no Base64", o.portalDevicePath, form(notBase64), 400},
        {"an add request on the device path", o.portalDevicePath, form(add), 400},
        {"a device request on the edit path", o.portalEditPath, form(good), 400},
        {"no data field", o.portalDevicePath, "other=1", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.path, c.body).status, c.status);
    }
    // A GET on the portal path answers 405.
    EXPECT_EQ(send(o.portalDevicePath).status, 405);  // a GET

    // The valid form posted with a JSON content type gives 415, so the portal checks the content
    // type and not only the body.
    QNetworkRequest json(services->server().url(o.portalDevicePath));
    json.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(nam.post(json, form(good)));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 415);
}

// The device answer must fill each contact, in a fixed order of types, and give notification ids
// as both text and number.
TEST_F(LocalServicesTest, DeviceAnswerFillsContactsAndTypesIdsBothWays) {
    const QJsonObject answer = portal(deviceRequest("AA:BB:CC:DD:EE:03"));
    QStringList types;
    for (const QJsonValue& c : answer.value("contacts").toArray()) {
        EXPECT_FALSE(c.toObject().value("contact_id").toString().isEmpty());
        types << c.toObject().value("type").toString();
    }
    EXPECT_EQ(types, QStringList({"WhatsApp", "Telegram", "Email", "Viber"}));
    const QJsonArray notes = answer.value("notifications").toArray();
    EXPECT_TRUE(notes.at(0).toObject().value("_id").isString());
    // The third notification's _id is numeric and must equal the constant the server exposes.
    EXPECT_EQ(notes.at(2).toObject().value("_id").toInt(), LocalServices::kNumericNotificationId);
    EXPECT_EQ(answer.value("user_agent").toString(), "Vexaro");
    EXPECT_EQ(answer.value("windows_app_version").toString(), "1.0.0");
}

// The scenarios that change a portal or provider answer, each against the normal answer.
TEST_F(LocalServicesTest, AnswerScenarios) {
    const QJsonObject request = deviceRequest("AA:BB:CC:DD:EE:04");
    // Each scenario is set just before its request and compared with what the Normal answer gives.
    services->setScenario(Scenario::PortalNoUserAgent);
    EXPECT_FALSE(portal(request).contains("user_agent"));
    services->setScenario(Scenario::UpdateAvailable);
    EXPECT_EQ(portal(request).value("windows_app_version").toString(), "1.0.1");
    // The installer, whole and announced, with 64 bytes of signature (in Base64) that no key of
    // the app's verifies; only the update scenarios serve them.
    const Reply installer = send("/node-static/windows.exe");
    EXPECT_EQ(installer.status, 200);
    EXPECT_TRUE(installer.body.startsWith("#!/bin/sh\n"));
    // The signature file holds Base64 that decodes to exactly 64 bytes.
    EXPECT_EQ(QByteArray::fromBase64(send("/node-static/windows.exe.sig").body).size(), 64);
    services->setScenario(Scenario::UpdateNoLength);
    EXPECT_EQ(portal(request).value("windows_app_version").toString(), "1.0.1");
    {
        // No length, a trickle: a few bytes in a second, nowhere near done.
        QNetworkRequest get(services->server().url("/node-static/windows.exe"));
        std::unique_ptr<QNetworkReply> slow(nam.get(get));
        // Waits only for the first bytes. There must then be no Content-Length, a chunked transfer
        // encoding and no finish, and the abort ends the trickle before the reply is deleted.
        ASSERT_TRUE(waitUntil([&] { return slow->bytesAvailable() > 0; }));
        EXPECT_FALSE(slow->header(QNetworkRequest::ContentLengthHeader).isValid());
        EXPECT_EQ(slow->rawHeader("Transfer-Encoding"), "chunked");
        EXPECT_FALSE(slow->isFinished());
        slow->abort();
    }
    services->setScenario(Scenario::Normal);
    // Back in Normal, the installer path answers 404.
    EXPECT_EQ(send("/node-static/windows.exe").status, 404);

    // An error status with a decodable body: only a client that looks at the status refuses it.
    services->setScenario(Scenario::PortalError);
    // PortalError answers 500 with a data field that still decodes.
    const Reply error = send(services->options().portalDevicePath, form(request));
    EXPECT_EQ(error.status, 500);
    EXPECT_TRUE(PortalCodec(kAlphabet)
                    .decodeAnswer(error.json().toObject().value("data").toString())
                    .has_value());

    services->setScenario(Scenario::PortalSlow);
    // PortalSlow does not answer within one second.
    EXPECT_FALSE(send(services->options().portalDevicePath, form(request), 1000).finished);

    // LoginHtml sends an HTML content type, yet the body still parses as JSON with auth 1.
    services->setScenario(Scenario::LoginHtml);
    const Reply login = api("");
    EXPECT_TRUE(login.contentType.startsWith("text/html"));
    EXPECT_EQ(login.json().toObject().value("user_info").toObject().value("auth").toInt(), 1);

    // SeriesNoEpisodes leaves out only episodes; the same series has them again in Normal.
    services->setScenario(Scenario::SeriesNoEpisodes);
    const QJsonObject info = api("&action=get_series_info&series_id=501").json().toObject();
    EXPECT_TRUE(info.contains("seasons"));
    EXPECT_TRUE(info.contains("info"));
    EXPECT_FALSE(info.contains("episodes"));
    services->setScenario(Scenario::Normal);
    EXPECT_TRUE(
        api("&action=get_series_info&series_id=501").json().toObject().contains("episodes"));
}

// Each stream answers only under its own container extension: movie 1005 only as mkv, movie 1001
// only as mp4, live only as ts, series 50511 only as mp4.
TEST_F(LocalServicesTest, StreamsAnswerOnlyUnderTheirOwnExtension) {
    if (services->options().mediaDir.isEmpty() ||
        !QDir(services->options().mediaDir).exists("live.ts"))
        GTEST_SKIP() << "test media not generated";
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/movie/vexaro/demo1234/1005.mkv", 206},   {"/movie/vexaro/demo1234/1005.mp4", 404},
        {"/movie/vexaro/demo1234/1001.mkv", 404},   {"/live/vexaro/demo1234/101.mp4", 404},
        {"/series/vexaro/demo1234/50511.mkv", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A ten-byte... no: a 100-byte range on each, so a 206 shows the file was found.
        EXPECT_EQ(send(c.path, {}, 5000, "bytes=0-99").status, c.status);
    }
}

// A catch-up request names one archived programme of the guide: its start on the provider's
// clock and its whole length.
TEST_F(LocalServicesTest, CatchUpMustBeAnArchivedProgrammeOfTheGuide) {
    if (services->options().mediaDir.isEmpty() ||
        !QDir(services->options().mediaDir).exists("live.ts"))
        GTEST_SKIP() << "test media not generated";
    // The exact start of an archived programme is looked up first; each case then moves one part
    // of the request away from it.
    const QString start = archivedStart("101");
    ASSERT_FALSE(start.isEmpty());
    const QDateTime begin = QDateTime::fromString(start, "yyyy-MM-dd:HH-mm");
    // The current UTC hour with the minutes set to 00.
    const QString now = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd:HH") + "-00";
    // The first arg fills %1 and %2 with stream and start, and the second fills %3 with the
    // duration in minutes.
    auto url = [](const QString& stream, const QString& at, int minutes) {
        return QStringLiteral(
                   "/streaming/"
                   "timeshift.php?username=vexaro&password=demo1234&stream=%1&start=%2&duration=%3")
            .arg(stream, at)
            .arg(minutes);
    };
    // Only the programme's exact start with its full 60 minutes answers 206. One minute shorter,
    // one minute later, a shifted start, the current hour, or channel 102 at the same start all
    // answer 404.
    const struct {
        const char* name;
        QString path;
        int status;
    } cases[] = {
        {"the programme", url("101", start, 60), 206},
        {"a minute short", url("101", start, 59), 404},
        {"a minute late", url("101", begin.addSecs(60).toString("yyyy-MM-dd:HH-mm"), 60), 404},
        {"an hour off the clock",
         url("101", begin.addSecs(-3600 * 50).toString("yyyy-MM-dd:HH-mm"), 60), 404},
        {"the programme on air", url("101", now, 60), 404},
        {"a channel without archive", url("102", start, 60), 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.path, {}, 5000, "bytes=0-9").status, c.status);
    }
}

// Plain m3u output is bare #EXTINF:-1 lines without tvg or group attributes. An xml type is
// refused with 400.
TEST_F(LocalServicesTest, PlainM3uAndAnAccountOnlyGetPhpServes) {
    const Reply plain = send("/get.php?username=vexaro&password=demo1234&type=m3u&output=ts");
    ASSERT_EQ(plain.status, 200);
    EXPECT_TRUE(plain.body.startsWith("#EXTM3U\n#EXTINF:-1,"));
    EXPECT_FALSE(plain.body.contains("tvg-"));
    EXPECT_FALSE(plain.body.contains("group-title"));
    EXPECT_EQ(send("/get.php?username=vexaro&password=demo1234&type=xml").status, 400);
    EXPECT_EQ(send("/playlist/demo/demo/m3u").status, 200);

    // The m3uonly account is refused by the player API with auth 0 and no server_info.
    const Reply refused = send("/player_api.php?username=m3uonly&password=m3u1234");
    EXPECT_EQ(refused.json().toObject().value("user_info").toObject().value("auth").toInt(), 0);
    EXPECT_FALSE(refused.json().toObject().contains("server_info"));
    // m3uOnlyPlaylistUrl is a full URL. Cutting off the first baseUrl().size() characters leaves
    // the path and query that send expects.
    const Reply list = send(services->m3uOnlyPlaylistUrl().mid(services->baseUrl().size()));
    EXPECT_EQ(list.status, 200);
    // The list puts the account's own credentials into its stream URLs.
    EXPECT_TRUE(list.body.contains("/live/m3uonly/m3u1234/101.ts"));
}

TEST_F(LocalServicesTest, WholeRealsKeepTheirFraction) {
    // Movie 1011 is rated 6.0, so 3.0 on the five-star scale.
    const Reply movies = api("&action=get_vod_streams");
    // A rating of 6.0 halves to 3.0 on the five-star scale, and the server must write the fraction
    // rather than the integer 3.
    EXPECT_TRUE(movies.body.contains(R"("rating_5based":3.0)"))
        << movies.body.left(400).constData();
    // The 3, pattern catches the integer form directly followed by the next field.
    EXPECT_FALSE(movies.body.contains(R"("rating_5based":3,)"));
}

// The language parameter marks titles and overviews, and an absent language must answer as en-US.
TEST_F(LocalServicesTest, TmdbHonoursTheLanguage) {
    auto films = [&](const QString& language) {
        return send("/3/person/1001/movie_credits?api_key=k123" + language)
            .json()
            .toObject()
            .value("cast")
            .toArray();
    };
    const QJsonObject english = films("&language=en-US").first().toObject();
    EXPECT_EQ(films("").first().toObject(), english);  // TMDB's default
    const QJsonObject french = films("&language=fr-FR").first().toObject();
    // A language other than en-US prefixes the title and the overview with the tag in brackets.
    EXPECT_EQ(french.value("title").toString(), "[fr-FR] " + english.value("title").toString());
    EXPECT_TRUE(french.value("overview").toString().startsWith("[fr-FR] "));
    // A language that is not a tag such as en-US answers 422.
    EXPECT_EQ(send("/3/person/1001/movie_credits?api_key=k123&language=english").status, 422);
}

// Same fixture with longMovies set before the server is built.
class LongMoviesTest : public LocalServicesTest {
protected:
    void adjust(ServicesOptions& options) override { options.longMovies = true; }
};

// The demo's movies last three minutes (feature.mp4): long enough to leave one mid-way and be
// offered to resume it.
TEST_F(LongMoviesTest, MoviesServeTheLongFeature) {
    const QDir media(services->options().mediaDir);
    if (services->options().mediaDir.isEmpty() || !media.exists("feature.mp4"))
        GTEST_SKIP() << "no test media";
    const Reply movie = send("/movie/vexaro/demo1234/1002.mp4");
    EXPECT_EQ(movie.status, 200);
    // Movie 1002 must now be the whole feature.mp4, larger than the movie.mp4 served without
    // longMovies.
    EXPECT_EQ(movie.body.size(), QFileInfo(media.filePath("feature.mp4")).size());
    EXPECT_GT(QFileInfo(media.filePath("feature.mp4")).size(),
              QFileInfo(media.filePath("movie.mp4")).size());
}

// Same fixture with the management page moved under a configured base path.
class ManagementBaseTest : public LocalServicesTest {
protected:
    void adjust(ServicesOptions& options) override { options.managementBasePath = "/manage/"; }
};

TEST_F(ManagementBaseTest, PageIsServedUnderTheConfiguredBase) {
    const QJsonObject answer = portal(deviceRequest("AA:BB:CC:DD:EE:05"));
    const QString query =
        "?mac_address=AA:BB:CC:DD:EE:05&device_key=" + answer.value("device_key").toString();
    // managementPath joins the base with playlists. The old path answers 404 once a base is set.
    EXPECT_EQ(services->managementPath(), "/manage/playlists");
    EXPECT_EQ(send("/manage/playlists" + query).status, 200);
    EXPECT_EQ(send("/playlists" + query).status, 404);
}

TEST_F(LocalServicesTest, EnvTextPointsEveryUrlHere) {
    // API_URL is replaced by baseUrl, and the empty TMDB_KEY is filled with the configured key.
    // TMDB_IMAGE_URL keeps its path /x but moves to baseUrl. The other lines, the comment and
    // DATA_ENCODE_ALPHABET pass through unchanged and in order.
    const QString env = services->envText(
        "API_URL=http://127.0.0.1:8470\nTMDB_KEY=\nTMDB_IMAGE_URL=https://image.example/x\n"
        "APP_VERSION=1.0.0\n# note\nDATA_ENCODE_ALPHABET=abc\n");
    const QString base = services->baseUrl();
    EXPECT_EQ(env, "API_URL=" + base + "\nTMDB_KEY=k123\nTMDB_IMAGE_URL=" + base +
                       "/x\nAPP_VERSION=1.0.0\n# note\n"
                       "DATA_ENCODE_ALPHABET=abc\n");
}

}  // namespace
