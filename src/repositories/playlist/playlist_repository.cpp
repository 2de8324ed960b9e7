/*
 * Talks to the portal at start-up and for playlist edits, and turns its answers into state: global
 * AppConstants values, stored core copies of playlists, themes and contacts, and calls on a
 * PlaylistHolders. Requests go through post, which encodes the JSON with DataEncodeRepository,
 * sends it as a form field on one HTTP client bounded by portalTimeout, and decodes the answer on
 * a worker. load runs the chain: device request, applyDeviceAnswer, loadData, a pause, then
 * selectFrom, which opens the playlist's box, checks the provider login and leads home. Without a
 * usable answer, loadLocalContents replays the stored copy or retries. Selections are ordered by
 * the m_selections counter and a shared Cancellation, so only the newest one writes shared values.
 */
#include "repositories/playlist/playlist_repository.h"

#include "models/model_list.h"
#include "repositories/content/worker.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/env_config.h"
#include "shared/config/http_overrides.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

namespace vexaro {

namespace keys = storage_keys;

namespace {

// Sent as the app_name field of the device request.
constexpr char kAppName[] = "vexaro_app";
constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

// Converts a storage_keys constant to a QString for the StorageRepository calls.
QString key(const char* name) { return QString::fromLatin1(name); }

// The portal sends numbers and flags where texts are expected now and then.
QString textOf(const QJsonObject& object, const char* name) {
    // Integral numbers lose their ".0", so 12345.0 gives "12345" and 1.5 gives "1.5". Arrays,
    // objects, null and missing keys all give "", so callers cannot tell a missing field from an
    // empty one.
    const QJsonValue value = object.value(QLatin1String(name));
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number))
                                                : QString::number(number);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return {};
    }
}

// A key holding JSON null counts as absent, so "themes": null is skipped rather than rejected.
bool present(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    return !value.isUndefined() && !value.isNull();
}

// Only arrays and objects are written back. Anything else becomes "", and an empty stored
// playlists text is what loadLocalContents reads as no stored copy.
QString jsonText(const QJsonValue& value) {
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

// Stored text that is neither a JSON array nor an object gives Undefined, which loadData's
// isUndefined checks treat like a missing key.
QJsonValue parseStored(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return QJsonValue(QJsonValue::Undefined);
}

// Waits on a local single-shot timer, then reports whether `owner` still exists. The QPointer is
// needed because the object may be deleted during the delay, and callers must not touch members
// when this returns false.
QCoro::Task<bool> pause(QObject* owner, std::chrono::milliseconds duration) {
    QPointer<QObject> guard(owner);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
    co_return !guard.isNull();
}

}  // namespace

PlaylistRepository::PlaylistRepository(StorageRepository& storage, DataEncodeRepository& codec,
                                       QObject* parent)
    : PlaylistRepository(storage, codec, Options{}, parent) {}

// All portal requests share one client whose connect, inactivity and total limits are all
// portalTimeout. Every request is sent as a form. ProviderLogin is built on that client, so the
// client is created first.
PlaylistRepository::PlaylistRepository(StorageRepository& storage, DataEncodeRepository& codec,
                                       Options options, QObject* parent)
    : QObject(parent), m_storage(storage), m_codec(codec), m_options(options) {
    HttpOptions defaults;
    defaults.connectTimeout = m_options.portalTimeout;
    defaults.inactivityTimeout = m_options.portalTimeout;
    // A portal that trickles its answer is never silent for long: the whole request is bounded too.
    defaults.totalTimeout = m_options.portalTimeout;
    defaults.headers = {{"Content-Type", kFormContentType}};
    m_http = MyHttpOverrides::createHttpClient(std::move(defaults));
    m_login = std::make_unique<ProviderLogin>(*m_http);
}

PlaylistRepository::~PlaylistRepository() = default;

// ----- request building ---------------------------------------------------------------------

QString PlaylistRepository::managementUrl(const QString& base, const QString& macAddress,
                                          const QString& deviceKey) {
    // No separator is inserted after `base`, so it must end where "playlists" can follow. The MAC
    // and key are percent-encoded, so "00:1A" goes out as 00%3A1A.
    return base + QStringLiteral("playlists?mac_address=") +
           QString::fromLatin1(QUrl::toPercentEncoding(macAddress)) +
           QStringLiteral("&device_key=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceKey));
}

// The encoded payload is escaped once more, so any reserved character in it survives form decoding
// on the server.
QByteArray PlaylistRepository::formBody(const QString& payload) {
    return QByteArrayLiteral("data=") + QUrl::toPercentEncoding(payload);
}

// Builds the object by hand so the fields keep the order given; a QJsonObject would sort them by
// key. Example: {{"b","1"},{"a","x"}} gives {"b":"1","a":"x"}.
QString PlaylistRepository::orderedJson(const QList<std::pair<QString, QString>>& fields) {
    // A one-element array gives the string in JSON's own escaping: ["text"].
    auto quote = [](const QString& text) {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        // Example: the text a"b becomes ["a\"b"]. Dropping the first and last byte leaves "a\"b",
        // quoted and escaped.
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    QStringList parts;
    for (const auto& [name, value] : fields)
        parts << quote(name) + QLatin1Char(':') + quote(value);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString PlaylistRepository::endpoint(const char* pathKey) const {
    // The path is read from EnvConfig under `pathKey` and appended to API_URL as it stands.
    return AppConstants::API_URL + EnvConfig::instance().value(QString::fromLatin1(pathKey));
}

QString PlaylistRepository::deviceIdField() const {
    // The device id is sent as Base64 of its UTF-8 bytes, so "ab" goes out as "YWI=".
    return QString::fromLatin1(AppConstants::DEVICE_ID.toUtf8().toBase64());
}

QCoro::Task<std::optional<QJsonValue>> PlaylistRepository::post(QString url, QString json) {
    // Every failure becomes nullopt: an encoding that fails, a reply that is not ok, or no
    // alphabet. Callers cannot tell these apart. The alphabet is read only after a good reply.
    const std::optional<QString> payload = m_codec.customEncode(json);
    if (!payload)
        co_return std::nullopt;
    HttpReply reply = co_await m_http->post(QUrl(url), formBody(*payload), kFormContentType);
    if (!reply.ok())
        co_return std::nullopt;
    const std::optional<QString> alphabet = m_codec.alphabet();
    if (!alphabet)
        co_return std::nullopt;
    // An answer can be tens of megabytes: it is read on a worker.
    auto job = runOnWorker([body = std::move(reply.body), alphabet = *alphabet]() mutable {
        return DataEncodeRepository::decodeAnswer(std::move(body), alphabet);
    });
    co_return co_await job;
}

// ----- start-up run -------------------------------------------------------------------------

QCoro::Task<> PlaylistRepository::load(PlaylistHolders* context) {
    // `self` detects the repository's deletion while a request is pending. It is checked after
    // each await before any member is used.
    QPointer<PlaylistRepository> self(this);
    // The last used playlist's box opens beside the portal request: with a stored catalogue
    // its open is the longest step before the selection.
    m_storage.openDataBoxAhead(m_storage.getCoreData(key(keys::kRecentPlaylistId)));
    const QString json = orderedJson({{QStringLiteral("device_id"), deviceIdField()},
                                      {QStringLiteral("app_type"), AppConstants::APP_TYPE},
                                      {QStringLiteral("app_name"), QString::fromLatin1(kAppName)},
                                      {QStringLiteral("version"), AppConstants::APP_VERSION}});
    // The field order of the device request is fixed by orderedJson.
    const std::optional<QJsonValue> result = co_await post(endpoint("PORTAL_DEVICE_PATH"), json);
    if (!self)
        co_return;
    // A failed or non-object answer falls back to the stored copy or to a retry, with no error
    // shown at this point.
    if (!result || !result->isObject()) {
        loadLocalContents(context);
        co_return;
    }
    const QJsonObject answer = result->toObject();
    // Values of the wrong kind count as a failed answer, like a payload that does not decode.
    for (const char* list : {"contacts", "themes", "notifications", "playlists"}) {
        if (present(answer, list) && !answer.value(QLatin1String(list)).isArray()) {
            loadLocalContents(context);
            co_return;
        }
    }
    // The answer's globals and contacts are applied and stored before the lists are handled.
    applyDeviceAnswer(answer);
    emit stageReached(RunStage::PortalAnswered);
    co_await loadData(context, false, answer);
}

void PlaylistRepository::applyDeviceAnswer(const QJsonObject& result) {
    // An empty device_key or mac_address still clears the value in memory but leaves the stored
    // copy. A later offline start-up then restores the last non-empty one.
    AppConstants::DEVICE_KEY = textOf(result, "device_key");
    if (!AppConstants::DEVICE_KEY.isEmpty())
        m_storage.saveCoreData(key(keys::kDeviceKey), AppConstants::DEVICE_KEY);
    AppConstants::MAC_ADDRESS = textOf(result, "mac_address");
    if (!AppConstants::MAC_ADDRESS.isEmpty())
        m_storage.saveCoreData(key(keys::kMacAddress), AppConstants::MAC_ADDRESS);
    // LATEST_VERSION changes only when the key is present, whereas LOGO_URL below is overwritten
    // even with "".
    if (present(result, "windows_app_version"))
        AppConstants::LATEST_VERSION = textOf(result, "windows_app_version");

    // Contact types match case-insensitively, and unknown types are skipped. In memory, WhatsApp
    // and Viber numbers lose every "+" and the Telegram name every "@", while the stored copy
    // keeps the raw id. loadLocalContents strips those characters again on reading.
    for (const QJsonValue& entry : result.value(QLatin1String("contacts")).toArray()) {
        const QJsonObject contact = entry.toObject();
        const QString type = textOf(contact, "type").toLower();
        const QString id = textOf(contact, "contact_id");
        if (type.isEmpty() || id.isEmpty())
            continue;
        if (type == QLatin1String("whatsapp")) {
            AppConstants::SUPPORT_WHATSAPP = QString(id).remove(QLatin1Char('+'));
            m_storage.saveCoreData(key(keys::kSupportWhatsapp), id);
        } else if (type == QLatin1String("telegram")) {
            AppConstants::SUPPORT_TELEGRAM = QString(id).remove(QLatin1Char('@'));
            m_storage.saveCoreData(key(keys::kSupportTelegram), id);
        } else if (type == QLatin1String("email")) {
            AppConstants::SUPPORT_EMAIL = id;
            m_storage.saveCoreData(key(keys::kSupportEmail), id);
        } else if (type == QLatin1String("viber")) {
            AppConstants::SUPPORT_VIBER = QString(id).remove(QLatin1Char('+'));
            m_storage.saveCoreData(key(keys::kSupportViber), id);
        }
    }

    AppConstants::LOGO_URL = textOf(result, "logo_url");
    // A missing or null user_agent gives "Vexaro". One that is present but empty or not text gives
    // "", because textOf is used.
    AppConstants::USER_AGENT_DEFAULT =
        present(result, "user_agent") ? textOf(result, "user_agent") : QStringLiteral("Vexaro");
    // Built from this run's values, so it carries empty parameters when the portal sent no MAC or
    // key.
    AppConstants::MANAGEMENT_URL =
        managementUrl(EnvConfig::instance().value(QStringLiteral("MANAGEMENT_BASE_URL")),
                      AppConstants::MAC_ADDRESS, AppConstants::DEVICE_KEY);
}

void PlaylistRepository::loadLocalContents(PlaylistHolders* context) {
    // The stored playlists text decides the path. With it, the globals are restored from core data
    // and loadData replays the stored lists; without it, the portal is asked again.
    if (!m_storage.getCoreData(key(keys::kPlaylists)).isEmpty()) {
        AppConstants::DEVICE_KEY = m_storage.getCoreData(key(keys::kDeviceKey));
        AppConstants::MAC_ADDRESS = m_storage.getCoreData(key(keys::kMacAddress));
        AppConstants::SUPPORT_TELEGRAM =
            m_storage.getCoreData(key(keys::kSupportTelegram)).remove(QLatin1Char('@'));
        AppConstants::SUPPORT_WHATSAPP =
            m_storage.getCoreData(key(keys::kSupportWhatsapp)).remove(QLatin1Char('+'));
        AppConstants::SUPPORT_EMAIL = m_storage.getCoreData(key(keys::kSupportEmail));
        AppConstants::SUPPORT_VIBER =
            m_storage.getCoreData(key(keys::kSupportViber)).remove(QLatin1Char('+'));
        emit stageReached(RunStage::StoredCopy);
        loadData(context, true, {});
        return;
    }
    // Counting the first request, three requests fail before the no-connection prompt appears. The
    // count is reset there, so the prompt's reload starts a new round of three.
    if (m_retryCount == 2) {
        m_retryCount = 0;
        QPointer<PlaylistRepository> self(this);
        // The callback holds a QPointer, so a reload pressed after the repository is gone does
        // nothing.
        showNoConnectAlert(context, [self, context] {
            if (self)
                self->load(context);
        });
        emit stageReached(RunStage::NoConnection);
        return;
    }
    ++m_retryCount;
    load(context);
}

void PlaylistRepository::showNoConnectAlert(PlaylistHolders*, std::function<void()> onReload) {
    // The reload callback is handed to UiHooks' no-connect prompt.
    UiHooks::instance().showNoConnect(std::move(onReload));
}

void PlaylistRepository::applyNotifications(PlaylistHolders* context, const QJsonValue& value) {
    // Shows unread notifications meant for this app type; an empty deviceTypes means every type.
    // The read list is pruned to ids the portal still offers. Example: read "1,2,9" with 1, 2 and
    // 3 offered stores "1,2" and shows 3 if it targets this app type.
    const QList<NotificationModelPtr> all = modelsFromJson<NotificationModel>(value.toArray());
    QSet<QString> offered;
    for (const auto& notification : all)
        offered.insert(notification->id);
    const QStringList read =
        m_storage.getCoreData(key(keys::kReadNotifications)).split(QLatin1Char(','));
    QList<NotificationModelPtr> shown;
    for (const auto& notification : all) {
        const bool forUs = notification->deviceTypes.isEmpty() ||
                           notification->deviceTypes.contains(AppConstants::APP_TYPE);
        if (forUs && !read.contains(notification->id))
            shown.append(notification);
    }
    QStringList kept;
    for (const QString& id : read)
        if (offered.contains(id))
            kept << id;
    m_storage.saveCoreData(key(keys::kReadNotifications), kept.join(QLatin1Char(',')));
    context->updateNotifications(std::move(shown));
}

QCoro::Task<> PlaylistRepository::loadData(PlaylistHolders* context, bool fromLocal,
                                           QJsonObject data) {
    QPointer<PlaylistRepository> self(this);
    if (fromLocal) {
        // For a local replay the argument is discarded and the object is rebuilt from the stored
        // copies; notifications are never stored, so none are shown offline.
        data = {};
        const QString playlists = m_storage.getCoreData(key(keys::kPlaylists));
        if (!playlists.isEmpty())
            data.insert(QStringLiteral("playlists"), parseStored(playlists));
        const QString themes = m_storage.getCoreData(key(keys::kThemeData));
        if (!themes.isEmpty())
            data.insert(QStringLiteral("themes"), parseStored(themes));
    }

    const QJsonValue themes = data.value(QLatin1String("themes"));
    if (!themes.isUndefined() && !themes.isNull()) {
        if (!themes.isArray())
            co_return;
        context->loadThemes(modelsFromJson<ThemeModel>(themes.toArray()));
        m_storage.saveCoreData(key(keys::kThemeData), jsonText(themes));
    }

    const QJsonValue notifications = data.value(QLatin1String("notifications"));
    if (!notifications.isUndefined() && !notifications.isNull()) {
        if (!notifications.isArray())
            co_return;
        applyNotifications(context, notifications);
    }

    const QJsonValue playlists = data.value(QLatin1String("playlists"));
    if (playlists.isUndefined() || playlists.isNull() || !playlists.isArray())
        co_return;
    QList<PlayListModelPtr> list = modelsFromJson<PlayListModel>(playlists.toArray());
    // Stored before the holders are updated, so the offline path finds this list even if the run
    // stops later.
    m_storage.saveCoreData(key(keys::kPlaylists), jsonText(playlists));
    context->updatePlayLists(list);
    emit stageReached(RunStage::DataLoaded);

    // selectDelay separates the list update from the selection. A repository deleted in the
    // meantime ends the run.
    const bool alive = co_await pause(this, m_options.selectDelay);
    if (!alive || !self)
        co_return;
    // From this run's own list: a loaded machine may run the holders' queued update after the
    // pause, and an empty list then would end the run on the splash screen.
    co_await selectFrom(context, std::move(list), QString(), true);
}

QCoro::Task<bool> PlaylistRepository::select(PlaylistHolders* context, QString playlistId,
                                             bool navigate) {
    // Picks from the holders' current list. An empty playlistId falls back to the recent id and
    // then to the first playlist.
    co_return co_await selectFrom(context, context->playlists(), std::move(playlistId), navigate);
}

QCoro::Task<bool> PlaylistRepository::selectFrom(PlaylistHolders* context,
                                                 QList<PlayListModelPtr> list, QString playlistId,
                                                 bool navigate) {
    QPointer<PlaylistRepository> self(this);
    // An empty list answers false before the counter moves, so it never supersedes a selection
    // that is running.
    if (list.isEmpty())
        co_return false;
    const PlayListModelPtr first = list.first();

    // A newer selection makes this one stop before it touches any shared value (user agent,
    // login values, playlist kind, catalogue load), and cancels its login request.
    const quint64 mine = ++m_selections;
    // Cancelling the previous token stops its pending login check. The counter also catches a
    // previous run that already got past that check.
    if (m_selectionCancel)
        m_selectionCancel->cancel();
    auto cancellation = std::make_shared<Cancellation>();
    m_selectionCancel = cancellation;
    // Evaluated again after each await. The locals it captures by reference live in the coroutine
    // frame, so they stay valid.
    auto current = [&] { return self && mine == m_selections && !cancellation->isCancelled(); };

    // Order of choice: the argument, then the stored recent id, then the first playlist. An id
    // missing from the list also ends on the first playlist. Example: a recent "p7" that has been
    // deleted gives the first playlist.
    QString id = playlistId;
    if (id.isEmpty())
        id = m_storage.getCoreData(key(keys::kRecentPlaylistId));
    if (id.isEmpty())
        id = first->id;
    PlayListModelPtr playlist = first;
    for (const auto& entry : list) {
        if (entry->id == id) {
            playlist = entry;
            break;
        }
    }

    bool selected = false;
    // Saved before the box opens, so the recent id changes even when the open fails or a newer
    // selection wins.
    m_storage.saveCoreData(key(keys::kRecentPlaylistId), playlist->id);
    const bool opened = co_await m_storage.initDataStroage(playlist->id);
    if (current() && opened) {
        if (navigate)
            context->selectPlayList(playlist->id, true);

        // The box's own user agent wins. An empty one falls back to the default set by
        // applyDeviceAnswer.
        const QString agent = m_storage.getStringData(key(keys::kUserAgent));
        AppConstants::USER_AGENT =
            agent.isEmpty() ? AppConstants::USER_AGENT_DEFAULT.value() : agent;

        // The flag records whether this login produced an expiry. It is shared because the handler
        // stays stored in m_login after this frame moves on.
        auto gotExpiry = std::make_shared<bool>(false);
        m_login->setExpiryHandler([context, gotExpiry](const QString& expireAt) {
            *gotExpiry = true;
            context->updateExpired(expireAt);
        });
        // A true answer loads the provider catalogue with an empty URL. False treats the playlist
        // URL as an M3U list and sets IS_M3U.
        const bool provider = co_await m_login->checkIsXtreme(playlist->url, cancellation);
        if (current()) {
            AppConstants::IS_M3U = !provider;
            // A list without an expiry of its own (an M3U list, a refused login) must not go on
            // showing the previous playlist's.
            if (!*gotExpiry)
                context->updateExpired(QString());
            context->loadContents(provider ? QString() : playlist->url);
            selected = true;
            emit stageReached(RunStage::Selected);
        }
    }
    if (!self)
        co_return false;

    // The start-up run leads home even when a later selection took over from its own.
    if (navigate && (selected || mine != m_selections)) {
        // Example: a start-up selection superseded by a user's pick still leads home once, and
        // answers false. homeDelay comes first, and a deleted repository skips the navigation.
        const bool alive = co_await pause(this, m_options.homeDelay);
        if (!alive || !self)
            co_return selected;
        UiHooks::instance().showHome();
        emit stageReached(RunStage::Home);
    }
    co_return selected;
}

// ----- playlist management ------------------------------------------------------------------

PlayListModelPtr PlaylistRepository::getCurrentPlaylst(PlaylistHolders* context) const {
    // nullptr when nothing is selected or the selected id is no longer in the holders' list.
    const QString selected = context->selectedPlaylistId();
    for (const auto& playlist : context->playlists())
        if (playlist->id == selected)
            return playlist;
    return nullptr;
}

// An empty playlistId means adding: the model the portal returns is appended, and when it is the
// only playlist it is recorded as selected without navigation. A non-empty id replaces that entry
// in place. An id the holders no longer list answers false even though the portal accepted the
// edit.
QCoro::Task<bool> PlaylistRepository::editPlaylist(PlaylistHolders* context, QString playlistId,
                                                   QString name, QString url, QString type) {
    QPointer<PlaylistRepository> self(this);
    const QString json = orderedJson({{QStringLiteral("device_id"), deviceIdField()},
                                      {QStringLiteral("playlist_id"), playlistId},
                                      {QStringLiteral("playlist_name"), name},
                                      {QStringLiteral("playlist_url"), url},
                                      {QStringLiteral("playlist_type"), type}});
    const std::optional<QJsonValue> result =
        co_await post(endpoint("PORTAL_PLAYLIST_EDIT_PATH"), json);
    if (!self || !result || !result->isObject())
        co_return false;
    const QJsonObject answer = result->toObject();
    // Only a JSON boolean true counts; 1 or the text "true" is a failure.
    if (answer.value(QLatin1String("success")) != QJsonValue(true))
        co_return false;
    const QJsonValue stored = answer.value(QLatin1String("data"));
    if (!stored.isObject())
        co_return false;
    // The holders receive the portal's own copy of the playlist, not the values sent.
    PlayListModelPtr model = PlayListModel::fromJson(stored.toObject());
    if (!model)
        co_return false;

    QList<PlayListModelPtr> list = context->playlists();
    if (!playlistId.isEmpty()) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size() && index < 0; ++i)
            if (list[i]->id == playlistId)
                index = i;
        if (index < 0)
            co_return false;
        list[index] = model;
        context->updatePlayLists(list);
    } else {
        list.append(model);
        context->updatePlayLists(list);
        if (list.size() == 1)
            context->selectPlayList(model->id, false);
    }
    co_return true;
}

QCoro::Task<bool> PlaylistRepository::deletePlaylist(PlaylistHolders* context, QString playlistId) {
    QPointer<PlaylistRepository> self(this);
    const QString json = orderedJson({{QStringLiteral("device_id"), deviceIdField()},
                                      {QStringLiteral("playlist_id"), playlistId}});
    const std::optional<QJsonValue> result =
        co_await post(endpoint("PORTAL_PLAYLIST_DELETE_PATH"), json);
    if (!self || !result || !result->isObject())
        co_return false;
    if (result->toObject().value(QLatin1String("success")) != QJsonValue(true))
        co_return false;

    // The box is closed, and unselected when it was the selected one, so no later save reaches
    // a closed box; then its files go: they hold the playlist's history, favourites and, for an
    // M3U list, the cached text with its stream credentials.
    const bool closed = co_await m_storage.closePlaylistData(playlistId);
    if (!self || !closed)
        co_return false;
    m_storage.deletePlaylistFiles(playlistId);

    // The holders' list is read only after the awaits, so it reflects changes made meanwhile. An
    // id they no longer list answers false although the box and files are already gone.
    QList<PlayListModelPtr> list = context->playlists();
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size() && index < 0; ++i)
        if (list[i]->id == playlistId)
            index = i;
    if (index < 0)
        co_return false;

    // Runs before the removal, so `index` still refers to the old list. Example: deleting the
    // selected b from [a, b, c] selects a; deleting the selected a selects b. With no other
    // playlist, the catalogue is emptied instead.
    if (context->selectedPlaylistId() == playlistId) {
        if (list.size() < 2)
            context->clearContents();
        else
            context->selectPlayList(list[index == 0 ? 1 : index - 1]->id, false);
    }
    list.removeAt(index);
    context->updatePlayLists(list);
    co_return true;
}

QCoro::Task<bool> PlaylistRepository::updatePin() { co_return true; }

}  // namespace vexaro
