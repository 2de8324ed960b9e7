#include "local_services.h"

#include "hostile_pictures.h"
#include "pictures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <QVersionNumber>

#include <limits>

namespace vexaro::services {

using loopback::HttpRequest;
using loopback::HttpResponse;

namespace {

// `scenarioFromName` and `scenarioName` both search this table in order, so an entry's name is the
// text a scenario is chosen by. The descriptions are only text and nothing here enforces them.
const QList<ScenarioInfo> kScenarios = {
    {Scenario::Normal, "normal",
     "a small catalogue: live categories with an adult one, channels with catch-up, movies, series "
     "with seasons"},
    {Scenario::Large, "large",
     "200,000 channels, 300,000 movies and 50,000 series, generated deterministically on first "
     "request"},
    {Scenario::Loose, "loose",
     "the normal catalogue loosely typed: numbers as text and text as numbers, \"N/A\", info as "
     "[], null expiry"},
    {Scenario::Html403, "html403",
     "the provider answers every request with an HTML error page and status 403"},
    {Scenario::TruncatedJson, "truncated-json",
     "the provider announces its JSON answers whole and cuts them short"},
    {Scenario::Hang, "hang", "the provider accepts every request and never answers"},
    {Scenario::Trickle, "trickle",
     "the provider sends its answers' headers at once, then one byte every 20 s"},
    {Scenario::PortalDown, "portal-down",
     "the playlist portal closes every connection without an answer"},
    {Scenario::PortalGarbage, "portal-garbage",
     "the playlist portal answers 200 with payloads that do not decode, a different kind each "
     "time"},
    {Scenario::PortalError, "portal-error",
     "the playlist portal answers status 500, with a decodable answer in the body all the same"},
    {Scenario::PortalSlow, "portal-slow",
     "the playlist portal answers only after 65 s, later than the app's time-out"},
    {Scenario::PortalTrickle, "portal-trickle",
     "the playlist portal sends its headers at once, then one byte of its answer every 20 s"},
    {Scenario::PortalNoUserAgent, "portal-no-user-agent",
     "the device answer names no user agent (the app then uses its default)"},
    {Scenario::UpdateAvailable, "update-available",
     "the device answer names an application version newer than the app's; its installer's "
     "signature does not verify"},
    {Scenario::UpdateNoLength, "update-no-length",
     "as update-available, with the installer sent without a length (chunked) at about 1,600 bytes "
     "a second"},
    {Scenario::LoginHtml, "login-html", "the provider's login answer is JSON labelled text/html"},
    {Scenario::SeriesNoEpisodes, "series-no-episodes", "series info answers carry no \"episodes\""},
    {Scenario::EndlessPictures, "endless-pictures",
     "every picture (logos, posters, TMDB pictures) answers a chunked body that never ends"},
    {Scenario::LiveDownThenBack, "live-down-then-back",
     "every live stream answers 404 for 45 s after the start, then plays again"},
    {Scenario::OddValues, "odd-values",
     "the normal catalogue as some panels write it: each list leads with an item whose id is NaN, "
     "Infinity, undefined or +1, a bare NaN and malformed items (the channel list also one named "
     "in Latin-1); series information and the guide come in PHP's object form, the series with one "
     "episode no JSON reader takes, the guide with one listing no reader can use; the local M3U "
     "list is a small Windows-1251 one; movie credits list 100,000 cast entries"},
    {Scenario::PortalDeep, "portal-deep",
     "every playlist portal answer is well-formed JSON whose first field nests 100,000 levels of "
     "arrays and objects, its data after it"},
    {Scenario::HostilePictures, "hostile-pictures",
     "every picture is an all-zero 8192x8192 PNG (even ids) or a one-colour 4096x4096 GIF (odd "
     "ids), a few KB on the wire"},
    {Scenario::RedirectedPictures, "redirected-pictures",
     "every picture is reached through 1 to 5 redirects (by the last digit of its id)"},
    {Scenario::MetadataPictures, "metadata-pictures",
     "every picture is a 64x64 one with metadata: by the last digit of its id modulo 3, a PNG with "
     "40 compressed text chunks of 7 MiB each (about 285 KB on the wire), a PNG with a compressed "
     "colour profile of 7.9 MB, or a JPEG with 60 comments of 64 KB"},
    {Scenario::RedirectedStreams, "redirected-streams",
     "every live .ts stream answers 302 to /balancer/..., which answers 302 to /edge/..., which "
     "plays it"},
};

// When `m_pictures` already holds this many entries, `picture()` empties the whole cache before it
// inserts the next one, so for example the 4097th distinct kind/id pair starts a fresh cache.
constexpr int kPictureCacheLimit = 4096;
// A live channel plays the short test clip over and over, about an hour of it, so a live
// picture does not end after a few seconds.
constexpr int kLiveRepeats = 360;

// The type depends on the suffix alone, compared case-sensitively, so "clip.TS" gets
// "application/octet-stream". Callers pass the clip's configured name, not the path that is
// finally served.
QByteArray mediaType(const QString& fileName) {
    if (fileName.endsWith(".ts"))
        return "video/mp2t";
    if (fileName.endsWith(".mp4"))
        return "video/mp4";
    if (fileName.endsWith(".m3u8"))
        return "application/vnd.apple.mpegurl";
    return "application/octet-stream";
}

// Used for every piece of request- or portal-supplied text that the management page writes into
// its HTML.
QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// The next version after `version`: its last number one up ("1.0.0" gives "1.0.1").
QString newerVersion(const QString& version) {
    // `QVersionNumber` keeps the leading numeric segments, so "2.5-beta" yields 2.5 and the answer
    // is "2.6". An empty or non-numeric version falls back to 1.0.0 and so gives "1.0.1".
    QList<int> parts = QVersionNumber::fromString(version).segments();
    if (parts.isEmpty())
        parts = {1, 0, 0};
    // Only the last segment grows, with no carry: "1.9" becomes "1.10", not "2.0".
    ++parts.last();
    return QVersionNumber(parts).toString();
}

// "stem.ext" split; nothing when there is no extension.
std::optional<std::pair<QString, QString>> splitExtension(const QString& name) {
    // The last dot is the one used, so "a.b.ts" splits into "a.b" and "ts". A name without a dot,
    // one starting with a dot (".ts") or one ending in a dot ("x.") yields nothing, and media()
    // then answers 404.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return std::nullopt;
    return std::make_pair(name.left(dot), name.mid(dot + 1));
}

}  // namespace

const QList<ScenarioInfo>& scenarios() { return kScenarios; }

// Matching is exact and case-sensitive, so "Normal" is unknown, while "normal" is found.
std::optional<Scenario> scenarioFromName(const QString& name) {
    for (const ScenarioInfo& info : kScenarios)
        if (name == QLatin1String(info.name))
            return info.scenario;
    return std::nullopt;
}

// A value missing from the table yields an empty string.
QString scenarioName(Scenario scenario) {
    for (const ScenarioInfo& info : kScenarios)
        if (info.scenario == scenario)
            return info.name;
    return {};
}

// `m_codec` is built from the portal alphabet given in the options. When the services are built in
// LiveDownThenBack, the live outage window starts at construction, not at `start()`.
LocalServices::LocalServices(ServicesOptions options)
    : m_options(std::move(options)),
      m_codec(m_options.portalAlphabet),
      m_scenario(m_options.scenario) {
    if (m_scenario == Scenario::LiveDownThenBack)
        setLiveDown(true, m_options.liveDownFor);
}

// The server is closed in the destructor body, which runs before any member that the route lambdas
// capture through `this` is destroyed.
LocalServices::~LocalServices() { m_server.close(); }

// Registers every route and then listens; TLS is set first, when configured. Every handler
// captures `this`, so this object must outlive the server's use of them. Returns what `listen`
// reports.
bool LocalServices::start(quint16 port, loopback::LoopbackHttpServer::Threading threading) {
    if (m_options.tls)
        m_server.setTls(*m_options.tls);
    m_server.route("/player_api.php", [this](const HttpRequest& r) { return provider(r); });
    // Credentials and list type come from the query; `playlistText` checks them.
    m_server.route("/get.php", [this](const HttpRequest& r) {
        return playlistText(r, r.queryValue("username"), r.queryValue("password"),
                            r.queryValue("type"));
    });
    // The path form is "/playlist/USER/PASS[/TYPE]". Segment 0 is "playlist", so 3 or 4 segments
    // are accepted, and a missing type means "m3u_plus".
    m_server.routePrefix("/playlist/", [this](const HttpRequest& r) {
        const QStringList s = r.pathSegments();
        if (s.size() < 3 || s.size() > 4)
            return HttpResponse::notFound();
        return playlistText(r, s.value(1), s.value(2), s.value(3, QStringLiteral("m3u_plus")));
    });
    // The list always uses the first configured account. In OddValues the Windows-1251 list is
    // returned directly, so neither the account check nor `providerFault` applies to it.
    m_server.route("/lists/local.m3u", [this](const HttpRequest& r) {
        const Account& a = m_options.accounts.first();
        if (m_scenario.load() == Scenario::OddValues)
            return HttpResponse::text(catalogue().m3uCp1251(a), "audio/x-mpegurl");
        return playlistText(r, a.username, a.password, QStringLiteral("m3u_plus"));
    });
    m_server.route("/lists/windows.m3u", [this](const HttpRequest& r) {
        const Account& a = m_options.accounts.first();
        // Only a 200 answer gets CRLF line endings; the 401 and 400 texts keep plain "\n".
        HttpResponse answer = playlistText(r, a.username, a.password, QStringLiteral("m3u_plus"));
        if (answer.status == 200)
            answer.body.replace("\n", "\r\n");
        return answer;
    });
    // The four media prefixes share one handler, which reads the kind from the first path segment.
    for (const char* kind : {"/live/", "/movie/", "/series/", "/timeshift/"})
        m_server.routePrefix(kind, [this](const HttpRequest& r) { return media(r); });
    // The two hops in front of a live stream in the redirected-streams scenario.
    m_server.routePrefix("/balancer/", [this](const HttpRequest& r) {
        if (m_scenario.load() != Scenario::RedirectedStreams)
            return HttpResponse::notFound();
        return HttpResponse::text("", "text/plain", 302)
            .withHeader("Location", "/edge/" + r.rawPath.mid(10));
    });
    // media() treats an "edge" path as a live path that must not be redirected again.
    m_server.routePrefix("/edge/", [this](const HttpRequest& r) {
        if (m_scenario.load() != Scenario::RedirectedStreams)
            return HttpResponse::notFound();
        return media(r);
    });
    m_server.route("/streaming/timeshift.php", [this](const HttpRequest& r) { return catchUp(r); });
    // Serves one file from mediaDir/hls. Rejecting a slash or a leading dot (".." included) keeps
    // the lookup inside that directory.
    m_server.routePrefix("/hls/", [this](const HttpRequest& r) {
        const QString name = r.pathSegments().value(1);
        if (name.isEmpty() || name.contains('/') || name.startsWith('.'))
            return HttpResponse::notFound();
        const QString path = QDir(m_options.mediaDir).filePath("hls/" + name);
        return QFileInfo::exists(path) ? HttpResponse::file(path, mediaType(name))
                                       : HttpResponse::notFound();
    });
    // "/images/KIND/ID.png" needs exactly three segments. The ".png" is chopped off, so the id is
    // the bare file stem.
    m_server.routePrefix("/images/", [this](const HttpRequest& r) {
        const QStringList s = r.pathSegments();
        if (s.size() != 3 || !s[2].endsWith(".png"))
            return HttpResponse::notFound();
        return picture(s[1], s[2].chopped(4));
    });
    // Each hop below the id's redirect count sends the client to the next hop, and the last hop
    // serves the picture with `redirected` set, so picture() does not restart the chain. For an id
    // ending in 3 the count is 3 % 5 + 1 = 4: /images → hop 1 → hop 2 → hop 3 → hop 4 → picture.
    m_server.routePrefix("/redirect/", [this](const HttpRequest& r) {
        int hop = 0;
        QString kind, id;
        if (!parseRedirectHop(r.pathSegments(), &hop, &kind, &id))
            return HttpResponse::notFound();
        return hop < pictureRedirects(id) ? redirectToHop(kind, id, hop + 1)
                                          : picture(kind, id, true);
    });
    // Four segments: "t", "p", a size and the file. The kind comes from the file name's prefix
    // (poster when it matches neither), and the whole stem, prefix included, becomes the id:
    // "profile12.png" gives kind "profile", id "profile12".
    m_server.routePrefix("/t/p/", [this](const HttpRequest& r) {
        const QStringList s = r.pathSegments();
        if (s.size() != 4 || !s[3].endsWith(".png"))
            return HttpResponse::notFound();
        const QString kind = s[3].startsWith("profile")    ? "profile"
                             : s[3].startsWith("backdrop") ? "backdrop"
                                                           : "poster";
        return picture(kind, s[3].chopped(4));
    });
    m_server.routePrefix("/3/", [this](const HttpRequest& r) { return tmdb(r); });
    m_server.route("/node-static/windows.exe",
                   [this](const HttpRequest& r) { return updateFile(r, false); });
    m_server.route("/node-static/windows.exe.sig",
                   [this](const HttpRequest& r) { return updateFile(r, true); });
    m_server.route(managementPath(), [this](const HttpRequest& r) { return managementPage(r); });
    // The portal answers on its three configured paths only; the path names the endpoint.
    for (const QString& path :
         {m_options.portalDevicePath, m_options.portalEditPath, m_options.portalDeletePath})
        m_server.route(path, [this](const HttpRequest& r) { return portal(r); });
    return m_server.listen(port, threading);
}

// Choosing LiveDownThenBack again restarts its outage window from now. Choosing another scenario
// leaves `m_liveDownUntilMs` as it is, so an outage still under way keeps answering 404.
void LocalServices::setScenario(Scenario scenario) {
    m_scenario = scenario;
    if (scenario == Scenario::LiveDownThenBack)
        setLiveDown(true, m_options.liveDownFor);
}

// `m_liveDownUntilMs` is an absolute epoch time in ms. Zero means never down, because the current
// time always exceeds it. With no duration the outage lasts until `setLiveDown(false)`. With 45 s
// it ends 45,000 ms after this call.
void LocalServices::setLiveDown(bool down, std::optional<std::chrono::milliseconds> duration) {
    if (!down)
        m_liveDownUntilMs = 0;
    else if (duration)
        m_liveDownUntilMs = QDateTime::currentMSecsSinceEpoch() + duration->count();
    else
        m_liveDownUntilMs = std::numeric_limits<qint64>::max();
}

// An empty path removes a channel's override. Otherwise media() serves this file for that
// channel's live stream in place of the configured live clip.
void LocalServices::setChannelClip(const QString& channelId, const QString& path) {
    QMutexLocker lock(&m_mutex);
    if (path.isEmpty())
        m_channelClips.remove(channelId);
    else
        m_channelClips.insert(channelId, path);
}

bool LocalServices::liveDown() const {
    return QDateTime::currentMSecsSinceEpoch() < m_liveDownUntilMs;
}

// json() later puts this type on every answer to `action`, in place of the JSON default. Setting
// an action again replaces its earlier type.
void LocalServices::setActionContentType(const QString& action, const QByteArray& contentType) {
    QMutexLocker lock(&m_mutex);
    m_actionTypes.insert(action, contentType);
}

const Catalogue& LocalServices::catalogue() const {
    // Large and Loose have their own flavors; every other scenario, faults included, is served
    // from the Normal catalogue.
    const Scenario s = m_scenario;
    const Flavor flavor = s == Scenario::Large   ? Flavor::Large
                          : s == Scenario::Loose ? Flavor::Loose
                                                 : Flavor::Normal;
    QMutexLocker lock(&m_mutex);
    // `m_catalogues` is indexed by the enum's value. Each flavor's catalogue is built on first use
    // and kept, with the server's base URL as it is at that moment, so the reference returned
    // stays valid for this object's life.
    auto& slot = m_catalogues[int(flavor)];
    if (!slot)
        slot = std::make_unique<Catalogue>(flavor, m_server.baseUrl());
    return *slot;
}

// Counts the requests the server recorded on the player API whose "action" query matches exactly.
// An empty `action` counts the logins.
int LocalServices::actionCount(const QString& action) const {
    int n = 0;
    for (const HttpRequest& r : m_server.requests("/player_api.php"))
        n += r.queryValue("action") == action;
    return n;
}

// Returns a copy taken under the lock, so callers can read it while new requests arrive.
QList<LocalServices::PortalRequest> LocalServices::portalRequests() const {
    QMutexLocker lock(&m_mutex);
    return m_portalRequests;
}

// The credentials are percent-encoded, so characters such as '&' or '=' in a password cannot break
// the query.
QString LocalServices::providerPlaylistUrl() const {
    const Account& a = m_options.accounts.first();
    return baseUrl() + "/get.php?username=" + QUrl::toPercentEncoding(a.username) +
           "&password=" + QUrl::toPercentEncoding(a.password) + "&type=m3u_plus&output=ts";
}

QString LocalServices::m3uPlaylistUrl() const { return baseUrl() + "/lists/local.m3u"; }

QString LocalServices::windowsM3uPlaylistUrl() const { return baseUrl() + "/lists/windows.m3u"; }

QString LocalServices::m3uOnlyPlaylistUrl() const {
    const Account& a = m_options.m3uOnlyAccount;
    return baseUrl() + "/get.php?username=" + QUrl::toPercentEncoding(a.username) +
           "&password=" + QUrl::toPercentEncoding(a.password) + "&type=m3u_plus&output=ts";
}

// The demo list uses the path form ("/playlist/USER/PASS/m3u_plus") that the "/playlist/" route
// parses.
QString LocalServices::demoPlaylistUrl() const {
    return baseUrl() + "/playlist/" + QUrl::toPercentEncoding(m_options.demoAccount.username) +
           "/" + QUrl::toPercentEncoding(m_options.demoAccount.password) + "/m3u_plus";
}

QString LocalServices::envText(const QString& baseEnv) const {
    // Any URL-valued setting (portal, TMDB API and pictures, management site) keeps its path
    // and loses its host to this server.
    static const QRegularExpression origin(QStringLiteral("^https?://[^/]*"));
    // Lines are rebuilt one by one. Comment lines and lines with no '=' or a leading '=' are kept
    // as they are, but empty lines are dropped. Keys and values lose their surrounding spaces.
    QStringList lines;
    bool sawKey = false;
    for (const QString& line : baseEnv.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (line.trimmed().startsWith('#') || eq <= 0) {
            if (!line.isEmpty())
                lines << line;
            continue;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // TMDB_KEY always takes this server's key; when the input has no such line one is
        // appended, so the output always names it.
        if (key == "TMDB_KEY") {
            value = m_options.tmdbKey;
            sawKey = true;
        } else if (origin.match(value).hasMatch()) {
            value.replace(origin, baseUrl());
        }
        lines << key + "=" + value;
    }
    if (!sawKey)
        lines << "TMDB_KEY=" + m_options.tmdbKey;
    // The result always ends in a newline, even for empty input.
    return lines.join('\n') + '\n';
}

// ---- update server ----

// The installer and its detached signature. The services hold no key the app trusts, so the
// signature never verifies: the app must refuse the installer and run nothing. Were it run, the
// installer would end at once with 0 and the app would quit for the update.
HttpResponse LocalServices::updateFile(const HttpRequest&, bool signature) {
    // Both files exist only in the two update scenarios; in any other scenario they are 404, like
    // any unknown path.
    const Scenario scenario = m_scenario.load();
    if (scenario != Scenario::UpdateAvailable && scenario != Scenario::UpdateNoLength)
        return HttpResponse::notFound();
    if (signature)
        return HttpResponse::text(QByteArray(64, '\x5a').toBase64(), "application/octet-stream");
    QByteArray installer = "#!/bin/sh\nexit 0\n";
    // 1 MiB of padding after the two-line script makes the download long enough for the slow and
    // unsized variant to matter.
    installer += QByteArray(1 << 20, '#');
    HttpResponse answer = HttpResponse::text(installer, "application/octet-stream");
    if (scenario == Scenario::UpdateNoLength) {
        // No length, and about 1,600 bytes a second: above the app's rate floor, and the body
        // takes about 11 minutes.
        answer = HttpResponse::trickled(answer, 10, 16);
        // Marking the answer chunked sends it without a Content-Length, so the client cannot know
        // the installer's size in advance.
        answer.chunked = true;
    }
    return answer;
}

// ---- provider ----

bool LocalServices::accountValid(const QString& user, const QString& pass) const {
    // The M3U-only account is accepted here, for playlists, media and catch-up, but not by
    // `apiAccount`, so provider() refuses that account on the player API.
    if (user == m_options.m3uOnlyAccount.username && pass == m_options.m3uOnlyAccount.password)
        return true;
    return apiAccount(user, pass);
}

// The demo account and every configured account count; the comparison is exact and case-sensitive.
bool LocalServices::apiAccount(const QString& user, const QString& pass) const {
    if (user == m_options.demoAccount.username && pass == m_options.demoAccount.password)
        return true;
    for (const Account& a : m_options.accounts)
        if (a.username == user && a.password == pass)
            return true;
    return false;
}

// A JSON answer whose Content-Type is replaced when `setActionContentType` registered one for
// `action`. The lookup happens under the lock because that map can change between requests.
HttpResponse LocalServices::json(const QByteArray& body, const QString& action) const {
    HttpResponse r = HttpResponse::json(body);
    QMutexLocker lock(&m_mutex);
    if (auto it = m_actionTypes.constFind(action); it != m_actionTypes.constEnd())
        r.withHeader("Content-Type", *it);
    return r;
}

// Called last by provider(), playlistText() and tmdb(), so a fault replaces even error answers.
// Html403 ignores the answer it would have sent, and every scenario without a fault returns
// nothing, so the caller keeps its answer.
std::optional<HttpResponse> LocalServices::providerFault(const HttpResponse& wouldBe) const {
    switch (m_scenario.load()) {
    case Scenario::Html403:
        return HttpResponse::html(
            "<!DOCTYPE html><html><head><title>403 Forbidden</title></head><body>"
            "<h1>Forbidden</h1><p>You don't have permission to access this resource.</p>"
            "</body></html>\n",
            403);
    case Scenario::TruncatedJson: {
        HttpResponse r = wouldBe;
        // Half the body, but at least one byte: a 1,000-byte answer is cut to 500, and an empty
        // one still claims and sends one byte.
        return HttpResponse::truncated(r, std::max<qint64>(1, r.body.size() / 2));
    }
    case Scenario::Hang: return HttpResponse::hang();
    case Scenario::Trickle:
        return HttpResponse::trickled(wouldBe, int(m_options.portalTrickleInterval.count()));
    default: return std::nullopt;
    }
}

QJsonObject LocalServices::loginAnswer(const QString& user, const QString& pass) const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool loose = m_scenario == Scenario::Loose;
    // A year from the start of today, so answers within a day agree.
    const qint64 expiry = (now / 86400 + 365) * 86400;
    QJsonObject userInfo{
        {"username", user},
        {"password", pass},
        {"message", "Welcome to the local provider"},
        {"auth", 1},
        {"status", "Active"},
        {"exp_date", loose ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::number(expiry))},
        {"is_trial", "0"},
        {"active_cons", loose ? QJsonValue(0) : QJsonValue("0")},
        {"created_at", "1700000000"},
        {"max_connections", loose ? QJsonValue(1) : QJsonValue("1")},
        {"allowed_output_formats", QJsonArray{"m3u8", "ts"}},
    };
    // The wall clock is the provider's UTC time shifted by the configured offset and printed
    // without a zone, which is how a provider on local time reports it.
    const QString wall =
        QDateTime::fromSecsSinceEpoch(now + m_options.providerClockOffset, QTimeZone::utc())
            .toString("yyyy-MM-dd HH:mm:ss");
    QJsonObject serverInfo{
        {"url", "127.0.0.1"},
        {"port", QString::number(m_server.port())},
        {"https_port", ""},
        {"server_protocol", "http"},
        {"rtmp_port", ""},
        {"timezone", m_options.providerClockOffset == 0 ? "UTC" : "Local"},
        {"timestamp_now", loose ? QJsonValue(QString::number(now)) : QJsonValue(now)},
        {"time_now", wall},
        {"process", true},
    };
    return {{"user_info", userInfo}, {"server_info", serverInfo}};
}

namespace {

// A list as a panel that writes JSON loosely sends it: led by an item whose id is `token` (no
// JSON value) and a bare NaN, then the good items.
QByteArray withOddItems(const QByteArray& list, const char* idKey, const char* token) {
    // Answers that are not a JSON list, and the empty list, pass unchanged, so "[]" from an
    // unknown category stays valid.
    if (!list.startsWith('[') || list == "[]")
        return list;
    // Then items that are malformed in ways loose writers produce, each dropped alone, and a
    // stray escaped quote outside any string.
    const QByteArray id(idKey);
    // Each of the four items is broken in one way: a trailing comma, a missing colon, a missing
    // comma, and an unfinished array. The text ends with a backslash-quote outside any string.
    const QByteArray malformed = "{\"" + id + "\":99990,},{\"" + id + "\" 99991},{\"" + id +
                                 "\":99992 \"name\":\"x\"},{\"" + id + "\":99993,\"x\":[1,},\\\",";
    // `list.mid(1)` drops the list's own '[', so "[{…}]" becomes "[{odd},NaN,<malformed>,{…}]" and
    // the good items follow the bad ones in the same array.
    return "[{\"" + id + "\":" + token + ",\"name\":\"Odd\",\"category_name\":\"Odd\"},NaN," +
           malformed + list.mid(1);
}

// PHP writes an array whose indexes have gaps as an object keyed by them: the list as such an
// object, its second index left out (so "10" sorts before "2" in the text of a long one).
QJsonObject phpObjectForm(const QJsonArray& list) {
    // Keys run 0, 2, 3, …, leaving index 1 free: three items get "0", "2" and "3". `QJsonObject`
    // keeps keys sorted as text, so with eleven items "10" is written before "2".
    QJsonObject out;
    for (qsizetype i = 0; i < list.size(); ++i)
        out.insert(QString::number(i == 0 ? 0 : i + 1), list.at(i));
    return out;
}

// The series information with its seasons and each season's episodes in PHP's object form, and
// one episode no JSON reader takes (its title NaN) in the first season's free index "1".
QByteArray seriesInPhpObjectForm(const QByteArray& info) {
    // An answer that is not an object, such as the "[]" for an unknown series, is returned
    // unchanged.
    QJsonObject root = QJsonDocument::fromJson(info).object();
    if (root.isEmpty())
        return info;
    root.insert("seasons", phpObjectForm(root.value("seasons").toArray()));
    QJsonObject episodes = root.value("episodes").toObject();
    for (auto it = episodes.begin(); it != episodes.end(); ++it)
        it.value() = phpObjectForm(it.value().toArray());
    root.insert("episodes", episodes);
    QByteArray out = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // The group that appears first in the compact text is the season whose key sorts first. The
    // first ":{" after "episodes":{ opens that season's object, and the episode is inserted right
    // inside it under the free key "1".
    const QByteArray firstGroup = "\"episodes\":{";
    const qsizetype group = out.indexOf(firstGroup);
    const qsizetype open = group < 0 ? -1 : out.indexOf(":{", group + firstGroup.size());
    if (open >= 0)
        out.insert(open + 2,
                   QByteArray(R"("1":{"id":"99999","episode_num":2,"season":1,"title":NaN},)"));
    return out;
}

// The guide with its listings in PHP's object form and the one after the programme on air
// without its description: a listing no reader can use.
QByteArray guideInPhpObjectFormWithABadListing(const QByteArray& guide) {
    QJsonObject root = QJsonDocument::fromJson(guide).object();
    QJsonArray listings = root.value("epg_listings").toArray();
    // Only the listing right after the first one on air loses its description. When nothing is on
    // air, or the programme on air is the last listing, the listings are only turned into object
    // form.
    for (qsizetype i = 0; i + 1 < listings.size(); ++i) {
        if (listings.at(i).toObject().value("now_playing").toInt() == 1) {
            QJsonObject next = listings.at(i + 1).toObject();
            next.remove("description");
            listings.replace(i + 1, next);
            break;
        }
    }
    root.insert("epg_listings", phpObjectForm(listings));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

}  // namespace

HttpResponse LocalServices::provider(const HttpRequest& request) {
    const QString user = request.queryValue("username");
    const QString pass = request.queryValue("password");
    const QString action = request.queryValue("action");

    // A failed login gets auth 0 and no server_info: status 200 for a plain login, 401 when an
    // action was asked for.
    HttpResponse answer;
    if (!apiAccount(user, pass)) {
        // Providers answer a failed login with auth 0 and no server_info.
        answer = HttpResponse::json(QJsonObject{{"user_info", QJsonObject{{"auth", 0}}}},
                                    action.isEmpty() ? 200 : 401);
    } else if (action.isEmpty()) {
        answer = json(QJsonDocument(loginAnswer(user, pass)).toJson(QJsonDocument::Compact));
        // The body stays JSON; only its label changes.
        if (m_scenario.load() == Scenario::LoginHtml)
            answer.withHeader("Content-Type", "text/html; charset=UTF-8");
    } else {
        const Catalogue& c = catalogue();
        const QString category = request.queryValue("category_id");
        const bool odd = m_scenario.load() == Scenario::OddValues;
        // Each list gets its own odd id token, so a client's handling of undefined, +1, a quoted
        // 'x', NaN, Infinity and .5 is tested on a different endpoint.
        auto list = [odd](const QByteArray& items, const char* idKey, const char* token) {
            return odd ? withOddItems(items, idKey, token) : items;
        };
        if (action == "get_live_categories")
            answer = json(list(c.liveCategories(), "category_id", "undefined"), action);
        else if (action == "get_vod_categories")
            answer = json(list(c.vodCategories(), "category_id", "+1"), action);
        else if (action == "get_series_categories")
            answer = json(list(c.seriesCategories(), "category_id", "'x'"), action);
        else if (action == "get_live_streams") {
            // And a channel whose name is written in Latin-1, read with U+FFFD for its byte.
            QByteArray channels = list(c.liveStreams(category), "stream_id", "NaN");
            // The Latin-1 channel goes only into the full list, not into a category's list, and
            // only when the answer is a JSON array.
            if (odd && category.isEmpty() && channels.startsWith('['))
                channels.insert(1, "{\"stream_id\":99994,\"name\":\"Caf\xE9 Latin-1\"},");
            answer = json(channels, action);
        } else if (action == "get_vod_streams")
            answer = json(list(c.vodStreams(category), "stream_id", "Infinity"), action);
        else if (action == "get_series")
            answer = json(list(c.seriesList(category), "series_id", ".5"), action);
        else if (action == "get_vod_info")
            answer = json(c.vodInfo(request.queryValue("vod_id")).value_or("[]"), action);
        else if (action == "get_series_info") {
            // SeriesNoEpisodes leaves "episodes" out of the series information itself.
            QByteArray info = c.seriesInfo(request.queryValue("series_id"),
                                           m_scenario.load() != Scenario::SeriesNoEpisodes)
                                  .value_or("[]");
            answer = json(odd ? seriesInPhpObjectForm(info) : info, action);
        } else if (action == "get_simple_data_table" || action == "get_short_epg") {
            const QString stream = request.queryValue("stream_id");
            // An unknown channel gets an empty listing list, not an error.
            QByteArray guide =
                c.guide(stream, QDateTime::currentSecsSinceEpoch(), m_options.providerClockOffset)
                    .value_or(R"({"epg_listings":[]})");
            answer = json(odd ? guideInPhpObjectFormWithABadListing(guide) : guide, action);
            // A guide delay, when set, holds back only the guide answers.
            if (const int late = m_guideDelayMs.load(); late > 0)
                answer.withDelay(late);
        } else
            answer = json("[]", action);
    }
    if (auto fault = providerFault(answer))
        return *fault;
    return answer;
}

HttpResponse LocalServices::playlistText(const HttpRequest&, const QString& user,
                                         const QString& pass, const QString& type) {
    HttpResponse answer;
    // Checks run in this order: credentials (401), then list type (400), and only then is the M3U
    // built. Both "m3u" and "m3u_plus" are the only types taken.
    if (!accountValid(user, pass))
        answer = HttpResponse::text("Invalid credentials\n", "text/plain; charset=utf-8", 401);
    else if (type != "m3u" && type != "m3u_plus")
        answer = HttpResponse::text("Unknown playlist type\n", "text/plain; charset=utf-8", 400);
    else
        answer = HttpResponse::text(catalogue().m3u({user, pass}, type == "m3u_plus"),
                                    "audio/x-mpegurl; charset=utf-8")
                     .withHeader("Content-Disposition", "attachment; filename=\"playlist.m3u\"");
    if (auto fault = providerFault(answer))
        return *fault;
    return answer;
}

// "/{live,movie,series}/USER/PASS/ID.EXT" and "/timeshift/USER/PASS/DURATION/START/ID.ts".
HttpResponse LocalServices::media(const HttpRequest& request) {
    // Live, movie and series paths have 4 segments and timeshift has 6: "timeshift", user,
    // password, duration, start, file.
    const QStringList s = request.pathSegments();
    // The edge plays what the live path would.
    const bool edge = s.value(0) == "edge";
    const QString kind = edge ? QStringLiteral("live") : s.value(0);
    const bool timeshift = kind == "timeshift";
    if (s.size() != (timeshift ? 6 : 4))
        return HttpResponse::notFound();
    if (!accountValid(s[1], s[2]))
        return HttpResponse::text("Forbidden\n", "text/plain; charset=utf-8", 403);
    const auto file = splitExtension(s.last());
    if (!file)
        return HttpResponse::notFound();
    const auto& [id, ext] = *file;
    const Catalogue& c = catalogue();
    // Like a real provider, a stream is found under its own extension only.
    QString name;
    // The silent and refused live modes are checked after the account check and before the channel
    // lookup, so even an unknown channel hangs or is dropped.
    if (kind == "live" && m_liveSilent)
        return HttpResponse::hang();
    if (kind == "live" && m_liveRefused)
        return HttpResponse::closeConnection();
    if (kind == "live" || timeshift) {
        // Live takes ".ts" or ".m3u8"; timeshift takes ".ts" only. During a live outage even a
        // known channel is 404.
        if (!c.hasChannel(id) || (ext != "ts" && (timeshift || ext != "m3u8")) ||
            (kind == "live" && liveDown()))
            return HttpResponse::notFound();
        if (timeshift) {
            bool ok = false;
            const int duration = s[3].toInt(&ok);
            // `catchUpFits` checks the duration and start against the guide at the current time,
            // so only a whole programme that has already ended plays.
            if (!ok || !c.catchUpFits(id, s[4], duration, QDateTime::currentSecsSinceEpoch(),
                                      m_options.providerClockOffset))
                return HttpResponse::notFound();
        }
        // Every known channel's HLS request is sent to the same static playlist under /hls.
        if (ext == "m3u8")
            return HttpResponse::text("", "text/plain", 302)
                .withHeader("Location", "/hls/index.m3u8");
        // `rawPath.mid(6)` drops "/live/", so "/live/u/p/7.ts" redirects to "/balancer/u/p/7.ts".
        // The edge path skips this, so the chain ends there.
        if (kind == "live" && !edge && m_scenario.load() == Scenario::RedirectedStreams)
            return HttpResponse::text("", "text/plain", 302)
                .withHeader("Location", "/balancer/" + request.rawPath.mid(6));
        name = kind == "live" ? m_options.liveClip : QStringLiteral("live.ts");
    } else if (kind == "movie") {
        // An unknown movie's extension is "", which a non-empty requested extension never equals,
        // so this check also rejects unknown ids.
        if (c.movieExtension(id) != ext)
            return HttpResponse::notFound();
        name = "movie.mp4";
    } else {
        if (!c.hasEpisode(id) || ext != Catalogue::kEpisodeExtension)
            return HttpResponse::notFound();
        name = "movie.mp4";
    }
    // With long movies on, movies and episodes use "feature.mp4" when that file exists, and
    // otherwise the short clip.
    if (name == "movie.mp4" && m_options.longMovies &&
        QFileInfo::exists(QDir(m_options.mediaDir).filePath("feature.mp4")))
        name = "feature.mp4";
    QString path = QDir(m_options.mediaDir).filePath(name);
    if (kind == "live") {
        QMutexLocker lock(&m_mutex);
        // A clip set with `setChannelClip` replaces the path for this channel's live stream, edge
        // answers included, but the media type still comes from the configured clip's name.
        path = m_channelClips.value(id, path);
    }
    if (!QFileInfo::exists(path))
        return HttpResponse::notFound();
    if (kind == "live") {
        // A transport stream is served as a loop, with range requests accepted. A file that cannot
        // be loaded as one falls back to the file repeated `kLiveRepeats` times.
        if (auto loop = liveLoop(path)) {
            HttpResponse answer;
            answer.source = std::move(loop);
            answer.acceptRanges = true;
            answer.withHeader("Content-Type", mediaType(name));
            return answer;
        }
        // Not a transport stream we can follow: the copies as they are.
        HttpResponse answer = HttpResponse::file(path, mediaType(name));
        answer.fileRepeat = kLiveRepeats;
        return answer;
    }
    return HttpResponse::file(path, mediaType(name));
}

std::shared_ptr<const LoopedTransportStream> LocalServices::liveLoop(const QString& path) const {
    QMutexLocker lock(&m_mutex);
    // One loop per path, built on first use and kept. Whatever `load` returns is cached, so a file
    // that could not be loaded is not loaded again on later requests.
    auto found = m_liveLoops.find(path);
    if (found == m_liveLoops.end())
        found = m_liveLoops.insert(path, LoopedTransportStream::load(path, kLiveRepeats));
    return *found;
}

// "start" is a programme's start on the provider's clock and "duration" its length in minutes:
// anything else is no recording, as on a real provider.
HttpResponse LocalServices::catchUp(const HttpRequest& request) {
    // Credentials come first (403). A malformed duration or start time is a 400, while a
    // well-formed request that matches no programme is a 404.
    if (!accountValid(request.queryValue("username"), request.queryValue("password")))
        return HttpResponse::text("Forbidden\n", "text/plain; charset=utf-8", 403);
    const QString stream = request.queryValue("stream");
    bool ok = false;
    const int duration = request.queryValue("duration").toInt(&ok);
    if (!ok || !QDateTime::fromString(request.queryValue("start"), "yyyy-MM-dd:HH-mm").isValid())
        return HttpResponse::text("Bad catch-up request\n", "text/plain; charset=utf-8", 400);
    if (!catalogue().catchUpFits(stream, request.queryValue("start"), duration,
                                 QDateTime::currentSecsSinceEpoch(), m_options.providerClockOffset))
        return HttpResponse::notFound();
    // Catch-up always serves "live.ts", whatever the channel's live clip or override.
    const QString path = QDir(m_options.mediaDir).filePath("live.ts");
    if (!QFileInfo::exists(path))
        return HttpResponse::notFound();
    return HttpResponse::file(path, "video/mp2t");
}

// ---- TMDB ----

HttpResponse LocalServices::tmdb(const HttpRequest& request) {
    HttpResponse answer;
    const QStringList s =
        request.pathSegments();  // "3", "movie"|"person", id, "credits"|"movie_credits"
    const QString key = request.queryValue("api_key");
    // An empty configured key refuses every request, even one that sends an empty "api_key".
    if (m_options.tmdbKey.isEmpty() || key != m_options.tmdbKey) {
        answer = HttpResponse::json(
            QJsonObject{{"status_code", 7},
                        {"status_message", "Invalid API key: You must be granted a valid key."},
                        {"success", false}},
            401);
    } else {
        // TMDB's default language when none is asked for.
        const QString language = request.queryValue("language", QStringLiteral("en-US"));
        static const QRegularExpression languageForm(QStringLiteral("^[a-z]{2}(-[A-Z]{2})?$"));
        std::optional<QByteArray> body;
        // Only "/3/movie/ID/credits" and "/3/person/ID/movie_credits" have answers; in OddValues a
        // movie's cast is the huge one.
        if (s.size() == 4 && s[1] == "movie" && s[3] == "credits")
            body = catalogue().tmdbMovieCredits(
                s[2], m_scenario.load() == Scenario::OddValues ? kHugeCastSize : 6);
        else if (s.size() == 4 && s[1] == "person" && s[3] == "movie_credits")
            body = catalogue().tmdbPersonCredits(s[2], language);
        // The language is checked after the lookup, so an invalid language is a 422 whether or not
        // the id is known. "en" and "pt-BR" pass; "EN" and "en-us" do not.
        if (!languageForm.match(language).hasMatch())
            answer = HttpResponse::json(QJsonObject{{"status_code", 22},
                                                    {"status_message", "Invalid language."},
                                                    {"success", false}},
                                        422);
        else if (body)
            answer = HttpResponse::json(*body);
        else
            answer = HttpResponse::json(
                QJsonObject{{"status_code", 34},
                            {"status_message", "The resource you requested could not be found."},
                            {"success", false}},
                404);
    }
    if (auto fault = providerFault(answer))
        return *fault;
    return answer;
}

HttpResponse LocalServices::picture(const QString& kind, const QString& id, bool redirected) {
    static const QStringList kinds = {"logo", "poster", "backdrop", "theme", "profile"};
    // Only the five kinds are served, with ids of 1 to 64 characters; anything else is 404 before
    // any scenario applies.
    if (!kinds.contains(kind) || id.isEmpty() || id.size() > 64)
        return HttpResponse::notFound();
    // The hostile and metadata scenarios answer first, so in them a picture is never redirected or
    // cached.
    if (m_scenario.load() == Scenario::HostilePictures)
        return hugePicture(id);
    if (m_scenario.load() == Scenario::MetadataPictures)
        return metadataPicture(id);
    // In RedirectedPictures a first request starts the chain at hop 1; only the final hop comes
    // back here with `redirected` set.
    if (m_scenario.load() == Scenario::RedirectedPictures && !redirected)
        return redirectToHop(kind, id, 1);
    const QString key = kind + "/" + id;
    QByteArray png;
    {
        QMutexLocker lock(&m_mutex);
        // The lookup and the insertion each take the lock, but the picture is drawn between them
        // without it, so two requests for one new picture may both draw it; the later insert wins.
        png = m_pictures.value(key);
    }
    if (png.isEmpty()) {
        png = picturePng(kind, id);
        QMutexLocker lock(&m_mutex);
        // Clearing everything at the limit bounds memory at `kPictureCacheLimit` pictures without
        // tracking their use.
        if (m_pictures.size() >= kPictureCacheLimit)
            m_pictures.clear();
        m_pictures.insert(key, png);
    }
    if (m_scenario.load() == Scenario::EndlessPictures) {
        // A picture's start, then the same bytes for ever, as fast as the client reads.
        HttpResponse endless = HttpResponse::text(png, "image/png");
        // Repeating the picture's bytes without end, chunked, gives a body with no length and no
        // end.
        endless.fileRepeat = std::numeric_limits<int>::max();
        endless.chunked = true;
        return endless;
    }
    // Normal pictures may be cached by the client for a day (86,400 s).
    return HttpResponse::text(png, "image/png").withHeader("Cache-Control", "max-age=86400");
}

// ---- portal ----

QJsonObject LocalServices::playlist(const QString& name, const QString& url, bool demo) {
    // Portal ids look like database object ids: 24 hexadecimal digits.
    const QString id =
        QStringLiteral("%1").arg(0x65a0000000LL + m_nextPlaylistId++, 24, 16, QChar('0'));
    return {{"_id", id},
            {"playlist_name", name},
            {"url", url},
            {"is_protect", false},
            {"is_demo", demo}};
}

QJsonArray& LocalServices::playlistsOf(const QString& deviceId) {
    // Callers must hold `m_mutex`. A device's first request seeds its list with the provider and
    // local M3U playlists, plus the Windows and demo lists when enabled. The returned reference
    // points into `m_playlists`, so it is only used while the lock is held.
    auto it = m_playlists.find(deviceId);
    if (it == m_playlists.end()) {
        QJsonArray list{playlist("Local Provider", providerPlaylistUrl(), false),
                        playlist("Local M3U List", m3uPlaylistUrl(), false)};
        if (m_options.windowsListPlaylist)
            list.append(playlist("Windows M3U List", windowsM3uPlaylistUrl(), false));
        if (m_options.demoPlaylist)
            list.append(playlist("Demo", demoPlaylistUrl(), true));
        it = m_playlists.insert(deviceId, list);
    }
    return *it;
}

std::pair<QString, QString> LocalServices::deviceIdentity(const QString& deviceId) {
    // A device id that is not valid base64 or not a MAC address after decoding gets a derived
    // address below.
    const QString plain = QString::fromUtf8(QByteArray::fromBase64(deviceId.toLatin1()));
    static const QRegularExpression macForm(QStringLiteral("^([0-9A-Fa-f]{2}:){5}[0-9A-Fa-f]{2}$"));
    // The hash is taken over the id as sent (its base64 text), so one device always gets the same
    // MAC and key.
    const QByteArray digest =
        QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha256);
    QString mac = plain;
    // A decoded MAC address is kept as the client wrote it, case included. Otherwise the address
    // starts with 0x52, whose second-lowest bit marks it locally administered, followed by hash
    // bytes 1 to 5 in upper-case hex.
    if (!macForm.match(plain).hasMatch()) {
        // A machine id is no MAC address; show a stable, locally administered one instead.
        mac = "52";
        for (int i = 1; i < 6; ++i)
            mac += ":" + QString::number(quint8(digest[i]), 16).rightJustified(2, '0').toUpper();
    }
    // Hash bytes 8 to 10 form a 24-bit number, and "% 900000 + 100000" keeps the key at six
    // digits. Bytes 01 02 03 give 66,051, then 66,051 + 100,000 = 166051.
    const QString deviceKey = QString::number(
        (quint32(quint8(digest[8])) << 16 | quint8(digest[9]) << 8 | quint8(digest[10])) % 900000 +
        100000);
    return {mac, deviceKey};
}

QJsonObject LocalServices::deviceAnswer(const QString& deviceId) {
    const auto [mac, deviceKey] = deviceIdentity(deviceId);

    QJsonArray contacts;
    // Only contacts whose option is set are listed, so the list can be empty.
    auto contact = [&](const char* type, const QString& prefix, const QString& id) {
        if (!id.isEmpty())
            contacts.append(QJsonObject{{"type", type}, {"contact_id", prefix + id}});
    };
    contact("WhatsApp", "+", m_options.supportWhatsapp);
    contact("Telegram", "@", m_options.supportTelegram);
    contact("Email", "", m_options.supportEmail);
    contact("Viber", "+", m_options.supportViber);

    const QString base = baseUrl();
    // Three themes, each with its picture path on this server and a colour.
    QJsonArray themes;
    const char* const colors[] = {"FF161C24", "FF1B2A3A", "FF2A1633"};
    for (int i = 0; i < 3; ++i)
        themes.append(
            QJsonObject{{"theme_id", QString::number(i + 1)},
                        {"url", base + Catalogue::picturePath("theme", QString::number(i + 1))},
                        {"modal_color", colors[i]}});
    // Portals built on other stores number their notifications: ids come as text and as numbers.
    const QJsonArray notifications{
        QJsonObject{{"_id", "6600000000000000000000a1"},
                    {"title", "Welcome to Vexaro"},
                    {"device_types", QJsonArray{"Windows"}}},
        QJsonObject{{"_id", "6600000000000000000000a2"},
                    {"title", "New channels were added this week"},
                    {"device_types", QJsonArray{}}},
        QJsonObject{{"_id", kNumericNotificationId},
                    {"title", "Update the TV app"},
                    {"device_types", QJsonArray{"Android", "Tizen"}}},
    };
    // The update scenarios announce a version one step above the configured latest, so the client
    // sees an update.
    const Scenario scenario = m_scenario.load();
    QJsonObject answer{
        {"device_key", deviceKey},
        {"mac_address", mac},
        {"windows_app_version",
         scenario == Scenario::UpdateAvailable || scenario == Scenario::UpdateNoLength
             ? newerVersion(m_options.latestVersion)
             : m_options.latestVersion},
        {"contacts", contacts},
        {"logo_url", base + Catalogue::picturePath("logo", "portal")},
        {"themes", themes},
        {"notifications", notifications},
    };
    // In PortalNoUserAgent the field is absent, not empty.
    if (scenario != Scenario::PortalNoUserAgent)
        answer.insert("user_agent", m_options.portalUserAgent);
    // The playlists are read last, under the lock, because `playlistsOf` may create them and
    // `m_nextPlaylistId` changes.
    QMutexLocker lock(&m_mutex);
    answer.insert("playlists", playlistsOf(deviceId));
    return answer;
}

HttpResponse LocalServices::portalAnswer(const QJsonObject& result) const {
    // The answer is compact JSON encoded by the portal codec and sent as the text of "data".
    const QByteArray text = QJsonDocument(result).toJson(QJsonDocument::Compact);
    return HttpResponse::json(QJsonObject{{"data", m_codec.encodeAnswer(text)}});
}

// The number of distinct garbage kinds; portalGarbage() cycles through them in turn.
int LocalServices::portalGarbageKinds() { return 10; }

// About 200 KB, far under any answer cap: a field "x" before the answer's own fields holds arrays
// and objects in turn, each inside the one before, so a reader meets the nesting before the data
// it needs. The data is the usual, decodable one: only a reader that refuses the nesting fails.
QByteArray LocalServices::deeplyNested(const QByteArray& answer) {
    // With levels alternating "[" and {"a":, four levels give {"x":[{"a":[{"a":null}]}], and then
    // the answer's own fields follow.
    QByteArray text("{\"x\":");
    text.reserve(kPortalDeepLevels * 6 + answer.size() + 16);
    for (int i = 0; i < kPortalDeepLevels; ++i)
        text.append(i % 2 == 0 ? "[" : "{\"a\":");
    text.append("null");
    for (int i = kPortalDeepLevels - 1; i >= 0; --i)
        text.append(i % 2 == 0 ? ']' : '}');
    text.append(',');
    // The answer must be a non-empty JSON object for this splice to give valid JSON; portal
    // answers always hold at least "data".
    text.append(answer.mid(1));  // the answer's fields, past its opening brace
    return text;
}

// Each kind fails in another step of the client's decoding. The first two are the device's usual
// answer in a text that is no JSON by its grammar, which a lenient reader would take whole.
HttpResponse LocalServices::portalGarbage(const QString& deviceId) {
    int kind;
    {
        QMutexLocker lock(&m_mutex);
        // One counter for all devices: successive garbage answers go through the ten kinds in
        // order, whichever device asks.
        kind = m_garbageServed++ % portalGarbageKinds();
    }
    // The alphabet's characters, or "A" for a missing one (the codec is broken then anyway).
    auto marker = [this](int i) {
        return i < m_options.portalAlphabet.size() ? QString(m_options.portalAlphabet.at(i))
                                                   : QStringLiteral("A");
    };
    // The answer's text with `field` put first in its object.
    auto withField = [&](const QByteArray& field) {
        const QByteArray text =
            QJsonDocument(deviceAnswer(deviceId)).toJson(QJsonDocument::Compact);
        return HttpResponse::json(
            QJsonObject{{"data", m_codec.encodeAnswer("{" + field + "," + text.mid(1))}});
    };
    // Shifting by two gives ten kinds: −2 and −1 are invalid JSON inside a valid wrapping, 0 to 6
    // break the wrapping or its content, and kind 9 (7 here) is not JSON at all.
    switch (kind - 2) {
    case -2:  // an escape JSON does not have
        return withField("\"note\":\"\\x41\"");
    case -1:  // a raw control character inside a text
        return withField(
            "\"note\":\"a\x01"
            "b\"");
    case 0:  // marker characters outside the alphabet
        return HttpResponse::json(QJsonObject{{"data", "%%not-a-payload%%"}});
    case 1:  // an empty head: the payload decodes to nothing
        // A base64 "{}" followed by two marker characters taken from the codec's alphabet.
        return HttpResponse::json(QJsonObject{
            {"data", QString::fromLatin1(QByteArray("{}").toBase64()) + marker(0) + marker(0)}});
    case 2:  // head and filler longer than the payload
        // A short payload followed by two markers taken from the alphabet at positions 40 and 30.
        return HttpResponse::json(
            QJsonObject{{"data", QStringLiteral("e30=") + marker(40) + marker(30)}});
    case 3:  // well wrapped, but no JSON inside
        return HttpResponse::json(
            QJsonObject{{"data", m_codec.encodeAnswer("<html>maintenance</html>")}});
    case 4:  // JSON inside, but no object
        return HttpResponse::json(QJsonObject{{"data", m_codec.encodeAnswer("[1,2,3]")}});
    case 5:  // a number where the payload belongs
        return HttpResponse::json(QJsonObject{{"data", 42}});
    case 6:  // no payload at all
        return HttpResponse::json(QJsonObject{{"data", QJsonValue::Null}});
    default:  // not even JSON around it
        return HttpResponse::html(
            "<!DOCTYPE html><html><body><h1>Service Unavailable</h1></body></html>");
    }
}

HttpResponse LocalServices::portal(const HttpRequest& request) {
    auto badRequest = [](const char* message, int status = 400) {
        return HttpResponse::json(QJsonObject{{"data", QJsonValue::Null}, {"message", message}},
                                  status);
    };
    // Checks run in order: the method (405), the form content type (415), a non-empty "data" field
    // (400), and only then decoding.
    if (request.method != "POST")
        return badRequest("Method Not Allowed", 405);
    if (!request.header("Content-Type")
             .trimmed()
             .toLower()
             .startsWith("application/x-www-form-urlencoded"))
        return badRequest("Unsupported Media Type", 415);
    const QString data = request.formValue("data");
    if (data.isEmpty())
        return badRequest("Bad request");
    const std::optional<QByteArray> decoded = m_codec.decodeRequest(data);
    {
        QMutexLocker lock(&m_mutex);
        // Every request that gets this far is recorded, one that does not decode as an empty body,
        // before any scenario, PortalDown included, acts on it.
        m_portalRequests.push_back({request.path, decoded.value_or(QByteArray())});
    }
    const Scenario scenario = m_scenario.load();
    if (scenario == Scenario::PortalDown)
        return HttpResponse::closeConnection();
    if (scenario == Scenario::PortalGarbage)
        return portalGarbage(
            decoded ? QJsonDocument::fromJson(*decoded).object().value("device_id").toString()
                    : QString());

    // The path names the endpoint; each takes exactly its own fields, all of them text.
    const QJsonObject body = decoded ? QJsonDocument::fromJson(*decoded).object() : QJsonObject();
    const bool device = request.path == m_options.portalDevicePath;
    const bool edit = request.path == m_options.portalEditPath;
    const QStringList fields = device ? QStringList{"device_id", "app_type", "app_name", "version"}
                               : edit ? QStringList{"device_id", "playlist_id", "playlist_name",
                                                    "playlist_url", "playlist_type"}
                                      : QStringList{"device_id", "playlist_id"};
    // Every required field must be a JSON string, and the size check rejects any extra field, so a
    // request carries exactly its endpoint's fields.
    for (const QString& field : fields)
        if (!body.value(field).isString())
            return badRequest("Bad request");
    if (body.size() != fields.size())
        return badRequest("Bad request");
    const QString deviceId = body.value("device_id").toString();
    // The device id must be strict base64 and decode to at least one byte; a missing field already
    // failed above.
    const auto plainId = QByteArray::fromBase64Encoding(deviceId.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!plainId || plainId.decoded.isEmpty())
        return badRequest("Bad device id");

    // The device endpoint also needs the expected application name and a non-empty type and
    // version.
    if (device &&
        (body.value("app_name").toString() != "vexaro_app" ||
         body.value("app_type").toString().isEmpty() || body.value("version").toString().isEmpty()))
        return badRequest("Unknown application");
    HttpResponse answer =
        device ? portalAnswer(deviceAnswer(deviceId)) : playlistChange(deviceId, body, edit);
    // Scenario changes apply only to answers that passed validation, in this order: status 500
    // with the body kept, deep nesting of the body, a delay, then trickling.
    if (scenario == Scenario::PortalError)
        answer.status = 500;
    if (scenario == Scenario::PortalDeep)
        answer.body = deeplyNested(answer.body);
    if (scenario == Scenario::PortalSlow)
        answer.withDelay(int(m_options.portalDelay.count()));
    if (scenario == Scenario::PortalTrickle)
        answer =
            HttpResponse::trickled(std::move(answer), int(m_options.portalTrickleInterval.count()));
    return answer;
}

HttpResponse LocalServices::playlistChange(const QString& deviceId, const QJsonObject& body,
                                           bool edit) {
    const QString id = body.value("playlist_id").toString();
    QMutexLocker lock(&m_mutex);
    QJsonArray& list = playlistsOf(deviceId);
    qsizetype index = -1;
    // When several playlists share an id, the last one wins.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].toObject().value("_id").toString() == id)
            index = i;
    const bool known = index >= 0;
    const bool demo = known && list[index].toObject().value("is_demo").toBool();

    auto failure = [this](const char* message) {
        return portalAnswer(QJsonObject{{"success", false}, {"message", message}});
    };

    if (edit) {
        const QString name = body.value("playlist_name").toString().trimmed();
        const QString url = body.value("playlist_url").toString().trimmed();
        const QString type = body.value("playlist_type").toString();
        const QUrl parsed(url);
        // The name must be non-empty after trimming and the URL a valid http or https one. The
        // type must be "general" or "xc", but it is checked only, never stored.
        if (name.isEmpty() || !parsed.isValid() ||
            (parsed.scheme() != "http" && parsed.scheme() != "https"))
            return failure("Playlist name and an http(s) URL are required");
        if (type != "general" && type != "xc")
            return failure("Unknown playlist type");
        // An empty playlist id means "add"; a non-empty one must name a playlist of this device.
        if (!id.isEmpty() && !known)
            return failure("Playlist not found");
        if (demo)
            return failure("The demo playlist cannot be changed");
        QJsonObject stored;
        // A new playlist gets a fresh id and is never a demo one. An update keeps the id and the
        // other fields and replaces the name and URL.
        if (id.isEmpty()) {
            stored = playlist(name, url, false);
            list.append(stored);
        } else {
            stored = list[index].toObject();
            stored.insert("playlist_name", name);
            stored.insert("url", url);
            list[index] = stored;
        }
        return portalAnswer(
            QJsonObject{{"success", true},
                        {"message", id.isEmpty() ? "Playlist added" : "Playlist updated"},
                        {"data", stored}});
    }

    // Deleting needs a known id, and the demo list is never removed.
    if (!known)
        return failure("Playlist not found");
    if (demo)
        return failure("The demo playlist cannot be deleted");
    list.removeAt(index);
    return portalAnswer(QJsonObject{{"success", true}, {"message", "Playlist deleted"}});
}

// Like the operator's site, the page shows a device's playlists only to whoever holds its key.
HttpResponse LocalServices::managementPage(const HttpRequest& request) {
    const QString mac = request.queryValue("mac_address");
    const QString key = request.queryValue("device_key");
    QString rows;
    bool found = false;
    {
        QMutexLocker lock(&m_mutex);
        // The device ids are not stored with their MAC and key, so each one is recomputed. A
        // device matches on its MAC address (case-insensitive) and its key (exact). An empty MAC
        // address never matches.
        for (auto it = m_playlists.constBegin(); it != m_playlists.constEnd(); ++it) {
            const auto identity = deviceIdentity(it.key());
            if (mac.isEmpty() || identity.first.compare(mac, Qt::CaseInsensitive) != 0 ||
                identity.second != key)
                continue;
            found = true;
            // When several devices match, their playlists are listed together on one page.
            for (const QJsonValue& v : *it) {
                const QJsonObject p = v.toObject();
                rows += "<li>" + htmlEscape(p.value("playlist_name").toString()) +
                        " &mdash; <code>" + htmlEscape(p.value("url").toString()) +
                        "</code></li>\n";
            }
        }
    }
    // An unknown device and a wrong key both give the same 403 page.
    if (!found)
        return HttpResponse::html(
            "<!DOCTYPE html><html><body><h1>Unknown device</h1></body></html>\n", 403);
    const QString page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Playlists</title></head><body>"
        "<h1>Playlists of " +
        htmlEscape(mac) + "</h1><ul>\n" + rows + "</ul></body></html>\n";
    return HttpResponse::html(page.toUtf8());
}

}  // namespace vexaro::services
