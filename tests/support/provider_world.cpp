/*
 * Builds the browsing end-to-end world and takes it down. startWorld starts the local services as
 * the provider, writes its account into the AppConstants globals, and builds a BlocWorld and
 * ProviderRepositories over it. It then hands the catalogue read from the provider to the world's
 * FakeContentSource for the content holder to load, and opens the route window. SetUpTestSuite
 * must have started the media engine first. TearDown releases everything in reverse order and
 * restores the process's TLS default.
 */
#include "support/provider_world.h"

#include "media/mpv_library.h"
#include "media/player.h"
#include "shared/config/env_config.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "support/keyboard.h"
#include "support/route_window.h"
#include "support/test_support.h"
#include "views/setting/parental_lock.h"
#include "views/widgets/dialogs/window_dialogs.h"
#include "views/setting/widgets/pin_code_widget.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSslCertificate>
#include <QTest>

namespace vexaro::testing {

// An empty mediaDir falls back to VEXARO_TEST_MEDIA_DIR; a failed start drops the services and
// gives null.
std::unique_ptr<services::LocalServices> startServices(services::ServicesOptions options) {
    if (options.mediaDir.isEmpty())
        options.mediaDir = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR");
    auto services = std::make_unique<services::LocalServices>(options);
    if (!services->start(0, loopback::LoopbackHttpServer::Threading::OwnThread))
        return nullptr;
    return services;
}

// These globals outlast the test, since TearDown resets only IS_M3U. The player API URL repeats
// the same credentials as its query.
void useProvider(const services::LocalServices& provider) {
    AppConstants::SERVER_URL = provider.baseUrl();
    AppConstants::USERNAME = "vexaro";
    AppConstants::PASSWORD = "demo1234";
    AppConstants::PLAYER_API_URL =
        provider.baseUrl() + "/player_api.php?username=vexaro&password=demo1234";
    AppConstants::IS_M3U = false;
}

// extraEnv is appended as it is after the lock code line, so its own lines must be separated by
// newlines.
void setUpLook(const QString& extraEnv) {
    EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n") + extraEnv));
    AppFonts::registerFonts();
    Assets::ensureLoaded();
}

// A channel with id 42 gives a path ending in /42.ts under the account's folder.
QString livePath(const ChannelModelPtr& channel) {
    return QStringLiteral("/live/vexaro/demo1234/%1.ts").arg(channel->id);
}

ProviderRepositories::ProviderRepositories(BlocWorld& world)
    : world(world),
      util(std::make_unique<UtilRepository>(*world.store.storage)),
      content(std::make_unique<ContentRepository>(*world.store.storage)) {
    UtilRepository::setInstance(util.get());
    views::installParentalLock();
    views::installWindowDialogs();
}

ProviderRepositories::~ProviderRepositories() {
    // The global instance is cleared before the repository it points at is destroyed, so nothing
    // reaches a freed one through it.
    UtilRepository::setInstance(nullptr);
    util.reset();
    content.reset();
}

// A failed request leaves an empty list, and a type other than channel, movie or series fetches
// categories but keeps none. The catalogue becomes the fake source's only answer, so the holder's
// next load reads exactly it.
bool ProviderRepositories::loadCatalogue(const QList<ContentsType>& types) {
    for (ContentsType type : types) {
        QList<CategoryModelPtr> categories =
            runTask(content->getCategories(type)).value_or(QList<CategoryModelPtr>{});
        if (type == ContentsType::channel) {
            catalogue.channelCategories = std::move(categories);
            catalogue.channels = runTask(content->getChannels()).value_or(QList<ChannelModelPtr>{});
        } else if (type == ContentsType::movie) {
            catalogue.movieCategories = std::move(categories);
            catalogue.movies =
                runTask(content->getContents(type)).value_or(QList<ContentModelPtr>{});
        } else if (type == ContentsType::series) {
            catalogue.seriesCategories = std::move(categories);
            catalogue.series =
                runTask(content->getContents(type)).value_or(QList<ContentModelPtr>{});
        }
    }
    FakeContentSource::Answer answer;
    answer.lists = catalogue;
    world.source.answers = {answer};
    world.content().loadContents();
    return world.settle();
}

bool ProviderRepositories::loadM3U(const QString& url) {
    // Parsing gets thirty seconds; a list without channels returns false before the world is
    // touched.
    catalogue = runTask(content->parseM3U(url), std::chrono::seconds(30)).value_or(M3UCatalogue{});
    if (catalogue.channels.isEmpty())
        return false;
    FakeContentSource::Answer answer;
    answer.lists = catalogue;
    world.source.answers = {answer};
    world.content().loadContents();
    return world.settle();
}

CatalogServices ProviderRepositories::catalogServices() const {
    CatalogServices s;
    s.bloc = &world.content();
    s.episods = &world.episods();
    s.locator = &world.locator;
    s.storage = world.store.storage.get();
    s.util = util.get();
    ContentRepository* repository = content.get();
    // The lambdas hold the raw repository pointer, so these services must not outlive this object.
    s.details = [repository](ContentsType type, QString id) {
        return repository->getDetailsReply(type, std::move(id));
    };
    s.casts = [repository](QString id) { return repository->getCasts(std::move(id)); };
    return s;
}

void ProviderWorldTest::SetUpTestSuite() {
    QString error;
    ASSERT_TRUE(media::startMediaEngine(&error)) << error.toStdString();
}

void ProviderWorldTest::startWorld(const Options& options) {
    m_options = options;
    router = std::make_unique<kit::KeyRouter>();
    services::ServicesOptions services;
    services.tmdbKey = options.tmdbKey;
    services.scenario = options.scenario;
    services.tls = options.tls;
    // The CA is trusted before the services start, and the process default is kept in m_defaultTls
    // for TearDown to restore.
    if (!options.caFile.isEmpty()) {
        m_defaultTls = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = *m_defaultTls;
        trusting.addCaCertificates(QSslCertificate::fromPath(options.caFile));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    provider = startServices(services);
    ASSERT_TRUE(provider);
    QString tmdb;
    if (!options.tmdbKey.isEmpty()) {
        tmdb = QStringLiteral("TMDB_API_URL=%1\nTMDB_IMAGE_URL=%1\n").arg(provider->baseUrl());
        AppConstants::TMDB_KEY = options.tmdbKey;
    }
    setUpLook(tmdb);
    useProvider(*provider);
    AppConstants::TIME_OFFSET = 0;
    if (!options.userAgent.isEmpty())
        AppConstants::USER_AGENT = options.userAgent;
    AppConstants::CHANNEL_AUTO_PLAY = true;

    world = std::make_unique<BlocWorld>();
    repositories = std::make_unique<ProviderRepositories>(*world);
    util = repositories->util.get();
    content = repositories->content.get();
    // Overwrites what useProvider wrote: the list URL as server, empty credentials, and a player
    // API URL with empty username and password.
    if (options.m3u) {
        // What the login check leaves for a list that is no provider link.
        const QString url = provider->m3uPlaylistUrl();
        AppConstants::SERVER_URL = url;
        AppConstants::USERNAME.clear();
        AppConstants::PASSWORD.clear();
        AppConstants::PLAYER_API_URL = url + "/player_api.php?username=&password=";
        AppConstants::IS_M3U = true;
        ASSERT_TRUE(repositories->loadM3U(url));
    } else {
        ASSERT_TRUE(repositories->loadCatalogue(options.lists));
    }
    if (options.defaultLocator)
        BlocLocator::setDefault(&world->locator);

    // The bottom screen stands for the home screen.
    ASSERT_TRUE(openRouteWindow(window, stack, world->locator));
    if (!options.screenshotVariable.isEmpty())
        QDir().mkpath(qEnvironmentVariable(options.screenshotVariable.toLatin1().constData()));
}

void ProviderWorldTest::TearDown() {
    AppConstants::IS_M3U = false;
    // The spin lets removed screens finish their deletion before the locator, repositories and
    // world they may use are destroyed.
    window.reset();
    spin(50);  // removed screens go on a later turn
    if (m_options.defaultLocator)
        BlocLocator::setDefault(nullptr);
    util = nullptr;
    content = nullptr;
    repositories.reset();
    world.reset();
    provider.reset();
    router.reset();
    if (m_defaultTls) {
        QSslConfiguration::setDefaultConfiguration(*m_defaultTls);
        m_defaultTls.reset();
    }
}

ContentsServices ProviderWorldTest::hubServices() {
    ContentsServices s;
    s.bloc = &world->content();
    s.storage = world->store.storage.get();
    // The factory copies the CA path, so players made later still trust the test CA; the null
    // audio output keeps them silent.
    s.makePlayer = [caFile = m_options.caFile] {
        media::PlayerConfiguration c = media::PlayerConfiguration::sharedLive();
        c.audioOutput = "null";
        c.caFile = caFile;
        return std::make_unique<media::Player>(c);
    };
    s.live.util = util;
    // Captures this and reads content on each call, so it is valid only while the fixture's
    // repositories exist.
    s.live.guide = [this](QString id) { return content->getPrograms(std::move(id)); };
    s.live.playback.playerRepository = &world->player;
    s.live.playback.storage = world->store.storage.get();
    s.live.playback.playerConfiguration.audioOutput = "null";
    s.live.playback.playerConfiguration.caFile = m_options.caFile;
    return s;
}

void ProviderWorldTest::press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, key);
    // Each key is followed by a settle that must succeed.
    ASSERT_TRUE(world->settle());
}

void ProviderWorldTest::typePin(const QString& pin) {
    testing::typeOn(window.get(), pin);
    press(Qt::Key_Return);
}

bool ProviderWorldTest::pinFieldHasKeyboard() const {
    QWidget* focused = QApplication::focusWidget();
    if (!qobject_cast<QLineEdit*>(focused))
        return false;
    // Walks up from the focused line edit; the nearest PinCodeWidget ancestor answers by its
    // visibility, and none gives false.
    for (QWidget* w = focused; w; w = w->parentWidget())
        if (qobject_cast<PinCodeWidget*>(w))
            return w->isVisible();
    return false;
}

void ProviderWorldTest::screenshot(const QString& name) {
    // Nothing is saved when no variable is named or when its value is empty.
    if (m_options.screenshotVariable.isEmpty())
        return;
    const QString dir = qEnvironmentVariable(m_options.screenshotVariable.toLatin1().constData());
    if (!dir.isEmpty()) {
        EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png"));
    }
}

QStringList ProviderWorldTest::openedLivePaths() const {
    QStringList out;
    // Only consecutive repeats collapse: paths a, a, b, a give a, b, a, so reopening a stream
    // counts again.
    for (const loopback::HttpRequest& r : provider->server().requests())
        if (r.path.startsWith("/live/") && (out.isEmpty() || out.last() != r.path))
            out << r.path;
    return out;
}

}  // namespace vexaro::testing
