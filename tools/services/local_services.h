#pragma once

// The local stand-ins for the outside services the player talks to: an IPTV provider (player
// API, M3U lists, streams, catch-up), a TMDB-like API with pictures, and the playlist portal,
// all on one loopback HTTP server. Used by the `vexaro-services` program and by tests in-process.

#include "catalogue.h"
#include "loopback_http_server.h"
#include "portal_codec.h"

#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace vexaro::services {

enum class Scenario {
    Normal,         // small believable catalogue
    Large,          // 200,000 channels, 300,000 movies, 50,000 series
    Loose,          // loosely typed answers
    Html403,        // provider answers an HTML error page with status 403
    TruncatedJson,  // provider announces a JSON answer and cuts it short
    Hang,           // provider accepts and never answers
    PortalDown,     // portal closes every connection unanswered
    PortalGarbage,  // portal answers 200 with a payload that does not decode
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
    // What the portal names as the latest application version.
    QString latestVersion = "1.0.0";
    // Support contacts the portal hands out (without "+" or "@"; the portal adds them).
    QString supportWhatsapp, supportTelegram, supportEmail, supportViber;
    // Provider accounts; the first one is what the portal's playlists use. The demo playlist
    // uses `demoAccount`.
    QList<Account> accounts = {{"vexaro", "demo1234"}};
    Account demoAccount = {"demo", "demo"};
    // Whether a new device's list holds the demo playlist (which cannot be deleted).
    bool demoPlaylist = true;
    // The provider's wall clock runs this many seconds ahead of UTC (its time zone).
    qint64 providerClockOffset = 0;
};

class LocalServices {
public:
    explicit LocalServices(ServicesOptions options);
    ~LocalServices();

    bool start(quint16 port = 0,
               loopback::LoopbackHttpServer::Threading threading = loopback::LoopbackHttpServer::Threading::CallerThread);
    loopback::LoopbackHttpServer& server() { return m_server; }
    QString baseUrl() const { return m_server.baseUrl(); }

    Scenario scenario() const { return m_scenario; }
    // Switches behaviour at once; requests already being answered finish as they began.
    void setScenario(Scenario scenario);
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
    QString demoPlaylistUrl() const;

    const Catalogue& catalogue() const;
    const ServicesOptions& options() const { return m_options; }

private:
    loopback::HttpResponse provider(const loopback::HttpRequest& request);
    loopback::HttpResponse playlistText(const loopback::HttpRequest& request, const QString& user, const QString& pass);
    loopback::HttpResponse media(const loopback::HttpRequest& request);
    loopback::HttpResponse catchUp(const loopback::HttpRequest& request);
    loopback::HttpResponse tmdb(const loopback::HttpRequest& request);
    loopback::HttpResponse portal(const loopback::HttpRequest& request);
    loopback::HttpResponse managementPage(const loopback::HttpRequest& request);
    loopback::HttpResponse picture(const QString& kind, const QString& id);
    // Applies the provider-side fault scenarios; nothing when the scenario has none.
    std::optional<loopback::HttpResponse> providerFault(const loopback::HttpResponse& wouldBe) const;
    loopback::HttpResponse json(const QByteArray& body, const QString& action = {}) const;
    bool accountValid(const QString& user, const QString& pass) const;
    QJsonObject loginAnswer(const QString& user, const QString& pass) const;
    QJsonObject deviceAnswer(const QString& deviceId);
    QJsonArray& playlistsOf(const QString& deviceId);
    QJsonObject playlist(const QString& name, const QString& url, bool demo);
    loopback::HttpResponse portalAnswer(const QJsonObject& result) const;

    ServicesOptions m_options;
    PortalCodec m_codec;
    loopback::LoopbackHttpServer m_server;
    std::atomic<Scenario> m_scenario;
    mutable QMutex m_mutex;
    mutable std::unique_ptr<Catalogue> m_catalogues[3];
    QHash<QString, QByteArray> m_actionTypes;
    QHash<QString, QJsonArray> m_playlists;  // by device id
    QList<PortalRequest> m_portalRequests;
    qint64 m_nextPlaylistId = 1;
    QHash<QString, QByteArray> m_pictures;
};

}  // namespace vexaro::services
