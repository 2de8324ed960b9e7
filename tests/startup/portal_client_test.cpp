// The portal client and the start-up run against the local services, in-process, with the real
// state holders and a store in a temporary folder.
#include "app_main.h"
#include "arka/arka.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "local_services.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_holders.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/env_config.h"
#include "shared/config/service_registry.h"
#include "shared/http/http_client.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <mutex>

#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using services::LocalServices;
using services::Scenario;
using testing::waitUntil;

constexpr char kDeviceId[] = "00:1A:2B:3C:4D:5E";

QString readText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QString b64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

class PortalClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        services::ServicesOptions options;
        options.portalAlphabet =
            EnvConfig::parse(readText(qEnvironmentVariable("VEXARO_ENV_ASSET")))
                .value("DATA_ENCODE_ALPHABET");
        options.supportWhatsapp = "15550100";
        options.supportTelegram = "vexaro_support";
        options.supportEmail = "help@vexaro.invalid";
        options.supportViber = "15550199";
        options.portalTrickleInterval = 100ms;
        m_services = std::make_unique<LocalServices>(options);
        ASSERT_TRUE(m_services->start());
        EnvConfig::setInstance(EnvConfig::parse(
            m_services->envText(readText(qEnvironmentVariable("VEXARO_ENV_ASSET")))));

        resetValues();
        UiHooks::Hooks hooks;
        hooks.showHome = [this] { ++m_homeShown; };
        hooks.showNoConnect = [this](UiHooks::Action onReload) {
            ++m_noConnectShown;
            m_reload = std::move(onReload);
        };
        UiHooks::instance().install(std::move(hooks));
        openWorld();
    }

    void TearDown() override {
        closeWorld();
        UiHooks::instance().clear();
    }

    static void resetValues() {
        using C = AppConstants;
        for (QString* value :
             {&C::DEVICE_KEY, &C::MAC_ADDRESS, &C::LATEST_VERSION, &C::SUPPORT_TELEGRAM,
              &C::SUPPORT_WHATSAPP, &C::SUPPORT_EMAIL, &C::SUPPORT_VIBER, &C::LOGO_URL,
              &C::MANAGEMENT_URL, &C::USERNAME, &C::PASSWORD, &C::SERVER_URL, &C::PLAYER_API_URL})
            value->clear();
        C::USER_AGENT_DEFAULT = QStringLiteral("Vexaro");
        C::APP_TYPE = QStringLiteral("Windows");
        C::APP_VERSION = QStringLiteral("1.0.0");
        C::DEVICE_ID = QString::fromLatin1(kDeviceId);
        C::API_URL = EnvConfig::instance().value("API_URL");
    }

    void openWorld() {
        AppConstants::LOCAL_DATA_PATH = m_dir.filePath("data");
        m_engine = std::make_unique<arka::ArkaImpl>();
        m_engine->init(AppConstants::LOCAL_DATA_PATH.toStdString());
        m_protector = std::make_unique<DataProtector>(m_dir.filePath("key"));
        ServiceRegistry& registry = ServiceRegistry::instance();
        registry.reset();
        registry.registerLazySingleton<StorageRepository>(
            [this] { return std::make_unique<StorageRepository>(*m_engine, *m_protector); });
        registry.registerLazySingleton<DataEncodeRepository>(
            [] { return std::make_unique<DataEncodeRepository>(); });
        registry.registerLazySingleton<PlayerRepository>([] {
            return std::make_unique<PlayerRepository>(
                ServiceRegistry::instance().get<StorageRepository>());
        });
        registry.registerLazySingleton<ContentRepository>([] {
            return std::make_unique<ContentRepository>(
                ServiceRegistry::instance().get<StorageRepository>());
        });
        registry.registerLazySingleton<PlaylistRepository>([timeout = m_portalTimeout] {
            PlaylistRepository::Options options;
            options.portalTimeout = timeout;
            options.homeDelay = 100ms;
            auto& r = ServiceRegistry::instance();
            return std::make_unique<PlaylistRepository>(r.get<StorageRepository>(),
                                                        r.get<DataEncodeRepository>(), options);
        });
        QString error;
        ASSERT_TRUE(storage().initCoreStorage(&error, AppConstants::LOCAL_DATA_PATH))
            << error.toStdString();
        m_locator = std::make_unique<BlocLocator>();
        provideStateHolders(*m_locator);
        m_holders = playlistHolders(*m_locator);
        m_homeShown = m_noConnectShown = 0;
    }

    void closeWorld() {
        if (m_locator) {
            // Let started handlers end before their holders go.
            waitUntil([this] { return content().isIdle() && playlistBloc().isIdle(); }, 20s);
            m_locator.reset();
        }
        ServiceRegistry::instance().reset();
        if (m_engine)
            m_engine->closeAll();
        m_engine.reset();
    }

    StorageRepository& storage() { return ServiceRegistry::instance().get<StorageRepository>(); }
    PlaylistRepository& repo() { return ServiceRegistry::instance().get<PlaylistRepository>(); }
    PlayListBloc& playlistBloc() { return *m_locator->find<PlayListBloc>(); }
    ContentBloc& content() { return *m_locator->find<ContentBloc>(); }

    QStringList playlistIds() {
        QStringList ids;
        for (const auto& p : m_holders->playlists())
            ids << p->id;
        return ids;
    }
    QString selectedId() { return m_holders->selectedPlaylistId(); }

    // The start-up run from the splash screen to the home screen with the catalogue loaded.
    void runToHome() {
        repo().load(m_holders);
        ASSERT_TRUE(waitUntil([this] { return m_homeShown == 1; }, 30s));
        ASSERT_TRUE(waitUntil(
            [this] { return content().state().status == ContentProcessStatus::LOADED; }, 30s));
    }

    QList<LocalServices::PortalRequest> requests() const { return m_services->portalRequests(); }
    // Device requests the client made. Each attempt encodes its payload afresh (random markers);
    // a copy with the same bytes is the network layer resending a request whose connection was
    // closed unanswered, not a new attempt.
    qsizetype deviceAttempts() const {
        QSet<QByteArray> bodies;
        for (const auto& r : m_services->server().requests(env("PORTAL_DEVICE_PATH")))
            bodies.insert(r.body);
        return bodies.size();
    }
    QString env(const char* key) const { return EnvConfig::instance().value(key); }

    template <typename T>
    bool finish(QCoro::Task<T> task, T* out) {
        auto result = testing::runTask(std::move(task), 20s);
        if (result)
            *out = *result;
        return result.has_value();
    }

    QTemporaryDir m_dir;
    std::chrono::milliseconds m_portalTimeout = 10s;
    std::unique_ptr<LocalServices> m_services;
    std::unique_ptr<arka::ArkaImpl> m_engine;
    std::unique_ptr<DataProtector> m_protector;
    std::unique_ptr<BlocLocator> m_locator;
    PlaylistHolders* m_holders = nullptr;
    int m_homeShown = 0;
    int m_noConnectShown = 0;
    std::function<void()> m_reload;
};

TEST_F(PortalClientTest, WithoutPortalOrStoredCopyThreeAttemptsThenTheNoConnectionView) {
    for (Scenario scenario :
         {Scenario::PortalDown, Scenario::PortalGarbage, Scenario::PortalError}) {
        SCOPED_TRACE(services::scenarioName(scenario).toStdString());
        const qsizetype before = deviceAttempts();
        m_noConnectShown = 0;
        m_services->setScenario(scenario);

        repo().load(m_holders);
        ASSERT_TRUE(waitUntil([this] { return m_noConnectShown == 1; }, 30s));
        // The services count a request on their own thread: a loaded machine may log the last
        // one a moment after the app has given up on it.
        waitUntil([&] { return deviceAttempts() - before >= 3; }, 5s);
        testing::spin(200);
        EXPECT_EQ(deviceAttempts() - before, 3);
        EXPECT_EQ(repo().retryCount(), 0);

        // Reload makes three more.
        ASSERT_TRUE(m_reload);
        auto reload = std::move(m_reload);
        reload();
        ASSERT_TRUE(waitUntil([this] { return m_noConnectShown == 2; }, 30s));
        waitUntil([&] { return deviceAttempts() - before >= 6; }, 5s);
        testing::spin(200);
        EXPECT_EQ(deviceAttempts() - before, 6);
        for (const auto& r : requests())
            EXPECT_EQ(r.path, env("PORTAL_DEVICE_PATH"));
        EXPECT_EQ(m_homeShown, 0);
        EXPECT_TRUE(m_holders->playlists().isEmpty());
    }
}

// A portal that answers later than the time-out counts as unreachable.
TEST_F(PortalClientTest, SlowPortalIsUnreachable) {
    closeWorld();
    m_portalTimeout = 300ms;
    openWorld();
    m_services->setScenario(Scenario::PortalSlow);
    repo().load(m_holders);
    ASSERT_TRUE(waitUntil([this] { return m_noConnectShown == 1; }, 20s));
    EXPECT_EQ(deviceAttempts(), 3);
    EXPECT_EQ(m_homeShown, 0);
}

// A portal that sends its headers and then a byte every so often is never silent for as long as
// the time-out, and its answer would take hours: the time-out bounds each whole attempt, so the
// three attempts end and the no-connection view comes as for a portal that does not answer.
TEST_F(PortalClientTest, TricklingPortalEndsEachAttemptAtTheTimeOut) {
    closeWorld();
    m_portalTimeout = 1s;
    openWorld();
    m_services->setScenario(Scenario::PortalTrickle);
    repo().load(m_holders);
    ASSERT_TRUE(waitUntil([this] { return m_noConnectShown == 1; }, 30s));
    EXPECT_EQ(deviceAttempts(), 3);
    EXPECT_EQ(m_homeShown, 0);
    EXPECT_TRUE(m_holders->playlists().isEmpty());
}

// Without a user agent in the answer the default comes back, also after another one was named.
TEST_F(PortalClientTest, AnswerWithoutUserAgentGivesTheDefault) {
    m_services->setScenario(Scenario::PortalNoUserAgent);
    AppConstants::USER_AGENT_DEFAULT = QStringLiteral("Stale/1");
    // The read id of the one notification numbered as a number is kept like the others.
    storage().saveCoreData("read-notifications",
                           QString::number(LocalServices::kNumericNotificationId) + ",gone");
    runToHome();
    EXPECT_EQ(AppConstants::USER_AGENT_DEFAULT.value(), "Vexaro");
    EXPECT_EQ(AppConstants::USER_AGENT.value(), "Vexaro");
    EXPECT_EQ(storage().getCoreData("read-notifications"),
              QString::number(LocalServices::kNumericNotificationId));
}

TEST_F(PortalClientTest, NewerVersionOnThePortalIsTheLatest) {
    m_services->setScenario(Scenario::UpdateAvailable);
    runToHome();
    EXPECT_EQ(AppConstants::LATEST_VERSION, "1.0.1");
}

// The management address the app builds opens the device's page on the operator's site.
TEST_F(PortalClientTest, ManagementAddressOpensTheDevicePage) {
    runToHome();
    HttpClient http;
    const auto page = testing::runTask(http.get(QUrl(AppConstants::MANAGEMENT_URL)), 20s);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->status, 200) << AppConstants::MANAGEMENT_URL.toStdString();
    EXPECT_TRUE(page->body.contains("Local Provider"));
}

// Accounts that are no player API account for the app load as M3U lists from the same link.
TEST_F(PortalClientTest, AccountWithoutPlayerApiLoadsAsM3u) {
    runToHome();
    bool ok = false;
    ASSERT_TRUE(finish(
        repo().editPlaylist(m_holders, "", "Added", m_services->m3uOnlyPlaylistUrl(), "xc"), &ok));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(waitUntil([this] { return playlistIds().size() == 4; }));
    const QString id = playlistIds()[3];
    playlistBloc().selectPlayList(m_locator.get(), id, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& channels = content().state().channels;
            return storage().dataBoxName() == StorageRepository::setBoxName(id) &&
                   content().isIdle() && !channels.isEmpty() && !channels.first()->m3uUrl.isEmpty();
        },
        30s));
    EXPECT_TRUE(AppConstants::IS_M3U);
    EXPECT_EQ(content().state().channels.size(), m_services->catalogue().liveCount());
    EXPECT_TRUE(content().state().channels.first()->m3uUrl.contains("/live/m3uonly/"));
}

// Many panels label the login's JSON text/html: the account logs in through the player API.
TEST_F(PortalClientTest, LoginLabelledHtmlStillLogsIn) {
    m_services->setScenario(Scenario::LoginHtml);
    runToHome();
    EXPECT_FALSE(AppConstants::IS_M3U);
    EXPECT_EQ(content().state().channels.size(), m_services->catalogue().liveCount());
}

TEST_F(PortalClientTest, PortalAnswerFillsValuesHoldersAndStoreAndRunsToTheCatalogue) {
    // One read notification still offered, one the portal no longer lists.
    storage().saveCoreData("read-notifications",
                           "6600000000000000000000a1,6600000000000000000000ff");
    runToHome();

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, env("PORTAL_DEVICE_PATH"));
    EXPECT_EQ(
        QString::fromUtf8(sent[0].json),
        QString(
            R"({"device_id":"%1","app_type":"Windows","app_name":"vexaro_app","version":"1.0.0"})")
            .arg(b64(kDeviceId)));
    // Every request of the run, portal and provider, carries the process's user agent.
    for (const auto& r : m_services->server().requests())
        EXPECT_EQ(r.header("User-Agent"), "Vexaro") << r.target.toStdString();
    EXPECT_EQ(m_services->server().requests().front().header("Content-Type"),
              "application/x-www-form-urlencoded");

    using C = AppConstants;
    EXPECT_EQ(C::MAC_ADDRESS, kDeviceId);
    EXPECT_EQ(storage().getCoreData("mac-address"), kDeviceId);
    ASSERT_FALSE(C::DEVICE_KEY.isEmpty());
    EXPECT_EQ(storage().getCoreData("device-key"), C::DEVICE_KEY);
    EXPECT_EQ(C::LATEST_VERSION, "1.0.0");
    EXPECT_TRUE(C::LOGO_URL.endsWith("/images/logo/portal.png"));
    EXPECT_EQ(C::MANAGEMENT_URL,
              m_services->baseUrl() +
                  "/playlists?mac_address=00%3A1A%3A2B%3A3C%3A4D%3A5E&device_key=" + C::DEVICE_KEY);

    // Contacts: "+" and "@" dropped from the values, kept in the store; Viber under "".
    const struct {
        const QString* value;
        const char* expected;
        const char* key;
        const char* stored;
    } contacts[] = {
        {&C::SUPPORT_WHATSAPP, "15550100", "support-whatsapp", "+15550100"},
        {&C::SUPPORT_TELEGRAM, "vexaro_support", "support-telegram", "@vexaro_support"},
        {&C::SUPPORT_EMAIL, "help@vexaro.invalid", "support-email", "help@vexaro.invalid"},
        {&C::SUPPORT_VIBER, "15550199", "", "+15550199"}};
    for (const auto& c : contacts) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(*c.value, c.expected);
        EXPECT_EQ(storage().getCoreData(c.key), c.stored);
    }

    // Notifications: for every type or for "Windows", not read; the read list keeps offered ids.
    const auto& notes = m_locator->find<NotificationBloc>()->state().notifications;
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ(notes->size(), 1);
    EXPECT_EQ(notes->front()->id, "6600000000000000000000a2");
    EXPECT_EQ(storage().getCoreData("read-notifications"), "6600000000000000000000a1");

    EXPECT_EQ(m_locator->find<ThemeBloc>()->state().themes.size(), 3);
    EXPECT_EQ(QJsonDocument::fromJson(storage().getCoreData("theme-data").toUtf8()).array().size(),
              3);
    EXPECT_EQ(QJsonDocument::fromJson(storage().getCoreData("playlists").toUtf8()).array().size(),
              3);

    // The first playlist (the provider account) is selected, logged in to and loaded.
    const QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(selectedId(), ids[0]);
    EXPECT_EQ(storage().getCoreData("recent-playlist-id"), ids[0]);
    EXPECT_EQ(storage().dataBoxName(), StorageRepository::setBoxName(ids[0]));
    ASSERT_TRUE(repo().getCurrentPlaylst(m_holders));
    EXPECT_EQ(repo().getCurrentPlaylst(m_holders)->id, ids[0]);
    EXPECT_FALSE(C::IS_M3U);
    EXPECT_EQ(C::USERNAME, "vexaro");
    EXPECT_EQ(m_services->actionCount(""), 1);
    EXPECT_TRUE(
        waitUntil([this] { return !m_locator->find<UserBloc>()->state().expireAt.isEmpty(); }));
    EXPECT_GT(content().state().channels.size(), 0);
    EXPECT_GT(content().state().movies.size(), 0);
    EXPECT_EQ(m_homeShown, 1);
}

// The real holders, taking the playlists later than the run's pause between handing them over
// and selecting, as their queued update does on a loaded machine.
class LateListHolders final : public PlaylistHolders {
public:
    explicit LateListHolders(PlaylistHolders& real) : m_real(real) {}
    QList<PlayListModelPtr> playlists() const override { return m_real.playlists(); }
    QString selectedPlaylistId() const override { return m_real.selectedPlaylistId(); }
    void updatePlayLists(QList<PlayListModelPtr> playlists) override {
        QTimer::singleShot(500ms, &m_guard,
                           [this, playlists] { m_real.updatePlayLists(playlists); });
    }
    void selectPlayList(const QString& id, bool alreadySelected) override {
        m_real.selectPlayList(id, alreadySelected);
    }
    void loadThemes(QList<ThemeModelPtr> themes) override { m_real.loadThemes(std::move(themes)); }
    void updateNotifications(QList<NotificationModelPtr> n) override {
        m_real.updateNotifications(std::move(n));
    }
    void loadContents(const QString& m3uUrl) override { m_real.loadContents(m3uUrl); }
    void clearContents() override { m_real.clearContents(); }
    void updateExpired(const QString& expireAt) override { m_real.updateExpired(expireAt); }

private:
    PlaylistHolders& m_real;
    QObject m_guard;
};

// The run selects from the list it has just handed over, whether or not the holders have taken
// it yet; otherwise it ends on the splash screen for good.
TEST_F(PortalClientTest, RunReachesHomeWhenTheHoldersTakeThePlaylistsLate) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "from the stored copy" : "from the portal");
        if (stored) {
            closeWorld();
            resetValues();
            m_services->setScenario(Scenario::PortalDown);
            openWorld();
        }
        LateListHolders late(*m_holders);
        repo().load(&late);
        ASSERT_TRUE(waitUntil([this] { return m_homeShown == 1; }, 30s))
            << "selected: " << selectedId().toStdString();
        EXPECT_FALSE(selectedId().isEmpty());
        EXPECT_TRUE(waitUntil(
            [this] { return content().state().status == ContentProcessStatus::LOADED; }, 30s));
    }
}

TEST_F(PortalClientTest, SelectionTakesTheLastUsedPlaylistElseTheFirst) {
    // The portal's ids for a new device are fixed by their order of creation.
    const QString provider = "0000000000000065a0000001";
    const QString m3u = "0000000000000065a0000002";
    const struct {
        const char* name;
        QString recent;
        QString expected;
        bool isM3u;
    } cases[] = {
        {"last used M3U list", m3u, m3u, true},
        {"stale id", "no-longer-listed", provider, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeWorld();
        QDir(m_dir.filePath("data")).removeRecursively();
        openWorld();
        storage().saveCoreData("recent-playlist-id", c.recent);
        runToHome();
        EXPECT_EQ(selectedId(), c.expected);
        EXPECT_EQ(storage().getCoreData("recent-playlist-id"), c.expected);
        EXPECT_EQ(AppConstants::IS_M3U, c.isM3u);
        EXPECT_GT(content().state().channels.size(), 0);
    }
}

// On a second start the last used playlist's box, with its stored catalogue, opens while the
// portal request is still out (here a portal that answers only after the time-out), so the
// selection finds it open; the run then goes on from the stored copy to home with that playlist.
TEST_F(PortalClientTest, SecondStartOpensTheLastUsedBoxBesideThePortalRequest) {
    runToHome();
    const QString recent = storage().getCoreData("recent-playlist-id");
    ASSERT_FALSE(recent.isEmpty());
    const std::string name = StorageRepository::setBoxName(recent).toStdString();
    closeWorld();

    resetValues();
    m_portalTimeout = 3s;
    openWorld();
    m_services->setScenario(Scenario::PortalSlow);
    ASSERT_FALSE(m_engine->isBoxOpen(name));
    bool answered = false;
    QObject guard;
    QObject::connect(&repo(), &PlaylistRepository::stageReached, &guard,
                     [&](PlaylistRepository::RunStage stage) {
                         if (stage == PlaylistRepository::RunStage::StoredCopy ||
                             stage == PlaylistRepository::RunStage::PortalAnswered)
                             answered = true;
                     });
    repo().load(m_holders);
    ASSERT_TRUE(waitUntil([&] { return m_engine->isBoxOpen(name) || answered; }, 20s));
    EXPECT_FALSE(answered) << "the box opened only after the portal request";
    ASSERT_TRUE(waitUntil([this] { return m_homeShown == 1; }, 30s));
    EXPECT_TRUE(answered);
    EXPECT_EQ(selectedId(), recent);
    EXPECT_EQ(storage().dataBoxName(), StorageRepository::setBoxName(recent));
    ASSERT_TRUE(waitUntil(
        [this] { return content().state().status == ContentProcessStatus::LOADED; }, 30s));
    EXPECT_GT(content().state().channels.size(), 0);
}

// A last used id without a box file (a playlist never opened here, or gone) opens nothing ahead:
// the run makes no file for it.
TEST_F(PortalClientTest, LastUsedIdWithoutABoxFileOpensNothingAhead) {
    storage().saveCoreData("recent-playlist-id", "never-opened-here");
    const QString file =
        QDir(AppConstants::LOCAL_DATA_PATH)
            .filePath(StorageRepository::setBoxName("never-opened-here") + ".arka");
    closeWorld();
    m_portalTimeout = 1s;
    openWorld();
    m_services->setScenario(Scenario::PortalSlow);
    repo().load(m_holders);
    ASSERT_TRUE(waitUntil([this] { return m_noConnectShown == 1 || m_homeShown == 1; }, 20s));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(
        m_engine->isBoxOpen(StorageRepository::setBoxName("never-opened-here").toStdString()));
}

TEST_F(PortalClientTest, SecondStartWritesNoValueTheBoxAlreadyHolds) {
    runToHome();
    closeWorld();

    resetValues();
    openWorld();
    auto opened = m_engine->box(StorageRepository::kCoreBoxName.toStdString());
    ASSERT_TRUE(opened.ok());
    const arka::BoxPtr core = std::move(opened).value();
    std::mutex mutex;
    std::map<std::string, arka::Value> held;
    for (const arka::Key& key : core->keys().value()) {
        if (auto value = core->get(key).value())
            held[key.toString()] = *value;
    }
    const qsizetype keysAfterFirstStart = qsizetype(held.size());
    QStringList repeated;
    const uint64_t watch = core->watch([&](const arka::BoxEvent& event) {
        std::lock_guard lock(mutex);
        const std::string key = event.key.toString();
        if (event.value && held.count(key) > 0 && held[key] == *event.value)
            repeated << QString::fromStdString(key);
        if (event.value)
            held[key] = *event.value;
    });
    runToHome();
    core->unwatch(watch);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(repeated.isEmpty()) << repeated.join(", ").toStdString();
    EXPECT_GE(keysAfterFirstStart, 10) << "device, contacts, themes and playlists are kept";
}

TEST_F(PortalClientTest, RestartWithThePortalDownStartsFromTheStoredCopy) {
    runToHome();
    const QString deviceKey = AppConstants::DEVICE_KEY;
    const QStringList ids = playlistIds();
    closeWorld();

    resetValues();
    m_services->setScenario(Scenario::PortalDown);
    const qsizetype before = deviceAttempts();
    openWorld();
    runToHome();

    EXPECT_EQ(deviceAttempts() - before, 1);  // no retries: the stored copy is there
    EXPECT_EQ(AppConstants::DEVICE_KEY, deviceKey);
    EXPECT_EQ(AppConstants::MAC_ADDRESS, kDeviceId);
    EXPECT_EQ(AppConstants::SUPPORT_WHATSAPP, "15550100");
    EXPECT_EQ(AppConstants::SUPPORT_TELEGRAM, "vexaro_support");
    EXPECT_EQ(AppConstants::SUPPORT_VIBER, "15550199");
    EXPECT_EQ(AppConstants::MANAGEMENT_URL, "");  // not set on this path
    EXPECT_EQ(playlistIds(), ids);
    EXPECT_EQ(selectedId(), ids[0]);
    EXPECT_EQ(m_locator->find<ThemeBloc>()->state().themes.size(), 3);
    closeWorld();

    // No box file holds a provider credential in the clear.
    int files = 0;
    for (QDirIterator it(m_dir.filePath("data"), {"*.arka"}, QDir::Files); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ++files;
        EXPECT_FALSE(bytes.contains("demo1234")) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("username=vexaro")) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("/playlist/demo/demo")) << file.fileName().toStdString();
    }
    EXPECT_GE(files, 2);
    openWorld();  // for TearDown
}

TEST_F(PortalClientTest, AddEditAndDeleteFollowThePortalAndTheSelectionRules) {
    runToHome();
    QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 3);
    const QString p1 = ids[0], p2 = ids[1], demo = ids[2];
    const QString url = m_services->m3uPlaylistUrl();
    bool ok = false;

    // Add: the request's fields in order; a second playlist leaves the selection alone.
    ASSERT_TRUE(finish(repo().editPlaylist(m_holders, "", "Mine", url, "general"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(requests().last().path, env("PORTAL_PLAYLIST_EDIT_PATH"));
    EXPECT_EQ(
        QString::fromUtf8(requests().last().json),
        QString(
            R"({"device_id":"%1","playlist_id":"","playlist_name":"Mine","playlist_url":"%2","playlist_type":"general"})")
            .arg(b64(kDeviceId), url));
    ASSERT_TRUE(waitUntil([this] { return playlistIds().size() == 4; }));
    const QString p4 = playlistIds()[3];
    EXPECT_EQ(selectedId(), p1);

    // Edit replaces the entry in place; the demo playlist is refused and nothing changes.
    ASSERT_TRUE(finish(repo().editPlaylist(m_holders, p4, "Renamed", url, "general"), &ok));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(waitUntil([this] { return m_holders->playlists().value(3)->title == "Renamed"; }));
    ASSERT_TRUE(finish(repo().editPlaylist(m_holders, demo, "Mine too", url, "general"), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(m_holders->playlists().value(2)->title, "Demo");

    // Deleting the selected playlist selects the one before it...
    playlistBloc().selectPlayList(m_locator.get(), p2, false);
    ASSERT_TRUE(waitUntil([&] { return selectedId() == p2; }, 20s));
    ASSERT_TRUE(finish(repo().deletePlaylist(m_holders, p2), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(requests().last().path, env("PORTAL_PLAYLIST_DELETE_PATH"));
    EXPECT_EQ(QString::fromUtf8(requests().last().json),
              QString(R"({"device_id":"%1","playlist_id":"%2"})").arg(b64(kDeviceId), p2));
    ASSERT_TRUE(waitUntil(
        [&] {
            return selectedId() == p1 && playlistIds() == QStringList{p1, demo, p4};
        },
        20s));

    // ...or the next one when it was the first.
    ASSERT_TRUE(finish(repo().deletePlaylist(m_holders, p1), &ok));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(waitUntil(
        [&] {
            return selectedId() == demo && playlistIds() == QStringList{demo, p4};
        },
        20s));
    EXPECT_TRUE(
        waitUntil([&] { return storage().dataBoxName() == StorageRepository::setBoxName(demo); }));

    // A playlist that is not selected goes without a change of selection; the demo one stays.
    ASSERT_TRUE(finish(repo().deletePlaylist(m_holders, p4), &ok));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(finish(repo().deletePlaylist(m_holders, demo), &ok));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(waitUntil([&] { return playlistIds() == QStringList{demo}; }));
    EXPECT_EQ(selectedId(), demo);
    bool pin = false;
    ASSERT_TRUE(finish(repo().updatePin(), &pin));
    EXPECT_TRUE(pin);
}

TEST_F(PortalClientTest, DeletingTheOnlyPlaylistEmptiesTheCatalogueAndLeavesNoBoxToWrite) {
    runToHome();
    bool ok = false;
    // A device whose list holds one playlist of its own, selected.
    ASSERT_TRUE(finish(
        repo().editPlaylist(m_holders, "", "Only", m_services->m3uPlaylistUrl(), "general"), &ok));
    ASSERT_TRUE(ok);
    ASSERT_TRUE(waitUntil([this] { return playlistIds().size() == 4; }));
    const QString only = playlistIds()[3];
    m_holders->updatePlayLists({m_holders->playlists()[3]});
    playlistBloc().selectPlayList(m_locator.get(), only, false);
    ASSERT_TRUE(waitUntil([&] { return selectedId() == only && playlistIds().size() == 1; }, 20s));
    ASSERT_TRUE(waitUntil(
        [this] { return content().isIdle() && !content().state().channels.isEmpty(); }, 20s));

    ASSERT_TRUE(finish(repo().deletePlaylist(m_holders, only), &ok));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(waitUntil(
        [this] { return playlistIds().isEmpty() && content().state().channels.isEmpty(); }));
    EXPECT_EQ(content().state().status, ContentProcessStatus::INIT);
    EXPECT_EQ(storage().dataBoxName(), "");

    // A history write after that is dropped, not sent to a closed box.
    auto& player = ServiceRegistry::instance().get<PlayerRepository>();
    bool watched = true;
    ASSERT_TRUE(finish(player.watched(ContentsType::channel, "101"), &watched));
    EXPECT_FALSE(watched);
    storage().saveStringData("watched-channels", "101");
    EXPECT_EQ(storage().getStringData("watched-channels"), "");

    // The first playlist added to an empty list is selected.
    ASSERT_TRUE(finish(
        repo().editPlaylist(m_holders, "", "Again", m_services->m3uPlaylistUrl(), "general"), &ok));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(waitUntil(
        [this] { return playlistIds().size() == 1 && selectedId() == playlistIds()[0]; }, 20s));
    EXPECT_EQ(storage().dataBoxName(), StorageRepository::setBoxName(playlistIds()[0]));
}

// ----- selections that overlap -------------------------------------------------------------

// Playlists of other providers beside the portal's own, each with its own user agent.
class PlaylistSwitchTest : public PortalClientTest {
protected:
    std::unique_ptr<LocalServices> otherProvider(Scenario scenario, qint64 clockOffset) {
        services::ServicesOptions options;
        options.scenario = scenario;
        options.providerClockOffset = clockOffset;
        auto other = std::make_unique<LocalServices>(options);
        // Its own thread: a large catalogue is made on the first request.
        EXPECT_TRUE(other->start(0, loopback::LoopbackHttpServer::Threading::OwnThread));
        return other;
    }

    void offer(const QList<std::pair<QString, QString>>& playlists) {
        QList<PlayListModelPtr> list;
        for (const auto& [id, url] : playlists) {
            auto p = std::make_shared<PlayListModel>();
            p->id = id;
            p->url = url;
            p->title = id;
            list << p;
            ASSERT_TRUE(storage().openDataStorage(id));
            storage().saveStringData("user-agent", "agent of " + id);
        }
        m_holders->updatePlayLists(list);
        ASSERT_TRUE(waitUntil([&] { return m_holders->playlists().size() == list.size(); }));
    }

    void select(const QString& id) { playlistBloc().selectPlayList(m_locator.get(), id, false); }

    bool settledOn(const QString& id) {
        return waitUntil(
            [&] {
                return selectedId() == id &&
                       content().state().status == ContentProcessStatus::LOADED &&
                       content().isIdle() && playlistBloc().isIdle();
            },
            120s);
    }

    // The values of one box, read from the store.
    QString boxValue(const QString& id, const char* key) {
        EXPECT_TRUE(storage().openDataStorage(id));
        return storage().getStringData(key);
    }

    static constexpr const char* kLists[] = {"saved-movie-categories",
                                             "saved-series-categories",
                                             "saved-channel-categories",
                                             "saved-movies",
                                             "saved-series",
                                             "saved-channels",
                                             "saved-m3u-data"};
};

TEST_F(PlaylistSwitchTest, SwitchingDuringALargeLoadKeepsEachBoxToItsOwnCatalogue) {
    auto large = otherProvider(Scenario::Large, 7200);
    offer({{"large", large->providerPlaylistUrl()}, {"small", m_services->m3uPlaylistUrl()}});

    select("large");
    // The large account's movie list is on its way when the user picks the small M3U list.
    ASSERT_TRUE(waitUntil([&] { return large->actionCount("get_vod_streams") > 0; }, 120s));
    select("small");
    ASSERT_TRUE(settledOn("small"));

    EXPECT_TRUE(AppConstants::IS_M3U);
    EXPECT_EQ(AppConstants::USER_AGENT, "agent of small");
    EXPECT_TRUE(AppConstants::PLAYER_API_URL.startsWith(m_services->m3uPlaylistUrl()));
    const auto& channels = content().state().channels;
    ASSERT_FALSE(channels.isEmpty());
    for (const auto& c : channels)
        ASSERT_TRUE(c->m3uUrl.startsWith(m_services->baseUrl())) << c->m3uUrl.toStdString();
    EXPECT_LT(channels.size(), 1000);
    const qsizetype shown = channels.size();

    auto checkBoxes = [&] {
        EXPECT_TRUE(boxValue("small", "saved-m3u-data").contains(m_services->baseUrl()));
        for (const char* key : kLists) {
            SCOPED_TRACE(key);
            const QString small = boxValue("small", key);
            EXPECT_FALSE(small.contains(large->baseUrl()));
            if (QLatin1String(key) != QLatin1String("saved-m3u-data")) {
                EXPECT_TRUE(small.isEmpty());
            }
            // Whatever the large account's load kept before it was stopped is its own.
            const QString big = boxValue("large", key);
            EXPECT_FALSE(big.contains(m_services->baseUrl()));
        }
        EXPECT_TRUE(boxValue("large", "saved-m3u-data").isEmpty());
    };
    waitUntil([&] { return boxValue("small", "saved-m3u-data").contains(m_services->baseUrl()); });
    testing::spin(300);
    checkBoxes();
    EXPECT_TRUE(storage().openDataStorage("small"));

    // After a restart the boxes hold the same, and the small list comes back selected.
    closeWorld();
    resetValues();
    openWorld();
    checkBoxes();
    EXPECT_EQ(storage().getCoreData("recent-playlist-id"), "small");
    offer({{"large", large->providerPlaylistUrl()}, {"small", m_services->m3uPlaylistUrl()}});
    bool selected = false;
    ASSERT_TRUE(finish(repo().select(m_holders, "", false), &selected));
    EXPECT_TRUE(selected);
    ASSERT_TRUE(waitUntil(
        [&] {
            return content().state().status == ContentProcessStatus::LOADED && content().isIdle();
        },
        60s));
    EXPECT_EQ(content().state().channels.size(), shown);
    EXPECT_EQ(storage().dataBoxName(), StorageRepository::setBoxName("small"));
}

TEST_F(PlaylistSwitchTest, ProviderThatNeverAnswersLosesToTheNextSelection) {
    auto hang = otherProvider(Scenario::Hang, 0);
    const QString provider = "0000000000000065a0000001";
    offer({{"hang", hang->providerPlaylistUrl()}, {provider, m_services->providerPlaylistUrl()}});
    AppConstants::TIME_OFFSET = 999;

    select("hang");
    ASSERT_TRUE(waitUntil([&] { return hang->server().requestCount("/player_api.php") > 0; }, 20s));
    QList<ContentProcessStatus> statuses;
    content().listen(&content(), [&](const ContentState& s) { statuses << s.status; });
    select(provider);
    ASSERT_TRUE(settledOn(provider));
    const QList<ContentProcessStatus> whenLoaded = statuses;
    EXPECT_EQ(whenLoaded.count(ContentProcessStatus::LOADING), 1);

    // The hung login was given up at once rather than after its 20 s limit, and changed nothing.
    EXPECT_TRUE(playlistBloc().isIdle());
    testing::spin(500);
    EXPECT_EQ(statuses, whenLoaded);
    EXPECT_FALSE(AppConstants::IS_M3U);
    EXPECT_NEAR(AppConstants::TIME_OFFSET, 0, 2);
    EXPECT_EQ(AppConstants::USER_AGENT, "agent of " + provider);
    EXPECT_TRUE(AppConstants::PLAYER_API_URL.startsWith(m_services->baseUrl()));
    EXPECT_EQ(storage().dataBoxName(), StorageRepository::setBoxName(provider));
    EXPECT_FALSE(content().state().channels.isEmpty());
    EXPECT_EQ(hang->actionCount("get_vod_categories"), 0);
}

TEST_F(PlaylistSwitchTest, SelectionRacingTheStartUpRunDecides) {
    const QString m3u = "0000000000000065a0000002";
    bool picked = false;
    // The user picks the M3U list while the start-up run logs in to the first playlist.
    QObject::connect(
        &m_services->server(), &loopback::LoopbackHttpServer::requestReceived, m_locator.get(),
        [&](const loopback::HttpRequest& r) {
            if (picked || r.path != "/player_api.php" || r.hasQuery("action"))
                return;
            picked = true;
            select(m3u);
        },
        Qt::QueuedConnection);
    repo().load(m_holders);
    ASSERT_TRUE(waitUntil([this] { return m_homeShown == 1; }, 30s));
    ASSERT_TRUE(picked);
    ASSERT_TRUE(settledOn(m3u));

    auto checkState = [&] {
        EXPECT_TRUE(AppConstants::IS_M3U);
        EXPECT_EQ(storage().dataBoxName(), StorageRepository::setBoxName(m3u));
        EXPECT_EQ(storage().getCoreData("recent-playlist-id"), m3u);
        ASSERT_FALSE(content().state().channels.isEmpty());
        EXPECT_FALSE(content().state().channels.first()->m3uUrl.isEmpty());
    };
    checkState();
    // The first playlist's box never got a catalogue.
    for (const char* key : kLists)
        EXPECT_TRUE(boxValue("0000000000000065a0000001", key).isEmpty()) << key;

    closeWorld();
    resetValues();
    openWorld();
    runToHome();
    EXPECT_EQ(selectedId(), m3u);
    checkState();
}

}  // namespace
}  // namespace vexaro
