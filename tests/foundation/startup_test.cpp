// Starts the real executable as a child process, the way a user does.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// exitCode stays -1 when the child timed out, and becomes -2 when it crashed instead of exiting
// normally.
struct AppRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// HOME and both XDG roots point into the temporary dir, so the app writes nowhere else, and the
// offscreen platform needs no display. A null envFile removes any inherited VEXARO_ENV_FILE, so
// the built-in default is used.
AppRun runApp(const QTemporaryDir& home, const QString& envFile) {
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (envFile.isNull())
        env.remove("VEXARO_ENV_FILE");
    else
        env.insert("VEXARO_ENV_FILE", envFile);
    process.setProcessEnvironment(env);
    // The executable path comes from the VEXARO_APP variable of the test process.
    process.start(qEnvironmentVariable("VEXARO_APP"), {"--exit-after-start"});
    AppRun run;
    // On timeout the child is killed and reaped so it cannot outlive the test, and the result
    // keeps exitCode -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The QFile closes when it goes out of scope at return, which flushes the text before the child
// opens the returned path.
QString writeEnv(const QTemporaryDir& dir, const QByteArray& text) {
    QFile file(dir.filePath("test.env"));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return file.fileName();
}

}  // namespace

TEST(Startup, StartsWithBuiltInAssetAndCreatesPrivateDataFolder) {
    QTemporaryDir home;
    const AppRun run = runApp(home, QString());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The folder sits under the XDG_DATA_HOME set by runApp. Every group and other read or write
    // bit must be clear.
    QFileInfo data(home.filePath("data/Vexaro/localData"));
    ASSERT_TRUE(data.isDir());
    EXPECT_EQ(data.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // A normal start writes nothing to stdout.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

TEST(Startup, ReadsOverrideEnvFile) {
    QTemporaryDir home;
    const AppRun run = runApp(home, writeEnv(home, "API_URL=http://127.0.0.1:9/\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(Startup, MissingEnvEndsStartup) {
    QTemporaryDir home;
    // The path lies inside the fresh temporary dir and is never created.
    const AppRun run = runApp(home, home.filePath("nothing-here.env"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "the process hung instead of ending";
}

// Help names the environment the app reads and touches no data; a Qt option is refused by name,
// as every other unknown option is.
TEST(Startup, HelpListsTheEnvironmentAndQtOptionsAreRefused) {
    QTemporaryDir home;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    struct Case {
        QStringList args;
        int exitCode;
    };
    // "--help" must exit 0, while the Qt option "-platform" must be refused with exit code 64.
    for (const Case& c : {Case{{"--help"}, 0}, Case{{"-platform", "offscreen"}, 64}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("VEXARO_APP"), c.args);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        // Help text is read from stdout and the refusal from stderr.
        const QString out = QString::fromUtf8(c.exitCode == 0 ? process.readAllStandardOutput()
                                                              : process.readAllStandardError());
        if (c.exitCode == 0) {
            for (const char* name :
                 {"VEXARO_ENV_FILE", "VEXARO_VIDEO_OUTPUT", "LIBMPV_LIBRARY_PATH",
                  "VEXARO_QT_MESSAGES", "GLIBC_TUNABLES", "QT_QPA_PLATFORM"})
                EXPECT_TRUE(out.contains(QLatin1String(name))) << name;
        } else {
            EXPECT_TRUE(out.startsWith("vexaro: unknown option -platform\n")) << out.toStdString();
        }
    }
    // Hidden entries count too, so neither run may create any file or folder in home.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
