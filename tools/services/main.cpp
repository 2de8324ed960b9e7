// vexaro-services: the local provider, TMDB-like API and playlist portal on 127.0.0.1, for
// running and testing the player without any outside service.

#include "local_services.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

using namespace vexaro::services;

namespace {

// Splits only at the first '=', so "A = b=c" gives key "A" and value "b=c". Lines with no '=',
// with '=' first, or starting with '#' after trimming are skipped. A repeated key keeps its last
// value.
QHash<QString, QString> parseEnv(const QString& text) {
    QHash<QString, QString> values;
    for (const QString& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && !line.trimmed().startsWith('#'))
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// Builds 32 lowercase hex digits, each drawn from the system generator.
QString randomKey() {
    QString key;
    for (int i = 0; i < 32; ++i)
        key += QString::number(QRandomGenerator::system()->bounded(16), 16);
    return key;
}

// Reports to stderr under the tool's name and returns 2, which main passes on as the exit status.
int fail(const QString& message) {
    std::fprintf(stderr, "vexaro-services: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("vexaro-services");

    // The help text lists every scenario, with its name left-aligned in 15 columns.
    QString description =
        "Local provider, TMDB-like API and playlist portal on 127.0.0.1.\n"
        "Prints \"listening http://127.0.0.1:PORT\" once it serves.\n\nScenarios:\n";
    for (const ScenarioInfo& info : scenarios())
        description += QStringLiteral("  %1  %2\n")
                           .arg(QString::fromLatin1(info.name), -15)
                           .arg(info.description);

    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    const QCommandLineOption scenarioOption("scenario", "Scenario to serve (default normal).",
                                            "name", "normal");
    const QCommandLineOption portOption("port", "Port on 127.0.0.1 (default 0: any free port).",
                                        "n", "0");
    const QCommandLineOption mediaOption(
        "media-dir", "Folder of the test media (live.ts, movie.mp4, hls/).", "dir",
        QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                        QStringLiteral(VEXARO_MEDIA_DIR_FROM_TOOL)));
    const QCommandLineOption envOutOption(
        "env-out", "Write a configuration file for the app pointing at this server.", "file");
    const QCommandLineOption envInOption(
        "env-in", "Configuration to start from (default: the app's built-in one).", "file");
    const QCommandLineOption tmdbKeyOption(
        "tmdb-key", "TMDB key to accept (default: a random one, written by --env-out).", "key");
    const QCommandLineOption accountOption(
        "account",
        "Provider account USER:PASSWORD (repeatable; the first is listed by the portal).",
        "user:password");
    const QCommandLineOption clockOption(
        "clock-offset", "Seconds the provider's wall clock runs ahead of UTC.", "seconds", "0");
    const QCommandLineOption liveClipOption(
        "live-clip",
        "The clip live channels play, in the media folder (default live.ts; "
        "live-720p.ts and live-1080p.ts where the build made them).",
        "file", "live.ts");
    parser.addOptions({scenarioOption, portOption, mediaOption, envOutOption, envInOption,
                       tmdbKeyOption, accountOption, clockOption, liveClipOption});
    // Said as the other tools say it: the tool's name, the mistake named, and help on stdout.
    const bool parsed = parser.parse(app.arguments());
    // Help is checked before the parse result, so --help still prints even alongside bad options.
    // The program path in the text is replaced by the tool's name so it reads the same wherever
    // the tool is run from.
    if (parser.isSet(QStringLiteral("help"))) {
        QString help = parser.helpText();
        help.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("vexaro-services"));
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (!parsed) {
        // Only the first unknown option is reported, with one dash for single-letter names and two
        // otherwise.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString& name = unknown.constFirst();
            return fail(QStringLiteral("unknown option %1%2 (see --help)")
                            .arg(name.size() == 1 ? "-" : "--", name));
        }
        return fail(parser.errorText() + " (see --help)");
    }
    if (!parser.positionalArguments().isEmpty())
        return fail("unexpected argument \"" + parser.positionalArguments().constFirst() +
                    "\" (see --help)");

    const auto scenario = scenarioFromName(parser.value(scenarioOption));
    if (!scenario)
        return fail("unknown scenario \"" + parser.value(scenarioOption) + "\" (see --help)");
    bool ok = false;
    // A negative or non-numeric value fails the toUInt conversion; 0 is passed on to mean any free
    // port.
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail("bad port \"" + parser.value(portOption) +
                    "\" (0 to 65535; 0 takes any free port)");

    // Without --env-in the built-in configuration is read from Qt resources. The whole text is
    // kept as well as the parsed keys, because envText builds the written file from it.
    QFile baseFile(parser.isSet(envInOption) ? parser.value(envInOption)
                                             : QStringLiteral(":/config/.env"));
    if (!baseFile.open(QIODevice::ReadOnly))
        return fail("cannot read " + baseFile.fileName());
    const QString baseEnv = QString::fromUtf8(baseFile.readAll());
    const QHash<QString, QString> env = parseEnv(baseEnv);

    ServicesOptions options;
    options.scenario = *scenario;
    options.mediaDir = parser.value(mediaOption);
    options.portalAlphabet = env.value("DATA_ENCODE_ALPHABET");
    // A random key reaches the app only through the --env-out file.
    options.tmdbKey = parser.isSet(tmdbKeyOption) ? parser.value(tmdbKeyOption) : randomKey();
    // Each of these keeps the default already in options when the key is missing.
    options.latestVersion = env.value("APP_VERSION", "1.0.0");
    options.supportWhatsapp = env.value("SUPPORT_WHATSAPP", options.supportWhatsapp);
    options.supportTelegram = env.value("SUPPORT_TELEGRAM", options.supportTelegram);
    options.supportEmail = env.value("SUPPORT_EMAIL", options.supportEmail);
    options.supportViber = env.value("SUPPORT_VIBER", options.supportViber);
    // Unlike the port, a non-numeric offset is not rejected; toLongLong turns it into 0.
    options.providerClockOffset = parser.value(clockOption).toLongLong();
    options.liveClip = parser.value(liveClipOption);
    // Rejecting '/' and a leading '.' keeps the name a plain file directly in the media folder,
    // ruling out "..".
    if (options.liveClip.contains('/') || options.liveClip.startsWith('.'))
        return fail("bad live clip \"" + options.liveClip + "\" (a file name in the media folder)");
    // The demo's movies and episodes last long enough to leave mid-way and be offered to resume.
    options.longMovies = true;
    // The portal answers where the app's configuration sends its requests.
    options.portalDevicePath = env.value("PORTAL_DEVICE_PATH", options.portalDevicePath);
    options.portalEditPath = env.value("PORTAL_PLAYLIST_EDIT_PATH", options.portalEditPath);
    options.portalDeletePath = env.value("PORTAL_PLAYLIST_DELETE_PATH", options.portalDeletePath);
    if (env.contains("MANAGEMENT_BASE_URL")) {
        QString base = QUrl(env.value("MANAGEMENT_BASE_URL")).path();
        options.managementBasePath = base.endsWith('/') ? base : base + '/';
    }
    if (parser.isSet(accountOption)) {
        // Accounts given on the command line replace the defaults rather than adding to them.
        options.accounts.clear();
        for (const QString& value : parser.values(accountOption)) {
            // Splits at the first colon, so a password may contain ':'. An empty user or a missing
            // colon is rejected, but an empty password is allowed.
            const qsizetype colon = value.indexOf(':');
            if (colon <= 0)
                return fail("bad account \"" + value + "\" (USER:PASSWORD)");
            options.accounts.push_back({value.left(colon), value.mid(colon + 1)});
        }
    }
    // A bad alphabet only warns; the other services still start.
    PortalCodec codec(options.portalAlphabet);
    if (!codec.isValid())
        std::fprintf(
            stderr,
            "vexaro-services: DATA_ENCODE_ALPHABET missing or invalid; the portal cannot answer\n");

    // A missing live.ts is taken to mean no media at all; otherwise only the chosen live clip is
    // checked.
    if (!QFile::exists(options.mediaDir + "/live.ts"))
        std::fprintf(stderr, "vexaro-services: no test media in %s; streams answer 404\n",
                     qPrintable(options.mediaDir));
    else if (!QFile::exists(options.mediaDir + "/" + options.liveClip))
        std::fprintf(stderr, "vexaro-services: no %s in %s; live channels answer 404\n",
                     qPrintable(options.liveClip), qPrintable(options.mediaDir));

    LocalServices services(options);
    if (!services.start(quint16(port)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));

    // The file is written only after start succeeds, so it never exists for a server that failed
    // to listen.
    if (parser.isSet(envOutOption)) {
        // Written whole and renamed into place, so a reader polling for the file never sees half.
        QSaveFile out(parser.value(envOutOption));
        if (!out.open(QIODevice::WriteOnly))
            return fail("cannot write " + out.fileName());
        out.write(services.envText(baseEnv).toUtf8());
        if (!out.commit())
            return fail("cannot write " + out.fileName());
    }

    // Printed after the configuration file is committed, so a parent waiting for this line can
    // read the file at once. The flush matters because stdout is buffered when piped.
    std::printf("listening %s\n", qPrintable(services.baseUrl()));
    std::fflush(stdout);
    // Serves until the event loop is quit.
    return app.exec();
}
