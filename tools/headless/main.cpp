#include "app_main.h"
#include "blocs/bloc/bloc_locator.h"
#include "headless_host.h"
#include "logger_setup.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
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
        vexaro::BlocLocator::setDefault(nullptr);
    }
    vexaro::ServiceRegistry::instance().reset();
    return code;
}
