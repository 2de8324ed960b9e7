#pragma once

#include <functional>

namespace vexaro {

// Every way the process ends goes through here, so that work which must not be lost (the store's
// pending writes) is finished first: a confirmed exit, the no-connection Exit, the updater, and
// SIGTERM, SIGINT or SIGHUP. UI thread only, except where noted.
class ProcessExit {
public:
    // Registers work to run once before the process ends (newest first).
    static void addFinisher(std::function<void()> finisher);
    // Runs the finishers now, each once; later calls run only finishers added since.
    static void finish();
    // Runs the finishers and ends the event loop with `code` (the caller returns from exec());
    // without a running loop the process exits at once.
    static void exitProcess(int code);
    // Turns SIGTERM, SIGINT and SIGHUP into exitProcess(128 + signal) on the UI thread. Call once,
    // after the application object exists.
    static void installSignalHandlers();
};

}  // namespace vexaro
