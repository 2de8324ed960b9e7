#include "app_main.h"

#include "logger_setup.h"
#include "shared/config/env_config.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

namespace vexaro {

namespace {

// The application data folder + "/localData", private to the user.
QString prepareDataFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = base + QStringLiteral("/localData");
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

void showMainWindow(QWidget& window) {
    window.setWindowTitle(QStringLiteral("Vexaro"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setMinimumSize(1280, 720);
    window.resize(1280, 720);
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.showMaximized();
}

}  // namespace

int runVexaro(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("Vexaro"));
    QApplication app(argc, argv);
    const bool exitAfterStart = app.arguments().contains(QStringLiteral("--exit-after-start"));

    initRootLogger();

    const QString dataPath = prepareDataFolder();
    Q_UNUSED(dataPath);

    QString error;
    auto config = EnvConfig::loadDefault(&error);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    EnvConfig::setInstance(std::move(*config));

    QLabel window(QStringLiteral("Vexaro"));
    window.setAlignment(Qt::AlignCenter);
    window.setStyleSheet(QStringLiteral("background:#161320;color:white;font-size:32px;"));
    showMainWindow(window);

    if (exitAfterStart)
        QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
    return app.exec();
}

}  // namespace vexaro
