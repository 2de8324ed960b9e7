// The programs as a user runs them: vexaro-headless through the start-up run against the local
// services, and vexaro's process rules (a second instance, ending on a signal).
#include "arka/arka.h"
#include "local_services.h"
#include "shared/config/env_config.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::LoopbackHttpServer;
using services::LocalServices;
using testing::waitUntil;

// Reads a whole file as UTF-8; a file that cannot be opened gives empty text.
QString readText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Each test gets a fresh temporary home and its own local services. SetUp writes demo.env there
// from the configuration asset, with the services' addresses filled in by envText. prepare then
// points a child's HOME, XDG folders and VEXARO_ENV_FILE at that home, so its data, config and
// cache land inside it.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString asset = readText(qEnvironmentVariable("VEXARO_ENV_ASSET"));
        services::ServicesOptions options;
        // The services get the same DATA_ENCODE_ALPHABET value that the app will read from the
        // written env file.
        options.portalAlphabet = EnvConfig::parse(asset).value("DATA_ENCODE_ALPHABET");
        m_services = std::make_unique<LocalServices>(options);
        // The test blocks on its children at times; the server must answer meanwhile.
        ASSERT_TRUE(m_services->start(0, LoopbackHttpServer::Threading::OwnThread));
        // The file is written only after start succeeds, since envText is asked of the running
        // services.
        QFile env(m_home.filePath("demo.env"));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(m_services->envText(asset).toUtf8());
        env.close();
    }

    void prepare(QProcess& process) const {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        // The offscreen platform plugin lets the app run with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VEXARO_ENV_FILE", m_home.filePath("demo.env"));
        process.setProcessEnvironment(env);
    }

    // Where the app keeps its lock and box files, under the XDG_DATA_HOME that prepare sets.
    QString dataFolder() const { return m_home.filePath("data/Vexaro/localData"); }

    QTemporaryDir m_home;
    std::unique_ptr<LocalServices> m_services;
};

// The environment a running child was last started with (after any start of its own).
QList<QByteArray> startEnvironment(const QProcess& process) {
    // A Linux process's environ shows the environment of its last exec, so a child that restarts
    // itself shows the new one. Entries are NUL-separated, and the trailing NUL leaves an empty
    // last item.
    QFile file(QStringLiteral("/proc/%1/environ").arg(process.processId()));
    file.open(QIODevice::ReadOnly);
    return file.readAll().split('\0');
}

// The active mode is the bracketed word in the file, as in always [madvise] never. A missing file
// counts as no, and the huge-page checks later are then skipped.
bool kernelGivesHugePagesOnRequest() {
    QFile mode("/sys/kernel/mm/transparent_hugepage/enabled");
    if (!mode.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = mode.readAll();
    return line.contains("[madvise]");
}

// Reads JSON lines from a running process as they come.
struct LineReader {
    // Output is parsed whenever the process signals it, so lines accumulate while the test waits.
    explicit LineReader(QProcess& p) : process(p) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { pump(); });
    }
    void pump() {
        buffer += process.readAllStandardOutput();
        // A line is taken only once its newline has come; a partial tail stays in the buffer for
        // the next pump.
        for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            // A line that is not a JSON object fails the test but is still stored, as an empty
            // object, so the list keeps one entry per line.
            EXPECT_TRUE(doc.isObject()) << line.toStdString();
            lines.append(doc.object());
        }
    }
    bool has(const std::function<bool(const QJsonObject&)>& pred) const {
        return std::any_of(lines.begin(), lines.end(), pred);
    }
    // Compares as strings, so a field holding a number or boolean never matches; matches keep
    // their arrival order.
    QList<QJsonObject> where(const QString& field, const QString& value) const {
        QList<QJsonObject> out;
        for (const auto& l : lines)
            if (l.value(field).toString() == value)
                out.append(l);
        return out;
    }
    QProcess& process;
    QByteArray buffer;
    QList<QJsonObject> lines;
};

TEST_F(ProcessTest, HeadlessHostRunsTheStartupRunAndTakesCommands) {
    QProcess host;
    prepare(host);
    // Created before start, so no output is missed.
    LineReader out(host);
    // A user's own allocator tunables are kept as they stand.
    QProcessEnvironment env = host.processEnvironment();
    env.insert("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0");
    host.setProcessEnvironment(env);
    host.start(qEnvironmentVariable("VEXARO_HEADLESS"));
    ASSERT_TRUE(host.waitForStarted());

    auto loaded = [&out] {
        return out.has([](const QJsonObject& l) {
            return l.value("holder") == "ContentBloc" && l.value("status") == "LOADED";
        });
    };
    // Both the loaded content state and the home stage line must be seen before the checks below.
    ASSERT_TRUE(waitUntil([&] { return loaded() && !out.where("stage", "home").isEmpty(); }, 60s))
        << host.readAllStandardError().toStdString();
    // The app's environment at its last exec still holds the user's value, so it did not restart
    // itself with its own tunable.
    EXPECT_TRUE(startEnvironment(host).contains("GLIBC_TUNABLES=glibc.malloc.hugetlb=0"));

    // The stages in the order of the run, each with the app-wide values.
    QStringList stages;
    for (const auto& l : out.lines)
        if (l.contains("stage"))
            stages << l.value("stage").toString();
    // Compared as a whole list, so a missing, repeated or reordered stage fails.
    EXPECT_EQ(stages, (QStringList{"start", "device", "portal", "data", "selected", "home"}));
    const QJsonObject home = out.where("stage", "home").front().value("values").toObject();
    EXPECT_EQ(home.value("APP_TYPE"), "Windows");
    EXPECT_FALSE(home.value("DEVICE_ID").toString().isEmpty());
    EXPECT_FALSE(home.value("DEVICE_KEY").toString().isEmpty());
    EXPECT_EQ(home.value("USERNAME"), "vexaro");
    EXPECT_EQ(home.value("IS_M3U"), false);
    // The password never appears among the logged values, though the username does.
    EXPECT_FALSE(home.contains("PASSWORD"));

    // The first PlayListBloc line is the update with the three playlists the services offer; the
    // second is the selection, whose id is deleted at the end.
    const auto playlists = out.where("holder", "PlayListBloc");
    ASSERT_GE(playlists.size(), 2);
    EXPECT_EQ(playlists[0].value("status"), "UPDATED");
    EXPECT_EQ(playlists[0].value("playlists").toInt(), 3);
    EXPECT_EQ(playlists[1].value("status"), "SELECTED");
    const QString selected = playlists[1].value("selected").toString();
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_EQ(out.where("holder", "NotificationBloc").last().value("notifications").toInt(), 2);
    EXPECT_EQ(out.where("holder", "ThemeBloc").last().value("themes").toInt(), 3);
    const auto content = out.where("holder", "ContentBloc");
    EXPECT_EQ(content.front().value("status"), "LOADING");
    EXPECT_GT(content.last().value("channels").toInt(), 0);
    EXPECT_GT(content.last().value("movies").toInt(), 0);

    // url 0 asks for the first channel's stream address. The playlist name is percent-encoded so
    // its space does not split the command, and bogus is an unknown command that must produce an
    // error line.
    host.write("url 0\nguide 0\nadd general My%20List " + m_services->m3uPlaylistUrl().toUtf8() +
               "\nbogus\n");
    ASSERT_TRUE(waitUntil(
        [&] {
            // The wait ends once add and guide are answered and some line carries an error, which
            // the bogus command gives.
            return out.where("command", "add").size() == 1 &&
                   out.has([](const QJsonObject& l) { return l.contains("error"); }) &&
                   out.where("command", "guide").size() == 1;
        },
        30s));
    const QJsonObject url = out.where("command", "url").front();
    EXPECT_TRUE(url.value("url").toString().startsWith(m_services->baseUrl() + "/live/"));
    EXPECT_TRUE(url.value("url").toString().endsWith(".ts"));
    EXPECT_EQ(out.where("command", "guide").front().value("ok"), true);
    EXPECT_GT(out.where("command", "guide").front().value("programs").toInt(), 0);
    EXPECT_EQ(out.where("command", "add").front().value("ok"), true);
    // Adding raises the count from three to four; this state can come after the add answer, hence
    // the wait.
    EXPECT_TRUE(waitUntil([&] {
        return out.where("holder", "PlayListBloc").last().value("playlists").toInt() == 4;
    }));

    // Deleting the selected playlist and then quitting must end with exit code 0 and a successful
    // delete answer.
    host.write("delete " + selected.toUtf8() + "\nquit\n");
    ASSERT_TRUE(host.waitForFinished(30000));
    // Takes any output still buffered when the process ended.
    out.pump();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_EQ(out.where("command", "delete").value(0).value("ok"), true);
}

// Commands sent at once wait for the start-up run, every failure says why, and the end of input
// waits for the answers still due.
TEST_F(ProcessTest, HeadlessCommandsWaitForTheRunSayWhyTheyFailAndEndOfInputWaits) {
    QProcess help;
    // Run without prepare, so with the test's own environment; it only prints usage.
    help.start(qEnvironmentVariable("VEXARO_HEADLESS"), {"--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(usage.contains("TYPE is general") && usage.contains("xc")) << usage.toStdString();
    // The usage names general and xc as playlist types and not m3u, which is why the add m3u below
    // is refused.
    EXPECT_FALSE(usage.contains("m3u")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("playlists")) << usage.toStdString();

    QProcess host;
    prepare(host);
    LineReader out(host);
    host.start(qEnvironmentVariable("VEXARO_HEADLESS"));
    ASSERT_TRUE(host.waitForStarted());
    // All eight commands are written at once, right after start.
    host.write("playlists\nadd m3u My%20List " + m_services->m3uPlaylistUrl().toUtf8() +
               "\nselect no-such-id\nurl 999999\ndelete\nreload\nguide 0\nfrobnicate now\n");
    // Closing stdin ends input at once; the host must still answer every command before it exits.
    host.closeWriteChannel();
    ASSERT_TRUE(host.waitForFinished(120000)) << host.readAllStandardError().toStdString();
    out.pump();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();

    // Each waited for the run and was answered after the home screen.
    ASSERT_FALSE(out.where("screen", "home").isEmpty());
    const auto index = [&out](const QJsonObject& line) { return out.lines.indexOf(line); };
    const qsizetype home = index(out.where("screen", "home").front());
    // Each of the eight commands reports one waiting line.
    EXPECT_EQ(std::count_if(out.lines.begin(), out.lines.end(),
                            [](const QJsonObject& l) { return l.contains("waiting"); }),
              8);
    for (const char* command :
         {"playlists", "add", "select", "url", "delete", "reload", "guide", "frobnicate"}) {
        SCOPED_TRACE(command);
        const auto answers = out.where("command", command);
        ASSERT_EQ(answers.size(), 1);
        EXPECT_GT(index(answers.front()), home);
        // strcmp is non-zero for any other name, so every command except playlists and guide must
        // fail with a reason. The reasons: m3u is not an allowed type, the id is unknown, 999999
        // is past the channels, delete lacks its ID, reload fails too, and frobnicate is unknown.
        if (std::strcmp(command, "playlists") && std::strcmp(command, "guide")) {
            EXPECT_EQ(answers.front().value("ok"), false);
            EXPECT_FALSE(answers.front().value("error").toString().isEmpty());
        }
    }
    const QJsonArray playlists =
        out.where("command", "playlists").front().value("playlists").toArray();
    // The list answer shows the three playlists the services offer, each with an id.
    ASSERT_EQ(playlists.size(), 3);
    for (const QJsonValue& p : playlists)
        EXPECT_FALSE(p.toObject().value("id").toString().isEmpty());
    EXPECT_TRUE(out.where("command", "add").front().value("error").toString().contains("general"));
    EXPECT_TRUE(out.where("command", "select")
                    .front()
                    .value("error")
                    .toString()
                    .contains("no playlist no-such-id"));
    const QString noChannel = out.where("command", "url").front().value("error").toString();
    const int channels = int(out.where("holder", "ContentBloc").last().value("channels").toInt());
    EXPECT_TRUE(noChannel.contains(QStringLiteral("no channel at 999999")))
        << noChannel.toStdString();
    // The error gives the valid range: with 120 channels it ends (0 to 119).
    EXPECT_TRUE(noChannel.endsWith(QStringLiteral("(0 to %1)").arg(channels - 1)))
        << noChannel.toStdString();
    // An unknown command's answer echoes the whole input line.
    EXPECT_EQ(out.where("command", "frobnicate").front().value("line"), "frobnicate now");
    // Every holder's state is written one way: the bare name, as the usage text shows.
    for (const QJsonObject& line : out.lines) {
        if (line.contains("holder")) {
            // A status is written bare, for example LOADED, never with a dotted prefix.
            EXPECT_FALSE(line.value("status").toString().contains('.'))
                << line.value("status").toString().toStdString();
        }
    }
    EXPECT_TRUE(out.where("command", "delete")
                    .front()
                    .value("error")
                    .toString()
                    .startsWith("usage: delete ID"));
    // The guide answer came before the exit although input had ended long before.
    EXPECT_EQ(out.where("command", "guide").front().value("ok"), true);
    // Nothing was added by the refused command.
    EXPECT_EQ(out.where("holder", "PlayListBloc").last().value("playlists").toInt(), 3);
}

TEST_F(ProcessTest, ConfigurationWithoutApiUrlOrVersionGivesDefaultsAndTheNoConnectionView) {
    // The env file is replaced by one holding only the alphabet, so the app has no API URL,
    // version or TMDB key.
    QFile env(m_home.filePath("demo.env"));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const EnvConfig full = EnvConfig::parse(readText(qEnvironmentVariable("VEXARO_ENV_ASSET")));
    env.write("DATA_ENCODE_ALPHABET=" + full.value("DATA_ENCODE_ALPHABET").toUtf8() + "\n");
    env.close();

    QProcess host;
    prepare(host);
    LineReader out(host);
    host.start(qEnvironmentVariable("VEXARO_HEADLESS"));
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return !out.where("screen", "no-connection").isEmpty(); }, 60s))
        << host.readAllStandardError().toStdString();
    // value(0) gives an empty object when no start stage was logged, so the checks below then fail
    // rather than crash.
    const QJsonObject values = out.where("stage", "start").value(0).value("values").toObject();
    EXPECT_EQ(values.value("API_URL"), "");
    // A missing version is reported as the string null, not as an empty value.
    EXPECT_EQ(values.value("APP_VERSION"), "null");
    EXPECT_EQ(values.value("TMDB_KEY_SET"), false);
    // With no connection, the playlist holder never reports.
    EXPECT_TRUE(out.where("holder", "PlayListBloc").isEmpty());

    // Reload tries again and ends at the same view.
    host.write("reload\n");
    // A second no-connection screen line shows that the reload ran the start-up again.
    ASSERT_TRUE(waitUntil([&] { return out.where("screen", "no-connection").size() == 2; }, 60s));
    host.write("quit\n");
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0);
}

TEST_F(ProcessTest, SecondInstanceEndsAtOnceAndASignalFinishesPendingWrites) {
    // With the portal down, the first instance keeps retrying and stays running, so a second one
    // can be started beside it.
    m_services->setScenario(services::Scenario::PortalDown);
    QProcess first;
    prepare(first);
    first.start(qEnvironmentVariable("VEXARO_APP"));
    ASSERT_TRUE(first.waitForStarted());
    // Three failed portal attempts: the run has started and the device id is saved.
    ASSERT_TRUE(waitUntil([this] { return m_services->portalRequests().size() >= 3; }, 60s))
        << first.readAllStandardError().toStdString();
    // The lock file must exist while the first instance runs.
    const QString lock = dataFolder() + "/arka-vexaro-box.lock";
    ASSERT_TRUE(QFileInfo::exists(lock));
    // The app asked for huge pages for its heaps, in the same process the test started.
    if (kernelGivesHugePagesOnRequest()) {
        // This environ is that of the app's last exec, so the value shows it restarted itself with
        // huge pages turned on.
        EXPECT_TRUE(startEnvironment(first).contains("GLIBC_TUNABLES=glibc.malloc.hugetlb=1"));
        // ...and kept its own name through that restart, so ps and pgrep find it.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(first.processId()));
        ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
        // The kernel keeps at most 15 characters of a command name, hence left(15).
        EXPECT_EQ(comm.readAll().trimmed(),
                  QFileInfo(qEnvironmentVariable("VEXARO_APP")).fileName().left(15).toUtf8());
    }
    // The device id's write lands in the background.
    ASSERT_TRUE(waitUntil(
        [this] { return QFileInfo(dataFolder() + "/arka-vexaro-box.arka").size() > 0; }, 20s));
    // A copy of the box file as the first instance left it, to compare after the second instance
    // has ended.
    const QByteArray boxBefore = [&] {
        QFile f(dataFolder() + "/arka-vexaro-box.arka");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    QProcess second;
    prepare(second);
    // A second instance must refuse with exactly one stderr line, a non-zero code and no stdout.
    second.start(qEnvironmentVariable("VEXARO_APP"), {"--exit-after-start"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("already running")) << err.toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    // The first instance and its files are as they were.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(lock));
    QFile box(dataFolder() + "/arka-vexaro-box.arka");
    ASSERT_TRUE(box.open(QIODevice::ReadOnly));
    EXPECT_EQ(box.readAll(), boxBefore);
    box.close();

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    // A SIGTERM ends the app normally with code 128 plus the signal number, 143 on Linux.
    EXPECT_EQ(first.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(first.readAllStandardOutput().isEmpty());

    // Opening the box after the app has ended shows the device MAC was written before exit.
    arka::ArkaImpl engine;
    auto opened = engine.openBox("arka-vexaro-box", dataFolder().toStdString());
    ASSERT_TRUE(opened.ok());
    const auto deviceMac = opened.value()->getString("device-mac");
    ASSERT_TRUE(deviceMac.has_value());
    EXPECT_FALSE(deviceMac->empty());
    engine.closeAll();
}

// Without libmpv the app says so on the console and ends before anything else starts: the path
// in LIBMPV_LIBRARY_PATH does not exist and the installed library is hidden from the loader.
TEST_F(ProcessTest, WithoutLibmpvStartUpStopsWithTheMessage) {
    QProcess app;
    prepare(app);
    auto env = app.processEnvironment();
    // A path that does not exist, together with LD_PRELOAD of the VEXARO_HIDE_LIBMPV library,
    // leaves the loader no libmpv to find.
    env.insert("LIBMPV_LIBRARY_PATH", m_home.filePath("missing/libmpv.so"));
    env.insert("LD_PRELOAD", qEnvironmentVariable("VEXARO_HIDE_LIBMPV"));
    // The sanitizer's runtime is then no longer the first library; it works all the same.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    app.setProcessEnvironment(env);
    app.start(qEnvironmentVariable("VEXARO_APP"));
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    // The failure is reported through a non-zero exit code, not a crash.
    EXPECT_NE(app.exitCode(), 0);
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_TRUE(err.contains(
        "Cannot find libmpv at the usual places. Depending upon your distribution, you can install "
        "the libmpv package to make shared library available globally. On Debian or Ubuntu based "
        "systems, you can install it with: apt install libmpv-dev."))
        << err.toStdString();
    EXPECT_TRUE(app.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));  // start-up ended before the data folder
    EXPECT_TRUE(m_services->portalRequests().isEmpty());
}

// A library that is found but is not a usable libmpv fails while the start goes on beside its
// load: the app still ends with the engine's exit code and the load's own message.
TEST_F(ProcessTest, ABrokenLibmpvEndsTheAppWithTheLoadsMessage) {
    QProcess app;
    prepare(app);
    auto env = app.processEnvironment();
    // VEXARO_NOT_LIBMPV names a library that loads but lacks mpv_client_api_version.
    env.insert("LIBMPV_LIBRARY_PATH", qEnvironmentVariable("VEXARO_NOT_LIBMPV"));
    app.setProcessEnvironment(env);
    app.start(qEnvironmentVariable("VEXARO_APP"));
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    // 2 is the exit code the test expects from the failed engine start.
    EXPECT_EQ(app.exitCode(), 2);
    const QString err = QString::fromUtf8(app.readAllStandardError());
    EXPECT_TRUE(err.contains("libmpv lacks the function mpv_client_api_version"))
        << err.toStdString();
}

}  // namespace
}  // namespace vexaro
