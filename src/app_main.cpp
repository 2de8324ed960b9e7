/*
 * Runs the application's start-up and then its main loop. getItSetUp registers the services, and
 * runStartupSequence waits for them, prepares the data folder, opens the store, fills AppConstants
 * from the environment configuration and, in a GUI application, sets up fonts and language.
 * provideStateHolders gives a locator a factory for each bloc. LocatorHolders hands the playlist
 * repository those blocs, looking them up on each call. startStartupRun reads stored settings and
 * loads playlists once a device id is found. runVexaro chains these steps and resets the registry
 * before the application object goes.
 */
#include "app_main.h"

#include "arka/arka.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_repository_source.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "l10n/localization_service.h"
#include "logger_setup.h"
#include "media/mpv_library.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/device/device_identity.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_holders.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_config.h"
#include "shared/config/app_teardown.h"
#include "shared/config/env_config.h"
#include "shared/config/http_overrides.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"

// The utility repository is a widget library of its own; the registry takes it when it is built.
#if __has_include("repositories/util/util_repository.h")
#include "repositories/util/util_repository.h"
// Lets getItSetUp register UtilRepository only when its header is in the build.
#define VEXARO_HAVE_UTIL_REPOSITORY 1
#endif

// The screens, when this build has them (the headless host and the start-up tests do without).
#if !defined(VEXARO_NO_SHELL) && __has_include("views/app/my_app.h")
#include "views/app/my_app.h"
// Makes runVexaro hand over to runShell instead of showing the placeholder window.
#define VEXARO_HAVE_SHELL 1
#endif

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexaro {

namespace keys = storage_keys;

namespace {

// Runs a start-up step that may wait, with an event loop of its own while it does.
void await(QCoro::Task<> task) {
    bool done = false;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    // `running` keeps the wrapper coroutine alive until this function returns; the wrapper runs
    // eagerly, up to the first suspension of `task`.
    auto running = wrapper();
    // A task that ended without suspending has already called quit; exec would clear that and wait
    // for a quit that never comes, so the loop is skipped.
    if (!done)
        loop.exec();
}

// The application data folder + "/localData", private to the user.
QString prepareDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = base + QStringLiteral("/localData");
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// Whether another process holds the core box's lock (the store refuses to open then).
bool coreBoxHeldElsewhere(const QString& folder) {
    const QByteArray path =
        QFile::encodeName(folder + QLatin1Char('/') + StorageRepository::kCoreBoxName + ".lock");
    // A lock file that cannot be opened, for example because it is absent, counts as not held.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // With LOCK_NB the call fails at once with EWOULDBLOCK while another process holds the lock;
    // any other failure counts as not held. A lock this call did take is released straight away.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

QString envText(const EnvConfig& config, const char* name, const QString& absent) {
    const QString key = QString::fromLatin1(name);
    // A key that is present wins even when its value is empty; only a missing key gives `absent`.
    return config.contains(key) ? config.value(key) : absent;
}

// "#RRGGBB", "RRGGBB" or "AARRGGBB"; anything else the default dialog colour.
quint32 modalColorOf(QString text) {
    // Every '#' is removed. "#1A2B3C" becomes "1A2B3C", then "FF1A2B3C", so 0xFF1A2B3C; "80FFFFFF"
    // stays as it is. "" or "XYZ" (toUInt fails) gives kDefaultModalColor.
    text.remove(QLatin1Char('#'));
    if (text.size() == 6)
        text.prepend(QStringLiteral("FF"));
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    return text.isEmpty() || !ok ? AppConstants::kDefaultModalColor : value;
}

// The portal client's view of the holders of one locator.
class LocatorHolders final : public QObject, public PlaylistHolders {
public:
    // Parented to the locator, so it is deleted with it; playlistHolders finds it again as a
    // direct child.
    explicit LocatorHolders(BlocLocator& locator) : QObject(&locator), m_locator(locator) {}

    // Each call looks the bloc up anew; without one it gives an empty list, and the other methods
    // below do nothing.
    QList<PlayListModelPtr> playlists() const override {
        auto* bloc = m_locator.find<PlayListBloc>();
        return bloc ? bloc->state().playlists.value_or(QList<PlayListModelPtr>())
                    : QList<PlayListModelPtr>();
    }
    QString selectedPlaylistId() const override {
        auto* bloc = m_locator.find<PlayListBloc>();
        return bloc ? bloc->state().selectedPlaylistId.value_or(QString()) : QString();
    }
    void updatePlayLists(QList<PlayListModelPtr> playlists) override {
        if (auto* bloc = m_locator.find<PlayListBloc>())
            bloc->updatePlayLists(std::move(playlists));
    }
    void selectPlayList(const QString& playlistId, bool alreadySelected) override {
        if (auto* bloc = m_locator.find<PlayListBloc>())
            bloc->selectPlayList(&m_locator, playlistId, alreadySelected);
    }
    void loadThemes(QList<ThemeModelPtr> themes) override {
        if (auto* bloc = m_locator.find<ThemeBloc>())
            bloc->loadThemes(std::move(themes));
    }
    void updateNotifications(QList<NotificationModelPtr> notifications) override {
        if (auto* bloc = m_locator.find<NotificationBloc>())
            bloc->updateNotifications(std::move(notifications));
    }
    void loadContents(const QString& m3uUrl) override {
        if (auto* bloc = m_locator.find<ContentBloc>())
            bloc->loadContents(m3uUrl);
    }
    void clearContents() override {
        if (auto* bloc = m_locator.find<ContentBloc>())
            bloc->clear();
    }
    void updateExpired(const QString& expireAt) override {
        if (auto* bloc = m_locator.find<UserBloc>())
            bloc->updateExpired(expireAt);
    }

private:
    BlocLocator& m_locator;
};

// Keeps ContentBloc's catalogue source alive exactly as long as the holder.
struct ContentSourceOwner final : QObject {
    using QObject::QObject;
    // ContentBloc holds a reference to this source, so the owner must not die before the bloc
    // does.
    std::unique_ptr<ContentSource> source;
};

#ifndef VEXARO_HAVE_SHELL
// Only used for the placeholder window, when the build has no screens.
void showMainWindow(QWidget& window) {
    window.setWindowTitle(QStringLiteral("Vexaro"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setMinimumSize(1280, 720);
    window.resize(1280, 720);
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.showMaximized();
}
#endif

// A load that fails after start-up found the library (a dependency or a function missing) ends
// the app as a missing library does, on the UI thread; one that fails sooner is start-up's to
// report.
bool g_engineFound = false;  // UI thread

// Callback for the background load. A load that succeeded needs nothing; a failure is queued onto
// the application's thread, since this may be called from the loading thread.
void reportEngineFailure(bool loaded, const QString& error) {
    if (loaded)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to post the failure to.
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [error] {
            // While g_engineFound is false, a failure is left to runStartupSequence, which returns
            // kExitMediaEngine itself.
            if (!g_engineFound)
                return;
            std::fprintf(stderr, "%s\n", qPrintable(error));
            ProcessExit::exitProcess(kExitMediaEngine);
        },
        Qt::QueuedConnection);
}

}  // namespace

// Lazy singletons are built on their first get, so their order here does not matter:
// PlaylistRepository is registered before the StorageRepository its factory asks for. allReady
// waits for the asynchronous AppConfig init.
QCoro::Task<> getItSetUp() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.registerSingletonAsync<AppConfig>([]() -> QCoro::Task<AppConfig*> {
        AppConfig& config = AppConfig::instance();
        co_await config.init();
        co_return &config;
    });
#ifdef VEXARO_HAVE_UTIL_REPOSITORY
    registry.registerLazySingleton<UtilRepository>([] {
        auto util =
            std::make_unique<UtilRepository>(ServiceRegistry::instance().get<StorageRepository>());
        // The registry owns the repository; the static instance is only a pointer to it.
        UtilRepository::setInstance(util.get());
        return util;
    });
#endif
    registry.registerLazySingleton<PlaylistRepository>([] {
        ServiceRegistry& r = ServiceRegistry::instance();
        return std::make_unique<PlaylistRepository>(r.get<StorageRepository>(),
                                                    r.get<DataEncodeRepository>());
    });
    registry.registerLazySingleton<StorageRepository>(
        [] { return std::make_unique<StorageRepository>(); });
    registry.registerLazySingleton<PlayerRepository>([] {
        return std::make_unique<PlayerRepository>(
            ServiceRegistry::instance().get<StorageRepository>());
    });
    registry.registerLazySingleton<ContentRepository>([] {
        return std::make_unique<ContentRepository>(
            ServiceRegistry::instance().get<StorageRepository>());
    });
    registry.registerLazySingleton<DataEncodeRepository>(
        [] { return std::make_unique<DataEncodeRepository>(); });
    co_await registry.allReady();
}

int runStartupSequence(const StartupOptions& options, QString* error) {
    // Stores the message only when the caller passed somewhere to put it, and returns the exit
    // code unchanged.
    auto failWith = [error](int code, const QString& message) {
        if (error)
            *error = message;
        return code;
    };

    if (options.mediaEngine) {
        // The engine's ~230 libraries load beside the rest of the start (the store, the window,
        // the portal); the first player waits for them. A missing library still ends the start
        // here; one found but failing to load ends the app with its message when the load ends.
        media::startMediaEngineInBackground(&reportEngineFailure);
        QString mediaError;
        if (!media::mediaEngineFound(&mediaError))
            return failWith(kExitMediaEngine, mediaError);
        // From here, a load failure that reportEngineFailure passes on ends the process.
        g_engineFound = true;
    }

    initRootLogger();
    // Every registry.get below needs the registrations and AppConfig to be ready.
    await(getItSetUp());
    ServiceRegistry& registry = ServiceRegistry::instance();

    AppConstants::APP_TYPE = QStringLiteral("Windows");
    AppConstants::LOCAL_DATA_PATH = prepareDataFolder();

    // Arka is initialised on the data folder before the core store is opened below.
    arka::Arka::init(AppConstants::LOCAL_DATA_PATH.toStdString());
    // Pending writes of every box are finished before the process ends, whichever way it ends.
    ProcessExit::addFinisher([] { arka::Arka::closeAll(); });

    QString storeError;
    if (!registry.get<StorageRepository>().initCoreStorage(&storeError)) {
        // The lock is checked only after a failure, to choose between the "already running" code
        // and the general store code.
        if (coreBoxHeldElsewhere(AppConstants::LOCAL_DATA_PATH))
            return failWith(kExitStoreLocked,
                            QStringLiteral("Vexaro is already running with the data folder %1.")
                                .arg(AppConstants::LOCAL_DATA_PATH));
        return failWith(kExitStore,
                        QStringLiteral("Vexaro cannot open its local store: %1").arg(storeError));
    }

    QString configError;
    auto config = EnvConfig::loadDefault(&configError);
    if (!config)
        return failWith(kExitConfig, configError);
    EnvConfig::setInstance(std::move(*config));
    const EnvConfig& env = EnvConfig::instance();
    AppConstants::API_URL = envText(env, "API_URL", QString());
    // Without the key the constant holds the text "null", not an empty string.
    AppConstants::TMDB_KEY = envText(env, "TMDB_KEY", QStringLiteral("null"));
    AppConstants::APP_VERSION = envText(env, "APP_VERSION", QStringLiteral("null"));
    AppConstants::SUPPORT_TELEGRAM = envText(env, "SUPPORT_TELEGRAM", QString());
    AppConstants::SUPPORT_WHATSAPP = envText(env, "SUPPORT_WHATSAPP", QString());
    AppConstants::SUPPORT_EMAIL = envText(env, "SUPPORT_EMAIL", QString());

    MyHttpOverrides::install();

    // A plain QCoreApplication, as in a headless host, skips fonts and localization.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        AppFonts::registerFonts();
        // An existing service is kept. A new one is parented to the application, and an empty
        // stored code leaves its default language.
        if (!LocalizationService::instance()) {
            auto* localization = new LocalizationService(QCoreApplication::instance());
            const QString code =
                registry.get<StorageRepository>().getCoreData(QLatin1String(keys::kLanguageCode));
            if (!code.isEmpty())
                localization->setLanguageCode(code);
        }
    }
    return 0;
}

void provideStateHolders(BlocLocator& locator) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    StorageRepository& storage = registry.get<StorageRepository>();
    PlayerRepository& player = registry.get<PlayerRepository>();
    // These factories keep references to registry singletons, so the registry must outlive the
    // locator; runVexaro resets it only after the locator's scope ends.
    locator.provide<LocalizationBloc>(
        [&storage](BlocLocator&) { return std::make_unique<LocalizationBloc>(storage); });
    locator.provide<PlayListBloc>([](BlocLocator&) {
        return std::make_unique<PlayListBloc>(
            [](BlocLocator* context, QString playlistId) -> QCoro::Task<bool> {
                BlocLocator* locator = context ? context : BlocLocator::defaultLocator();
                if (!locator)
                    co_return false;
                auto& playlists = ServiceRegistry::instance().get<PlaylistRepository>();
                co_return co_await playlists.select(playlistHolders(*locator),
                                                    std::move(playlistId), false);
            });
    });
    locator.provide<EpisodsBloc>([&player, &storage](BlocLocator&) {
        return std::make_unique<EpisodsBloc>(player, storage);
    });
    locator.provide<UserBloc>([](BlocLocator&) { return std::make_unique<UserBloc>(); });
    locator.provide<ContentBloc>([&player, &storage](BlocLocator&) {
        auto owner = std::make_unique<ContentSourceOwner>();
        owner->source = std::make_unique<ContentRepositorySource>(
            ServiceRegistry::instance().get<ContentRepository>());
        auto bloc = std::make_unique<ContentBloc>(player, storage, *owner->source);
        // Made a child of the bloc, the owner is deleted in the bloc's QObject destructor. That
        // runs after ContentBloc's own destructor, so the source outlives every use the bloc makes
        // of it.
        owner.release()->setParent(bloc.get());
        return bloc;
    });
    locator.provide<ThemeBloc>(
        [&storage](BlocLocator&) { return std::make_unique<ThemeBloc>(storage); });
    locator.provide<NotificationBloc>(
        [](BlocLocator&) { return std::make_unique<NotificationBloc>(); });
}

// One LocatorHolders per locator: later calls return the child made by the first.
PlaylistHolders* playlistHolders(BlocLocator& locator) {
    if (auto* existing = locator.findChild<LocatorHolders*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LocatorHolders(locator);
}

QCoro::Task<> startStartupRun(BlocLocator& locator) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    StorageRepository& storage = registry.get<StorageRepository>();
    AppConstants::MAC_ADDRESS = storage.getCoreData(QLatin1String(keys::kMacAddress));
    AppConstants::DEVICE_KEY = storage.getCoreData(QLatin1String(keys::kDeviceKey));
    AppConstants::MODAL_COLOR =
        modalColorOf(storage.getCoreData(QLatin1String(keys::kThemeCurrentModalColor)));
    // An absent setting defaults to "1", so the icon is visible unless it was stored as something
    // else.
    AppConstants::VISIBLE_ARCHIVE_ICON =
        storage.getCoreData(QLatin1String(keys::kVisibleArchiveIcon), QStringLiteral("1")) ==
        QLatin1String("1");
    AppConstants::IS_BUILD_FOR_STORE =
        EnvConfig::instance().value(QStringLiteral("IS_BUILD_FOR_STORE"), QStringLiteral("0")) ==
        QLatin1String("1");

    // The locator can be destroyed while the device id is awaited; the QPointer turns null then.
    QPointer<BlocLocator> alive(&locator);
    DeviceIdentity identity(storage);
    const bool found = co_await identity.getDeviceId();
    // Playlists load only for a live locator and a device id that was found.
    if (!alive || !found)
        co_return;
    registry.get<PlaylistRepository>().load(playlistHolders(locator));
}

int runVexaro(int argc, char** argv) {
    // Before the application object, which may warn about its environment already.
    initRootLogger();
    QApplication::setApplicationName(QStringLiteral("Vexaro"));
    QApplication app(argc, argv);
    // Network managers, their threads and the workers that answer to the UI thread end first.
    const auto teardown = qScopeGuard([] { AppTeardown::run(); });
    // This flag starts up fully, then exits with 0 once the event loop begins.
    const bool exitAfterStart = app.arguments().contains(QStringLiteral("--exit-after-start"));
    ProcessExit::installSignalHandlers();

    QString error;
    const int failed = runStartupSequence(StartupOptions{}, &error);
    if (failed != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        // Runs the finishers, among them closing every box, before the error is returned.
        ProcessExit::finish();
        return failed;
    }

#ifdef VEXARO_HAVE_SHELL
    // Queued with a zero delay, so the exit happens inside the event loop, after start-up.
    if (exitAfterStart)
        QTimer::singleShot(0, &app, [] { ProcessExit::exitProcess(0); });
    views::MyAppOptions shell;
    shell.startRun = !exitAfterStart;
    const int code = views::runShell(std::move(shell));
#else
    int code = 0;
    {
        BlocLocator locator;
        provideStateHolders(locator);
        // The default locator is what the playlist selection callback falls back to; it is cleared
        // at the end of this scope, before the locator is destroyed.
        BlocLocator::setDefault(&locator);

        // Without the screens the window shows a placeholder page.
        QLabel window(QStringLiteral("Vexaro"));
        window.setAlignment(Qt::AlignCenter);
        window.setStyleSheet(QStringLiteral("background:#161320;color:white;font-size:32px;"));
        // Installed on the window, before it is shown.
        locator.install(&window);
        showMainWindow(window);

        if (exitAfterStart)
            QTimer::singleShot(0, &app, [] { ProcessExit::exitProcess(0); });
        else
            startStartupRun(locator);
        code = app.exec();
        // Pending writes finish while the locator and its blocs still exist.
        ProcessExit::finish();
        BlocLocator::setDefault(nullptr);
    }
#endif
    // The repositories hold Qt objects: they go before the application object does.
    ServiceRegistry::instance().reset();
    return code;
}

}  // namespace vexaro
