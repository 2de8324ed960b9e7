// vexaro-l10n-print run as a reviewer runs it.
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace vexaro {
namespace {

// exitCode keeps -1 when the run does not finish in time or never starts. The exit-code checks
// then fail instead of reading stale output.
struct Printed {
    int exitCode = -1;
    QString out, err;
};

Printed print(const QStringList& args) {
    QProcess process;
    // The program path comes from VEXARO_L10N_PRINT. If it is unset or not runnable, the process
    // never finishes, and print returns the -1 default.
    process.start(qEnvironmentVariable("VEXARO_L10N_PRINT"), args);
    Printed run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(L10nPrint, PrintsEveryMessageOfOneLanguage) {
    // The code is given in upper case to show it is accepted without regard to case. Output is one
    // line per message key, in key order: the key name, a tab, then the text with newlines written
    // as \n, so that a multi-line message still fills exactly one line.
    const Printed run = print({"DE"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kMessageKeyCount);
    const int de = l10n::languageIndex("de");
    for (int i = 0; i < kMessageKeyCount; ++i) {
        QString text = l10n::messageText(de, MessageKey(i));
        text.replace(u'\n', QStringLiteral("\\n"));
        EXPECT_EQ(lines[i], QString::fromLatin1(messageKeyName(MessageKey(i))) + u'\t' + text);
    }
    // Help is not a refusal: it exits with 0 and prints the usage on standard output.
    const Printed help = print({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: vexaro-l10n-print")) << help.out.toStdString();
}

// A refusal names what it refuses in its first line, then gives the usage, on standard error.
TEST(L10nPrint, RefusalsNameTheMistake) {
    struct Case {
        QStringList args;
        const char* says;
    };
    // Each refusal exits with 2 and writes nothing to standard output. No arguments at all gets
    // the same complaint as two arguments.
    for (const Case& c :
         {Case{{"xx"}, "no language has the code xx"}, Case{{"--bogus"}, "unknown option --bogus"},
          Case{{"en", "de"}, "takes one language code"}, Case{{}, "takes one language code"}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Printed run = print(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.err.section(u'\n', 0, 0),
                  "vexaro-l10n-print: " + QString::fromLatin1(c.says));
        EXPECT_TRUE(run.err.contains("\nusage: vexaro-l10n-print <code>")) << run.err.toStdString();
    }
}

}  // namespace
}  // namespace vexaro
