// The shell on a real display against the local services: splash to home, the no-connection
// view with the portal down or nesting its answer 100,000 levels deep, a second start from the
// stored copy, the home keyboard chains with
// screenshots, the first Return of a fresh home, the reload prompt and the exit; the keys of the
// live player around picture-in-picture and full screen, the bar's late guide, unliking in the
// Favorite category and the no-contents page's buttons.
#include "local_services.h"
#include "shell_host_client.h"
#include "shared/config/env_config.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include "support/test_support.h"

namespace vexaro {
namespace {

using namespace std::chrono_literals;
using loopback::LoopbackHttpServer;
using services::LocalServices;
using services::Scenario;
using testing::waitUntil;

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString asset = readText(qEnvironmentVariable("VEXARO_ENV_ASSET"));
        services::ServicesOptions options;
        options.portalAlphabet = EnvConfig::parse(asset).value("DATA_ENCODE_ALPHABET");
        m_devicePath = EnvConfig::parse(asset).value("PORTAL_DEVICE_PATH");
        m_services = std::make_unique<LocalServices>(options);
        ASSERT_TRUE(m_services->start(0, LoopbackHttpServer::Threading::OwnThread));
        QFile env(m_home.filePath("demo.env"));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(m_services->envText(asset).toUtf8());
        env.close();
        QDir().mkpath(shots());
    }

    // Device requests the app made. Qt's HTTP stack sends a request once more, byte for byte,
    // when the connection is closed before any answer; that is still one request of the app.
    int deviceRequests() const {
        QSet<QByteArray> bodies;
        for (const auto& request : m_services->server().requests(m_devicePath))
            bodies.insert(request.body);
        return int(bodies.size());
    }
    static QString shots() { return qEnvironmentVariable("VEXARO_SHOTS", QDir::tempPath()); }

    QTemporaryDir m_home;
    QString m_devicePath;
    std::unique_ptr<LocalServices> m_services;
};

TEST_F(ShellWindowTest, FirstStartReachesHomeArrowsReloadExitThenSecondStartFromStoredCopy) {
    {
        Host host(m_home, "de_DE.UTF-8");
        ASSERT_TRUE(host.waitFor("screen splash")) << host.report();
        ASSERT_TRUE(host.waitFor("screen home"))
            << host.report() << "\ndevice requests " << deviceRequests() << ", requests in all "
            << m_services->server().requestCount();
        EXPECT_EQ(deviceRequests(), 1);
        EXPECT_TRUE(host.state().contains(" lang=de")) << host.state().toStdString();

        // The amber mark along the chains: 0, 3, 4, 5, 8, 7, 6, 10.
        EXPECT_EQ(host.markedAfter("down", 0), 0);
        // The tile takes the keyboard a moment after it is marked; an arrow before that is
        // the screen's and moves nothing.
        EXPECT_TRUE(waitUntil([&] { return host.state().contains(" focused=0 "); }))
            << host.state().toStdString();
        host.send("shot " + shots() + "/home_tile0.png");
        const std::pair<const char*, int> path[] = {
            {"down", 3}, {"right", 4}, {"right", 5},  {"right", 8}, {"up", 7},
            {"up", 6},   {"up", 10},   {"right", 11}, {"down", 6},  {"left", 2}};
        for (const auto& [key, tile] : path) {
            EXPECT_EQ(host.markedAfter(key, tile), tile) << key;
            host.send(QStringLiteral("shot %1/home_tile%2.png").arg(shots()).arg(tile));
        }
        // A real key press of the display takes the same way (X keycode to physical key).
        if (!QStandardPaths::findExecutable("xdotool").isEmpty()) {
            QProcess::execute("xdotool", {"key", "Right"});
            testing::waitUntil([&] { return host.marked() == 6; });
            EXPECT_EQ(host.state().section("marked=", 1).section(' ', 0, 0).toInt(), 6);
            host.send("shot " + shots() + "/home_tile6_by_x_key.png");
        }
        // The picture of a marked tile differs from that of an unmarked one.
        EXPECT_NE(QImage(shots() + "/home_tile0.png"), QImage(shots() + "/home_tile3.png"));
        EXPECT_FALSE(QImage(shots() + "/home_tile8.png").isNull());

        // Reload, Yes: the catalogue cache is empty, so the provider is asked for it again.
        const int catalogue = m_services->actionCount("get_live_streams");
        EXPECT_GE(catalogue, 1);
        host.send("click homeTile11");
        host.send("click yesButton");
        ASSERT_TRUE(host.waitFor("screen splash", 2)) << host.report();
        ASSERT_TRUE(host.waitFor("screen home", 2)) << host.report();
        EXPECT_TRUE(waitUntil(
            [&] { return m_services->actionCount("get_live_streams") == catalogue + 1; }, 20s));
        EXPECT_EQ(deviceRequests(), 2);

        // Escape asks; Yes ends the process with code 0.
        host.send("key escape");
        host.send("click yesButton");
        int code = -1;
        ASSERT_TRUE(host.finished(&code));
        EXPECT_EQ(code, 0);
    }

    // Second start with the portal down: home from the stored copy after one failed request.
    m_services->setScenario(Scenario::PortalDown);
    const int before = deviceRequests();
    Host again(m_home, "fr_FR.UTF-8");
    ASSERT_TRUE(again.waitFor("screen home")) << again.report();
    EXPECT_EQ(deviceRequests(), before + 1);
    EXPECT_EQ(again.count("noconnect"), 0);
    EXPECT_TRUE(again.state().contains(" lang=de"));  // the stored language, not the system's
    EXPECT_TRUE(again.state().contains(" update=0"))
        << "no portal, no known latest version, no dot";
    again.send("shot " + shots() + "/home_stored_copy.png");
    // Closing the window takes the same way out.
    again.send("close");
    int code = -1;
    ASSERT_TRUE(again.finished(&code));
    EXPECT_EQ(code, 0);
}

// A fresh start with the pointer away from the tiles: the first Return used to go nowhere. It
// brings the keyboard to the first tile, the second opens Live TV, and back home that tile holds
// the keyboard again.
TEST_F(ShellWindowTest, FirstReturnOnAFreshHomeReachesTheFirstTile) {
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home"))
        << host.lines.join('\n').toStdString() << host.errors().toStdString();
    host.send("pointer away");
    ASSERT_TRUE(waitUntil([&] { return host.state().contains("marked=-1 focused=-1 "); }))
        << host.state().toStdString();
    host.send("key enter");
    EXPECT_TRUE(waitUntil([&] { return host.state().contains("marked=0 focused=0 "); }))
        << host.state().toStdString();
    EXPECT_EQ(host.top(), "home");
    host.send("key enter");
    ASSERT_TRUE(waitUntil([&] { return host.top() == "contents"; }, 20s))
        << host.state().toStdString();
    host.send("key escape");
    ASSERT_TRUE(waitUntil([&] { return host.top() == "home"; }, 20s)) << host.state().toStdString();
    EXPECT_TRUE(waitUntil([&] { return host.state().contains("marked=0 focused=0 "); }))
        << host.state().toStdString();
    ASSERT_TRUE(host.closed());
}

// The pointer selects the tile it rests on. The first key used to start from Live TV instead
// (and was swallowed): Left from Series marked Live TV, Enter marked it and opened nothing. The
// keys now act from the selected tile, however it was selected.
TEST_F(ShellWindowTest, WithThePointerOverATileTheFirstKeyActsFromIt) {
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    host.send("pointer homeTile2");
    ASSERT_TRUE(waitUntil([&] { return host.marked() == 2; })) << host.state().toStdString();
    host.send("key left");
    EXPECT_TRUE(waitUntil([&] { return host.state().contains("marked=1 focused=1 "); }))
        << host.state().toStdString();
    // Over another tile and back onto Series: Enter opens Series.
    host.send("pointer homeTile5");
    ASSERT_TRUE(waitUntil([&] { return host.marked() == 5; })) << host.state().toStdString();
    host.send("pointer homeTile2");
    ASSERT_TRUE(waitUntil([&] { return host.marked() == 2; })) << host.state().toStdString();
    host.send("key enter");
    ASSERT_TRUE(waitUntil([&] { return host.top() == "contents"; }, 20s))
        << host.state().toStdString();
    EXPECT_EQ(host.text("text hub"), "series");
    ASSERT_TRUE(host.closed());
}

// The large catalogue's second start, from the stored copy: keys taken as soon as home shows,
// while the copy is still being read, used to be lost (Left, Left, Enter marked Live TV and
// opened nothing), and so were the keys pressed on the live page's loading view. Each is carried
// out: the hub opens, and Right, once the lists are in, opens the selected channel's full window;
// on the movies page Right from the categories reaches the first tile once the items are in.
TEST_F(ShellWindowTest, KeysAsSoonAsHomeShowsOnALargeStoredCatalogueAreCarriedOut) {
    m_services->setScenario(Scenario::Large);
    {
        Host first(m_home, "en_US.UTF-8");
        ASSERT_TRUE(first.waitFor("screen home", 1, 120s)) << first.report();
        ASSERT_TRUE(waitUntil([&] { return first.text("text catalogue") != "loading"; }, 120s))
            << first.report();
        ASSERT_TRUE(first.closed(60s));
    }
    Host again(m_home, "en_US.UTF-8");
    ASSERT_TRUE(again.waitFor("screen home", 1, 120s)) << again.report();
    const QString loading = again.text("text catalogue");
    again.send("key left");
    again.send("key left");
    again.send("key enter");
    ASSERT_TRUE(waitUntil([&] { return again.top() == "contents"; }, 60s))
        << again.state().toStdString() << " " << loading.toStdString();
    EXPECT_EQ(again.text("text hub"), "live");
    // Right while the page still loads: carried out once the lists are in, on the channel the
    // page picked, whose full window it opens.
    const QString page = again.text("text livePage");
    again.send("key right");
    ASSERT_TRUE(waitUntil([&] { return again.text("text livePage").startsWith("channels "); }, 90s))
        << again.text("text livePage").toStdString() << " (was " << page.toStdString() << ")";
    EXPECT_TRUE(waitUntil([&] { return again.state().contains("focus=fullWindowPlayer"); }))
        << again.state().toStdString();
    // Home again, Movies, and Right at once: the first tile once the items are in.
    again.send("key escape");
    ASSERT_TRUE(waitUntil([&] {
        return again.text("text livePage").startsWith("channels ") &&
               !again.state().contains("focus=fullWindowPlayer");
    })) << again.state().toStdString();
    again.send("key escape");
    ASSERT_TRUE(waitUntil([&] { return again.top() == "home"; }, 30s))
        << again.state().toStdString();
    again.send("key right");
    again.send("key enter");
    ASSERT_TRUE(waitUntil([&] { return again.text("text hub") == "movies"; }, 30s))
        << again.state().toStdString();
    const QString grid = again.text("text gridPage");
    again.send("key right");
    EXPECT_TRUE(waitUntil(
        [&] {
            return again.text("text gridPage").startsWith("grid ") &&
                   again.text("text gridPage").endsWith(" 0");
        },
        90s))
        << again.text("text gridPage").toStdString() << " (was " << grid.toStdString() << ")";
    ASSERT_TRUE(again.closed(60s));
}

TEST_F(ShellWindowTest, PortalDownWithNothingStoredShowsNoConnectionAfterThreeAttempts) {
    m_services->setScenario(Scenario::PortalDown);
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("noconnect")) << host.report();
    EXPECT_EQ(deviceRequests(), 3);
    testing::spin(300);
    EXPECT_EQ(deviceRequests(), 3);  // nothing more until Reload
    host.send("shot " + shots() + "/no_connection.png");

    host.send("click reloadButton");
    ASSERT_TRUE(host.waitFor("noconnect", 2)) << host.report();
    EXPECT_EQ(deviceRequests(), 6);
    EXPECT_EQ(host.count("screen home"), 0);

    host.send("click exitButton");
    int code = -1;
    ASSERT_TRUE(host.finished(&code));
    EXPECT_EQ(code, 0);
}

// A portal answer nested 100,000 levels deep used to overflow the stack of the thread that read
// it, at every start. It is refused as malformed: with nothing stored the no-connection view after
// three attempts, and the app still takes keys and clicks; with a stored copy home from it.
TEST_F(ShellWindowTest, DeeplyNestedPortalAnswerIsRefusedAndTheAppGoesOn) {
    m_services->setScenario(Scenario::PortalDeep);
    {
        Host host(m_home, "en_US.UTF-8");
        ASSERT_TRUE(host.waitFor("noconnect")) << host.report();
        EXPECT_EQ(deviceRequests(), 3);
        EXPECT_EQ(host.count("screen home"), 0);
        // The same process reaches home once the portal answers plainly.
        m_services->setScenario(Scenario::Normal);
        host.send("click reloadButton");
        ASSERT_TRUE(host.waitFor("screen home")) << host.report();
        host.send("key escape");
        host.send("click yesButton");
        int code = -1;
        ASSERT_TRUE(host.finished(&code));
        EXPECT_EQ(code, 0);
    }
    m_services->setScenario(Scenario::PortalDeep);
    const int before = deviceRequests();
    Host again(m_home, "en_US.UTF-8");
    ASSERT_TRUE(again.waitFor("screen home")) << again.report();
    EXPECT_EQ(deviceRequests(), before + 1);
    EXPECT_EQ(again.count("noconnect"), 0);
    EXPECT_TRUE(again.state().contains(" update=0"))
        << "an unreadable portal: no known latest version, no dot";
    again.send("close");
    int code = -1;
    ASSERT_TRUE(again.finished(&code));
    EXPECT_EQ(code, 0);
}

// Home's Catch-up tile leads through the catch-up browser's two screens to a channel's
// catch-up screen and one of its programmes, as the application registers them.
TEST_F(ShellWindowTest, CatchUpTileThroughCategoryAndChannelToAProgramme) {
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    auto topIs = [&](const QString& name) {
        return waitUntil([&] { return host.state().contains(" top=" + name + " "); }, 30s);
    };
    host.send("click homeTile3");
    ASSERT_TRUE(topIs("replyScreen")) << host.state().toStdString();
    host.send("key right");  // the first category tile
    host.send("shot " + shots() + "/reply_categories.png");
    host.send("key enter");
    ASSERT_TRUE(topIs("replyChannelScreen")) << host.state().toStdString();
    host.send("key right");
    testing::spin(300);  // the channel logos arrive
    host.send("shot " + shots() + "/reply_channels.png");
    host.send("key enter");
    ASSERT_TRUE(topIs("catchUpScreen")) << host.state().toStdString();
    testing::spin(300);
    host.send("shot " + shots() + "/catchup_screen.png");
    // Yesterday, its first programme (recorded), Enter: the programme's player.
    host.send("key up");
    host.send("key right");
    testing::spin(120);
    host.send("key enter");
    ASSERT_TRUE(topIs("catchUpPlayerPage")) << host.state().toStdString();
    EXPECT_FALSE(QImage(shots() + "/reply_channels.png").isNull());
    ASSERT_TRUE(host.closed());
}

// The update mark shows when the portal names a newer version, and not otherwise.
TEST_F(ShellWindowTest, UpdateMarkFollowsThePortalsVersion) {
    for (const Scenario scenario : {Scenario::UpdateAvailable, Scenario::Normal}) {
        SCOPED_TRACE(services::scenarioName(scenario).toStdString());
        m_services->setScenario(scenario);
        Host host(m_home, "en_US.UTF-8");
        ASSERT_TRUE(host.waitFor("screen home")) << host.report();
        const bool newer = scenario == Scenario::UpdateAvailable;
        EXPECT_TRUE(host.state().contains(newer ? " update=1" : " update=0"))
            << host.state().toStdString();
        ASSERT_TRUE(host.closed());
    }
}

// An installer whose signature does not verify is refused: by keys to the update tile and Enter,
// the busy dialog comes and goes and the failure toast shows on the window for three seconds,
// twice in a row; the installer never runs (it would end the app for the update).
TEST_F(ShellWindowTest, ARefusedInstallerShowsTheFailureToastAndRunsNothing) {
    m_services->setScenario(Scenario::UpdateAvailable);
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    ASSERT_TRUE(host.state().contains(" update=1")) << host.state().toStdString();
    // Keys alone, from the first tile: the pointer rests over no tile.
    host.send("pointer away");
    EXPECT_EQ(host.markedAfter("down", 0), 0);
    ASSERT_TRUE(waitUntil([&] { return host.state().contains(" focused=0 "); }))
        << host.state().toStdString();
    for (const auto& [key, tile] :
         {std::pair{"down", 3}, std::pair{"right", 4}, std::pair{"right", 5}, std::pair{"right", 8},
          std::pair{"up", 7}, std::pair{"up", 6}, std::pair{"up", 10}})
        ASSERT_EQ(host.markedAfter(key, tile), tile) << key << " " << host.state().toStdString();
    ASSERT_TRUE(waitUntil([&] { return host.state().contains(" focused=10 "); }))
        << host.state().toStdString();
    // The app's failure toast, as the updater words it.
    const QString failed = QStringLiteral("Failed to update the version");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before =
            int(m_services->server().requests("/node-static/windows.exe.sig").size());
        QElapsedTimer clock;
        clock.start();
        host.send("key enter");
        QString shown;
        ASSERT_TRUE(
            waitUntil([&] { return (shown = host.text("text toastShown")) == failed; }, 30s))
            << shown.toStdString() << "\n"
            << host.report();
        const qint64 seen = clock.elapsed();
        host.send(QStringLiteral("shot %1/update_refused_%2.png").arg(shots()).arg(round));
        EXPECT_GT(int(m_services->server().requests("/node-static/windows.exe.sig").size()),
                  before);
        // It stands its three seconds, then goes; the window is home again with the tile in hand.
        ASSERT_TRUE(waitUntil([&] { return host.text("text toastShown") == "(none)"; }, 10s));
        const qint64 gone = clock.elapsed();
        std::printf(
            "[ figure ] refused installer: Enter to the failure toast %lld ms, shown until %lld "
            "ms\n",
            static_cast<long long>(seen), static_cast<long long>(gone));
        EXPECT_GE(gone - seen, 2500);
        EXPECT_TRUE(waitUntil([&] {
            return host.state().contains(" focused=10 ") && host.state().contains(" dialogs=0 ");
        })) << host.state().toStdString();
    }
    // Still running: an installer that ran would have ended the app.
    EXPECT_TRUE(host.state().contains(" top=home ")) << host.state().toStdString();
    ASSERT_TRUE(host.closed());
}

// Home's Search and Favourites tiles open the two modes of the search screen, as the application
// registers them; Escape comes back home.
TEST_F(ShellWindowTest, SearchAndFavouritesTilesOpenTheirScreens) {
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    auto topIs = [&](const QString& name) {
        return waitUntil([&] { return host.state().contains(" top=" + name + " "); }, 30s);
    };
    for (const auto& [tile, name] :
         {std::pair{8, "searchScreen"}, std::pair{5, "favoritesScreen"}}) {
        host.send(QStringLiteral("click homeTile%1").arg(tile));
        ASSERT_TRUE(topIs(name)) << host.state().toStdString();
        testing::spin(300);
        host.send(QStringLiteral("shot %1/%2.png").arg(shots(), name));
        host.send("key escape");
        ASSERT_TRUE(topIs("home")) << host.state().toStdString();
    }
    ASSERT_TRUE(host.closed());
}

// A double click on a locked category of the display's pointer: its first click opens the PIN
// prompt, its second press lands on the prompt's barrier and took the keyboard from the field
// (the digits and Enter did nothing until an arrow). The PIN and Enter from the display's
// keyboard open the category, on the live page and on the movies page, for a quick and a slow
// double click.
TEST_F(ShellWindowTest, ADoubleClickOnALockedCategoryLeavesThePinPromptTheKeys) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    const QString pin = EnvConfig::parse(readText(qEnvironmentVariable("VEXARO_ENV_ASSET")))
                            .value("DEFAULT_LOCK_CODE");
    ASSERT_FALSE(pin.isEmpty());
    struct Place {
        const char* tile;
        const char* categories;
        const char* page;
    };
    for (const auto& [tile, categories, page] :
         {Place{"homeTile0", "live", "livePage"},
          Place{"homeTile1", "gridCategories", "gridPage"}}) {
        for (const char* delay : {"40", "150"}) {
            SCOPED_TRACE(
                QStringLiteral("%1, %2 ms between the clicks").arg(page, delay).toStdString());
            // A fresh start each time: a category opened once stays open.
            Host host(m_home, "en_US.UTF-8");
            ASSERT_TRUE(host.waitFor("screen home")) << host.report();
            host.send("pointer away");
            host.send(QStringLiteral("click ") + tile);
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QString shown = host.text(QStringLiteral("text ") + page);
                    return shown != "loading" && shown != "(none)" &&
                           !host.text(QStringLiteral("text ") + categories).isEmpty();
                },
                30s))
                << host.state().toStdString();
            const QStringList titles = host.text(QStringLiteral("text ") + categories).split('|');
            int adult = -1;
            for (int i = 0; i < titles.size(); ++i)
                if (titles[i].contains("Adult"))
                    adult = i;
            ASSERT_GT(adult, 0) << titles.join('|').toStdString();
            const QStringList at =
                host.text(QStringLiteral("row categoryList %1").arg(adult)).split(',');
            ASSERT_EQ(at.size(), 2) << at.join(',').toStdString();
            ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", at[0], at[1], "click", "--repeat",
                                                    "2", "--delay", delay, "1"}),
                      0);
            ASSERT_TRUE(waitUntil([&] { return host.state().contains(" dialogs=1 "); }))
                << host.state().toStdString();
            ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "30", pin}), 0);
            ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
            EXPECT_TRUE(waitUntil([&] { return host.state().contains(" dialogs=0 "); }))
                << host.state().toStdString();
            EXPECT_TRUE(waitUntil([&] {
                return host.text(QStringLiteral("text ") + page).section(' ', 1, 1).toInt() ==
                       adult;
            })) << host.text(QStringLiteral("text ") + page).toStdString();
            ASSERT_TRUE(host.closed());
        }
    }
}

// ----- the players' keys, with the media engine --------------------------------------------

// A key of the display (X keycode to the window holding the X focus), as a remote control's
// arrives: a window the application no longer treats as active takes none. Without xdotool the
// host's own key path.
void displayKey(Host& host, const QString& name) {
    static const QHash<QString, QString> keysyms = {
        {"down", "Down"}, {"up", "Up"},        {"left", "Left"},    {"right", "Right"},
        {"tab", "Tab"},   {"enter", "Return"}, {"escape", "Escape"}};
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
        host.send("key " + name);
        return;
    }
    QProcess::execute("xdotool", {"key", keysyms.value(name)});
}

bool stateHas(Host& host, const QString& part, std::chrono::milliseconds limit = 20s) {
    return waitUntil([&] { return (host.state() + " ").contains(" " + part + " "); }, limit);
}

// Home, Live TV by keys, and the first channel's full window (Right on the first-load row).
void openLiveFullWindow(Host& host) {
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    host.send("pointer away");
    host.send("key enter");
    ASSERT_TRUE(stateHas(host, "focused=0")) << host.state().toStdString();
    host.send("key enter");
    ASSERT_TRUE(stateHas(host, "top=contents")) << host.state().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !host.text("text channels").isEmpty(); }, 30s));
    host.send("key right");
    ASSERT_TRUE(stateHas(host, "focus=fullWindowPlayer")) << host.state().toStdString();
}

// Picture-in-picture makes a new native window. Back from it the window is the active one
// again and takes the keys on every screen it comes back to: the full window, the hub, home.
TEST_F(ShellWindowTest, AfterPictureInPictureTheKeysReachEveryScreen) {
    Host host(m_home, "en_US.UTF-8", true);
    ASSERT_NO_FATAL_FAILURE(openLiveFullWindow(host));
    ASSERT_TRUE(stateHas(host, "active=1")) << host.state().toStdString();
    host.send("tap pipButton");
    testing::spin(1500);  // the window manager maps the small window
    host.send("shot " + shots() + "/live_pip.png");
    host.send("tap pipOutButton");
    EXPECT_TRUE(stateHas(host, "active=1")) << host.state().toStdString();
    EXPECT_TRUE(stateHas(host, "focus=fullWindowPlayer")) << host.state().toStdString();
    testing::spin(1000);  // the window settles at its size before the keys

    displayKey(host, "escape");  // the full window
    ASSERT_TRUE(waitUntil([&] { return host.text("text barChannel") == "(no bar)"; }))
        << host.state().toStdString();
    EXPECT_EQ(host.top(), "contents");
    displayKey(host, "escape");  // the hub
    ASSERT_TRUE(stateHas(host, "top=home")) << host.state().toStdString();
    ASSERT_TRUE(stateHas(host, "focused=0")) << host.state().toStdString();
    displayKey(host, "down");
    EXPECT_TRUE(stateHas(host, "marked=3")) << host.state().toStdString();
    displayKey(host, "right");
    EXPECT_TRUE(stateHas(host, "marked=4")) << host.state().toStdString();
    ASSERT_TRUE(host.closed());
}

// The full-screen page's control bar holds the keyboard from the moment the page shows: Up and
// Down set the volume, Escape leaves the page; after it the full window's bar has the keys.
TEST_F(ShellWindowTest, FullScreenPageTakesTheKeysAndGivesThemBack) {
    Host host(m_home, "en_US.UTF-8", true);
    ASSERT_NO_FATAL_FAILURE(openLiveFullWindow(host));
    host.send("tap fullScreenButton");
    ASSERT_TRUE(stateHas(host, "top=fullScreenPage")) << host.state().toStdString();
    bool ok = false;
    double before = 0;
    ASSERT_TRUE(waitUntil([&] { return (before = host.text("text volume").toDouble(&ok)), ok; }))
        << host.text("text volume").toStdString();
    displayKey(host, before >= 200 ? "down" : "up");
    const double changed = before >= 200 ? before - 10 : before + 10;
    EXPECT_TRUE(waitUntil([&] { return host.text("text volume").toDouble() == changed; }))
        << host.text("text volume").toStdString();
    displayKey(host, before >= 200 ? "up" : "down");
    EXPECT_TRUE(waitUntil([&] { return host.text("text volume").toDouble() == before; }))
        << host.text("text volume").toStdString();

    displayKey(host, "escape");
    ASSERT_TRUE(stateHas(host, "top=contents")) << host.state().toStdString();
    EXPECT_TRUE(stateHas(host, "focus=fullWindowPlayer")) << host.state().toStdString();
    displayKey(host, before >= 200 ? "down" : "up");
    EXPECT_TRUE(waitUntil([&] { return host.text("text volume").toDouble() == changed; }))
        << host.text("text volume").toStdString();
    displayKey(host, "escape");
    EXPECT_TRUE(waitUntil([&] { return host.text("text barChannel") == "(no bar)"; }));
    ASSERT_TRUE(host.closed());
}

// The next channel plays before its guide answers: the full window's bar shows the guide once it
// arrives (it used to read the guide only when the channel changed).
TEST_F(ShellWindowTest, LiveBarShowsTheGuideThatArrivesAfterAChannelSkip) {
    Host host(m_home, "en_US.UTF-8", true);
    ASSERT_NO_FATAL_FAILURE(openLiveFullWindow(host));
    const QString first = host.text("text barChannel");
    ASSERT_TRUE(
        waitUntil([&] { return host.text("text barProgram").endsWith(" on " + first); }, 30s))
        << host.text("text barProgram").toStdString();
    // Late, though within the page's time-out for a guide (5 s).
    m_services->setGuideDelay(2000ms);
    const int guides = m_services->actionCount("get_simple_data_table");
    host.send("tap nextButton");
    QString second;
    ASSERT_TRUE(waitUntil([&] { return (second = host.text("text barChannel")) != first; }))
        << host.state().toStdString() << " " << host.text("text channels").toStdString() << " "
        << host.lines.filter("nextButton").join(' ').toStdString();
    // Playing before the guide's answer.
    EXPECT_FALSE(host.text("text barProgram").endsWith(" on " + second));
    EXPECT_TRUE(
        waitUntil([&] { return m_services->actionCount("get_simple_data_table") > guides; }));
    EXPECT_TRUE(
        waitUntil([&] { return host.text("text barProgram").endsWith(" on " + second); }, 30s))
        << host.text("text barProgram").toStdString() << " / " << second.toStdString();
    ASSERT_TRUE(host.closed());
}

// Unliking the shown channel in the Favorite category takes it off the list at once (it used to
// stay until the category was chosen again).
TEST_F(ShellWindowTest, UnlikedChannelLeavesTheFavoriteCategoryAtOnce) {
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    host.send("pointer away");
    host.send("key enter");
    ASSERT_TRUE(stateHas(host, "focused=0")) << host.state().toStdString();
    host.send("key enter");
    ASSERT_TRUE(stateHas(host, "top=contents")) << host.state().toStdString();
    QString all;
    ASSERT_TRUE(waitUntil([&] { return !(all = host.text("text channels")).isEmpty(); }, 30s));
    const QString first = all.section('|', 0, 0);
    host.send("click favoriteButton");
    ASSERT_TRUE(waitUntil([&] { return !host.text("box favorite-channels").isEmpty(); }));
    // Down from ALL: the Favorite category, with the one liked channel.
    displayKey(host, "down");
    ASSERT_TRUE(waitUntil([&] { return host.text("text channels") == first; }))
        << host.text("text channels").toStdString();
    host.send("click favoriteButton");
    EXPECT_TRUE(waitUntil([&] { return host.text("box favorite-channels").isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return host.text("text channels").isEmpty(); }, 5s))
        << host.text("text channels").toStdString();
    host.send("shot " + shots() + "/live_favorites_after_unlike.png");
    // The keys still move through the categories.
    displayKey(host, "up");
    EXPECT_TRUE(waitUntil([&] { return host.text("text channels") == all; }))
        << host.text("text channels").toStdString();
    ASSERT_TRUE(host.closed());
}

// A catalogue that cannot be read: the no-contents page's two buttons take the keyboard, Tab
// moves between them and Enter presses them (Reload asks the provider again, Change Playlist
// opens the playlists; Escape comes back to the button).
TEST_F(ShellWindowTest, NoContentsButtonsByTabAndEnter) {
    m_services->setScenario(Scenario::Html403);
    Host host(m_home, "en_US.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    host.send("pointer away");
    host.send("key enter");
    ASSERT_TRUE(stateHas(host, "focused=0")) << host.state().toStdString();
    host.send("key enter");
    ASSERT_TRUE(stateHas(host, "top=contents")) << host.state().toStdString();
    ASSERT_TRUE(stateHas(host, "focus=changePlaylistButton")) << host.state().toStdString();
    host.send("shot " + shots() + "/live_no_contents.png");
    displayKey(host, "tab");
    ASSERT_TRUE(stateHas(host, "focus=noContentReloadButton")) << host.state().toStdString();
    const int logins = m_services->actionCount("");
    displayKey(host, "enter");
    EXPECT_TRUE(waitUntil([&] { return m_services->actionCount("") > logins; }, 20s));
    ASSERT_TRUE(stateHas(host, "focus=noContentReloadButton")) << host.state().toStdString();
    displayKey(host, "tab");
    ASSERT_TRUE(stateHas(host, "focus=changePlaylistButton")) << host.state().toStdString();
    displayKey(host, "enter");
    ASSERT_TRUE(stateHas(host, "top=playlistScreen")) << host.state().toStdString();
    displayKey(host, "escape");
    ASSERT_TRUE(stateHas(host, "top=contents")) << host.state().toStdString();
    EXPECT_TRUE(stateHas(host, "focus=changePlaylistButton")) << host.state().toStdString();
    displayKey(host, "escape");
    EXPECT_TRUE(stateHas(host, "top=home")) << host.state().toStdString();
    ASSERT_TRUE(host.closed());
}

// Arabic lays the whole window out right to left, dialogs too: the home and settings grids start
// at the right, the back arrow stands at the right edge beside the title, and Left steps on in
// reading order; the footer's date keeps its own order. Screenshots of each for a look.
TEST_F(ShellWindowTest, ArabicMirrorsTheWholeWindowAndIsolatesTheDate) {
    Host host(m_home, "ar_EG.UTF-8");
    ASSERT_TRUE(host.waitFor("screen home")) << host.report();
    ASSERT_TRUE(host.state().contains(" lang=ar")) << host.state().toStdString();
    auto where = [&](const QString& name) {
        const QStringList n = host.text("where " + name).split(',');
        return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt())
                             : QRect();
    };
    auto shot = [&](const char* name) {
        host.send(QStringLiteral("shot %1/%2.png").arg(shots(), name));
    };
    auto leaveTo = [&](const char* screen) {
        host.send("key escape");
        ASSERT_TRUE(waitUntil([&] { return host.top() == screen; })) << host.state().toStdString();
    };

    EXPECT_GT(where("homeTile0").left(), where("homeTile1").right());
    EXPECT_GT(where("homeTile1").left(), where("homeTile2").right());
    EXPECT_TRUE(waitUntil([&] {
        const QString line = host.text("text footerExpiry");
        return line.contains(QChar(0x2068)) && line.endsWith(QChar(0x2069));
    })) << host.text("text footerExpiry").toStdString();
    EXPECT_EQ(host.markedAfter("down", 0), 0);
    EXPECT_TRUE(waitUntil([&] { return host.state().contains(" focused=0 "); }))
        << host.state().toStdString();
    EXPECT_EQ(host.markedAfter("left", 1), 1);  // the tile at the left of the first
    // The clock in the digits of the date under it, with the Arabic AM/PM.
    const QString clock = host.text("text clock");
    EXPECT_TRUE(clock.contains(QRegularExpression(QStringLiteral(
        "^[\\x{0660}-\\x{0669}]{2}:[\\x{0660}-\\x{0669}]{2} (\\x{0635}|\\x{0645})$"))))
        << clock.toStdString();
    shot("ar_home");

    // Contact Us: each contact reads "+15550100", "@vexaro_support" (isolated, the sign inside).
    host.send("click homeTile9");
    ASSERT_TRUE(waitUntil([&] { return host.state().contains(" dialogs=1 "); }))
        << host.state().toStdString();
    testing::spin(300);
    shot("ar_contact_us");
    host.send("key escape");
    ASSERT_TRUE(waitUntil([&] { return host.state().contains(" dialogs=0 "); }))
        << host.state().toStdString();

    host.send("click homeTile0");
    ASSERT_TRUE(waitUntil([&] { return !host.text("text live").isEmpty(); }, 30s));
    testing::spin(300);
    shot("ar_live");
    leaveTo("home");
    for (const auto& [tile, name] :
         {std::pair{"homeTile1", "ar_movies"}, std::pair{"homeTile2", "ar_series"}}) {
        host.send(QStringLiteral("click ") + tile);
        ASSERT_TRUE(waitUntil([&] { return host.top() != "home"; })) << host.state().toStdString();
        testing::spin(800);
        shot(name);
        leaveTo("home");
    }

    host.send("click homeTile7");
    ASSERT_TRUE(waitUntil([&] { return host.top() == "setting"; }));
    EXPECT_GT(where("settingTile0").left(), where("settingTile1").right());
    shot("ar_settings");
    host.send("click settingTile1");
    ASSERT_TRUE(waitUntil([&] { return where("yesButton").isValid(); }));
    testing::spin(200);
    EXPECT_GT(where("yesButton").left(), where("cancelButton").right());
    shot("ar_dialog_live");
    host.send("click cancelButton");
    ASSERT_TRUE(host.closed());
}

}  // namespace
}  // namespace vexaro
