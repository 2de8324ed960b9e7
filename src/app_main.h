#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

namespace vexaro {

class BlocLocator;
class PlaylistHolders;

// The composition root: builds the services in start-up order and hands each its dependencies.

// Registers the service registry's entries: the asynchronous AppConfig, then the lazy
// UtilRepository (when its library is built), PlaylistRepository, StorageRepository,
// PlayerRepository, ContentRepository and DataEncodeRepository. Completes when the
// asynchronous entries are ready.
QCoro::Task<> getItSetUp();

struct StartupOptions {
    // Load libmpv (the app); hosts without playback leave it out.
    bool mediaEngine = true;
};

// Exit codes of a start-up that ends early.
inline constexpr int kExitMediaEngine = 2;
inline constexpr int kExitStoreLocked = 3;
inline constexpr int kExitStore = 4;
inline constexpr int kExitConfig = 5;

// The start-up sequence up to the window: media engine, logging, registry, APP_TYPE, data
// folder, store and core box, ".env" and its values, the HTTP override, fonts and messages.
// Needs the application object. On failure returns the exit code and sets "*error" to the
// one line to print; 0 on success.
int runStartupSequence(const StartupOptions& options, QString* error);

// The seven state holders (LocalizationBloc, PlayListBloc, EpisodsBloc, UserBloc, ContentBloc,
// ThemeBloc, NotificationBloc), each made at its first lookup, with PlayListBloc's selection
// running PlaylistRepository::select. Needs getItSetUp.
void provideStateHolders(BlocLocator& locator);

// The holders of `locator` as the portal client sees them; one per locator, owned by it.
PlaylistHolders* playlistHolders(BlocLocator& locator);

// What the splash screen does each time it starts: the app-wide values from the core box, the
// device identifier, then the portal client's load (not awaited).
QCoro::Task<> startStartupRun(BlocLocator& locator);

// The start-up sequence, then the shell's root element and the event loop (a placeholder window
// and the start-up run without screens in builds without the shell); returns the process's exit
// code. "--exit-after-start" ends the process once start-up has finished (used by tests).
int runVexaro(int argc, char** argv);

}  // namespace vexaro
