/*
 * Runs the headless tool: rejects any argument other than --help or -h, forces the offscreen
 * platform unless the caller chose one, sets up logging, the application and signal handling, then
 * runs the start-up sequence without the media engine. On success it fills a BlocLocator with the
 * state holders, makes it the default, starts a HeadlessHost on it and runs the event loop until
 * the host ends it. Teardown order matters: the default locator is cleared while the locator still
 * exists, and the service registry and app teardown run only after the locator and host have been
 * destroyed.
 */
#include "app_main.h"
#include "blocs/bloc/bloc_locator.h"
#include "headless_host.h"
#include "logger_setup.h"
#include "shared/config/app_teardown.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include "shared/config/huge_page_heap.h"

namespace {

constexpr char kUsage[] =
    "Usage: vexaro-headless\n"
    "Runs the start-up and the start-up run with every state holder but no screens, against the\n"
    "configured portal and the user's data folder (VEXARO_ENV_FILE names another configuration,\n"
    "such as the one vexaro-services --env-out writes). Prints one JSON line per state and reads "
    "one\n"
    "command per line on standard input:\n"
    "\n"
    "  playlists                  list the playlists: their ids, titles, which one is selected\n"
    "  select ID                  select the playlist ID\n"
    "  guide INDEX                the programme guide of the channel at INDEX (0 is the first)\n"
    "  url INDEX                  the stream URL of the channel at INDEX (holds credentials)\n"
    "  add TYPE TITLE URL         add a playlist through the portal; TYPE is general (an M3U "
    "list's\n"
    "                             URL) or xc (a provider account's URL)\n"
    "  edit ID TYPE TITLE URL     change a playlist through the portal\n"
    "  delete ID                  delete a playlist through the portal\n"
    "  values                     print the app-wide values (secrets as set/not set)\n"
    "  reload                     run the start-up again after a no-connection view\n"
    "  help                       print this list\n"
    "  quit                       end once every answer has been printed\n"
    "\n"
    "Commands given before the start-up run has ended wait for it (a \"waiting\" line says so);\n"
    "help, values and quit answer at once. A failed command answers \"ok\": false with an "
    "\"error\"\n"
    "that says why. A TITLE or URL with spaces is written with %20. End of input works as quit:\n"
    "the answers still due are printed first.\n";

}  // namespace

int main(int argc, char** argv) {
    // Arguments are checked before anything is set up; the first non-help argument ends the
    // process with exit code 2, and a help flag ends it with 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "vexaro-headless: unknown option %s (see --help)\n", argv[i]);
        return 2;
    }
    vexaro::useHugePageHeap(argv);
    // No screens: the window system is never asked for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vexaro::initRootLogger();
    QApplication::setApplicationName(QStringLiteral("Vexaro"));
    QApplication app(argc, argv);
    vexaro::ProcessExit::installSignalHandlers();

    QString error;
    vexaro::StartupOptions options;
    options.mediaEngine = false;
    // A nonzero result becomes the process exit code once the error text is printed;
    // ProcessExit::finish still runs on this path.
    if (const int failed = vexaro::runStartupSequence(options, &error); failed != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        vexaro::ProcessExit::finish();
        return failed;
    }

    int code = 0;
    {
        vexaro::BlocLocator locator;
        vexaro::provideStateHolders(locator);
        vexaro::BlocLocator::setDefault(&locator);
        vexaro::HeadlessHost host(locator);
        host.start();
        code = app.exec();
        vexaro::ProcessExit::finish();
        // Cleared before the locator leaves scope, so the default never points at a destroyed
        // locator.
        vexaro::BlocLocator::setDefault(nullptr);
    }
    vexaro::ServiceRegistry::instance().reset();
    vexaro::AppTeardown::run();
    return code;
}
