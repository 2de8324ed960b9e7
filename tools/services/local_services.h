#pragma once

// The local stand-ins for the outside services the player talks to: an IPTV provider (player
// API, M3U lists, streams, catch-up), a TMDB-like API with pictures, and the playlist portal,
// all on one loopback HTTP server. Used by the `vexaro-services` program and by tests in-process.

#include "catalogue.h"
#include "loopback_http_server.h"
#include "looped_stream.h"
#include "portal_codec.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <QSslConfiguration>

namespace vexaro::services {

enum class Scenario {
    Normal,         // small believable catalogue
    Large,          // 200,000 channels, 300,000 movies, 50,000 series
    Loose,          // loosely typed answers
    Html403,        // provider answers an HTML error page with status 403
    TruncatedJson,  // provider announces a JSON answer and cuts it short
    Hang,           // provider accepts and never answers
    Trickle,  // provider sends its headers, then a byte of the answer every portalTrickleInterval
    PortalDown,         // portal closes every connection unanswered
    PortalGarbage,      // portal answers 200 with payloads that do not decode, a new kind each time
    PortalError,        // portal answers status 500, though its body carries a decodable answer
    PortalSlow,         // portal answers only after ServicesOptions::portalDelay
    PortalTrickle,      // portal sends its headers at once, then a byte every portalTrickleInterval
    PortalNoUserAgent,  // the device answer names no user agent
    UpdateAvailable,  // the device answer names a version newer than the app's; its installer is badly signed
    UpdateNoLength,  // as UpdateAvailable, the installer sent without a length at about 1,600 bytes a second
    LoginHtml,         // the login answer is labelled text/html
    SeriesNoEpisodes,  // series info without "episodes"
    EndlessPictures,   // every picture answers a body that never ends
    LiveDownThenBack,  // live streams answer 404 for ServicesOptions::liveDownFor, then play
    OddValues,         // lists with tokens no JSON reader takes, a CP1251 M3U list, a huge cast
    PortalDeep,  // every portal answer nests kPortalDeepLevels arrays and objects before its data
    HostilePictures,     // every picture an 8192×8192 PNG or a 4096×4096 GIF, small on the wire
    RedirectedPictures,  // every picture behind 1 to 5 redirects
    MetadataPictures,  // every picture 64×64 with metadata huge once inflated (PNG text, colour profile) or large (JPEG comments)
    RedirectedStreams,  // every live stream behind two redirects: a balancer, then an edge
};

struct ScenarioInfo {
    Scenario scenario;
    const char* name;
    const char* description;
};
const QList<ScenarioInfo>& scenarios();
std::optional<Scenario> scenarioFromName(const QString& name);
QString scenarioName(Scenario scenario);

struct ServicesOptions {
    Scenario scenario = Scenario::Normal;
    // Folder with live.ts, movie.mp4 and hls/ (the build's test media).
    QString mediaDir;
    // The portal codec's alphabet, as in the app's configuration.
    QString portalAlphabet;
    // The key TMDB requests must carry; empty accepts none.
    QString tmdbKey;
    // What the portal names as the latest application version (the app's own version: the
    // update-available scenario names a later one).
    QString latestVersion = "1.0.0";
    // Support contacts the portal hands out (without "+" or "@"; the portal adds them).
    QString supportWhatsapp = "15550100", supportTelegram = "vexaro_support",
            supportEmail = "support@vexaro.invalid", supportViber = "15550199";
    // The portal's endpoints and the management site's base path, as the app is configured
    // (defaults: the app's built-in configuration). Portal requests elsewhere answer 404.
    QString portalDevicePath = QStringLiteral(VEXARO_APP_PORTAL_DEVICE_PATH);
    QString portalEditPath = QStringLiteral(VEXARO_APP_PORTAL_PLAYLIST_EDIT_PATH);
    QString portalDeletePath = QStringLiteral(VEXARO_APP_PORTAL_PLAYLIST_DELETE_PATH);
    QString managementBasePath = QStringLiteral(VEXARO_APP_MANAGEMENT_BASE_PATH);
    // The user agent the device answer names (none in the portal-no-user-agent scenario).
    QString portalUserAgent = "Vexaro";
    // How long the slow portal takes to answer: longer than the app's 60 s time-out.
    std::chrono::milliseconds portalDelay{65000};
    // How far apart the trickling portal (and provider) sends the bytes of its answer: never
    // silent for as long as the app's time-outs, yet far from done within them.
    std::chrono::milliseconds portalTrickleInterval{20000};
    // Provider accounts; the first one is what the portal's playlists use. The demo playlist
    // uses `demoAccount`.
    QList<Account> accounts = {{"vexaro", "demo1234"}};
    Account demoAccount = {"demo", "demo"};
    // An account whose M3U list get.php serves but whose player API login is refused.
    Account m3uOnlyAccount = {"m3uonly", "m3u1234"};
    // Whether a new device's list holds the demo playlist (which cannot be deleted).
    bool demoPlaylist = true;
    // Whether a new device's list also holds "Windows M3U List": the local M3U list as a list
    // saved on Windows writes it, every line ending in CR LF (/lists/windows.m3u).
    bool windowsListPlaylist = false;
    // The provider's wall clock runs this many seconds ahead of UTC (its time zone).
    qint64 providerClockOffset = 0;
    // Movies and episodes play feature.mp4 (3 minutes) when the media folder has it, else
    // movie.mp4 (10 s): the demo's choice, long enough to leave mid-way and resume.
    bool longMovies = false;
    // How long live streams answer 404 once the live-down-then-back scenario is set.
    std::chrono::milliseconds liveDownFor{45000};

    // The clip every live channel plays, in `mediaDir`: "live.ts" (320×240), or where the build
    // made them "live-720p.ts" and "live-1080p.ts" (1280×720 and 1920×1080 at 25 fps).
    QString liveClip = QStringLiteral("live.ts");

    // When set, everything is served over https with this certificate and key.
    std::optional<QSslConfiguration> tls;
};

class LocalServices {
public:
    // The one notification whose id the portal sends as a number.
    static constexpr int kNumericNotificationId = 1703;

    explicit LocalServices(ServicesOptions options);
    ~LocalServices();

    bool start(quint16 port = 0, loopback::LoopbackHttpServer::Threading threading =
                                     loopback::LoopbackHttpServer::Threading::CallerThread);
    loopback::LoopbackHttpServer& server() { return m_server; }
    QString baseUrl() const { return m_server.baseUrl(); }

    Scenario scenario() const { return m_scenario; }
    // Switches behaviour at once; requests already being answered finish as they began.
    void setScenario(Scenario scenario);
    // Guide requests (get_simple_data_table, get_short_epg) answer this much later; 0: at once.
    void setGuideDelay(std::chrono::milliseconds delay) { m_guideDelayMs = int(delay.count()); }
    // While down, every live stream answers 404 (the rest of the provider works): for `duration`
    // from now, or until it is set up again when no duration is given.
    void setLiveDown(bool down, std::optional<std::chrono::milliseconds> duration = std::nullopt);
    bool liveDown() const;
    // While silent, every live stream request is taken and never answered (a provider that
    // accepts connections and sends nothing).
    void setLiveSilent(bool silent) { m_liveSilent = silent; }
    // While refused, every live stream request is closed unanswered (a provider turning away a
    // connection past the account's limit).
    void setLiveRefused(bool refused) { m_liveRefused = refused; }
    // The channel's live stream plays this MPEG-TS file instead of the media folder's live.ts
    // (tests tell channels apart by their picture); an empty path goes back to live.ts.
    void setChannelClip(const QString& channelId, const QString& path);
    // Answers one player API action with this content type instead of JSON's (e.g. "text/html").
    void setActionContentType(const QString& action, const QByteArray& contentType);

    // Requests recorded for one player API action ("" = the login, which has no action).
    int actionCount(const QString& action) const;
    // Recorded portal requests with their decoded JSON (empty when it did not decode).
    struct PortalRequest {
        QString path;
        QByteArray json;
    };
    QList<PortalRequest> portalRequests() const;

    // The configuration file for the app: `baseEnv` with every URL pointed at this server,
    // and TMDB_KEY set to the accepted key.
    QString envText(const QString& baseEnv) const;

    // URLs of the three playlists the portal lists for a new device.
    QString providerPlaylistUrl() const;
    QString m3uPlaylistUrl() const;
    // The same list with CR LF line ends.
    QString windowsM3uPlaylistUrl() const;
    QString demoPlaylistUrl() const;
    // The provider-link URL of the account the player API refuses.
    QString m3uOnlyPlaylistUrl() const;
    // The management page's path ("playlists" under the base path).
    QString managementPath() const {
        return m_options.managementBasePath + QStringLiteral("playlists");
    }
    // The number of undecodable payload kinds the garbage portal cycles through.
    static int portalGarbageKinds();
    // The cast entries of a movie's credits in the odd-values scenario.
    static constexpr int kHugeCastSize = 100000;
    // Levels of nesting in the portal-deep scenario's answers.
    static constexpr int kPortalDeepLevels = 100000;

    const Catalogue& catalogue() const;
    const ServicesOptions& options() const { return m_options; }

private:
    loopback::HttpResponse provider(const loopback::HttpRequest& request);
    loopback::HttpResponse playlistText(const loopback::HttpRequest& request, const QString& user,
                                        const QString& pass, const QString& type);
    loopback::HttpResponse media(const loopback::HttpRequest& request);
    loopback::HttpResponse catchUp(const loopback::HttpRequest& request);
    std::shared_ptr<const LoopedTransportStream> liveLoop(const QString& path) const;
    loopback::HttpResponse tmdb(const loopback::HttpRequest& request);
    loopback::HttpResponse updateFile(const loopback::HttpRequest& request, bool signature);
    loopback::HttpResponse portal(const loopback::HttpRequest& request);
    loopback::HttpResponse managementPage(const loopback::HttpRequest& request);
    // `redirected`: asked at the last hop of a redirected picture's chain.
    loopback::HttpResponse picture(const QString& kind, const QString& id, bool redirected = false);
    // Applies the provider-side fault scenarios; nothing when the scenario has none.
    std::optional<loopback::HttpResponse> providerFault(
        const loopback::HttpResponse& wouldBe) const;
    loopback::HttpResponse json(const QByteArray& body, const QString& action = {}) const;
    bool accountValid(const QString& user, const QString& pass) const;
    // Whether the player API answers this account (the M3U-only one it refuses).
    bool apiAccount(const QString& user, const QString& pass) const;
    loopback::HttpResponse portalGarbage(const QString& deviceId);
    static QByteArray deeplyNested(const QByteArray& answer);
    // An add, edit (`edit`) or delete request of the portal, its fields checked.
    loopback::HttpResponse playlistChange(const QString& deviceId, const QJsonObject& body,
                                          bool edit);
    QJsonObject loginAnswer(const QString& user, const QString& pass) const;
    QJsonObject deviceAnswer(const QString& deviceId);
    // The MAC address shown for a device and its device key.
    static std::pair<QString, QString> deviceIdentity(const QString& deviceId);
    QJsonArray& playlistsOf(const QString& deviceId);
    QJsonObject playlist(const QString& name, const QString& url, bool demo);
    loopback::HttpResponse portalAnswer(const QJsonObject& result) const;

    ServicesOptions m_options;
    PortalCodec m_codec;
    loopback::LoopbackHttpServer m_server;
    std::atomic<Scenario> m_scenario;
    std::atomic<int> m_guideDelayMs{0};
    // Milliseconds since the epoch until which live streams answer 404; 0: never.
    std::atomic<qint64> m_liveDownUntilMs{0};
    std::atomic<bool> m_liveSilent{false};
    std::atomic<bool> m_liveRefused{false};
    mutable QMutex m_mutex;
    mutable std::unique_ptr<Catalogue> m_catalogues[3];
    QHash<QString, QByteArray> m_actionTypes;
    QHash<QString, QString> m_channelClips;
    QHash<QString, QJsonArray> m_playlists;  // by device id
    QList<PortalRequest> m_portalRequests;
    qint64 m_nextPlaylistId = 1;
    int m_garbageServed = 0;
    QHash<QString, QByteArray> m_pictures;
    // The live clip as a looped stream, made on its first request.
    // One loop per clip file (channels may have clips of their own); null where the file is no
    // transport stream we can follow.
    mutable QHash<QString, std::shared_ptr<const LoopedTransportStream>> m_liveLoops;
};

}  // namespace vexaro::services
