/*
 * Runs the services program named by VEXARO_SERVICES as a child process and checks it only from
 * outside: its help text, its one-line refusals of bad arguments, the env file it writes and the
 * HTTP answers it serves. RunningServices starts the program with the given arguments and keeps
 * its first output line. base() turns a line of the form "listening URL" into the URL that fetch()
 * then requests with a time limit. The child is terminated, or killed if it lingers, when the
 * wrapper leaves scope.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using vexaro::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

QString program() { return qEnvironmentVariable("VEXARO_SERVICES"); }

// Runs vexaro-services with `args` and waits for its listening line.
class RunningServices {
public:
    explicit RunningServices(const QStringList& args) {
        process.start(program(), args);
        process.waitForStarted(5000);
        // Ends on a first line or on the process exiting, so a program that dies at once does not
        // hold the test for the full 10 s; in that case line stays empty.
        waitUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
                  10s);
        line = QString::fromUtf8(process.readLine()).trimmed();
    }
    // Terminates first and kills only if the process is still running after 3 s; the last wait
    // lets a killed process finish.
    ~RunningServices() {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    // Drops the 10 characters of "listening " to keep the URL; any other first line, an empty one
    // included, gives an empty base, which the tests assert on.
    QString base() const { return line.startsWith("listening ") ? line.mid(10) : QString(); }

    QProcess process;
    QString line;
};

// Returns the body, or an empty array when no reply finished within limitMs; finished tells these
// apart, since an empty body can also be a real answer.
QByteArray fetch(QNetworkAccessManager& nam, const QString& url, bool* finished = nullptr,
                 int limitMs = 5000) {
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(url))));
    const bool done =
        waitUntil([&] { return reply->isFinished(); }, std::chrono::milliseconds(limitMs));
    if (finished)
        *finished = done;
    return done ? reply->readAll() : QByteArray();
}

TEST(ServicesProgramTest, HelpListsEveryScenario) {
    QProcess p;
    p.start(program(), {"--help"});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* name : {"normal", "large", "loose", "html403", "truncated-json", "hang",
                             "portal-down", "portal-garbage"})
        EXPECT_TRUE(help.contains(QLatin1String(name))) << name;
    for (const char* option : {"--scenario", "--port", "--media-dir", "--env-out"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;

    EXPECT_TRUE(help.startsWith("Usage: vexaro-services [options]")) << help.toStdString();
}

// A refusal is one line that names the tool and what it refuses, as the other tools say it.
TEST(ServicesProgramTest, RefusalsNameTheMistake) {
    struct Case {
        QStringList args;
        const char* says;
    };
    for (const Case& c :
         {Case{{"--scenario", "nonsense"}, "unknown scenario \"nonsense\""},
          Case{{"--bogus"}, "unknown option --bogus"}, Case{{"-x"}, "unknown option -x"},
          Case{{"--port", "99999"}, "bad port \"99999\""},
          Case{{"--port", "abc"}, "bad port \"abc\""},
          Case{{"--port"}, "Missing value after '--port'."},
          Case{{"stray"}, "unexpected argument \"stray\""}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess bad;
        bad.start(program(), c.args);
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_EQ(bad.exitCode(), 2);
        const QString err = QString::fromUtf8(bad.readAllStandardError());
        // A refusal must start with the tool's name and the expected words, and hold exactly one
        // newline.
        EXPECT_TRUE(err.startsWith("vexaro-services: " + QString::fromUtf8(c.says)) &&
                    err.count('\n') == 1)
            << err.toStdString();
        EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
    }
}

TEST(ServicesProgramTest, ServesAndWritesAConfigurationForTheApp) {
    QTemporaryDir dir;
    const QString envFile = dir.filePath("demo.env");
    RunningServices services({"--scenario", "normal", "--env-out", envFile});
    ASSERT_FALSE(services.base().isEmpty()) << services.line.toStdString();
    EXPECT_TRUE(services.base().startsWith("http://127.0.0.1:"));

    QFile file(envFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString env = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(env.contains("API_URL=" + services.base() + "\n"));
    EXPECT_TRUE(env.contains("APP_VERSION="));
    const qsizetype keyAt = env.indexOf("TMDB_KEY=");
    ASSERT_GE(keyAt, 0);
    // Takes the value between "TMDB_KEY=" (9 characters) and the next newline: with keyAt 40 and
    // the newline at 60 this is mid(49, 11).
    const QString key = env.mid(keyAt + 9, env.indexOf('\n', keyAt) - keyAt - 9);
    EXPECT_FALSE(key.isEmpty());

    QNetworkAccessManager nam;
    const QJsonObject login =
        QJsonDocument::fromJson(
            fetch(nam, services.base() + "/player_api.php?username=vexaro&password=demo1234"))
            .object();
    EXPECT_EQ(login.value("user_info").toObject().value("auth").toInt(), 1);
    EXPECT_TRUE(
        QJsonDocument::fromJson(fetch(nam, services.base() + "/3/movie/550/credits?api_key=" + key))
            .object()
            .contains("cast"));
}

TEST(ServicesProgramTest, HangScenarioAcceptsAndNeverAnswers) {
    RunningServices services({"--scenario", "hang"});
    ASSERT_FALSE(services.base().isEmpty());
    QNetworkAccessManager nam;
    // Starts true, so the check below passes only if fetch reports that the limit ran out.
    bool finished = true;
    fetch(nam, services.base() + "/player_api.php?username=vexaro&password=demo1234", &finished,
          1000);
    EXPECT_FALSE(finished);
}

}  // namespace
