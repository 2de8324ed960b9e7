/*
 * Drives the application's start-up run without a window and reports it on stdout as one compact
 * JSON object per line, then takes text commands from stdin. start() installs screen hooks,
 * follows each state holder and the playlist repository's stages, and launches the run. The run
 * counts as over when the home or no-connection screen is shown, when no device identifier exists,
 * or after kQuietMs of silence following loaded data. Commands read before then are queued in
 * m_waiting and replayed by finishRun(), except help, values and quit. Asynchronous commands
 * bracket their work with begin() and end(), and quit() polls settled() until the run, the queue,
 * those commands and every holder are idle, then exits the process.
 */
#include "headless_host.h"

#include "app_main.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/notification/notification_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <unistd.h>

namespace vexaro {

namespace {

// Turns an enum value into its name by position in a name table, so each table below must list
// names in the order of its enum's values, starting at zero.
template <typename Enum, size_t N>
QString nameOf(Enum value, const char* const (&names)[N]) {
    const auto index = static_cast<size_t>(value);
    // A value past the table prints as its number instead of reading out of bounds; for example
    // value 20 against the 18 content names prints "20".
    return index < N ? QString::fromLatin1(names[index]) : QString::number(index);
}

// Eighteen entries, indexed by the ContentBloc status value.
const char* const kContentNames[] = {"INIT",
                                     "LOADING",
                                     "LOADED",
                                     "FAILED",
                                     "SEARCH",
                                     "SEARCHED",
                                     "LIKE",
                                     "LIKED",
                                     "WATCH",
                                     "WATCHED",
                                     "CLEAR",
                                     "CLEARED",
                                     "SELECTED_CATEGORY",
                                     "SELECTED_CONTENT",
                                     "UPDATE_PROGRAMS",
                                     "UPDATED_PROGRAMS",
                                     "SELECT_PROGRAM",
                                     "SELECTED_PROGRAM"};
const char* const kEpisodsNames[] = {
    "INIT",           "LOADING", "LOADED",  "FAILED",        "SEARCH",          "LIKE",
    "LIKED",          "WATCH",   "WATCHED", "SELECT_SEASON", "SELECTED_SEASON", "SELECT_EPISOD",
    "SELECTED_EPISOD"};
const char* const kPlayListNames[] = {"INIT", "UPDATED", "SELECTED"};
const char* const kUserNames[] = {"INIT", "EXPIRE_UPDATE", "EXPIRE_UPDATED"};

// The holders name their states "ThemeProcessStatus.LOADED" for their own diagnostics; every line here
// says just "LOADED", as for the other holders.
QString bareName(const QString& qualified) {
    // With "ThemeProcessStatus.LOADED" the last dot is at index 18, so mid(19) gives "LOADED";
    // with no dot lastIndexOf gives -1 and mid(0) keeps the whole string.
    return qualified.mid(qualified.lastIndexOf(u'.') + 1);
}

void print(const QJsonObject& object) {
    // Compact form keeps each object on a single output line, which is what lets a reader split
    // the stream by newlines.
    printLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString stageName(PlaylistRepository::RunStage stage) {
    switch (stage) {
    case PlaylistRepository::RunStage::PortalAnswered: return QStringLiteral("portal");
    case PlaylistRepository::RunStage::StoredCopy: return QStringLiteral("stored-copy");
    case PlaylistRepository::RunStage::NoConnection: return QStringLiteral("no-connection");
    case PlaylistRepository::RunStage::DataLoaded: return QStringLiteral("data");
    case PlaylistRepository::RunStage::Selected: return QStringLiteral("selected");
    case PlaylistRepository::RunStage::Home: return QStringLiteral("home");
    }
    // Reached only for a value outside the listed stages, which then prints an empty stage label.
    return QString();
}

// Command arguments are split on spaces, so a title or URL containing spaces arrives
// percent-encoded; "My%20List" becomes "My List" here.
QString word(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

// The types the portal takes.
bool portalType(const QString& type) {
    return type == QLatin1String("general") || type == QLatin1String("xc");
}

constexpr char kTypeError[] =
    "TYPE is general (an M3U list's URL) or xc (a provider account's URL)";

// Commands that never wait for the start-up run.
bool answersAtOnce(const QString& name) {
    return name == QLatin1String("help") || name == QLatin1String("values") ||
           name == QLatin1String("quit");
}

// How long the run may stay quiet after its data before it counts as over, and how long quit
// waits for answers at most.
constexpr int kQuietMs = 5000;
constexpr int kQuitBoundMs = 120000;

}  // namespace

void printLine(const QByteArray& line) {
    // Writes the exact byte count, so embedded zero bytes do not cut the line short.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Flushing after every line lets a program reading through a pipe see each answer as soon as
    // it is printed rather than when the buffer fills.
    std::fflush(stdout);
}

// Only a reference to the locator is kept, so the locator must outlive the host.
HeadlessHost::HeadlessHost(BlocLocator& locator, QObject* parent)
    : QObject(parent), m_locator(locator) {}

void HeadlessHost::start() {
    // Holders are followed before the run starts so that states published during start-up are
    // printed too.
    watchHolders();

    // The hooks are stored outside this object and may fire after it is gone, hence the guarded
    // pointer instead of a raw this.
    QPointer<HeadlessHost> self(this);
    UiHooks::Hooks hooks;
    hooks.showHome = [self] {
        print({{"screen", "home"}});
        if (self)
            self->finishRun();
    };
    hooks.showSplash = [] { print({{"screen", "splash"}}); };
    // The reload action is kept so the reload command can retry the run from the no-connection
    // view.
    hooks.showNoConnect = [self](UiHooks::Action onReload) {
        if (self)
            self->m_reload = std::move(onReload);
        print({{"screen", "no-connection"}});
        if (self)
            self->finishRun();
    };
    UiHooks::instance().install(std::move(hooks));

    auto& playlists = ServiceRegistry::instance().get<PlaylistRepository>();
    connect(&playlists, &PlaylistRepository::stageReached, this,
            [this](PlaylistRepository::RunStage stage) {
                printValues(stageName(stage));
                // Only after data has loaded may the quiet timer end the run; before that, silence
                // means the run is still waiting, not finished.
                if (stage == PlaylistRepository::RunStage::DataLoaded)
                    m_dataLoaded = true;
                activity();
            });
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(kQuietMs);
    // Single-shot and restarted by activity(), so it fires only after kQuietMs without any stage
    // or state change.
    connect(m_quiet, &QTimer::timeout, this, [this] {
        if (m_dataLoaded && !m_runDone)
            finishRun();
    });

    // Watches the stdin descriptor so commands are read from the event loop without blocking it.
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &HeadlessHost::readInput);

    printValues(QStringLiteral("start"));
    // The host is passed as a parameter rather than captured, because a coroutine keeps its
    // parameters in its frame while a lambda's captures die with the temporary lambda object after
    // the first suspension.
    [](HeadlessHost* host) -> QCoro::Task<> {
        QPointer<HeadlessHost> alive(host);
        co_await startStartupRun(host->m_locator);
        // The host may have been destroyed while the run was awaited; touching it then would use
        // freed memory.
        if (!alive)
            co_return;
        host->printValues(QStringLiteral("device"));
        // Without a device identifier the run stops here.
        if (AppConstants::DEVICE_ID.isEmpty()) {
            print({{"error",
                    "the start-up run stopped: no device identifier could be made or read"}});
            host->finishRun();
        }
    }(this);
}

void HeadlessHost::activity() {
    // The timer is created after watchHolders() has connected this slot, so state changes during
    // that window find m_quiet null and are ignored.
    if (!m_runDone && m_quiet)
        m_quiet->start();
}

void HeadlessHost::finishRun() {
    // Home, no-connection, the quiet timer and the device check can each end the run; only the
    // first call replays the queue.
    if (m_runDone)
        return;
    m_runDone = true;
    if (m_quiet)
        m_quiet->stop();
    // The queue is taken out before replay, so it is already empty for settled(), and a queued
    // reload that resets m_runDone does not stop the rest of this batch, which runs straight
    // through runCommand().
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString& line : waiting)
        runCommand(line);
}

void HeadlessHost::watchHolders() {
    // Any published state keeps the run from counting as quiet.
    const BlocBase* holders[] = {
        m_locator.find<ContentBloc>(),     m_locator.find<PlayListBloc>(),
        m_locator.find<EpisodsBloc>(),     m_locator.find<UserBloc>(),
        m_locator.find<ThemeBloc>(),       m_locator.find<NotificationBloc>(),
        m_locator.find<LocalizationBloc>()};
    // Null holders are skipped here, and settled() likewise treats them as idle.
    for (const BlocBase* holder : holders)
        if (holder)
            connect(holder, &BlocBase::stateChanged, this, &HeadlessHost::activity);
    auto* content = m_locator.find<ContentBloc>();
    // Each listener prints counts and identifiers, not the items themselves, one JSON line per
    // published state.
    content->listen(this, [](const ContentState& s) {
        print({{"holder", "ContentBloc"},
               {"status", nameOf(s.status, kContentNames)},
               {"movieCategories", int(s.movieCategories.size())},
               {"seriesCategories", int(s.seriesCategories.size())},
               {"channelCategories", int(s.channelCategories.size())},
               {"movies", int(s.movies.size())},
               {"series", int(s.series.size())},
               {"channels", int(s.channels.size())}});
    });
    m_locator.find<PlayListBloc>()->listen(this, [](const PlayListState& s) {
        print({{"holder", "PlayListBloc"},
               {"status", nameOf(s.status, kPlayListNames)},
               {"playlists", int(s.playlists.value_or(QList<PlayListModelPtr>()).size())},
               {"selected", s.selectedPlaylistId.value_or(QString())}});
    });
    m_locator.find<EpisodsBloc>()->listen(this, [](const EpisodsState& s) {
        print({{"holder", "EpisodsBloc"},
               {"status", nameOf(s.status, kEpisodsNames)},
               {"seasons", int(s.seasons.size())},
               {"episods", int(s.episods.size())}});
    });
    m_locator.find<UserBloc>()->listen(this, [](const UserState& s) {
        print({{"holder", "UserBloc"},
               {"status", nameOf(s.status, kUserNames)},
               {"expireAt", s.expireAt}});
    });
    m_locator.find<ThemeBloc>()->listen(this, [](const ThemeState& s) {
        // These three holders expose their status through statusName(), so the qualified name is
        // trimmed to match the lines of the other holders.
        print({{"holder", "ThemeBloc"},
               {"status", bareName(statusName(s.status))},
               {"themes", int(s.themes.size())},
               {"current", s.currentThemeId}});
    });
    m_locator.find<NotificationBloc>()->listen(this, [](const NotificationState& s) {
        print({{"holder", "NotificationBloc"},
               {"status", bareName(statusName(s.status))},
               {"notifications",
                int(s.notifications.value_or(QList<NotificationModelPtr>()).size())}});
    });
    m_locator.find<LocalizationBloc>()->listen(this, [](const LocalizationState& s) {
        print({{"holder", "LocalizationBloc"},
               {"status", bareName(statusName(s.status))},
               {"selectedCode", s.selectedCode}});
    });
}

// Prints every AppConstants value under a stage label, letting a reader compare what each run
// stage has filled in.
void HeadlessHost::printValues(const QString& stage) {
    using C = AppConstants;
    // Secrets are reported as present or not, never shown.
    const QJsonObject values{
        {"APP_TYPE", C::APP_TYPE},
        {"APP_VERSION", C::APP_VERSION},
        {"LATEST_VERSION", C::LATEST_VERSION},
        {"MAC_ADDRESS", C::MAC_ADDRESS},
        {"DEVICE_ID", C::DEVICE_ID},
        {"DEVICE_KEY", C::DEVICE_KEY},
        {"LOCAL_DATA_PATH", C::LOCAL_DATA_PATH},
        {"USERNAME", C::USERNAME},
        {"PASSWORD_SET", !C::PASSWORD.isEmpty()},
        {"SERVER_URL", C::SERVER_URL},
        {"IS_M3U", C::IS_M3U},
        {"TMDB_KEY_SET", !C::TMDB_KEY.isEmpty() && C::TMDB_KEY != QLatin1String("null")},
        {"TIME_OFFSET", double(C::TIME_OFFSET)},
        {"SUPPORT_TELEGRAM", C::SUPPORT_TELEGRAM},
        {"SUPPORT_WHATSAPP", C::SUPPORT_WHATSAPP},
        {"SUPPORT_EMAIL", C::SUPPORT_EMAIL},
        {"SUPPORT_VIBER", C::SUPPORT_VIBER},
        {"LOGO_URL", C::LOGO_URL},
        {"USER_AGENT", C::USER_AGENT.value()},
        {"USER_AGENT_DEFAULT", C::USER_AGENT_DEFAULT.value()},
        {"API_URL", C::API_URL},
        {"MANAGEMENT_URL", C::MANAGEMENT_URL},
    };
    print({{"stage", stage}, {"values", values}});
}

// Counterpart of the begin() each asynchronous command calls before starting; settled() waits for
// the count to come back to zero.
void HeadlessHost::end() { --m_inFlight; }

bool HeadlessHost::settled() {
    const BlocBase* holders[] = {
        m_locator.find<ContentBloc>(),     m_locator.find<PlayListBloc>(),
        m_locator.find<EpisodsBloc>(),     m_locator.find<UserBloc>(),
        m_locator.find<ThemeBloc>(),       m_locator.find<NotificationBloc>(),
        m_locator.find<LocalizationBloc>()};
    // The run must have ended, nothing may be queued or in flight, and every holder found must
    // report idle.
    return m_runDone && m_waiting.isEmpty() && m_inFlight == 0 &&
           std::all_of(std::begin(holders), std::end(holders),
                       [](const BlocBase* h) { return !h || h->isIdle(); });
}

void HeadlessHost::quit() {
    // A second quit, from EOF after a quit command for example, must not start another poll timer.
    if (m_quitting)
        return;
    m_quitting = true;
    // Ends once the start-up run, every command and every handler they started is done (a
    // selection after a delete, for example), or after two minutes.
    auto* poll = new QTimer(this);
    // Kept on the heap so the timer slot can read it across ticks; it is deleted only on the exit
    // path.
    auto* clock = new QElapsedTimer;
    clock->start();
    connect(poll, &QTimer::timeout, this, [this, clock] {
        const bool done = settled();
        // Exit code 0 means everything settled; 1 means the kQuitBoundMs limit passed first.
        if (done || clock->elapsed() > kQuitBoundMs) {
            delete clock;
            if (!done) {
                print({{"error",
                        QStringLiteral("gave up waiting after %1 s: %2")
                            .arg(kQuitBoundMs / 1000)
                            .arg(!m_runDone ? QStringLiteral("the start-up run is still running")
                                            : QStringLiteral("answers are still due"))}});
            }
            // The quit command's own answer is printed last, after every other answer, and
            // exchange clears it so it prints once.
            if (m_quitReply)
                std::exchange(m_quitReply, {})();
            ProcessExit::exitProcess(done ? 0 : 1);
        }
    });
    // Checks settled() every 10 ms.
    poll->start(10);
}

void HeadlessHost::readInput() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Zero is end of input and negative is a read error; either way the notifier is disabled,
    // since an open descriptor at end of input would keep signalling readable.
    if (n <= 0) {
        m_input->setEnabled(false);
        // A last line without a trailing newline is still run before quitting.
        if (!m_pending.trimmed().isEmpty())
            command(QString::fromUtf8(m_pending));
        quit();
        return;
    }
    // Bytes are kept across reads so a line split between two reads is joined before use, and
    // decoding only whole lines keeps multi-byte UTF-8 characters intact.
    m_pending.append(buffer, n);
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        // trimmed() also drops a carriage return, so lines ended with CRLF work the same as LF.
        const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (!line.isEmpty())
            command(line);
    }
}

void HeadlessHost::command(const QString& line) {
    // Only the first word decides whether the line may run before the start-up run has ended.
    const QString name = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (m_runDone || answersAtOnce(name)) {
        runCommand(line);
        return;
    }
    // Said once for each command that waits, so a user at the keyboard knows why nothing comes.
    m_waiting << line;
    print({{"waiting", "the start-up run is still running; the command runs when it ends"},
           {"line", line}});
}

void HeadlessHost::runCommand(const QString& line) {
    // Repeated spaces give no empty arguments, so "select  3" has two arguments.
    const QStringList args = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString name = args.value(0);
    // Every answer carries the command's name so answers arriving out of order, after an awaited
    // call, can still be matched.
    auto reply = [name](QJsonObject fields) {
        fields.insert(QStringLiteral("command"), name);
        print(fields);
    };
    auto failed = [reply](const QString& why) { reply({{"ok", false}, {"error", why}}); };
    const auto playlistIds = [this] {
        QStringList ids;
        for (const PlayListModelPtr& p :
             m_locator.find<PlayListBloc>()->state().playlists.value_or(QList<PlayListModelPtr>()))
            ids << p->id;
        return ids;
    };
    const auto noPlaylist = [](const QString& id) {
        return QStringLiteral("no playlist %1 (playlists lists them)").arg(id);
    };
    const QHash<QString, QString> usage{
        {QStringLiteral("select"), QStringLiteral("select ID")},
        {QStringLiteral("guide"), QStringLiteral("guide INDEX")},
        {QStringLiteral("url"), QStringLiteral("url INDEX")},
        {QStringLiteral("add"), QStringLiteral("add TYPE TITLE URL")},
        {QStringLiteral("edit"), QStringLiteral("edit ID TYPE TITLE URL")},
        {QStringLiteral("delete"), QStringLiteral("delete ID")}};
    ServiceRegistry& registry = ServiceRegistry::instance();
    auto* holders = playlistHolders(m_locator);
    // Returns null for non-numbers, negative numbers and indexes past the list; "-1" and "abc"
    // both fail.
    const auto channelAt = [this](const QString& text) -> ChannelModelPtr {
        bool ok = false;
        const int index = text.toInt(&ok);
        const auto& channels = m_locator.find<ContentBloc>()->state().channels;
        return ok && index >= 0 && index < channels.size() ? channels[index] : nullptr;
    };
    const auto noChannel = [this](const QString& text) {
        const qsizetype count = m_locator.find<ContentBloc>()->state().channels.size();
        if (count == 0)
            return QStringLiteral("no channel at %1: the selected playlist has no channels")
                .arg(text);
        // With 3 channels the message reads "0 to 2".
        return QStringLiteral("no channel at %1: the selected playlist has %2 channels (0 to %3)")
            .arg(text)
            .arg(count)
            .arg(count - 1);
    };
    const auto& state = m_locator.find<PlayListBloc>()->state();

    if (name == QLatin1String("quit")) {
        // Answered once the answers still being worked on are printed, just before the exit.
        m_quitReply = [reply] { reply({{"ok", true}}); };
        quit();
    } else if (name == QLatin1String("help")) {
        reply({{"commands", QJsonArray{"playlists", "select ID", "guide INDEX", "url INDEX",
                                       "add TYPE TITLE URL", "edit ID TYPE TITLE URL", "delete ID",
                                       "values", "reload", "help", "quit"}},
               {"types", QJsonArray{"general", "xc"}}});
    } else if (name == QLatin1String("playlists")) {
        // Ids and titles; the URLs hold credentials and stay out.
        QJsonArray list;
        for (const PlayListModelPtr& p : state.playlists.value_or(QList<PlayListModelPtr>()))
            list.append(
                QJsonObject{{"id", p->id},
                            {"title", p->title},
                            {"selected", state.selectedPlaylistId.value_or(QString()) == p->id},
                            {"protected", p->isProtect}});
        reply({{"ok", true}, {"playlists", list}});
    } else if (usage.contains(name) &&
               args.size() != int(usage.value(name).count(QLatin1Char(' '))) + 1) {
        failed(QStringLiteral("usage: %1 (a TITLE or URL with spaces is written with %20)")
                   .arg(usage.value(name)));
    } else if (name == QLatin1String("values")) {
        printValues(QStringLiteral("now"));
    } else if (name == QLatin1String("reload")) {
        // Moved out and cleared so each reload action is used once; a second reload fails until
        // the no-connection view is shown again.
        auto reload = std::move(m_reload);
        m_reload = {};
        if (!reload) {
            failed(QStringLiteral("nothing to reload: the no-connection view is not showing"));
            return;
        }
        // Answered before reloading, since the reload can print screen and stage lines of its own.
        reply({{"ok", true}});
        // The run starts over: commands wait for it again.
        m_runDone = false;
        m_dataLoaded = false;
        reload();
    } else if (name == QLatin1String("select")) {
        // The id must be one of the current holder's playlists.
        if (!playlistIds().contains(args[1])) {
            failed(noPlaylist(args[1]));
            return;
        }
        m_locator.find<PlayListBloc>()->selectPlayList(&m_locator, args[1], false);
        reply({{"ok", true}});
    } else if (name == QLatin1String("url")) {
        const ChannelModelPtr channel = channelAt(args[1]);
        if (!channel) {
            failed(noChannel(args[1]));
            return;
        }
        // M3U channels carry their own URL; otherwise the player repository builds a live URL from
        // the channel id and extension.
        const QString url = AppConstants::IS_M3U
                                ? channel->m3uUrl
                                : registry.get<PlayerRepository>().getPlayUrl(
                                      QStringLiteral("live"), channel->id, channel->extension);
        reply({{"ok", true}, {"channel", channel->id}, {"url", url}});
    } else if (name == QLatin1String("guide")) {
        const ChannelModelPtr channel = channelAt(args[1]);
        if (!channel) {
            failed(noChannel(args[1]));
            return;
        }
        // Counted as in flight until end() runs, so quit waits for the guide answer.
        begin();
        [](QPointer<HeadlessHost> self, ChannelModelPtr channel,
           decltype(reply) reply) -> QCoro::Task<> {
            const ProgramGuide guide =
                co_await ServiceRegistry::instance().get<ContentRepository>().getPrograms(
                    channel->id);
            if (!self)
                co_return;
            QJsonObject answer{{"ok", guide.listed},
                               {"channel", channel->id},
                               {"programs", int(guide.programs.size())},
                               {"current", guide.currentProgram ? UtilRepository::decodeBase64(
                                                                      guide.currentProgram->title)
                                                                : QString()}};
            if (!guide.listed)
                answer.insert("error", "the provider gave no programme guide for this channel");
            reply(answer);
            self->end();
        }(QPointer<HeadlessHost>(this), channel, reply);
    } else if (name == QLatin1String("add") || name == QLatin1String("edit")) {
        // For edit every argument after the id shifts one place: "add xc T U" reads type, title
        // and URL from positions 1 to 3, "edit ID xc T U" from positions 2 to 4.
        const int at = name == QLatin1String("edit") ? 1 : 0;
        // The same repository call serves both commands, with an empty id for add.
        const QString id = at ? args[1] : QString();
        if (at && !playlistIds().contains(id)) {
            failed(noPlaylist(id));
            return;
        }
        // The type is checked here, before any request is made; title and URL are percent-decoded,
        // the type is not.
        if (!portalType(args[1 + at])) {
            failed(QString::fromLatin1(kTypeError));
            return;
        }
        begin();
        [](QPointer<HeadlessHost> self, PlaylistHolders* holders, QString id, QString type,
           QString title, QString url, decltype(reply) reply) -> QCoro::Task<> {
            const bool ok =
                co_await ServiceRegistry::instance().get<PlaylistRepository>().editPlaylist(
                    holders, id, title, url, type);
            if (!self)
                co_return;
            if (ok)
                reply({{"ok", true}});
            else
                reply(
                    {{"ok", false}, {"error", "the portal did not answer, or refused the change"}});
            self->end();
        }(QPointer<HeadlessHost>(this), holders, id, args[1 + at], word(args[2 + at]),
                                                              word(args[3 + at]), reply);
    } else if (name == QLatin1String("delete")) {
        // Checked against the current list before anything is sent.
        if (!playlistIds().contains(args[1])) {
            failed(noPlaylist(args[1]));
            return;
        }
        begin();
        [](QPointer<HeadlessHost> self, PlaylistHolders* holders, QString id,
           decltype(reply) reply) -> QCoro::Task<> {
            const bool ok =
                co_await ServiceRegistry::instance().get<PlaylistRepository>().deletePlaylist(
                    holders, id);
            if (!self)
                co_return;
            if (ok)
                reply({{"ok", true}});
            else
                reply(
                    {{"ok", false}, {"error", "the portal did not answer, or refused the change"}});
            self->end();
        }(QPointer<HeadlessHost>(this), holders, args[1], reply);
    } else {
        // The whole line is echoed so the caller can see what was not understood.
        reply({{"ok", false}, {"error", "unknown command (help lists them)"}, {"line", line}});
    }
}

}  // namespace vexaro
