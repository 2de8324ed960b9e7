// The shell without a display: the start-up language, the home screen's keyboard chains and
// prompts, its footer, and the root element's hooks and run tokens.
#include "arka/arka.h"
#include "blocs/bloc/bloc_locator.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "l10n/localization_service.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/protect/data_protector.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/key_router.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"
#include "views/app/my_app.h"
#include "views/app/shell_holders.h"
#include "views/app/startup_language.h"
#include "views/widgets/dialogs/window_dialogs.h"
#include "views/home_screen/home_screen.h"
#include "views/splash_screen/splash_screen.h"
#include "views/widgets/no_connect_view/no_connect_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>

#include "support/test_support.h"
#include "support/hostile_titles.h"

namespace vexaro::views {
namespace {

using namespace std::chrono_literals;
using testing::spin;
using testing::waitUntil;

// ----- start-up language --------------------------------------------------------------------

TEST(StartupLanguage, ChoiceTable) {
    // Each row is one call to chooseStartupLanguage: the stored code, the system locale name (or
    // none when it cannot be read), and the code the call must return.
    struct Row {
        const char* stored;
        std::optional<const char*> system;  // none: the system locale cannot be read
        const char* expected;
    } rows[] = {
        {"", "de_DE", "de"},  // a supported system language
        {"", "ja_JP", "en"},  // not among the twenty
        {"", "in_ID", "id"},  // the obsolete code of Indonesian
        {"", "in", "id"},
        {"", "pt_BR", "pt"},  // every Portuguese is "pt"
        {"", "pt_PT", "pt"},
        {"", "zh_CN", "zh"},
        {"", "ar_EG", "ar"},
        {"", "C", "en"},           // no language at all
        {"", std::nullopt, "en"},  // reading failed
        {"fr", "de_DE", "fr"},     // a stored code wins, whatever the system says
        {"pt_br", "de_DE", "pt_br"},
        {"xx", "de_DE", "xx"},  // even one the program would never store
    };
    // Rows with an empty stored code test the fallback to the system locale. Rows with a stored
    // code test that this code is returned as it is, even when the system locale differs.
    for (const Row& row : rows) {
        // The trace names the row in any failure message, with "(unreadable)" in place of a
        // missing locale, so one broken row can be told apart from the others in the loop.
        SCOPED_TRACE(std::string(row.stored) + " / " + (row.system ? *row.system : "(unreadable)"));
        // An absent optional stands for a system locale that cannot be read. Otherwise a QLocale
        // is built from the row's name, so "in" and "in_ID" both go through Qt's parsing before
        // the choice is made.
        const std::optional<QLocale> system =
            row.system ? std::optional<QLocale>(QLocale(QString::fromLatin1(*row.system)))
                       : std::nullopt;
        // Traced from the rows: an empty stored code with "pt_PT" gives "pt", and with "ja_JP"
        // gives "en". A stored "pt_br" comes back unchanged, even with a German system locale.
        EXPECT_EQ(chooseStartupLanguage(QString::fromLatin1(row.stored), system),
                  QString::fromLatin1(row.expected));
    }
}

// This checks two steps together: the interface code picked from the selected and start-up codes,
// and the QLocale that LocalizationService derives from that code.
TEST(StartupLanguage, InterfaceCodeAndLocaleTable) {
    struct Row {
        // An empty selection means no language was chosen, so the start-up code is used.
        const char* selected;
        const char* startup;
        const char* code;
        QLocale::Language language;
        // AnyTerritory in a row means only the language is checked, and the territory is left
        // free.
        QLocale::Territory territory;
    } rows[] = {
        {"", "de", "de", QLocale::German,
         QLocale::AnyTerritory},  // no choice keeps the start-up code
        {"fr", "de", "fr", QLocale::French, QLocale::AnyTerritory},
        {"", "pt", "pt", QLocale::Portuguese, QLocale::Portugal},
        {"PT_BR", "en", "pt_br", QLocale::Portuguese, QLocale::Brazil},
        {"", "ID", "id", QLocale::Indonesian, QLocale::AnyTerritory},
    };
    // The rows show that the result is lower case whichever input wins: "PT_BR" gives "pt_br"
    // (Brazil), and a start-up "ID" gives "id".
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.selected) + " / " + row.startup);
        const QString code = interfaceLanguageCode(QString::fromLatin1(row.selected),
                                                   QString::fromLatin1(row.startup));
        EXPECT_EQ(code, QString::fromLatin1(row.code));
        const QLocale locale = LocalizationService::localeForLanguageCode(code);
        EXPECT_EQ(locale.language(), row.language);
        // Plain codes such as "de" or "id" may map to any territory, so the territory is compared
        // only for the two Portuguese rows. Those rows tell "pt" (Portugal) apart from "pt_br"
        // (Brazil).
        if (row.territory != QLocale::AnyTerritory) {
            EXPECT_EQ(locale.territory(), row.territory);
        }
    }
    // The count ties the language list to the "twenty" that the first table's unsupported row
    // relies on.
    EXPECT_EQ(supportedLanguageCodes().size(), 20);
}

// ----- home screen ----------------------------------------------------------------------------

// A window with a route stack holding one home screen, and the two holders it reads.
class HomeFixture : public ::testing::Test {
protected:
    // LocalizationService is created at most once per process and is parented to qApp, so later
    // tests reuse it. English is forced on every run so the label and footer texts compared below
    // do not depend on an earlier test.
    void SetUp() override {
        if (!LocalizationService::instance())
            new LocalizationService(qApp);
        LocalizationService::instance()->setLanguageCode(QStringLiteral("en"));
        // The exit, reload and account prompts that the tests look for through overlays() must be
        // able to open from tile clicks. This call comes before the screen is built.
        views::installWindowDialogs();
        // The locator gets factories for the two holders and is installed on the window, so the
        // home screen placed under that window can find them. Tests that need a holder get it with
        // m_locator.find.
        m_locator.provide<PlayListBloc>(
            [](BlocLocator&) { return std::make_unique<PlayListBloc>(); });
        m_locator.provide<UserBloc>([](BlocLocator&) { return std::make_unique<UserBloc>(); });
        m_locator.install(&m_window);
        // At 1280x720 the layout is a fixed size, so the tile geometry and any click positions
        // stay the same between runs.
        m_window.resize(1280, 720);
        m_routes = new kit::RouteStack(&m_window);
        m_routes->setGeometry(0, 0, 1280, 720);
        // Each action only records what it was asked to do. Tests then check updates, calls (with
        // their order) and exit codes, and no update, cache clear, splash or process exit really
        // happens.
        m_home = new HomeScreen();
        m_home->setActions({
            .updateApp = [this] { ++updates; },
            .clearCatalogueCache = [this] { calls << "clear"; },
            .showSplash = [this] { calls << "splash"; },
            .exitProcess = [this](int code) { exits << code; },
        });
        // The home screen becomes the only route, so depth() is 1 until a tile pushes a screen.
        m_routes->replaceAll(m_home);
        m_window.show();
        // Key presses go to QApplication::focusWidget(), which needs an active window. The wait is
        // asserted so a window that never became active fails here and not in a confusing key
        // test. spin(20) lets queued start-up events run first.
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        spin(20);
    }
    // HomeRoutes::screen(t) is a shared slot for each tile. Several tests put lambdas there that
    // capture local counters, so every slot is cleared to keep a later test from calling a lambda
    // whose locals are gone.
    void TearDown() override {
        for (int t = 0; t < kTileCount; ++t)
            HomeRoutes::screen(t) = {};
    }

    // A key as the keyboard delivers it, through the key router, to the focused widget.
    void press(int key, bool autoRepeat = false) {
        // With no focused widget the event goes to the home screen itself. This is how the tests
        // check keys that arrive while no tile holds the keyboard.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : m_home;
        // Press and release are both sent, as a keyboard would send them. The autoRepeat flag
        // marks the events that a held key repeats.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(to, &up);
    }

    // This may be null before any overlay host exists. Callers that can run before a prompt ever
    // opens guard against null.
    kit::OverlayHost* overlays() { return m_window.findChild<kit::OverlayHost*>(); }
    // Buttons are found by object name inside the topmost overlay only. The result is null when
    // there is no host or nothing is shown, so callers assert that it is not null before they
    // click.
    QAbstractButton* dialogButton(const char* name) {
        kit::OverlayHost* host = overlays();
        return host && host->top()
                   ? host->top()->findChild<QAbstractButton*>(QString::fromLatin1(name))
                   : nullptr;
    }

    // Members are built in the order they are declared and destroyed in reverse, so the router and
    // locator exist before the window and outlive it.
    kit::KeyRouter m_router;
    BlocLocator m_locator;
    QWidget m_window;
    kit::RouteStack* m_routes = nullptr;
    HomeScreen* m_home = nullptr;
    // These are the records written by the actions set in SetUp.
    int updates = 0;
    QStringList calls;
    QList<int> exits;
};

// For every tile and each of the five keys, the test puts the mark and focus on the tile, presses
// the key, and checks where the mark and focus end up.
TEST_F(HomeFixture, ChainsTableOverEveryTileAndKey) {
    // -1: the mark stays where it is.
    struct Row {
        // The down, up, right, left and tab fields each hold the tile the key leads to, or -1 when
        // the key leaves the mark in place.
        int tile, down, up, right, left, tab;
    } rows[] = {
        {0, 3, -1, 1, -1, 1},    {1, 4, -1, 2, 0, 2},     {2, 5, -1, 6, 1, 3},
        {3, -1, 0, 4, -1, 4},    {4, -1, 1, 5, 3, 5},     {5, -1, 2, 8, 4, 6},
        {6, 7, 10, -1, 2, 7},    {7, 8, 6, -1, 2, 8},     {8, 9, 7, -1, 5, 9},
        {9, -1, 8, -1, 5, 10},   {10, 6, -1, 11, -1, 11}, {11, 6, -1, 12, 10, 12},
        {12, 6, -1, -1, 11, -1},
    };
    // Each key is paired with a pointer to the Row field that holds its target, so one inner loop
    // reads the right column for every key.
    const std::pair<int, int Row::*> keys[] = {
        {Qt::Key_Down, &Row::down}, {Qt::Key_Up, &Row::up},   {Qt::Key_Right, &Row::right},
        {Qt::Key_Left, &Row::left}, {Qt::Key_Tab, &Row::tab},
    };
    for (const Row& row : rows) {
        for (const auto& [key, field] : keys) {
            SCOPED_TRACE("tile " + std::to_string(row.tile) + " key " +
                         QKeySequence(key).toString().toStdString());
            // The focus is set directly before each key so that every case starts from the row's
            // tile, whatever the previous key did.
            m_home->changeFocus(row.tile);
            ASSERT_EQ(m_home->focusedTile(), row.tile);
            press(key);
            // A -1 target means the mark stays on the tile. For example, tile 0 with Up expects 0,
            // and tile 5 with Right expects 8.
            const int expected = row.*field < 0 ? row.tile : row.*field;
            EXPECT_EQ(m_home->markedTile(), expected);
            EXPECT_EQ(m_home->focusedTile(), expected);
            // The marked tile is the one drawn selected.
            for (int t = 0; t < kTileCount; ++t) {
                // Only tiles that are IconBtn are checked for the selected drawing. qobject_cast
                // returns null for any other tile, and those are skipped.
                if (auto* button = qobject_cast<IconBtn*>(m_home->tile(t))) {
                    EXPECT_EQ(button->selected(), t == expected) << t;
                }
            }
            // The static nextTile is compared with the arrow keys only. Tab has no Direction, and
            // a -1 target is covered by the key check above.
            if (row.*field >= 0 && key != Qt::Key_Tab) {
                EXPECT_EQ(HomeScreen::nextTile(
                              row.tile, key == Qt::Key_Down    ? HomeScreen::Direction::down
                                        : key == Qt::Key_Up    ? HomeScreen::Direction::up
                                        : key == Qt::Key_Right ? HomeScreen::Direction::right
                                                               : HomeScreen::Direction::left),
                          row.*field);
            }
        }
    }
}

TEST_F(HomeFixture, FirstArrowOnAFreshScreenOnlyMarksTheFirstTile) {
    // A fresh screen has no mark. The first arrow marks tile 0 without moving along the chain.
    EXPECT_EQ(m_home->markedTile(), -1);
    press(Qt::Key_Down);
    EXPECT_EQ(m_home->markedTile(), 0);
    EXPECT_EQ(m_home->focusedTile(), -1);  // the focus follows 50 ms later
    // A second Down after the focus has arrived follows the chain, and the table gives 0 down as
    // 3.
    ASSERT_TRUE(waitUntil([&] { return m_home->focusedTile() == 0; }, 1s));
    EXPECT_EQ(m_home->markedTile(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(m_home->markedTile(), 3);
}

// Return with no tile holding the keyboard (a fresh screen, or after the pointer left a tile)
// used to do nothing; like the arrows it brings the keyboard to tile 0, and the next one opens it.
TEST_F(HomeFixture, ReturnWithNoTileHeldBringsTheKeyboardToTheFirstTile) {
    // This counts how often the Live TV screen is built, so the test can tell that only the second
    // Return opens it.
    int built = 0;
    HomeRoutes::screen(kTileLiveTv) = [&built] {
        ++built;
        return new kit::Screen();
    };
    // The second pass starts with the screen that the first pass pushed still open. It pops that
    // screen and then imitates the pointer leaving a tile.
    for (bool pointerLeft : {false, true}) {
        SCOPED_TRACE(pointerLeft ? "pointer left a tile" : "fresh screen");
        if (pointerLeft) {
            // After the pop the home screen needs a moment before it navigates again and gives a
            // tile the focus. The test waits for both before it clears the focus.
            ASSERT_TRUE(m_routes->pop());
            ASSERT_TRUE(
                waitUntil([&] { return m_home->canNavigate() && m_home->focusedTile() >= 0; }, 1s));
            m_home->changeFocus(kTileFavorites);
            m_home->changeFocus(-1);
        }
        ASSERT_EQ(m_home->focusedTile(), -1);
        // The first Return only marks the tile: depth() stays 1 and the factory is not called.
        press(Qt::Key_Return);
        EXPECT_EQ(m_home->markedTile(), kTileLiveTv);
        EXPECT_EQ(m_routes->depth(), 1);
        ASSERT_TRUE(waitUntil([&] { return m_home->focusedTile() == kTileLiveTv; }, 1s));
        // Once the focus has followed the mark, Return opens the tile. That is one build per pass,
        // so 1 after the fresh-screen pass and 2 after the pointer pass.
        press(Qt::Key_Return);
        EXPECT_EQ(m_routes->depth(), 2);
        EXPECT_EQ(built, pointerLeft ? 2 : 1);
    }
}

// Back from a screen a tile opened, that tile holds the keyboard again and is marked, also when
// the pointer left it meanwhile, so the arrows move on from it.
TEST_F(HomeFixture, BackFromAScreenTheTileThatOpenedItHoldsTheKeyboard) {
    HomeRoutes::screen(kTileLiveTv) = [] { return new kit::Screen(); };
    m_home->changeFocus(kTileLiveTv);
    press(Qt::Key_Return);
    ASSERT_EQ(m_routes->depth(), 2);
    m_home->changeFocus(-1);  // the pointer left the tile as the screen covered it
    // After the pop, the focus and the mark must both come back to Live TV. The streamed values
    // show which of the two did not when the wait times out.
    ASSERT_TRUE(m_routes->pop());
    ASSERT_TRUE(waitUntil(
        [&] { return m_home->focusedTile() == kTileLiveTv && m_home->markedTile() == kTileLiveTv; },
        1s))
        << m_home->focusedTile() << " " << m_home->markedTile();
    // Right must move along the chain from the restored tile. If the mark had been lost, Right
    // would only mark the first tile.
    press(Qt::Key_Right);
    EXPECT_EQ(m_home->markedTile(), kTileMovies);
    EXPECT_EQ(m_home->focusedTile(), kTileMovies);
}

// Only the first press is a real press and moves the mark from 0 to 1. The two auto-repeat presses
// that follow leave the mark on 1.
TEST_F(HomeFixture, HeldArrowMovesOneStep) {
    m_home->changeFocus(0);
    press(Qt::Key_Right);
    press(Qt::Key_Right, true);
    press(Qt::Key_Right, true);
    EXPECT_EQ(m_home->markedTile(), 1);
}

TEST_F(HomeFixture, PointerLeavingATileUnmarksItAndKeysStillReachTheScreen) {
    // changeFocus(-1) is how these tests imitate the pointer leaving a tile. It clears both the
    // mark and the focus.
    m_home->changeFocus(5);
    m_home->changeFocus(-1);
    EXPECT_EQ(m_home->markedTile(), -1);
    EXPECT_EQ(m_home->focusedTile(), -1);
    press(Qt::Key_Right);  // no tile focused: tile 0 is marked, nothing moves
    EXPECT_EQ(m_home->markedTile(), 0);
}

// The same tile must not stack a second copy of its screen while the first is open. A click during
// that time neither calls the factory nor pushes anything.
TEST_F(HomeFixture, PushingTileOpensItsScreenOnceUntilItIsPopped) {
    int built = 0;
    HomeRoutes::screen(kTilePlaylists) = [&built] {
        ++built;
        return new kit::Screen();
    };
    m_home->changeFocus(kTilePlaylists);
    press(Qt::Key_Return);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(m_routes->depth(), 2);
    m_home->onClick(kTilePlaylists);  // a click while it is open
    EXPECT_EQ(built, 1);
    // While the pushed screen covers the home screen, navigation is blocked. It comes back after
    // the pop, so the test waits for it before the next click.
    EXPECT_FALSE(m_home->canNavigate());
    ASSERT_TRUE(m_routes->pop());
    ASSERT_TRUE(waitUntil([&] { return m_home->canNavigate(); }, 1s));
    m_home->onClick(kTilePlaylists);
    EXPECT_EQ(built, 2);
}

// TearDown left no screen factories, so these tiles have nothing to open. Each must leave the
// route depth at 1 and open no overlay. A missing overlay host counts as zero overlays.
TEST_F(HomeFixture, TilesWithoutTheirScreenDoNothing) {
    for (int t : {kTileLiveTv, kTileMovies, kTileSeries, kTileCatchUp, kTileFavorites,
                  kTileSettings, kTileSearch, kTileContact}) {
        m_home->onClick(t);
        EXPECT_EQ(m_routes->depth(), 1) << t;
        EXPECT_EQ(overlays() ? overlays()->count() : 0, 0) << t;
    }
    // The update tile does not need a factory. It calls the updateApp action directly.
    m_home->onClick(kTileUpdate);
    EXPECT_EQ(updates, 1);
}

TEST_F(HomeFixture, ExitPromptYesEndsWithZero) {
    // Escape on the home screen opens the exit prompt and sets the pending-exit mark. Yes passes 0
    // to exitProcess.
    press(Qt::Key_Escape);
    EXPECT_TRUE(m_home->pendingExit());
    QAbstractButton* yes = dialogButton("yesButton");
    ASSERT_NE(yes, nullptr);
    yes->click();
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(HomeFixture, ExitPromptNoClearsTheMarkAndEnterRunsTheTile) {
    // The focus is put on the update tile first, so that after the prompt closes, Return has a
    // tile other than exit to run.
    m_home->changeFocus(kTileUpdate);
    m_home->onClick(kTileExit);
    ASSERT_TRUE(m_home->pendingExit());
    QAbstractButton* no = dialogButton("noButton");
    ASSERT_NE(no, nullptr);
    no->click();
    EXPECT_FALSE(m_home->pendingExit());
    // No clears the pending exit, and the focus comes back to the tile that held it before the
    // prompt. Return then runs the update action and does not exit.
    ASSERT_TRUE(waitUntil([&] { return m_home->focusedTile() == kTileUpdate; }, 1s));
    press(Qt::Key_Return);
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(updates, 1);
}

// The exit prompt used to keep its pending-exit mark when it was closed without an answer (a
// click outside it, or Escape), and the next Enter on the home screen ended the process
// without asking.
TEST_F(HomeFixture, ExitPromptClosedWithoutAnAnswerClearsTheMark) {
    // The prompt is closed once with a second Escape and once with a click on the overlay, and
    // neither path may leave the pending-exit mark set.
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "click outside");
        m_home->changeFocus(kTileUpdate);
        press(Qt::Key_Escape);
        ASSERT_TRUE(m_home->pendingExit());
        ASSERT_EQ(overlays()->count(), 1);
        if (byEscape) {
            press(Qt::Key_Escape);
        } else {
            // The click goes near the bottom-left corner of the overlay widget, which is taken to
            // be outside the prompt itself.
            QTest::mouseClick(overlays()->top(), Qt::LeftButton, {}, QPoint(5, 700));
        }
        // Closing happens asynchronously, so the test waits for the overlay to go before it checks
        // the mark and presses Return.
        ASSERT_TRUE(waitUntil([&] { return overlays()->count() == 0; }, 1s));
        EXPECT_FALSE(m_home->pendingExit());
        ASSERT_TRUE(waitUntil([&] { return m_home->focusedTile() == kTileUpdate; }, 1s));
        press(Qt::Key_Return);
        EXPECT_TRUE(exits.isEmpty());
    }
}

TEST_F(HomeFixture, ReloadYesEmptiesTheCacheThenShowsTheSplash) {
    // Yes must clear the cache before it shows the splash. The list comparison checks the order as
    // well as the calls.
    m_home->onClick(kTileReload);
    QAbstractButton* yes = dialogButton("yesButton");
    ASSERT_NE(yes, nullptr);
    yes->click();
    EXPECT_EQ(calls, (QStringList{"clear", "splash"}));

    // The record is emptied so that the No case can show that neither action runs.
    calls.clear();
    m_home->onClick(kTileReload);
    QAbstractButton* no = dialogButton("noButton");
    ASSERT_NE(no, nullptr);
    no->click();
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HomeFixture, AccountDialogShowsIdentityAndExpiry) {
    // The identity comes from these process-wide AppConstants values, which the account dialog
    // reads when it opens.
    AppConstants::MAC_ADDRESS = QStringLiteral("00:1A:2B:3C:4D:5E");
    AppConstants::DEVICE_KEY = QStringLiteral("123456");
    m_home->onClick(kTileAccount);
    ASSERT_EQ(overlays()->count(), 1);
    QStringList texts;
    // Label texts are compared as whole strings, so each value must be shown in its own label
    // without extra text around it.
    for (QLabel* label : overlays()->top()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("00:1A:2B:3C:4D:5E"));
    EXPECT_TRUE(texts.contains("123456"));
}

// Each hostile text is used as a playlist title and then as the identity, and it must show up
// literally both in the footer and in the account dialog.
TEST_F(HomeFixture, HostilePlaylistAndIdentityShowLiterally) {
    vexaro::testing::HostileTitles hostile;
    auto* playlists = m_locator.find<PlayListBloc>();
    int n = 0;
    for (const QString& title : hostile.titles()) {
        SCOPED_TRACE(title.toStdString());
        auto list = std::make_shared<PlayListModel>();
        // Each title gets a new id, so every round selects a different list and the footer must
        // change.
        list->id = QString::number(++n);
        list->title = title;
        playlists->updatePlayLists({list});
        playlists->selectPlayList(&m_locator, list->id, true);
        // The footer updates asynchronously after the selection, so the test waits until it
        // contains the title before it counts where the title is shown.
        ASSERT_TRUE(waitUntil([&] { return m_home->footerPlaylistText().contains(title); }, 5s));
        EXPECT_GE(vexaro::testing::HostileTitles::checkShown(*m_home, title), 1);

        AppConstants::MAC_ADDRESS = title;
        AppConstants::DEVICE_KEY = title;
        m_home->onClick(kTileAccount);
        ASSERT_EQ(overlays()->count(), 1);
        EXPECT_GE(vexaro::testing::HostileTitles::checkShown(*overlays()->top(), title), 1);
        // The dialog is closed, and the test waits until it is gone, so that count() is 1 again in
        // the next round.
        overlays()->finishTop();
        ASSERT_TRUE(waitUntil([&] { return overlays()->count() == 0; }, 5s));
    }
    // These checks on the helper run once, after every title has been shown both ways.
    EXPECT_FALSE(hostile.pictureOpened());
    EXPECT_FALSE(hostile.fifoOpened());
}

TEST_F(HomeFixture, FooterNamesTheSelectedPlaylistAndItsExpiry) {
    // The footer is empty until a playlist is selected.
    EXPECT_EQ(m_home->footerPlaylistText(), "");  // no playlists yet
    auto* playlists = m_locator.find<PlayListBloc>();
    auto a = std::make_shared<PlayListModel>();
    a->id = "1";
    a->title = "Home";
    auto b = std::make_shared<PlayListModel>();
    b->id = "2";
    b->title = "Sports";
    playlists->updatePlayLists({a, b});
    playlists->selectPlayList(&m_locator, "2", true);
    // The expiry is a count of seconds passed as text, and it reaches the footer asynchronously
    // through UserBloc.
    m_locator.find<UserBloc>()->updateExpired("1704067200");
    ASSERT_TRUE(waitUntil([&] { return m_home->footerExpiryText().endsWith("2024-01-01"); }, 1s))
        << m_home->footerExpiryText().toStdString() << " / "
        << m_home->footerPlaylistText().toStdString();
    // "Current Playlist:" loses its colon before the separator.
    EXPECT_EQ(m_home->footerPlaylistText(),
              QStringLiteral("Current Playlist : \u2068Sports\u2069"));
    // The expiry line uses a plain space before the colon, and the date comes from expiryText.
    EXPECT_EQ(m_home->footerExpiryText(), "Current playlist expires : 2024-01-01");
    EXPECT_EQ(m_home->shownExpiry(), "2024-01-01");

    // French: the no-break space before the colon goes with it, no double space.
    LocalizationService::instance()->setLanguageCode(QStringLiteral("fr"));
    // The language change alone is not checked here. retranslate is called so the footer is
    // rebuilt in French before the comparison.
    m_home->retranslate();
    EXPECT_EQ(m_home->footerPlaylistText(),
              QStringLiteral("Playlist actuelle : \u2068Sports\u2069"));
    EXPECT_EQ(m_home->footerExpiryText(), "Expiration de la playlist actuelle : 2024-01-01");
    // English is restored, and the texts rebuilt, for the rest of this test.
    LocalizationService::instance()->setLanguageCode(QStringLiteral("en"));
    m_home->retranslate();

    // No expiry: unlimited for an M3U list, unknown for a provider account that refused the login.
    m_locator.find<UserBloc>()->updateExpired("");
    // An empty expiry gives "Unlimited" while IS_M3U is false.
    ASSERT_TRUE(waitUntil([&] { return m_home->footerExpiryText().endsWith("Unlimited"); }, 1s))
        << m_home->footerExpiryText().toStdString();
    // The selected list gets a URL, and IS_M3U is switched on. With no expiry the footer then
    // reads "Unknown". Switching IS_M3U back off returns to "Unlimited".
    b->url = "http://127.0.0.1:1/get.php?username=u&password=p&type=m3u_plus";
    AppConstants::IS_M3U = true;
    m_home->retranslate();
    EXPECT_EQ(m_home->footerExpiryText(), "Current playlist expires : Unknown");
    // IS_M3U is global, so it is reset before the end so that no later test sees it set.
    AppConstants::IS_M3U = false;
    m_home->retranslate();
    EXPECT_EQ(m_home->footerExpiryText(), "Current playlist expires : Unlimited");
    // A date is set again so the account dialog below has an expiry to show.
    m_locator.find<UserBloc>()->updateExpired("1704067200");
    ASSERT_TRUE(waitUntil([&] { return m_home->footerExpiryText().endsWith("2024-01-01"); }, 1s));

    // The account dialog shows the same expiry.
    m_home->onClick(kTileAccount);
    // The account dialog must show the same date as the footer, as a label of its own.
    ASSERT_EQ(overlays()->count(), 1);
    QStringList texts;
    for (QLabel* label : overlays()->top()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("2024-01-01"));
}

// APP_VERSION stays fixed while LATEST_VERSION takes each case: equal, newer, null or empty. Only
// the differing case may show the dot.
TEST_F(HomeFixture, UpdateDotOnlyWhenTheVersionsDiffer) {
    // A start from the stored copy leaves the latest version unset: no dot for an unknown version.
    for (const auto& [latest, dot] :
         {std::pair{QString("1.0.0"), false}, std::pair{QString("1.1.0"), true},
          std::pair{QString(), false}, std::pair{QString(""), false}}) {
        AppConstants::APP_VERSION = "1.0.0";
        AppConstants::LATEST_VERSION = latest;
        m_home->retranslate();
        // The update tile is cast to IconBtn1 to read hasNoti. retranslate is called before the
        // check so the tile reflects the new globals.
        EXPECT_EQ(static_cast<IconBtn1*>(m_home->tile(kTileUpdate))->hasNoti(), dot)
            << latest.toStdString();
    }
}

// expiryText turns the stored value into display text. Empty gives "Unlimited", and anything that
// is not a plain whole number, such as "17e8" or "1.5", gives "Unknown".
TEST(HomeExpiry, TextTableUnderUtc) {
    if (!LocalizationService::instance())
        new LocalizationService(qApp);
    LocalizationService::instance()->setLanguageCode(QStringLiteral("en"));
    const AppLocalizations& l = LocalizationService::instance()->current();
    struct Row {
        const char* expireAt;
        const char* expected;
    } rows[] = {
        {"", "Unlimited"},
        {"never", "Unknown"},
        {"17e8", "Unknown"},
        {"1.5", "Unknown"},
        {"1704067200", "2024-01-01"},  // midnight UTC
        {"1704153599", "2024-01-01"},  // a second before the next midnight
        {"0", "1970-01-01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expireAt);
        EXPECT_EQ(HomeScreen::expiryText(QString::fromLatin1(row.expireAt), l),
                  QString::fromLatin1(row.expected));
    }
}

TEST(HomeExpiry, MidnightUtcIsTheDayBeforeWestOfUtc) {
    if (!LocalizationService::instance())
        new LocalizationService(qApp);
    const AppLocalizations& l = LocalizationService::instance()->current();
    // TZ is saved first. tzset makes the C library read the new zone before each call.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const QString west = HomeScreen::expiryText("1704067200", l);
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    const QString east = HomeScreen::expiryText("1704067200", l);
    // The saved value is written back, and tzset called, before the expectations, so that a
    // failing check does not leave later tests in another zone.
    qputenv("TZ", saved);
    tzset();
    // The same midnight-UTC instant gives the day before in New York and the same day in Tokyo, so
    // expiryText uses local time.
    EXPECT_EQ(west, "2023-12-31");
    EXPECT_EQ(east, "2024-01-01");
}

// ----- root element -------------------------------------------------------------------------

// The repositories over a real store in a temporary folder, registered as the start-up
// sequence registers them.
class ShellFixture : public ::testing::Test {
protected:
    // A real store is opened in a temporary folder, with the data protector's key file in the same
    // folder. The registry is reset so each test starts without the singletons of the previous
    // one.
    void SetUp() override {
        m_engine = std::make_unique<arka::ArkaImpl>();
        m_engine->init(m_dir.path().toStdString());
        m_protector = std::make_unique<DataProtector>(m_dir.filePath("key"));
        ServiceRegistry& r = ServiceRegistry::instance();
        r.reset();
        // The factories capture raw pointers to the engine and the protector. Those objects must
        // outlive every repository the registry builds, which TearDown ensures.
        arka::ArkaImpl* engine = m_engine.get();
        DataProtector* protector = m_protector.get();
        r.registerLazySingleton<StorageRepository>([engine, protector] {
            return std::make_unique<StorageRepository>(*engine, *protector);
        });
        // The singletons are lazy, so each factory runs on its first get. Dependencies are
        // resolved through the registry at that point, so the order of registration does not
        // matter.
        r.registerLazySingleton<PlayerRepository>([] {
            return std::make_unique<PlayerRepository>(
                ServiceRegistry::instance().get<StorageRepository>());
        });
        r.registerLazySingleton<ContentRepository>([] {
            return std::make_unique<ContentRepository>(
                ServiceRegistry::instance().get<StorageRepository>());
        });
        r.registerLazySingleton<DataEncodeRepository>(
            [] { return std::make_unique<DataEncodeRepository>(); });
        r.registerLazySingleton<PlaylistRepository>([] {
            ServiceRegistry& s = ServiceRegistry::instance();
            return std::make_unique<PlaylistRepository>(s.get<StorageRepository>(),
                                                        s.get<DataEncodeRepository>());
        });
        QString error;
        // This first call to storage() builds the StorageRepository. The core store is then set up
        // in the test folder before any app reads or writes language or identity data.
        ASSERT_TRUE(storage().initCoreStorage(&error, m_dir.path())) << error.toStdString();
    }
    void TearDown() override {
        // The registry is reset before the engine, because StorageRepository holds a reference to
        // the engine.
        ServiceRegistry::instance().reset();
        m_engine.reset();
    }
    StorageRepository& storage() { return ServiceRegistry::instance().get<StorageRepository>(); }

    // The system locale is given to the app, so the start-up language does not depend on the test
    // machine. startRun false keeps the app from starting its start-up run by itself, so tests
    // begin runs with beginRun.
    std::unique_ptr<MyApp> makeApp(const char* system) {
        MyAppOptions options;
        options.systemLocale = QLocale(QString::fromLatin1(system));
        options.startRun = false;
        return std::make_unique<MyApp>(options);
    }

    // The folder is declared first, so it is destroyed last, after the engine and the protector
    // that use files inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<arka::ArkaImpl> m_engine;
    std::unique_ptr<DataProtector> m_protector;
};

// The first app is destroyed at the end of the block. The second starts with a different system
// locale, and it must take the language stored by the first.
TEST_F(ShellFixture, FirstStartStoresTheSystemLanguageAndLaterStartsKeepIt) {
    {
        auto app = makeApp("de_DE");
        EXPECT_EQ(storage().getCoreData("language-code"), "de");
        EXPECT_EQ(AppConstants::LANGUAGE_CODE, "de");
        EXPECT_EQ(LocalizationService::instance()->current().languageCode(), QLatin1String("de"));
        // A new app opens with its window titled and a splash screen on top of the route stack.
        EXPECT_EQ(app->window()->windowTitle(), "Vexaro");
        ASSERT_NE(qobject_cast<SplashScreen*>(app->routes()->top()), nullptr);
    }
    auto app = makeApp("ja_JP");
    EXPECT_EQ(storage().getCoreData("language-code"), "de");
    EXPECT_EQ(app->startupLanguageCode(), "de");
}

TEST_F(ShellFixture, UnsupportedSystemLanguageStartsInEnglish) {
    // The unsupported system language falls back to "en". That fallback is also what gets stored.
    auto app = makeApp("ja_JP");
    EXPECT_EQ(storage().getCoreData("language-code"), "en");
    EXPECT_EQ(AppConstants::LANGUAGE_CODE, "en");
    EXPECT_EQ(LocalizationService::instance()->current().languageCode(), QLatin1String("en"));
}

TEST_F(ShellFixture, LanguageChoiceRebuildsTheScreensWithoutARestart) {
    auto app = makeApp("en_US");
    // showHome puts the home screen on top so its tile labels can be checked before and after the
    // language change.
    app->showHome();
    auto* home = qobject_cast<HomeScreen*>(app->routes()->top());
    ASSERT_NE(home, nullptr);
    auto* movies = qobject_cast<IconBtn*>(home->tile(kTileMovies));
    EXPECT_EQ(movies->params().label, "Movies");
    // The request uses "DE" in upper case. The wait shows that it becomes "de" and that the switch
    // completes without restarting the app.
    app->locator().find<LocalizationBloc>()->selectLanguage("DE");
    ASSERT_TRUE(waitUntil([&] { return app->interfaceLanguageCode() == "de"; }, 2s));
    EXPECT_EQ(LocalizationService::instance()->current().languageCode(), QLatin1String("de"));
    // The test reads through the same tile pointer afterwards, so that tile must still exist after
    // the language change and carry the German label.
    EXPECT_NE(movies->params().label, "Movies");
    EXPECT_EQ(movies->params().label, LocalizationService::instance()->current().movies());
}

TEST_F(ShellFixture, SplashShowsTheIdentityOnlyWhenBothValuesAreStored) {
    // The first splash comes from the app's start-up, when no identity is stored.
    auto app = makeApp("en_US");
    auto* first = qobject_cast<SplashScreen*>(app->routes()->top());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->showsIdentity());
    // A MAC address alone is not enough. showSplash rereads the store and shows a new splash that
    // still hides the identity.
    storage().saveCoreData("mac-address", "00:1A:2B:3C:4D:5E");
    app->showSplash();
    EXPECT_FALSE(qobject_cast<SplashScreen*>(app->routes()->top())->showsIdentity());
    storage().saveCoreData("device-key", "654321");
    // After the next showSplash, the stored values also appear in AppConstants. The stored "0"
    // means the archive icon is hidden, and the expected colour is the stored hex value with a
    // full alpha byte.
    storage().saveCoreData("visible-archive-icon", "0");
    storage().saveCoreData("theme-current-modal-color", "#102030");
    app->showSplash();
    EXPECT_TRUE(qobject_cast<SplashScreen*>(app->routes()->top())->showsIdentity());
    EXPECT_EQ(AppConstants::MAC_ADDRESS, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(AppConstants::DEVICE_KEY, "654321");
    EXPECT_FALSE(AppConstants::VISIBLE_ARCHIVE_ICON);
    EXPECT_EQ(AppConstants::MODAL_COLOR, 0xFF102030u);
}

TEST_F(ShellFixture, SplashShowsHostileIdentityLiterally) {
    vexaro::testing::HostileTitles hostile;
    auto app = makeApp("en_US");
    app->window()->show();
    // Each round stores the same hostile text as both identity values and shows a new splash.
    for (const QString& title : hostile.titles()) {
        SCOPED_TRACE(title.toStdString());
        storage().saveCoreData("mac-address", title);
        storage().saveCoreData("device-key", title);
        app->showSplash();
        auto* splash = qobject_cast<SplashScreen*>(app->routes()->top());
        ASSERT_NE(splash, nullptr);
        ASSERT_TRUE(splash->showsIdentity());
        // This must be exactly 2: one for the MAC line and one for the key line. Finding it
        // anywhere else, or less often, fails.
        EXPECT_EQ(vexaro::testing::HostileTitles::checkShown(*splash, title),
                  2);  // the MAC and key lines
    }
    EXPECT_FALSE(hostile.pictureOpened());
    EXPECT_FALSE(hostile.fifoOpened());
}

// The layout follows the window size. At 1280x720 the logo is 170 high, and at 1500x900 it is 200.
// For the home screen, 1500x900 is large and 1400x900 is not.
TEST_F(ShellFixture, LargeWindowsGetTheLargeLayout) {
    auto app = makeApp("en_US");
    QWidget* window = app->window();
    window->resize(1280, 720);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The result of this wait is not checked. The EXPECT after it reports the actual height if the
    // wait timed out.
    waitUntil([&] {
        auto* s = qobject_cast<SplashScreen*>(app->routes()->top());
        return s && s->logoHeight() == 170;
    });
    auto* splash = qobject_cast<SplashScreen*>(app->routes()->top());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->logoHeight(), 170);
    window->resize(1500, 900);
    waitUntil([&] { return splash->logoHeight() == 200; });
    EXPECT_EQ(splash->logoHeight(), 200);

    app->showHome();
    waitUntil([&] {
        auto* h = qobject_cast<HomeScreen*>(app->routes()->top());
        return h && h->largeLayout();
    });
    auto* home = qobject_cast<HomeScreen*>(app->routes()->top());
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->largeLayout());
    // A large layout gives main tile icons of 120 and small tile icons of 50. The normal layout
    // gives 90 and 40.
    EXPECT_EQ(qobject_cast<IconBtn*>(home->tile(kTileLiveTv))->params().iconSize, 120);
    EXPECT_EQ(qobject_cast<IconBtn*>(home->tile(kTileAccount))->params().iconSize, 50);
    // The mark is put on the Series tile before the layout switch, so the test can show that both
    // switches carry it over.
    home->changeFocus(kTileSeries);
    window->resize(1400, 900);  // not wider than 1400
    waitUntil([&] { return !home->largeLayout(); });
    EXPECT_FALSE(home->largeLayout());
    EXPECT_EQ(qobject_cast<IconBtn*>(home->tile(kTileLiveTv))->params().iconSize, 90);
    EXPECT_EQ(qobject_cast<IconBtn*>(home->tile(kTileAccount))->params().iconSize, 40);
    // The new tiles keep the mark, and the marked one the keyboard.
    EXPECT_EQ(home->markedTile(), kTileSeries);
    // The new tiles are drawn with the mark at once, while the keyboard focus comes later, so the
    // focus is waited for.
    EXPECT_TRUE(qobject_cast<IconBtn*>(home->tile(kTileSeries))->selected());
    EXPECT_TRUE(waitUntil([&] { return home->focusedTile() == kTileSeries; }));
    window->resize(1500, 900);
    ASSERT_TRUE(waitUntil([&] { return home->largeLayout(); }));
    EXPECT_TRUE(waitUntil([&] { return home->focusedTile() == kTileSeries; }));
}

// A start-up run left behind by an earlier splash screen (reload, clear cache) used to hand its
// late answer to the holders and replace the newer splash screen with the home screen before
// the newer run had selected anything.
TEST_F(ShellFixture, StaleRunTokenDoesNothingWhenItAnswers) {
    // The stale token is begun before showSplash and the current one after it. isCurrent must tell
    // the two apart before either answers.
    auto app = makeApp("en_US");
    ShellHolders* stale = app->beginRun();
    app->showSplash();
    ShellHolders* current = app->beginRun();
    ASSERT_FALSE(stale->isCurrent());
    ASSERT_TRUE(current->isCurrent());

    auto* playlists = app->locator().find<PlayListBloc>();
    auto model = std::make_shared<PlayListModel>();
    model->id = "7";
    // Answers through the stale token must not reach PlayListBloc. Its showHome must not replace
    // the splash.
    stale->updatePlayLists({model});
    stale->selectPlayList("7", true);
    UiHooks::instance().showHome();
    // This wait only gives queued events a chance to run. Its result is not checked, and the two
    // expectations after it decide the outcome.
    waitUntil([&] { return qobject_cast<SplashScreen*>(app->routes()->top()) != nullptr; });
    EXPECT_FALSE(playlists->state().playlists.has_value());
    EXPECT_NE(qobject_cast<SplashScreen*>(app->routes()->top()), nullptr);

    // The current token passes the same answers through. The selection reaches the bloc and the
    // home screen replaces the splash.
    current->updatePlayLists({model});
    current->selectPlayList("7", true);
    UiHooks::instance().showHome();
    ASSERT_TRUE(
        waitUntil([&] { return playlists->state().selectedPlaylistId == QString("7"); }, 1s));
    EXPECT_NE(qobject_cast<HomeScreen*>(app->routes()->top()), nullptr);

    // Once per run: a second answer does not rebuild the home screen.
    kit::Screen* home = app->routes()->top();
    UiHooks::instance().showHome();
    EXPECT_EQ(app->routes()->top(), home);
}

TEST_F(ShellFixture, NoConnectionViewReloadClosesFirstAndExitEndsWithZero) {
    auto app = makeApp("en_US");
    int reloads = 0;
    int openWhenReloaded = -1;
    // The reload callback records whether the dialog was still open when the callback ran. The
    // expected 0 means the dialog closes before the callback runs.
    UiHooks::instance().showNoConnect([&] {
        ++reloads;
        openWhenReloaded = app->noConnectDialog() ? 1 : 0;
    });
    ASSERT_NE(app->noConnectDialog(), nullptr);
    // A second request while the view is open adds no overlay and keeps the first callback.
    UiHooks::instance().showNoConnect([] {});  // a second request while it is open
    EXPECT_EQ(app->overlays()->count(), 1);
    auto* view = qobject_cast<NoConnectView*>(app->noConnectDialog()->content());
    ASSERT_NE(view, nullptr);
    // The view cannot be dismissed, so reload and exit are the only ways out of it.
    EXPECT_FALSE(app->noConnectDialog()->dismissible());
    EXPECT_EQ(view->reloadButton()->labelView()->text(), "RELOAD");
    EXPECT_EQ(view->exitButton()->labelView()->text(), "EXIT");
    // Labels that fit their buttons stand still.
    app->window()->resize(1280, 720);
    app->window()->show();
    // Label widths are only known once the window is shown, so the test waits for the label to be
    // visible and lets layout and timers run before it checks scrolling.
    ASSERT_TRUE(waitUntil([&] { return view->reloadButton()->labelView()->isVisible(); }, 2s));
    spin(50);
    // The streamed widths show how much space the label had and how much its text needed if it
    // scrolls.
    EXPECT_FALSE(view->reloadButton()->labelView()->isScrolling())
        << view->reloadButton()->labelView()->width() << " < "
        << view->reloadButton()->labelView()->textWidth();
    EXPECT_FALSE(view->exitButton()->labelView()->isScrolling());
    view->reloadButton()->click();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(openWhenReloaded, 0);

    QList<int> codes;
    // A separate view is built directly, with an exit callback, to check that exit passes 0
    // without ending the test process.
    NoConnectView exitView({}, [&codes](int code) { codes << code; });
    exitView.exitButton()->click();
    EXPECT_EQ(codes, QList<int>{0});
}

}  // namespace
}  // namespace vexaro::views
