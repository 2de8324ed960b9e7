#pragma once

#include "models/play_list_model.h"
#include "repositories/playlist/playlist_holders.h"
#include "repositories/playlist/provider_login.h"
#include "shared/http/http_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vexaro {

class DataEncodeRepository;
class StorageRepository;

// The playlist portal client and the start-up run: device request (or the stored copy when
// the portal cannot be reached), themes, notifications, playlists, selection of a playlist,
// provider login and catalogue load; and adding, editing and deleting playlists on the portal.
//
// Every operation takes the state holders it works on (`context`); they must outlive the
// operation. The endpoints are the build settings PORTAL_DEVICE_PATH, PORTAL_PLAYLIST_EDIT_PATH
// and PORTAL_PLAYLIST_DELETE_PATH appended to API_URL; the management site is
// MANAGEMENT_BASE_URL. UI thread only.
class PlaylistRepository : public QObject {
    Q_OBJECT

public:
    // Milestones of the start-up run, for hosts that report progress.
    enum class RunStage {
        PortalAnswered,  // the device answer's values are set
        StoredCopy,      // the stored copy's values are set
        NoConnection,    // three attempts failed; the no-connection view was asked for
        DataLoaded,      // themes, notifications and playlists are with their holders
        Selected,        // a playlist is open, logged in to, and its catalogue is loading
        Home,            // the home screen was asked for
    };
    Q_ENUM(RunStage)

    struct Options {
        // Connection, send and receive limits of every portal request, and the bound of each
        // whole request, from sending it to its answer's last byte.
        std::chrono::milliseconds portalTimeout = std::chrono::seconds(60);
        // From handing over the playlists to the selection, and from the catalogue load to
        // the home screen.
        std::chrono::milliseconds selectDelay = std::chrono::milliseconds(50);
        std::chrono::milliseconds homeDelay = std::chrono::seconds(2);
    };

    // The two repositories must outlive this one.
    PlaylistRepository(StorageRepository& storage, DataEncodeRepository& codec,
                       QObject* parent = nullptr);
    PlaylistRepository(StorageRepository& storage, DataEncodeRepository& codec, Options options,
                       QObject* parent = nullptr);
    ~PlaylistRepository() override;

    // The device request and what follows; every failure leads to loadLocalContents.
    QCoro::Task<> load(PlaylistHolders* context);
    // The start from the stored copy; without one, the next attempt, or after the third the
    // no-connection view, whose Reload runs load again.
    void loadLocalContents(PlaylistHolders* context);
    // Hands themes, notifications and playlists to their holders and starts the selection.
    // `fromLocal` reads them from the stored copy instead of `data`.
    QCoro::Task<> loadData(PlaylistHolders* context, bool fromLocal, QJsonObject data);
    // Selects a playlist ("" = the last used one, else the first) and starts its catalogue
    // load; with `navigate` it also leads to the home screen. False when nothing was selected,
    // also when a newer selection took over before this one was done.
    QCoro::Task<bool> select(PlaylistHolders* context, QString playlistId, bool navigate);
    void showNoConnectAlert(PlaylistHolders* context, std::function<void()> onReload);

    // The selected playlist; null when there is none.
    PlayListModelPtr getCurrentPlaylst(PlaylistHolders* context) const;
    // Adds (`playlistId` "") or edits a playlist on the portal. `type` is "general" for an M3U
    // list, "xc" for a provider account. True on success.
    QCoro::Task<bool> editPlaylist(PlaylistHolders* context, QString playlistId, QString name,
                                   QString url, QString type);
    QCoro::Task<bool> deletePlaylist(PlaylistHolders* context, QString playlistId);
    // The portal keeps no PIN: completes with true at once.
    QCoro::Task<bool> updatePin();

    // Portal attempts since the no-connection view was last shown.
    int retryCount() const { return m_retryCount; }

    ProviderLogin& providerLogin() { return *m_login; }
    HttpClient& http() { return *m_http; }

    // The management page: MANAGEMENT_BASE_URL + "playlists?mac_address=" + MAC + "&device_key="
    // + key, with both values percent-encoded.
    static QString managementUrl(const QString& base, const QString& macAddress,
                                 const QString& deviceKey);
    // The form body of a portal request: "data=" + the payload percent-encoded, "+", "/" and
    // "=" included (a bare "+" would reach the portal as a space).
    static QByteArray formBody(const QString& payload);
    // A JSON object text with its keys in the given order (the portal's requests name theirs
    // in a fixed order; QJsonObject would sort them).
    static QString orderedJson(const QList<std::pair<QString, QString>>& fields);

signals:
    void stageReached(PlaylistRepository::RunStage stage);

private:
    QString endpoint(const char* pathKey) const;
    QString deviceIdField() const;
    // POSTs `json` to the endpoint and decodes the answer's `data`: nothing on any failure, a
    // null value when the answer holds none.
    QCoro::Task<std::optional<QJsonValue>> post(QString url, QString json);
    // The selection among `list`: the holders' list, or the one just handed to them, which
    // they may not have taken yet (their update is queued).
    QCoro::Task<bool> selectFrom(PlaylistHolders* context, QList<PlayListModelPtr> list,
                                 QString playlistId, bool navigate);
    void applyDeviceAnswer(const QJsonObject& result);
    void applyNotifications(PlaylistHolders* context, const QJsonValue& value);

    StorageRepository& m_storage;
    DataEncodeRepository& m_codec;
    Options m_options;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<ProviderLogin> m_login;
    int m_retryCount = 0;
    // Selections started, and the cancellation of the newest one's login.
    quint64 m_selections = 0;
    std::shared_ptr<Cancellation> m_selectionCancel;
};

}  // namespace vexaro
