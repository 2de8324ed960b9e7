// The process ends cleanly while its network work is in flight: pictures being fetched, an https
// stream's redirect check on a player's event thread and a list request on the HTTP thread. Each
// network manager and each thread with an event loop ends before the application object; one that
// outlives it delivers an event through a destroyed object. The child run is this program itself,
// ending through the same test main as every test program.

#include "local_services.h"
#include "media/mpv_library.h"
#include "shared/config/env_config.h"
#include "media/player.h"
#include "shared/http/http_thread.h"
#include "shared/widgets/picture_loader.h"

#include "loopback_http_server.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

constexpr char kChildVariable[] = "VEXARO_QUIT_CHILD";
constexpr char kInFlight[] = "all in flight";

// What the app has under way when the user quits; the process then leaves main.
TEST(QuitInFlightTest, Child) {
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "run by QuitInFlightTest.EndsCleanly";
    QString error;
    ASSERT_TRUE(media::startMediaEngine(&error)) << error.toStdString();

    // Both servers stay until the process ends, so nothing they hold ends before the quit.
    auto* server = new loopback::LoopbackHttpServer(qApp);
    ASSERT_TRUE(server->listen());
    server->routePrefix(QStringLiteral("/hang/"), [](const loopback::HttpRequest&) {
        return loopback::HttpResponse::hang();
    });
    // Accepts and never answers: the redirect check waits for its TLS handshake.
    auto* silent = new QTcpServer(qApp);
    ASSERT_TRUE(silent->listen(QHostAddress::LocalHost));
    static QList<QTcpSocket*> held;
    QObject::connect(silent, &QTcpServer::pendingConnectionAvailable, silent, [silent] {
        while (QTcpSocket* socket = silent->nextPendingConnection())
            held.append(socket);
    });

    // Pictures of a window that lives until the application object goes.
    auto* window = new QObject(qApp);
    for (int i = 0; i < PictureLoader::kParallel + 2; ++i)
        ASSERT_TRUE(PictureLoader::fetch(
            server->url(QStringLiteral("/hang/%1.png").arg(i)).toString(), {}, window));

    media::PlayerConfiguration configuration;
    configuration.audioOutput = QStringLiteral("null");
    auto player = std::make_unique<media::Player>(configuration);
    player->open(
        media::MediaItem(QStringLiteral("https://127.0.0.1:%1/live.ts").arg(silent->serverPort())));

    auto lists = std::make_unique<HttpThread>();
    auto list = [&]() -> QCoro::Task<> {
        co_await lists->get(server->url(QStringLiteral("/hang/list.json")), {});
    };
    auto running = list();

    ASSERT_TRUE(testing::waitUntil(
        [&] { return !held.isEmpty() && server->requestCount() >= PictureLoader::kParallel + 1; },
        30s))
        << held.size() << " redirect check connections, " << server->requestCount() << " requests";
    ASSERT_EQ(PictureLoader::running(), PictureLoader::kParallel);
    std::printf("%s\n", kInFlight);
    std::fflush(stdout);
    // The screens and the repositories go, as they do when the window closes: the player while
    // its redirect check waits, the HTTP thread with its request under way.
    player.reset();
    lists.reset();
}

TEST(QuitInFlightTest, EndsCleanly) {
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    const int runs = std::max(1, qEnvironmentVariableIntValue("QUIT_IN_FLIGHT_RUNS"));
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=QuitInFlightTest.Child")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        EXPECT_TRUE(out.contains(QLatin1String(kInFlight))) << out.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("Sanitizer")) ||
                     err.contains(QLatin1String("runtime error")))
            << err.toStdString();
    }
}

// The app itself, told to quit (SIGTERM, as the session ends it) while its provider has its
// login and list requests hanging and the home screen's pictures load.
TEST(QuitInFlightTest, AppEndsCleanlyWithRequestsHanging) {
    QFile assetFile(qEnvironmentVariable("VEXARO_ENV_ASSET"));
    ASSERT_TRUE(assetFile.open(QIODevice::ReadOnly));
    const QString asset = QString::fromUtf8(assetFile.readAll());
    services::ServicesOptions options;
    options.portalAlphabet = EnvConfig::parse(asset).value("DATA_ENCODE_ALPHABET");
    options.scenario = services::Scenario::Hang;
    services::LocalServices provider(options);
    ASSERT_TRUE(provider.start(0, loopback::LoopbackHttpServer::Threading::OwnThread));
    QTemporaryDir home;
    QFile env(home.filePath("demo.env"));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    env.write(provider.envText(asset).toUtf8());
    env.close();

    const int runs = std::max(1, qEnvironmentVariableIntValue("QUIT_IN_FLIGHT_RUNS"));
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        QProcess app;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", home.path());
        e.insert("XDG_DATA_HOME", home.filePath("data"));
        e.insert("XDG_CONFIG_HOME", home.filePath("config"));
        e.insert("XDG_CACHE_HOME", home.filePath("cache%1").arg(run));
        e.insert("VEXARO_ENV_FILE", home.filePath("demo.env"));
        app.setProcessEnvironment(e);
        const int before = int(provider.server().requests().size());
        app.start(qEnvironmentVariable("VEXARO_APP"));
        ASSERT_TRUE(app.waitForStarted());
        // The provider has been asked (and hangs), and the home pictures were asked for.
        const auto asked = [&](const QString& prefix) {
            const QList<loopback::HttpRequest> all = provider.server().requests();
            return std::any_of(
                all.begin() + before, all.end(),
                [&](const loopback::HttpRequest& r) { return r.path.startsWith(prefix); });
        };
        ASSERT_TRUE(
            testing::waitUntil([&] { return asked("/player_api.php") && asked("/images/"); }, 90s))
            << app.readAllStandardError().toStdString();
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(60000));
        const QString err = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(app.exitCode(), 128 + SIGTERM) << err.toStdString();
        EXPECT_FALSE(err.contains(QLatin1String("Sanitizer")) ||
                     err.contains(QLatin1String("runtime error")))
            << err.toStdString();
    }
}

}  // namespace
}  // namespace vexaro

// Freed memory is overwritten, so a use after free inside the (uninstrumented) toolkit crashes
// the child instead of passing unseen.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "max_free_fill_size=65536:free_fill_byte=190";
}
#endif
