/*
 * Builds and runs the application shell. It settles the startup language, fills the BlocLocator
 * with state holders, and registers screen factories and hooks in static slots. It then builds the
 * frameless window with its route stack and overlay host, and shows the splash screen. Each splash
 * begins a new run. beginRun gives the run ShellHolders whose currency check compares a token, so
 * a run started before a later splash sees itself as stale. runWantsHome lets only the newest run
 * lead home, and only once. The destructor tears things down in a fixed order: hooks, window,
 * default locator, runs, selection holders, locator. runShell builds the app, shows it maximised,
 * runs the event loop and then calls ProcessExit::finish.
 */
#include "views/app/my_app.h"

#include "blocs/app_blocs.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_repository_source.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_service.h"
#include "repositories/content/content_repository.h"
#include "repositories/device/device_identity.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"
#include "shared/kit/key_router.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/theme/joining_text_style.h"
#include "shared/theme/text_style.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/window_shell.h"
#include "views/app/shell_holders.h"
#include "views/app/startup_language.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/channel_player.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/reply/reply_screen.h"
#include "views/search/search_screen.h"
#include "views/contents/cast_movies_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/content_detail_screen.h"
#include "views/playlist/playlist_screen.h"
#include "views/setting/parental_lock.h"
#include "views/setting/setting_screen.h"
#include "views/setting/widgets/setting_player_widget.h"
#include "views/splash_screen/splash_screen.h"
#include "views/widgets/contact_us/contact_us.h"
#include "views/widgets/dialogs/window_dialogs.h"
#include "views/widgets/no_connect_view/no_connect_view.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace vexaro::views {

namespace keys = storage_keys;

namespace {

// Set by the most recently constructed MyApp, and cleared by its destructor only while it still
// points to that app.
MyApp* g_instance = nullptr;

// Scrollbar thumbs white at 60 %, text buttons with a white overlay at 12 % and radius 12.
const char kAppStyleSheet[] =
    "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
    "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }"
    "QScrollBar::handle { background: rgba(255, 255, 255, 153); border-radius: 4px; min-height: "
    "24px; min-width: 24px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
    "QPushButton[flat=\"true\"]:hover, QPushButton[flat=\"true\"]:pressed, "
    "QPushButton[flat=\"true\"]:focus {"
    " background: rgba(255, 255, 255, 31); border-radius: 12px; }";

}  // namespace

// The screens the home tiles, the live control bar and the empty-playlist view open.
void MyApp::registerScreens() {
    // Each slot holds a factory, so every open makes a new screen.
    HomeRoutes::screen(kTileLiveTv) = [] {
        return new ContentsScreen(ContentsType::channel, false);
    };
    HomeRoutes::screen(kTileMovies) = [] { return new ContentsScreen(ContentsType::movie, false); };
    HomeRoutes::screen(kTileSeries) = [] {
        return new ContentsScreen(ContentsType::series, false);
    };
    HomeRoutes::screen(kTileCatchUp) = [] { return new ReplyScreen(); };
    HomeRoutes::screen(kTileFavorites) = [] { return new SearchScreen(true); };
    HomeRoutes::screen(kTileSearch) = [] { return new SearchScreen(false); };
    // Search results open a movie or a series in its own detail screen.
    SearchScreen::movieDetails() = [](ContentModelPtr movie) -> kit::Screen* {
        return new ContentDetailScreen(ContentsType::movie, std::move(movie));
    };
    SearchScreen::seriesDetails() = [](ContentModelPtr series) -> kit::Screen* {
        return new SeriesDetailScreen(ContentsType::series, std::move(series));
    };
    ContentDetailScreen::castMoviesScreen() = [](CastModelPtr cast) -> kit::Screen* {
        return new CastMoviesScreen(std::move(cast));
    };
    // The playlist screens reach the portal over holders of their own window, outside any run.
    auto playlistScreen = [] {
        PlaylistScreenServices services;
        services.makeHolders = [](BlocLocator& locator) -> std::unique_ptr<PlaylistHolders> {
            return std::make_unique<ShellHolders>(locator);
        };
        return new PlaylistScreen(std::move(services));
    };
    HomeRoutes::screen(kTilePlaylists) = playlistScreen;
    // Captures this; the ContactUs screen gets the shell window as its argument.
    HomeRoutes::contactUs() = [this] { return new ContactUs(m_window.get()); };
    PlaylistNoContentView::hooks().playlistScreen = playlistScreen;
    // The reload of a catalogue that could not be read: the current playlist's selection again
    // (login, then the catalogue).
    PlaylistNoContentView::hooks().reload = [](QWidget* from) {
        BlocLocator* locator = BlocLocator::of(from);
        PlayListBloc* playlists = locator ? locator->find<PlayListBloc>() : nullptr;
        // Does nothing without a locator, a PlayListBloc or a selected playlist.
        if (!playlists || !playlists->state().selectedPlaylistId)
            return;
        playlists->selectPlayList(locator, *playlists->state().selectedPlaylistId, false);
    };
    LivePageServices::defaultOpenCatchUp() = [](QWidget* from, ChannelModelPtr channel) {
        return CatchUpScreen::openFrom(from, std::move(channel));
    };
    // Control bar index 0 opens catch-up and 3 opens search; every other index is left to
    // ContentsScreen::forControlBar.
    ChannelPlayer::setNextScreenFactory([](int index) -> kit::Screen* {
        if (index == 0)
            return new ReplyScreen();
        if (index == 3)
            return new SearchScreen(false);
        return ContentsScreen::forControlBar(index);
    });
    HomeRoutes::screen(kTileSettings) = [] { return new SettingScreen(); };
    // With no screen to push from, nothing is opened.
    ContentsScreen::defaultOpenSettings() = [](kit::Screen* from) -> QCoro::Task<> {
        if (from)
            co_await from->push(new SettingScreen());
    };
    installParentalLock();
    installWindowDialogs();
    // Returns true once the frame is connected to repaint on each ThemeBloc state change; false
    // when there is no locator or no theme bloc to follow.
    BackgroundWidget::setRedrawWatch([](BackgroundWidget* frame) {
        BlocLocator* locator = BlocLocator::of(frame);
        ThemeBloc* theme = locator ? locator->find<ThemeBloc>() : nullptr;
        if (!theme)
            return false;
        QObject::connect(theme, &BlocBase::stateChanged, frame, qOverload<>(&QWidget::update));
        return true;
    });
}

namespace {

// Tells TextStyle whether the resolved locale's script joins its letters; without the service
// nothing changes.
void followInterfaceScript() {
    if (const auto* service = LocalizationService::instance())
        TextStyle::setJoiningInterface(
            scriptJoinsLetters(service->resolvedLocale().toLocale().script()));
}

}  // namespace

MyApp::MyApp(MyAppOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_storage(ServiceRegistry::instance().get<StorageRepository>()) {
    g_instance = this;
    // The stored decoder choice is applied before any screen exists.
    SettingPlayerWidget::applyDecoder(SettingPlayerWidget::storedDecoder(&m_storage));
    // A locale given in the options wins over the system locale.
    settleLanguage(m_options.systemLocale ? m_options.systemLocale
                                          : std::optional<QLocale>(QLocale::system()));

    // The seven holders, in the root element's order; each is made at its first lookup.
    m_locator = std::make_unique<BlocLocator>();
    // Injected holders replace the defaults entirely.
    if (m_options.provideStateHolders)
        m_options.provideStateHolders(*m_locator);
    else
        provideDefaultHolders();
    // Made the default right after it is filled, before the screens and the window are set up.
    BlocLocator::setDefault(m_locator.get());
    registerScreens();

    // A service is created, owned by this app, only if none exists yet.
    if (!LocalizationService::instance())
        new LocalizationService(this);
    // Before the screens rebuild for a new language: a joining script is drawn without letter spacing.
    JoiningTextStyle::install();
    // Applied once now, then again on every language change.
    followInterfaceScript();
    connect(LocalizationService::instance(), &LocalizationService::languageChanged, this,
            &followInterfaceScript);

    auto* window = new WindowShell();
    m_window.reset(window);
    window->setWindowTitle(QStringLiteral("Vexaro"));
    window->setStyleSheet(QString::fromLatin1(kAppStyleSheet));
    // Attaches the holders to the window.
    m_locator->install(window);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    m_routes = new kit::RouteStack(window);
    column->addWidget(m_routes);
    // The overlay host sits on the window but outside the layout, so it does not take a share of
    // the route stack's space.
    m_overlays = new kit::OverlayHost(window);
    m_keyRouter = new kit::KeyRouter(this);

    connect(LocalizationService::instance(), &LocalizationService::languageChanged, m_routes,
            &kit::RouteStack::retranslateAll);
    connect(LocalizationService::instance(), &LocalizationService::languageChanged, m_overlays,
            &kit::OverlayHost::retranslateAll);
    // A change in the LocalizationBloc's state re-applies the interface language, and
    // applyLanguage below sets it once at start.
    if (auto* localization = m_locator->find<LocalizationBloc>())
        connect(localization, &BlocBase::stateChanged, this, &MyApp::applyLanguage);
    applyLanguage();

    // The hooks are installed before the splash, so the run it starts can already reach showHome
    // and showNoConnect.
    installHooks();
    showSplash();
}

MyApp::~MyApp() {
    // Hooks go first, so no callback reaches an app that is partly torn down.
    UiHooks::instance().clear();
    // Screens go before the holders they watch.
    m_window.reset();
    // The default locator is cleared only if it is this app's.
    if (BlocLocator::defaultLocator() == m_locator.get())
        BlocLocator::setDefault(nullptr);
    // Runs and selection holders were built over *m_locator, so they go before it.
    m_runs.clear();
    m_selectionHolders.reset();
    m_locator.reset();
    if (g_instance == this)
        g_instance = nullptr;
}

MyApp* MyApp::instance() { return g_instance; }

QWidget* MyApp::window() const { return m_window.get(); }

kit::Overlay* MyApp::noConnectDialog() const { return m_noConnect.data(); }

void MyApp::settleLanguage(const std::optional<QLocale>& system) {
    const QString stored = m_storage.getCoreData(QLatin1String(keys::kLanguageCode));
    m_startupCode = chooseStartupLanguage(stored, system);
    // Only when nothing was stored is the chosen code saved, so later starts reuse it.
    if (stored.isEmpty())
        m_storage.saveCoreData(QLatin1String(keys::kLanguageCode), m_startupCode);
    // The startup code becomes the process-wide language code read by date formatting and the
    // clock.
    AppConstants::LANGUAGE_CODE = m_startupCode;
}

QString MyApp::interfaceLanguageCode() const {
    auto* localization = m_locator->find<LocalizationBloc>();
    // Passes the bloc's selected code, or an empty string without the bloc, together with the
    // startup code.
    return views::interfaceLanguageCode(
        localization ? localization->state().selectedCode : QString(), m_startupCode);
}

void MyApp::applyLanguage() {
    if (auto* service = LocalizationService::instance())
        service->setLanguageCode(interfaceLanguageCode());
}

void MyApp::provideDefaultHolders() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    m_contentSource = std::make_unique<ContentRepositorySource>(registry.get<ContentRepository>());
    m_selectionHolders = std::make_unique<ShellHolders>(*m_locator);
    ShellHolders* holders = m_selectionHolders.get();
    AppBlocServices services{registry.get<PlayerRepository>(), m_storage, *m_contentSource};
    // Selection goes through PlaylistRepository with the long-lived selection holders, not a run's
    // holders.
    services.selectPlaylist = [holders](BlocLocator*, QString playlistId) -> QCoro::Task<bool> {
        co_return co_await ServiceRegistry::instance().get<PlaylistRepository>().select(
            holders, std::move(playlistId), false);
    };
    services.seasonLabel = [](const QString& number) {
        const AppLocalizations* l = AppLocalizations::of();
        // Without localizations the label is in English: "2" gives "Season 2".
        return l ? l->seasonLabel(number) : QStringLiteral("Season ") + number;
    };
    provideAppBlocs(*m_locator, std::move(services));
}

void MyApp::installHooks() {
    ServiceRegistry& registry = ServiceRegistry::instance();
    // The PIN prompt, toasts, yes/no questions and the busy dialog are the utility repository's.
    if (registry.isRegistered<UtilRepository>())
        registry.get<UtilRepository>().installHooks(m_window.get());
    // Starts from the installed hooks, so those set by the utility repository are kept and only
    // three are replaced.
    UiHooks::Hooks hooks = UiHooks::instance().hooks();
    // A QPointer, so a hook called after the app is gone does nothing.
    QPointer<MyApp> self(this);
    hooks.showHome = [self] {
        if (self)
            self->runWantsHome();
    };
    hooks.showSplash = [self] {
        if (self)
            self->showSplash();
    };
    hooks.showNoConnect = [self](UiHooks::Action onReload) {
        if (self)
            self->showNoConnect(std::move(onReload));
    };
    UiHooks::instance().install(std::move(hooks));
}

void MyApp::showSplash() {
    // A new run begins: every older one is stale from here on.
    ++m_runToken;
    m_homeShownForRun = false;
    m_currentRun.clear();
    // An open no-connect overlay is closed, since the new run starts over.
    if (m_noConnect)
        m_noConnect->finish();
    // The splash gets a callback that starts a run only when startRun is set.
    auto initInfo =
        m_options.startRun
            ? SplashScreen::InitInfo([this](SplashScreen* splash) { this->initInfo(splash); })
            : SplashScreen::InitInfo();
    // replaceAll drops every screen on the stack, so the splash is the only one left.
    m_routes->replaceAll(new SplashScreen(std::move(initInfo), &m_storage));
    emit screenShown(QStringLiteral("splash"));
}

void MyApp::showHome() {
    m_routes->replaceAll(new HomeScreen());
    emit screenShown(QStringLiteral("home"));
}

void MyApp::runWantsHome() {
    // Only the newest run's own selection leads home, and only once.
    if (!m_currentRun || !m_currentRun->selected() || m_homeShownForRun)
        return;
    m_homeShownForRun = true;
    showHome();
}

void MyApp::showNoConnect(std::function<void()> onReload) {
    // Only one overlay at a time: a request while one is shown is dropped, along with its
    // onReload.
    if (m_noConnect)
        return;
    kit::OverlayOptions options;
    // The overlay cannot be dismissed and fills the window.
    options.dismissible = false;
    options.fill = true;
    m_noConnect = m_overlays->present(new NoConnectView(std::move(onReload)), options);
    // Closed counts as gone at once (the overlay itself is deleted later): a Reload that fails
    // again must be able to show a new one.
    connect(m_noConnect, &kit::Overlay::closed, this, [this] { m_noConnect.clear(); });
    emit noConnectShown();
}

ShellHolders* MyApp::beginRun() {
    // The token is captured now, so the predicate is true only while the app is alive and no newer
    // splash has run.
    const quint64 token = m_runToken;
    QPointer<MyApp> self(this);
    auto run = std::make_unique<ShellHolders>(
        *m_locator, [self, token] { return self && self->m_runToken == token; });
    m_currentRun = run.get();
    // The run is owned by m_runs, so the raw pointer handed out stays valid while the coroutines
    // hold it.
    m_runs.push_back(std::move(run));
    return m_currentRun.data();
}

void MyApp::initInfo(SplashScreen* splash) {
    ShellHolders* holders = beginRun();

    QPointer<SplashScreen> alive(splash);
    StorageRepository* storage = &m_storage;
    // A lambda with no captures that takes its values as parameters, which a coroutine copies into
    // its own frame, so they outlive the first suspension.
    auto start = [](QPointer<SplashScreen> alive, ShellHolders* holders,
                    StorageRepository* storage) -> QCoro::Task<> {
        DeviceIdentity identity(*storage);
        const bool found = co_await identity.getDeviceId();
        // Stops when no device id is found, the splash has gone, or a newer run has begun.
        if (!found || !alive || !holders->isCurrent())
            co_return;
        // Not awaited: the run goes on by itself and ends with the home screen.
        ServiceRegistry::instance().get<PlaylistRepository>().load(holders);
    };
    // The task is not awaited.
    start(alive, holders, storage);
}

int runShell(MyAppOptions options) {
    int code = 0;
    {
        MyApp app(std::move(options));
        QWidget* window = app.window();
        // For this window the minimum is raised to 1280x720 and it is centred, so restoring from
        // maximised gives a centred 1280x720 window.
        window->setMinimumSize(1280, 720);
        window->resize(1280, 720);
        if (QScreen* screen = window->screen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->showMaximized();
        code = QApplication::exec();
    }
    // Called only after the app has been destroyed at the end of the block.
    ProcessExit::finish();
    return code;
}

}  // namespace vexaro::views
