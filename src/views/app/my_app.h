#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vexaro {
class BlocLocator;
class ContentSource;
class StorageRepository;
namespace kit {
class KeyRouter;
class Overlay;
class OverlayHost;
class RouteStack;
}  // namespace kit
}  // namespace vexaro

namespace vexaro::views {

class ShellHolders;
class SplashScreen;

struct MyAppOptions {
    // Registers the seven state holders on the locator. Empty: the holders over the service
    // registry's repositories, with PlayListBloc's selection running PlaylistRepository::select.
    std::function<void(BlocLocator&)> provideStateHolders;
    // The system locale the language choice reads; empty: QLocale::system().
    std::optional<QLocale> systemLocale;
    // The splash screen starts the start-up run (tests of the window alone turn it off).
    bool startRun = true;
};

// The root element: settles the interface language, provides the seven state holders to
// everything in the window, hosts the route stack and the dialogs in the one main window
// (title "Vexaro"), fills in the hooks the data layer calls, and shows the splash screen first.
//
// Needs the start-up sequence done: the service registry with its repositories, the local store
// with the core box, the configuration, and the application object. One per process; UI thread
// only. The window is not shown here: the start-up sequence sizes and shows it.
class MyApp : public QObject {
    Q_OBJECT

public:
    explicit MyApp(MyAppOptions options = {}, QObject* parent = nullptr);
    ~MyApp() override;

    static MyApp* instance();

    QWidget* window() const;
    kit::RouteStack* routes() const { return m_routes; }
    kit::OverlayHost* overlays() const { return m_overlays; }
    BlocLocator& locator() const { return *m_locator; }

    // The language the process started in ("de", "en", ...).
    const QString& startupLanguageCode() const { return m_startupCode; }
    // The code the interface shows now: the language holder's choice, else the start-up code.
    QString interfaceLanguageCode() const;

    // Replaces every route with a new splash screen, which starts a new start-up run.
    void showSplash();
    // Replaces every route with the home screen.
    void showHome();
    // The no-connection view in a dialog a click outside does not close.
    void showNoConnect(std::function<void()> onReload);

    // Starts the bookkeeping of a new start-up run for the newest splash screen: the holders the
    // portal client gets for it, which drop everything once a newer run has begun.
    ShellHolders* beginRun();

    // Token of the newest splash screen's start-up run; older runs are stale.
    quint64 runToken() const { return m_runToken; }
    // The no-connection dialog while it is open.
    kit::Overlay* noConnectDialog() const;

signals:
    // The route stack now holds only the screen named ("splash", "home").
    void screenShown(const QString& name);
    void noConnectShown();

private:
    void settleLanguage(const std::optional<QLocale>& system);
    void provideDefaultHolders();
    void registerScreens();
    void applyLanguage();
    void installHooks();
    // The start-up run of `splash`: the device identifier, then the portal client's load with
    // holders that carry this run's token.
    void initInfo(SplashScreen* splash);
    // The start-up run asks for the home screen; only the newest run's selection may lead there.
    void runWantsHome();

    MyAppOptions m_options;
    StorageRepository& m_storage;
    QString m_startupCode;
    std::unique_ptr<BlocLocator> m_locator;
    std::unique_ptr<ContentSource> m_contentSource;
    std::unique_ptr<QWidget> m_window;
    kit::RouteStack* m_routes = nullptr;
    kit::OverlayHost* m_overlays = nullptr;
    kit::KeyRouter* m_keyRouter = nullptr;
    QPointer<kit::Overlay> m_noConnect;

    quint64 m_runToken = 0;
    bool m_homeShownForRun = false;
    QPointer<ShellHolders> m_currentRun;
    // The portal client may still hold the holders of an older run, so they stay alive.
    std::vector<std::unique_ptr<ShellHolders>> m_runs;
    std::unique_ptr<ShellHolders> m_selectionHolders;
};

// Builds the root element, shows its window maximised at 1280x720 (centred, minimum 1280x720)
// and runs the event loop; returns the exit code. The start-up sequence must have run.
int runShell(MyAppOptions options = {});

}  // namespace vexaro::views
