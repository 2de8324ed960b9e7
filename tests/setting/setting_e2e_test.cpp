// The settings screen on a real display against the local services: the PIN prompt and a PIN
// change that outlives a restart, a hidden live category, the clock's format, the refresh period,
// the language switch and the clearing of all data. Screenshots go to the build tree.
#include "local_services.h"
#include "shared/config/env_config.h"
#include "shell/shell_host_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>

namespace vexaro {
namespace {

using loopback::LoopbackHttpServer;
using services::LocalServices;
using testing::waitUntil;

// Starts the local services before each test and writes their demo.env into m_home; gtest makes a
// new fixture per test, so each test begins with a fresh home, and a restart within one test
// reuses that same home.
class SettingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString asset = readText(qEnvironmentVariable("VEXARO_ENV_ASSET"));
        services::ServicesOptions options;
        options.portalAlphabet = EnvConfig::parse(asset).value("DATA_ENCODE_ALPHABET");
        m_services = std::make_unique<LocalServices>(options);
        ASSERT_TRUE(m_services->start(0, LoopbackHttpServer::Threading::OwnThread));
        QFile env(m_home.filePath("demo.env"));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(m_services->envText(asset).toUtf8());
        env.close();
        QDir().mkpath(shots());
    }
    // Screenshots go to VEXARO_SHOTS, or to the system temp directory when that is unset.
    static QString shots() { return qEnvironmentVariable("VEXARO_SHOTS", QDir::tempPath()); }
    static void shot(Host& host, const char* name) {
        host.send(QStringLiteral("shot %1/%2.png").arg(shots(), name));
    }

    // From home to the settings screen, tile 0 marked.
    static void openSettings(Host& host) {
        // homeTile7 leads to the settings screen; the wait lets the route change finish before the
        // next command is sent.
        host.send("click homeTile7");
        ASSERT_TRUE(waitUntil([&] { return host.top() == "setting"; }));
    }
    // From the settings screen back home.
    static void leaveSettings(Host& host) {
        host.send("key escape");
        ASSERT_TRUE(waitUntil([&] { return host.top() == "home"; }));
    }
    // Types the digits into pinInput and submits with Enter; callers check the outcome themselves,
    // through the error line or the next dialog.
    static void enterPin(Host& host, const char* pin) {
        host.send(QStringLiteral("type pinInput %1").arg(pin));
        host.send("key enter");
    }
    // Reads the open-dialog count from the host's state: for "… dialogs=2 lang=en" the first
    // section gives "2 lang=en" and the second gives "2"; with no dialogs= field the text is empty
    // and toInt gives 0.
    static int dialogs(Host& host) {
        return host.state().section("dialogs=", 1).section(' ', 0, 0).toInt();
    }
    // Opens home's tile 0, waits up to 30 s for a non-empty list, and reads the '|'-separated
    // titles of `what` ("live" for categories, "channels" for channel names), then goes back home.
    static QStringList liveCategories(Host& host, const char* what = "live") {
        host.send("click homeTile0");
        const QString command = QStringLiteral("text ") + what;
        EXPECT_TRUE(waitUntil([&] { return !host.text(command).isEmpty(); }, 30s));
        testing::spin(300);
        const QStringList titles = host.text(command).split('|');
        host.send("key escape");
        EXPECT_TRUE(waitUntil([&] { return host.top() == "home"; }));
        return titles;
    }

    QTemporaryDir m_home;
    std::unique_ptr<LocalServices> m_services;
};

// Two sessions on one home, so each change is checked again after the app starts over.
TEST_F(SettingWindowTest, PinHideClockPeriodLanguageAndClearAcrossARestart) {
    QString englishTile;
    {
        Host host(m_home, "en_US.UTF-8");
        ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
        // A fresh store under en_US shows a 12-hour clock.
        EXPECT_TRUE(host.text("text clock").contains(QRegularExpression("AM|PM")));
        const QStringList before = liveCategories(host);
        // At least five titles, so that before[3] exists.
        ASSERT_GE(before.size(), 5) << before.join('|').toStdString();
        const QString firstReal = before[3];  // after Recently Viewed, ALL and Favorites

        openSettings(host);
        shot(host, "settings_grid");
        // Kept so that the later switch to Deutsch can be shown to relabel this tile.
        englishTile = host.text("text settingTile0");

        // Hiding asks for the PIN; a wrong one shows the red line, the right one opens the list.
        host.send("click settingTile9");
        // Tile 9 asks for the PIN before its list opens; "1234" is wrong, and "0000" is the PIN of
        // a fresh store.
        enterPin(host, "1234");
        EXPECT_EQ(host.text("text pinErrorLine"), "Please Introduce Correct PIN");
        shot(host, "settings_wrong_pin");
        enterPin(host, "0000");
        // The list is open once its select-all button exists.
        ASSERT_TRUE(waitUntil([&] { return host.text("text selectAllButton") != "(missing)"; }));
        testing::spin(120);
        host.send("key enter");  // ticks the first category
        shot(host, "settings_hidden_categories");
        host.send("click yesButton");
        // The ticked category is now stored under locked-channels.
        EXPECT_FALSE(host.text("box locked-channels").isEmpty());

        // A new PIN.
        host.send("click settingTile0");
        host.send("type currentPin 0000");
        host.send("type newPin 42");
        host.send("click yesButton");
        // A new PIN without its confirmation is refused: the confirm field is reported invalid and
        // the dialog stays open.
        EXPECT_EQ(host.text("text confirmPin"), "invalid");
        shot(host, "settings_pin_confirm_missing");
        host.send("type confirmPin 42");
        host.send("click yesButton");
        // The dialog closes only on a valid change, and the stored lock code becomes the new PIN.
        ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }, 10s));
        EXPECT_EQ(host.text("core lock-code"), "42");

        // 24-hour clock and a refresh at every start.
        host.send("click settingTile6");
        // Each choice dialog needs the rows' focus delay before keys; Down from the checked
        // 12-hour row picks 24-hour, and Up on the refresh list picks the row stored as period 0.
        testing::spin(120);
        host.send("key down");
        host.send("key enter");
        host.send("click yesButton");
        host.send("click settingTile7");
        testing::spin(120);
        host.send("key up");
        host.send("key enter");
        host.send("click yesButton");
        EXPECT_EQ(host.text("core time-format"), "24-hour");
        EXPECT_EQ(host.text("core content-update-period"), "0");
        leaveSettings(host);
        // The clock redraws every 10 s, in the stored format from then on.
        EXPECT_TRUE(waitUntil(
            [&] { return !host.text("text clock").contains(QRegularExpression("AM|PM")); }, 30s))
            << host.text("text clock").toStdString();
        shot(host, "home_24_hour_clock");

        // Exactly one category fewer, and it is the one hidden above.
        const QStringList after = liveCategories(host);
        EXPECT_FALSE(after.contains(firstReal)) << after.join('|').toStdString();
        EXPECT_EQ(after.size(), before.size() - 1);
        host.send("close");
        int code = -1;
        ASSERT_TRUE(host.finished(&code));
    }

    // Counts the live-stream fetches so far; with period 0 the next start must fetch the catalogue
    // again, within 60 s.
    const int catalogue = m_services->actionCount("get_live_streams");
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
    EXPECT_TRUE(
        waitUntil([&] { return m_services->actionCount("get_live_streams") > catalogue; }, 60s));
    openSettings(host);

    // After the restart only the new PIN opens.
    host.send("click settingTile9");
    // The old PIN now fails and the new one opens the list, so the PIN change held across the
    // restart.
    enterPin(host, "0000");
    EXPECT_EQ(host.text("text pinErrorLine"), "Please Introduce Correct PIN");
    enterPin(host, "42");
    EXPECT_TRUE(waitUntil([&] { return host.text("text selectAllButton") != "(missing)"; }));
    host.send("click cancelButton");
    ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }));

    // Deutsch relabels the open screen.
    host.send("click settingTile3");
    testing::spin(120);
    host.send("key up");
    host.send("key enter");
    host.send("click yesButton");
    // The switch has taken effect once the state reports lang=de; the settings screen stays on top
    // with tile 0 relabelled.
    ASSERT_TRUE(waitUntil([&] { return host.state().contains(" lang=de"); }));
    EXPECT_EQ(host.top(), "setting");
    EXPECT_NE(host.text("text settingTile0"), englishTile);
    shot(host, "settings_deutsch");

    // Clearing all data, after the PIN, starts over on the splash screen with the store emptied.
    host.send("click settingTile16");
    enterPin(host, "42");
    ASSERT_TRUE(waitUntil([&] { return host.text("text yesNoTitle") != "(missing)"; }));
    host.send("click yesButton");
    // Clearing restarts on the splash screen and then reaches home again.
    ASSERT_TRUE(host.waitFor("screen splash", 2)) << host.report();
    ASSERT_TRUE(host.waitFor("screen home", 2, 120s)) << host.report();
    // The cleared store has no lock code, time format or hidden categories, yet the language stays
    // de.
    EXPECT_EQ(host.text("core lock-code"), "");
    EXPECT_EQ(host.text("core time-format"), "");
    EXPECT_EQ(host.text("box locked-channels"), "");
    EXPECT_EQ(host.text("core language-code"), "de");
    shot(host, "home_after_clear_cache");
    host.send("close");
    int code = -1;
    ASSERT_TRUE(host.finished(&code));
}

// Five wrong PINs make every prompt wait 30 s, also after the app is closed and started again:
// the hidden-category prompt, the change-PIN form (even with the right PIN) and Clear Cache's.
TEST_F(SettingWindowTest, WrongPinWaitHoldsAcrossARestart) {
    // The start of the lockout message; the remaining seconds that follow it vary.
    static const QString wait = QStringLiteral("Too many wrong PINs. Try again in");
    QElapsedTimer sinceWait;
    {
        Host host(m_home, "en_US.UTF-8");
        ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
        openSettings(host);
        host.send("click settingTile9");
        for (int i = 0; i < 5; ++i)
            enterPin(host, "1234");
        // The wall-clock start of the 30 s wait, taken right after the fifth wrong PIN.
        sinceWait.start();
        EXPECT_TRUE(host.text("text pinErrorLine").startsWith(wait))
            << host.text("text pinErrorLine").toStdString();
        // During the wait, even the right PIN opens nothing.
        enterPin(host, "0000");
        EXPECT_EQ(host.text("text selectAllButton"), "(missing)");
        host.send("key escape");
        ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }));
        host.send("close");
        int code = -1;
        ASSERT_TRUE(host.finished(&code));
    }
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
    openSettings(host);
    host.send("click settingTile9");
    // Read right after the prompt opens in the new session, before the time check.
    const QString line = host.text("text pinErrorLine");
    // Each check needs the wait still running on the wall clock.
    auto stillWaiting = [&] { return sinceWait.elapsed() < 27'000; };
    // 27 s leaves 3 s of the 30 s wait for each block of checks; a slow run skips rather than
    // fails on an expired wait.
    if (!stillWaiting())
        GTEST_SKIP() << "the restart took longer than the wait";
    EXPECT_TRUE(line.startsWith(wait)) << line.toStdString();
    // The right PIN, entered during the wait after the restart, still opens no list.
    enterPin(host, "0000");
    EXPECT_EQ(host.text("text selectAllButton"), "(missing)");
    host.send("key escape");
    ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }));

    if (!stillWaiting())
        GTEST_SKIP() << "the checks ran past the wait";
    host.send("click settingTile0");
    host.send("type currentPin 0000");
    host.send("type newPin 42");
    host.send("type confirmPin 42");
    // The right current PIN is still refused: a toast shows the wait and no lock code gets stored.
    host.send("click yesButton");
    EXPECT_TRUE(host.text("text toast").startsWith(wait)) << host.text("text toast").toStdString();
    EXPECT_EQ(host.text("core lock-code"), "");
    host.send("click cancelButton");
    ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }));

    if (!stillWaiting())
        GTEST_SKIP() << "the checks ran past the wait";
    host.send("click settingTile16");
    // Clear Cache's PIN prompt shows the wait too, and the right PIN does not reach its yes/no
    // dialog.
    EXPECT_TRUE(host.text("text pinErrorLine").startsWith(wait));
    enterPin(host, "0000");
    EXPECT_EQ(host.text("text yesNoTitle"), "(missing)");
    host.send("close");
    int code = -1;
    ASSERT_TRUE(host.finished(&code));
}

// Every setting set through its dialog, then the app started again and the dialogs opened before
// any other screen: each shows the stored value, not what a screen would load into memory later.
TEST_F(SettingWindowTest, EveryDialogOpensOnTheStoredValueAfterARestart) {
    // One row per settings dialog: the tile to open, the commands to run in it, the stored values
    // to expect and the description pieces the reopened dialog must show.
    struct Setting {
        const char* what;
        int tile;
        QStringList set;     // host commands in the open dialog ("wait": the rows' focus delay)
        QStringList stored;  // "core KEY=VALUE" or "box KEY=VALUE"; an empty VALUE: any but ""
        QStringList shown;   // pieces of the dialog's description after the restart
    };
    const QList<Setting> settings = {
        {"live",
         1,
         {"wait", "key down", "wait", "key down", "wait", "key enter", "key down", "wait",
          "key down", "wait", "key down", "wait", "key enter", "click autoPlaySwitch",
          "click archiveSwitch", "click yesButton"},
         {"core stream-format=2", "core sort-channel-type=z-a", "core channel-auto-play=0",
          "core visible-archive-icon=0"},
         {"checks=001001", "autoPlaySwitch=off", "archiveSwitch=off"}},
        {"general",
         2,
         {"click autostartSwitch", "type userAgentField  Test", "click yesButton"},
         {"box user-agent=Vexaro Test"},
         {"autostartSwitch=on", "userAgentField=Vexaro Test"}},
        {"player",
         4,
         {"wait", "key down", "wait", "key enter", "click yesButton"},
         {"core player-decoder=1"},
         {"checks=01"}},
        {"subtitle",
         5,
         {"click subtitleSwitch", "click yesButton"},
         {"core subtitle-enabled=0"},
         {"subtitleSwitch=off"}},
        {"time",
         6,
         {"wait", "key down", "wait", "key enter", "click yesButton"},
         {"core time-format=24-hour"},
         {"checks=01"}},
        {"refresh",
         7,
         {"wait", "key up", "wait", "key enter", "click yesButton"},
         {"core content-update-period=0"},
         {"checks=100"}},
        {"hidden live categories",
         9,
         {"wait", "key enter", "click yesButton"},
         {"box locked-channels="},
         {"ticked=@box locked-channels"}},
        {"language",
         3,
         {"wait", "key up", "wait", "key enter", "click yesButton"},
         {"core language-code=de"},
         {"checks=00000100000000000000"}},
    };
    auto run = [](Host& host, const QString& command) {
        if (command == "wait")
            testing::spin(120);
        else
            host.send(command);
    };
    // Opens a tile's dialog and returns its description text; tile 9 asks for the PIN first,
    // entered as 0000 because this test never changes the PIN.
    auto open = [&](Host& host, const Setting& s) {
        host.send(QStringLiteral("click settingTile%1").arg(s.tile));
        if (s.tile == 9) {
            enterPin(host, "0000");
            EXPECT_TRUE(
                waitUntil([&] { return host.text("text selectAllButton") != "(missing)"; }));
        }
        // Waits until the host reports a dialog, then lets the rows' focus delay pass before the
        // description is read.
        EXPECT_TRUE(waitUntil([&] { return host.text("text dialog") != "(no dialog)"; }));
        testing::spin(120);
        return host.text("text dialog");
    };
    QHash<QString, QString> values;
    {
        Host host(m_home, "en_US.UTF-8");
        ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
        openSettings(host);
        // The first session sets each dialog in list order and records what got stored.
        for (const Setting& s : settings) {
            SCOPED_TRACE(s.what);
            const QString before = open(host, s);
            for (const QString& piece : s.shown) {
                // Pieces with '@' depend on a value stored later, so they cannot be checked
                // beforehand.
                if (!piece.contains('@')) {
                    EXPECT_FALSE(before.contains(piece))
                        << before.toStdString();  // else the check proves nothing
                }
            }
            for (const QString& command : s.set)
                run(host, command);
            ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }))
                << host.text("text dialog").toStdString();
            // Splits at the first '=': "box user-agent=Vexaro Test" gives the host command "box
            // user-agent" and expects "Vexaro Test"; the value read is kept for the '@' pieces.
            for (const QString& line : s.stored) {
                const QString command = line.section('=', 0, 0);
                const QString expected = line.section('=', 1);
                values[command] = host.text(command);
                // An empty expected value only requires that something was stored, as for the
                // ticked category IDs.
                if (expected.isEmpty())
                    EXPECT_FALSE(values[command].isEmpty()) << command.toStdString();
                else
                    EXPECT_EQ(values[command], expected) << command.toStdString();
            }
        }
        ASSERT_TRUE(host.closed());
    }
    // One start for all of them keeps the test short: straight to the settings, live first, and no
    // screen that loads a setting into memory opened before any dialog.
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
    openSettings(host);
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        const QString shown = open(host, s);
        for (QString piece : s.shown) {
            // Replaces "@KEY" by the value read in the first session: "ticked=@box
            // locked-channels" becomes "ticked=" followed by the stored list.
            if (piece.contains('@'))
                piece = piece.section('@', 0, 0) + values.value(piece.section('@', 1));
            EXPECT_TRUE(shown.contains(piece))
                << shown.toStdString() << " lacks " << piece.toStdString();
        }
        // Cancel, so that a reopened dialog changes nothing before the next one is checked.
        host.send("click cancelButton");
        ASSERT_TRUE(waitUntil([&] { return dialogs(host) == 0; }))
            << host.text("text dialog").toStdString();
    }
    ASSERT_TRUE(host.closed());
}

TEST_F(SettingWindowTest, LiveOrderArchiveMarksUserAgentAndAutostart) {
    // The autostart entry lives under the test home's config directory; it must appear only after
    // YES and vanish once the switch is turned off.
    const QString entry = m_home.filePath("config/autostart/vexaro.desktop");
    QStringList before;
    {
        Host host(m_home, "en_US.UTF-8");
        ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
        // Channel names rather than categories, so that the Z-A order can be checked on them.
        before = liveCategories(host, "channels");
        ASSERT_GE(before.size(), 2)
            << before.join('|').toStdString() << " / " << host.text("text live").toStdString();
        openSettings(host);

        host.send("click settingTile1");
        testing::spin(120);
        // Five Downs, each with a short pause, reach the Z-A row of the live dialog.
        for (int i = 0; i < 5; ++i) {
            host.send("key down");
            testing::spin(70);
        }
        host.send("key enter");  // Z-A
        host.send("click archiveSwitch");
        shot(host, "settings_live");
        host.send("click yesButton");
        EXPECT_EQ(host.text("core sort-channel-type"), "z-a");
        EXPECT_EQ(host.text("core visible-archive-icon"), "0");

        host.send("click settingTile2");
        host.send("click autostartSwitch");
        // The typed text begins with a space, and the stored agent reads "Vexaro Test".
        host.send("type userAgentField  Test");
        shot(host, "settings_general");
        EXPECT_FALSE(QFile::exists(entry));  // the switch acts on YES
        host.send("click yesButton");
        EXPECT_EQ(host.text("box user-agent"), "Vexaro Test");
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(entry); }));
        leaveSettings(host);

        QStringList after = liveCategories(host, "channels");
        // The order must change at all, or the sort check below could pass on an unchanged list.
        EXPECT_NE(after, before);
        QStringList expected = before;
        // Z-A is expected as a descending, case-insensitive sort of the earlier names; only the
        // first name is compared.
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) > 0;
        });
        EXPECT_EQ(after.first(), expected.first()) << after.join('|').toStdString();
        shot(host, "live_z_a");
        host.send("close");
        int code = -1;
        ASSERT_TRUE(host.finished(&code));
    }
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home", 1, 120s)) << host.report();
    // Both settings survive the restart.
    EXPECT_EQ(host.text("core visible-archive-icon"), "0");
    EXPECT_EQ(host.text("box user-agent"), "Vexaro Test");
    openSettings(host);
    host.send("click settingTile2");
    host.send("click autostartSwitch");  // it shows on, so this turns it off
    host.send("click yesButton");
    // Turning the switch off and pressing YES removes the entry.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(entry); }));
    host.send("close");
    int code = -1;
    ASSERT_TRUE(host.finished(&code));
}

}  // namespace
}  // namespace vexaro
