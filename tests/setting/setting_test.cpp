// The settings screen, the parental lock and the option dialogs without a display: the grid's
// keyboard and pointer, the PIN prompt with its waits, changing the PIN, the hidden categories,
// the single-choice dialogs and the clearing of all data.
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/util/pin_attempts.h"
#include "shared/config/env_config.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"
#include "views/setting/setting_screen.h"
#include "views/setting/widgets/check_list.h"
#include "views/setting/widgets/lock_category_list_widget.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "media/player.h"
#include "repositories/player/player_repository.h"
#include "views/setting/widgets/setting_choice_widgets.h"
#include "views/setting/widgets/setting_clear_widget.h"
#include "views/setting/widgets/setting_live_widget.h"
#include "views/setting/widgets/setting_lock_widget.h"
#include "views/setting/widgets/setting_player_widget.h"
#include "views/setting/widgets/setting_rows.h"
#include "views/setting/widgets/setting_subtitle_widget.h"
#include "views/setting/widgets/setting_user_agent_widget.h"
#include "views/widgets/no_connect_view/no_connect_view.h"
#include "support/keyboard.h"
#include "widgets/widgets_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSlider>
#include <QTest>

namespace vexaro::views {
namespace {

using namespace kit::hid;
using testing::waitUntil;
namespace keys = storage_keys;

// Wraps a HID usage in the KeyPress that handleKeyboard takes, with its other fields zero or
// empty, so a key reaches a screen or dialog directly instead of through Qt key events and the
// focus chain.
kit::KeyPress key(quint32 usage) { return kit::KeyPress{usage, 0, {}, {}}; }

// Builds a shared CategoryModel that sets only its id and title; every other field keeps the
// default that CategoryModel gives it.
CategoryModelPtr category(const QString& id, const QString& title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    c->title = title;
    return c;
}

// Fixture for every case below: it uses the window, world, util, localization and topDialog that
// WidgetWorld provides, and adds helpers that open the settings screen and find parts of whichever
// dialog is on top.
class SettingTest : public testing::WidgetWorld {
protected:
    void SetUp() override {
        WidgetWorld::SetUp();
        // The expected texts below, such as "SELECT ALL" and the English PIN wait sentence, hold
        // only in English. Cases that switch language set it back to "en" before they end.
        localization.setLanguageCode(QStringLiteral("en"));
        // Focus checks and QTest key clicks need an active window. Without one,
        // QApplication::focusWidget() can stay null and the key cases cannot reach any widget.
        window->activateWindow();
    }

    // util and storage are always overwritten here, so a caller fills only the other service
    // fields, such as showSplash. The screen is a child of the window, so Qt deletes it with the
    // window unless a case deletes it earlier.
    SettingScreen* openScreen(SettingScreen::Services services = {}) {
        services.util = util.get();
        services.storage = world->store.storage.get();
        auto* screen = new SettingScreen(services, window.get());
        screen->resize(window->size());
        screen->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void. Waiting for tile 0 means every case starts with the first tile holding
        // the focus.
        EXPECT_TRUE(waitUntil([&] { return screen->focusedTile() == 0; }));
        return screen;
    }
    template <typename T>
    T* dialogOf() const {
        // Searches only the top dialog, and returns nullptr when no dialog is open. findChild
        // searches recursively, so T may sit at any depth inside the overlay's frame.
        return topDialog() ? topDialog()->findChild<T*>() : nullptr;
    }
    // An option dialog once it holds the keyboard, as after its first frame.
    template <typename T>
    T* openedDialog() const {
        // The pointer is taken once, before the wait. If no T is open, the wait fails, this counts
        // as a test failure, and nullptr is returned for the caller's ASSERT_NE.
        T* dialog = dialogOf<T>();
        EXPECT_TRUE(waitUntil([&] { return dialog && QApplication::focusWidget() == dialog; }));
        return dialog;
    }
    NormalBtn* button(const char* name) const {
        // Finds a frame button by its object name; the names used here are "yesButton", "noButton"
        // and "cancelButton".
        return topDialog() ? topDialog()->findChild<NormalBtn*>(QLatin1String(name)) : nullptr;
    }
    QString core(const char* k) const {
        // Reads a key from the core store as a raw string. A key that was never saved reads as an
        // empty QString, which the cases compare against.
        return world->store.storage->getCoreData(QLatin1String(k));
    }
    // Gives every category one channel so that each category has content. The fake source then
    // answers the next load with exactly these lists, and the world is settled so the content bloc
    // holds them before any dialog reads it.
    void loadCategories(QList<CategoryModelPtr> categories) {
        testing::FakeContentSource::Answer answer;
        for (const auto& c : categories) {
            auto channel = std::make_shared<ChannelModel>();
            // The "ch" prefix keeps channel ids apart from category ids, so the two kinds of id
            // cannot be confused in the stored lists.
            channel->id = QStringLiteral("ch") + c->id;
            channel->title = c->title;
            channel->categoryId = c->id;
            answer.lists.channels << channel;
        }
        // The move comes after the loop because the loop still reads the categories; moving them
        // earlier would leave the loop with nothing to build channels from.
        answer.lists.channelCategories = std::move(categories);
        // Replaces any queued answers with this single one, so the loadContents call just below
        // gets these lists and nothing left over from an earlier load.
        world->source.answers = {answer};
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
    }
};

// ----- the grid ------------------------------------------------------------------------------

TEST_F(SettingTest, GridKeysWalkTheColumnsAndRowsWithoutWrap) {
    // Each row is a tile, a key and the tile that should hold the mark afterwards. The rows where
    // the tile does not change (0 Up, 0 Left, 16 Right, 16 Tab, 14 Down) show that the walk stops
    // at the grid's edges instead of wrapping.
    SettingScreen* screen = openScreen();
    struct Row {
        int from;
        quint32 key;
        int to;
    } rows[] = {
        {2, kRight, 3},   {3, kLeft, 2},  {15, kDown, 1}, {16, kDown, 2},
        {14, kDown, 14},  {1, kUp, 15},   {0, kUp, 0},    {0, kLeft, 0},
        {16, kRight, 16}, {16, kTab, 16}, {4, kTab, 5},   {0, kDown, 3},
    };
    // Every case puts the focus on its start tile and waits for it there, so the tile one case
    // ends on never becomes the start of the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.from << " key " << std::hex << row.key);
        screen->changeFocus(row.from);
        ASSERT_TRUE(waitUntil([&] { return screen->focusedTile() == row.from; }));
        // handleKeyboard moves the mark at once: focusedIndex and the tile's selected flag are
        // checked straight away. focusedTile follows the widget focus, which arrives later, so it
        // is waited for.
        screen->handleKeyboard(key(row.key));
        EXPECT_EQ(screen->focusedIndex(), row.to);
        EXPECT_TRUE(screen->tile(row.to)->selected());
        EXPECT_TRUE(waitUntil([&] { return screen->focusedTile() == row.to; }));
    }
}

// The mark can come from the pointer as well as from keys. Leaving a tile sets both the index and
// the focused tile to -1, so nothing is marked.
TEST_F(SettingTest, PointerOffTheTilesClearsTheMarkAndTheNextArrowOnlyBringsBackTileZero) {
    SettingScreen* screen = openScreen();
    enter(screen->tile(7));
    ASSERT_TRUE(waitUntil([&] { return screen->focusedTile() == 7; }));
    leave(screen->tile(7));
    EXPECT_EQ(screen->focusedIndex(), -1);
    EXPECT_EQ(screen->focusedTile(), -1);
    // With nothing marked, Down only brings back tile 0. From tile 0 itself, Down would go to tile
    // 3, as the grid table above shows.
    screen->handleKeyboard(key(kDown));
    EXPECT_EQ(screen->focusedIndex(), 0);
    EXPECT_TRUE(waitUntil([&] { return screen->focusedTile() == 0; }));
    // Hover marks at once; a click activates whatever tile it hits.
    enter(screen->tile(6));
    EXPECT_EQ(screen->focusedIndex(), 6);
    screen->tile(7)->click();
    // Tile 7 opens the refresh-period dialog, SettingAutomaticWidget, even though the hover mark
    // was on tile 6.
    ASSERT_NE(dialogOf<SettingAutomaticWidget>(), nullptr);
}

// The app starts at its smallest window, 1280x720: the whole grid fits there and at full HD.
TEST_F(SettingTest, EveryTileIsVisibleAtTheSmallestWindowAndAtFullHd) {
    SettingScreen* screen = openScreen();
    // The screen does not follow the window by itself after openScreen, so both the window and the
    // screen are resized on every pass.
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        screen->resize(size);
        // The wait ends only once the new size has been applied and the last tile, index 16, is
        // shown. processEvents then flushes any layout still pending before the tiles are
        // measured.
        ASSERT_TRUE(waitUntil([&] {
            return screen->size() == size && screen->tile(16) && screen->tile(16)->isVisible();
        }));
        QApplication::processEvents();
        for (int i = 0; i < SettingScreen::kTileCount; ++i) {
            IconBtn* t = screen->tile(i);
            ASSERT_TRUE(t && t->isVisible()) << i;
            // Maps the tile's corner into screen coordinates, so the whole box, and not just its
            // top edge, must lie inside the screen. The height bound keeps tiles from being
            // squeezed to slivers.
            const QRect box(t->mapTo(screen, QPoint(0, 0)), t->size());
            EXPECT_TRUE(screen->rect().contains(box))
                << i << " at " << box.y() << "+" << box.height();
            EXPECT_GE(box.height(), 50) << i;
        }
        // Screenshots go to the folder named by this environment variable, or to the temporary
        // folder when it is unset. mkpath creates the folder if it is missing, and each width gets
        // its own file.
        const QString shots = qEnvironmentVariable("VEXARO_SHOTS", QDir::tempPath());
        QDir().mkpath(shots);
        screen->grab().save(shots + QStringLiteral("/settings_grid_%1.png").arg(size.width()));
    }
}

// No label scrolls: at the smallest window and at full HD, in every language, each tile's label
// and each row of the refresh-period dialog stands whole, on one line or wrapped on two (Greek
// tiles at 1280 x 720 and the German dialog's first row used to scroll).
TEST_F(SettingTest, TileAndOptionLabelsStandWholeInEveryLanguage) {
    const QString shots = qEnvironmentVariable("VEXARO_SHOTS", QDir::tempPath());
    QDir().mkpath(shots);
    // Walks every language the language dialog offers. The catalogue is switched before the screen
    // is built, so the tiles are created with that language's labels.
    for (const auto& language : SettingLanguageWidget::languages()) {
        const QString code = QString::fromUtf8(language.code);
        localization.setLanguageCode(code);
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
            SCOPED_TRACE(::testing::Message() << language.code << " at " << size.width());
            window->resize(size);
            // A fresh screen for each language and size, deleted at the end of the pass, so
            // screens from earlier passes do not stack up in the window.
            SettingScreen* screen = openScreen();
            screen->resize(size);
            ASSERT_TRUE(waitUntil([&] {
                return screen->size() == size && screen->tile(16) && screen->tile(16)->isVisible();
            }));
            QApplication::processEvents();
            for (int i = 0; i < SettingScreen::kTileCount; ++i) {
                MarqueeLabel* label = screen->tile(i)->labelView();
                // Each label must be shown whole and must not be scrolling. Its height must also
                // be at least what heightFor gives for its width, which means a second wrapped
                // line fits.
                EXPECT_TRUE(label->showsWhole() && !label->isScrolling())
                    << i << " " << label->text().toStdString();
                EXPECT_GE(label->height(), label->heightFor(label->width())) << i;
            }
            if (code == u"el" || code == u"de")
                screen->grab().save(
                    shots + QStringLiteral("/settings_%1_%2.png").arg(code).arg(size.width()));
            // Tile 7 opens the refresh-period dialog, whose three CheckItem rows are checked the
            // same way as the tiles. CANCEL closes it before the screen is deleted.
            screen->tile(7)->click();
            auto* dialog = openedDialog<SettingAutomaticWidget>();
            ASSERT_NE(dialog, nullptr);
            QApplication::processEvents();
            const QList<CheckItem*> rows = dialog->findChildren<CheckItem*>();
            ASSERT_EQ(rows.size(), 3);
            for (CheckItem* row : rows) {
                MarqueeLabel* label = row->labelView();
                EXPECT_TRUE(label->showsWhole() && !label->isScrolling())
                    << label->text().toStdString();
                EXPECT_GE(label->height(), label->heightFor(label->width()));
            }
            if (code == u"de")
                window->grab().save(shots +
                                    QStringLiteral("/automatic_de_%1.png").arg(size.width()));
            button("cancelButton")->click();
            ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
            delete screen;
        }
    }
    // The language is a process-wide setting, so it goes back to English for the cases that
    // follow.
    localization.setLanguageCode(QStringLiteral("en"));
}

// A dialog opened by keys closes onto the tile it was opened from, even with the pointer resting
// over another tile: the overlay's going is no pointer move.
TEST_F(SettingTest, DialogClosedWithThePointerOverAnotherTileKeepsTheFocus) {
    // The router is the app's keyboard path. The QTest key clicks below go to the focused widget
    // and through this router, as real keys would.
    kit::KeyRouter router;
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    SettingScreen* screen = openScreen();
    // Sends the key to whatever widget holds the focus right now, so each step follows the focus
    // as the screen and dialogs hand it on.
    auto press = [](int qtKey) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(qtKey));
    };
    // Moves the real cursor, not a synthetic enter event. The tile under it takes the mark just as
    // a user's hover would.
    QCursor::setPos(screen->tile(7)->mapToGlobal(screen->tile(7)->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return screen->focusedTile() == 7; }));  // the pointer marks it
    // Up from tile 7 lands on tile 4, which opens the player dialog. The cursor stays over tile 7
    // for both rounds.
    press(Qt::Key_Up);
    ASSERT_TRUE(waitUntil([&] { return screen->focusedTile() == 4; }));
    // Two rounds show that the focus comes back to tile 4 every time, not just after the first
    // close.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press(Qt::Key_Return);
        ASSERT_TRUE(openedDialog<SettingPlayerWidget>());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
        QApplication::processEvents();
        // The overlay vanishing under a resting cursor must not count as a pointer move. The index
        // stays on 4, and tile 7 under the cursor stays unmarked.
        EXPECT_EQ(screen->focusedIndex(), 4);
        EXPECT_TRUE(waitUntil([&] { return screen->focusedTile() == 4; }));
        EXPECT_FALSE(screen->tile(7)->selected());
    }
    // A real move of the pointer still marks the tile under it.
    QCursor::setPos(screen->tile(8)->mapToGlobal(screen->tile(8)->rect().center()));
    EXPECT_TRUE(waitUntil([&] { return screen->focusedTile() == 8; }));
    // The pointer goes up to the title bar, where it marks nothing in later tests.
    QCursor::setPos(screen->mapToGlobal(QPoint(screen->width() / 2, 3)));
    EXPECT_TRUE(waitUntil([&] { return screen->focusedIndex() == -1; }));
}

TEST_F(SettingTest, LanguageChosenInItsDialogRelabelsTheOpenScreen) {
    // The shell's wiring: the holder's choice switches the catalogue.
    QObject::connect(&world->localization(), &BlocBase::stateChanged, &localization, [this] {
        localization.setLanguageCode(world->localization().state().selectedCode);
    });
    // The stored code and the global both start at English, so the dialog opens on row 6 with
    // Deutsch just above it at row 5.
    world->store.storage->saveCoreData(QLatin1String(keys::kLanguageCode), QStringLiteral("en"));
    AppConstants::LANGUAGE_CODE = QStringLiteral("en");
    SettingScreen* screen = openScreen();
    // retranslate runs on every language change, so the open screen relabels itself without being
    // rebuilt.
    QObject::connect(&localization, &LocalizationService::languageChanged, screen,
                     &SettingScreen::retranslate);
    const QString before = screen->tile(0)->labelView()->text();
    screen->tile(3)->click();
    auto* dialog = openedDialog<SettingLanguageWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->checkedIndex(), 6);
    // Up moves the focus from row 6 to row 5 and Enter checks that row. The choice is stored only
    // when YES is pressed.
    dialog->handleKeyboard(key(kUp));  // Deutsch
    dialog->handleKeyboard(key(kEnter));
    button("yesButton")->click();
    // settle lets the localization bloc apply the choice, so the stored code, the catalogue and
    // the tile labels are all updated before they are checked.
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(core(keys::kLanguageCode), QStringLiteral("de"));
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_NE(screen->tile(0)->labelView()->text(), before);
    // Tile 0 must show the parental-control label from the German catalogue, not just any text
    // that differs from before.
    EXPECT_EQ(screen->tile(0)->labelView()->text(), AppLocalizations::of()->parent_control());
    AppConstants::LANGUAGE_CODE = QStringLiteral("en");
}

// ----- the PIN prompt ------------------------------------------------------------------------

TEST_F(SettingTest, PinPromptWaitsAfterFiveWrongPinsAndDoublesTheWait) {
    // The PIN clock is a lambda that reads now by reference. Changing now moves the clock, and no
    // real time passes during the case.
    qint64 now = 1'000'000;
    util->pinAttempts().setClock([&] { return now; });
    int opened = 0;
    // The callback counts how often the prompt lets the user through. With the stored PIN at 0000,
    // 1234 and 1111 count as wrong.
    util->showLockAlert(window.get(), [&] { ++opened; });
    auto* pin = dialogOf<PinCodeWidget>();
    ASSERT_NE(pin, nullptr);
    for (int i = 0; i < 5; ++i)
        pin->submit(QStringLiteral("1234"));
    // The fifth wrong PIN in a row starts a 30 s wait. The space before the unit is a no-break
    // space, so the number and its unit stay together on one line.
    EXPECT_EQ(pin->lineText(), QStringLiteral("Too many wrong PINs. Try again in 30\u00A0s."))
        << pin->lineText().toStdString();
    // The right PIN is not taken while the prompt waits.
    pin->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 0);
    // At 29 s one second is left, so even the right PIN is still refused.
    now += 29'000;
    pin->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 0);
    // At exactly 30 s the wait has ended and the PIN is checked again. A sixth wrong one in a row
    // doubles the wait from 30 000 ms to 60 000 ms.
    now += 1'000;
    pin->submit(QStringLiteral("1111"));  // one more wrong: twice as long
    EXPECT_EQ(util->pinAttempts().waitLeftMs(), 60'000);
    EXPECT_EQ(pin->lineText(), QStringLiteral("Too many wrong PINs. Try again in 1\u00A0min."));
    // A prompt opened meanwhile waits too.
    topDialog()->dismiss();
    QApplication::processEvents();
    util->showLockAlert(window.get(), [&] { ++opened; });
    pin = dialogOf<PinCodeWidget>();
    pin->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 0);
    // Once the full 60 s have passed, the right PIN opens the lock and sets the count of wrong
    // PINs in a row back to zero.
    now += 60'000;
    pin->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(util->pinAttempts().wrongInRow(), 0);
}

// The wait in every language, for the first 30 s and the longest hour: one sentence with the
// number in place and the language's own unit, whole inside the prompt.
TEST_F(SettingTest, PinWaitReadsWholeInEveryLanguage) {
    qint64 now = 1'000'000;
    util->pinAttempts().setClock([&] { return now; });
    for (auto code : l10n::kLanguageCodes) {
        SCOPED_TRACE(std::string(code));
        // Each language starts from zero wrong PINs, so the fifth wrong one again gives the first
        // 30 s wait.
        util->pinAttempts().reset();
        // Each code is taken with its length, so it is converted without relying on a terminating
        // character.
        localization.setLanguageCode(QString::fromLatin1(code.data(), qsizetype(code.size())));
        const AppLocalizations* l = AppLocalizations::of();
        util->showLockAlert(window.get(), [] {});
        auto* pin = dialogOf<PinCodeWidget>();
        ASSERT_NE(pin, nullptr);
        auto* line = pin->findChild<QLabel*>(QStringLiteral("pinErrorLine"));
        ASSERT_NE(line, nullptr);
        // The error line must have a width, be tall enough for its wrapped text, and lie wholly
        // inside the dialog.
        auto whole = [&] {
            QApplication::processEvents();
            EXPECT_GT(line->width(), 0);
            EXPECT_LE(line->heightForWidth(line->width()), line->height())
                << line->text().toStdString();
            const QRect inDialog(line->mapTo(topDialog(), QPoint(0, 0)), line->size());
            EXPECT_TRUE(topDialog()->rect().contains(inDialog));
        };
        for (int i = 0; i < 5; ++i)
            pin->submit(QStringLiteral("1234"));
        // The expected text is built from the same catalogue template with the value isolated, so
        // the number sits in its proper place within the sentence for right-to-left languages too.
        EXPECT_EQ(pin->lineText(),
                  l->pin_wait_seconds().arg(l->isolatedValue(QStringLiteral("30"))));
        whole();
        // Each round jumps the clock by the longest wait, so the previous wait is always over and
        // the next wrong PIN doubles the wait. The 20-round bound ends the loop if the wait never
        // reaches the longest.
        for (int i = 0; util->pinAttempts().waitLeftMs() < PinAttempts::kLongestWaitMs && i < 20;
             ++i) {
            now += PinAttempts::kLongestWaitMs;
            pin->submit(QStringLiteral("1234"));
        }
        EXPECT_EQ(util->pinAttempts().waitLeftMs(), 3'600'000);
        EXPECT_EQ(pin->lineText(),
                  l->pin_wait_minutes().arg(l->isolatedValue(QStringLiteral("60"))));
        whole();
        // The case waits until the prompt is gone, so dialogOf in the next language finds the new
        // prompt and not this one.
        topDialog()->dismiss();
        ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    }
    util->pinAttempts().reset();
    localization.setLanguageCode(QStringLiteral("en"));
}

TEST_F(SettingTest, EmptyPinNeverOpensEvenWithoutAnyPinSet) {
    // The configuration is parsed from an empty string, and the assertion then confirms that no
    // lock code is set at all.
    EnvConfig::setInstance(EnvConfig::parse(QString()));
    ASSERT_TRUE(util->getLockCode().isEmpty());
    int opened = 0;
    util->showLockAlert(window.get(), [&] { ++opened; });
    auto* pin = dialogOf<PinCodeWidget>();
    ASSERT_NE(pin, nullptr);
    // The empty PIN is tried both through submit and through YES. Neither calls the callback; both
    // show the standard wrong-PIN text.
    pin->submit(QString());
    button("yesButton")->click();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(pin->wrongShown());
    EXPECT_EQ(pin->lineText(), PinCodeWidget::kWrongText);
    // CANCEL closes the prompt without opening anything, so the count stays at zero.
    button("cancelButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(opened, 0);
}

// ----- changing the PIN ----------------------------------------------------------------------

TEST_F(SettingTest, PinChangeChecksInOrder) {
    using E = PinChangeCheck::Error;
    // Each row gives the current, new and confirm texts, the expected error, and the validity
    // flags of the three fields. The stored PIN is 0000 for every row.
    struct Row {
        const char *current, *next, *confirm;
        E error;
        bool currentValid, newValid, confirmValid;
    } rows[] = {
        {"", "", "9", E::currentRequired, false, true, true},  // only the first failure counts
        {"000", "12", "12", E::currentMismatch, false, true, true},
        {"0000 ", "12", "12", E::currentMismatch, false, true, true},  // no trimming
        {"0000", "", "12", E::newRequired, true, false, true},
        {"0000", "12", "13", E::notMatch, true, false, false},
        {"0000", "12", "", E::confirmRequired, true, true, false},
        {"0000", "ab", "ab", E::none, true, true, true},  // any one to four characters
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.current << "/" << r.next << "/" << r.confirm);
        // run takes the stored PIN first, then the current, new and confirm entries. An empty
        // confirm reports confirmRequired rather than notMatch, while a confirm that differs marks
        // both the new field and the confirm field invalid.
        const auto check = PinChangeCheck::run(QStringLiteral("0000"), QLatin1String(r.current),
                                               QLatin1String(r.next), QLatin1String(r.confirm));
        EXPECT_EQ(check.error, r.error);
        EXPECT_EQ(check.currentValid, r.currentValid);
        EXPECT_EQ(check.newValid, r.newValid);
        EXPECT_EQ(check.confirmValid, r.confirmValid);
    }
}

TEST_F(SettingTest, ChangedPinIsTheOnlyOneThePromptTakes) {
    SettingScreen* screen = openScreen();
    // Tile 0 opens the change-PIN form directly; no PIN prompt comes first.
    screen->tile(0)->click();
    auto* lock = dialogOf<SettingLockWidget>();
    ASSERT_NE(lock, nullptr);
    lock->currentField()->lineEdit()->setText(QStringLiteral("0000"));
    lock->newField()->lineEdit()->setText(QStringLiteral("42"));
    // With the confirm field empty, YES only flags that field and shows a toast naming it. The
    // form stays open.
    button("yesButton")->click();
    EXPECT_FALSE(lock->confirmField()->valid());
    EXPECT_TRUE(lock->newField()->valid());
    EXPECT_EQ(UtilRepository::lastToastText(),
              AppLocalizations::of()->password_confirm_is_required());
    lock->confirmField()->lineEdit()->setText(QStringLiteral("42"));
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(UtilRepository::lastToastText(), AppLocalizations::of()->parent_pass_changed());
    EXPECT_EQ(util->getLockCode(), QStringLiteral("42"));

    int opened = 0;
    util->showLockAlert(window.get(), [&] { ++opened; });
    // After the change the old PIN 0000 is refused and only 42 opens the lock, which shows the new
    // PIN was saved.
    dialogOf<PinCodeWidget>()->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 0);
    dialogOf<PinCodeWidget>()->submit(QStringLiteral("42"));
    EXPECT_EQ(opened, 1);
}

TEST_F(SettingTest, PinThatCannotBeProtectedIsNotSavedAndTheOldOneStays) {
    world->store.storage->saveCoreData(QLatin1String(keys::kLockCode), QStringLiteral("1357"));
    // A protector whose key file can never be made, on the same store.
    DataProtector broken(QStringLiteral("/proc/vexaro-no-such-folder/key"));
    // The second repository runs on the same engine and reads the same folder as the fixture's
    // store, so it sees 1357, but it cannot protect a new value.
    StorageRepository storage(*world->store.engine, broken);
    QString error;
    ASSERT_TRUE(storage.initCoreStorage(&error, world->store.dir.path()));
    SettingLockWidget::Services services;
    services.util = util.get();
    services.storage = &storage;
    // The form is shown on its own, 550 by 550, so it uses the repository with the broken
    // protector and not the fixture's.
    UtilRepository::showAlertDialog(new SettingLockWidget(services), window.get(),
                                    QStringLiteral("PIN"), 550, 550);
    auto* lock = dialogOf<SettingLockWidget>();
    lock->currentField()->lineEdit()->setText(QStringLiteral("1357"));
    lock->newField()->lineEdit()->setText(QStringLiteral("2468"));
    lock->confirmField()->lineEdit()->setText(QStringLiteral("2468"));
    button("yesButton")->click();
    // Saving fails asynchronously, so the case waits for the toast. The form then stays open and
    // the stored PIN keeps its old value.
    ASSERT_TRUE(waitUntil([&] {
        return UtilRepository::lastToastText() == AppLocalizations::of()->pin_not_saved();
    }));
    EXPECT_NE(dialogOf<SettingLockWidget>(), nullptr);
    EXPECT_EQ(util->getLockCode(), QStringLiteral("1357"));
}

TEST_F(SettingTest, ChangePinFormSharesTheCountAndTheWaitOfThePrompts) {
    qint64 now = 1'000'000;
    util->pinAttempts().setClock([&] { return now; });
    SettingScreen* screen = openScreen();
    screen->tile(0)->click();
    auto* lock = dialogOf<SettingLockWidget>();
    ASSERT_NE(lock, nullptr);
    // Fills the form with the given current PIN and 42 twice, then presses YES, so only the
    // current PIN decides whether the change goes through.
    auto fill = [&](const char* current) {
        lock->currentField()->lineEdit()->setText(QLatin1String(current));
        lock->newField()->lineEdit()->setText(QStringLiteral("42"));
        lock->confirmField()->lineEdit()->setText(QStringLiteral("42"));
        button("yesButton")->click();
    };
    // Four wrong current PINs in the form and one in a prompt make the fifth in a row.
    for (int i = 0; i < 4; ++i)
        fill("1111");
    EXPECT_EQ(UtilRepository::lastToastText(),
              AppLocalizations::of()->current_password_does_not_match());
    // Four wrong PINs in the form count like four in a prompt, but the wait starts only with the
    // fifth.
    EXPECT_EQ(util->pinAttempts().wrongInRow(), 4);
    EXPECT_EQ(util->pinAttempts().waitLeftMs(), 0);
    int opened = 0;
    util->showLockAlert(window.get(), [&] { ++opened; });
    // The fifth wrong PIN comes from a prompt and starts the 30 s wait, which the form shares.
    dialogOf<PinCodeWidget>()->submit(QStringLiteral("2222"));
    EXPECT_EQ(util->pinAttempts().waitLeftMs(), 30'000);
    // Dismissing the prompt uncovers the form underneath, which becomes the top dialog again.
    topDialog()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return dialogOf<SettingLockWidget>() == lock; }));

    // In the wait the form refuses even the right PIN and changes nothing.
    const QString waitText = PinAttempts::waitText(AppLocalizations::of(), 30'000);
    EXPECT_EQ(waitText, QStringLiteral("Too many wrong PINs. Try again in 30\u00A0s."));
    // Inside the wait even 0000 is refused. The toast gives the wait, the current field is flagged
    // invalid, and the stored PIN stays 0000.
    fill("0000");
    EXPECT_EQ(UtilRepository::lastToastText(), waitText);
    EXPECT_FALSE(lock->currentField()->valid());
    EXPECT_EQ(dialogOf<SettingLockWidget>(), lock);
    EXPECT_EQ(util->getLockCode(), QStringLiteral("0000"));
    // A wrong one at the end of the wait doubles it, as in a prompt.
    now += 30'000;
    fill("1111");
    EXPECT_EQ(util->pinAttempts().waitLeftMs(), 60'000);
    EXPECT_EQ(UtilRepository::lastToastText(),
              PinAttempts::waitText(AppLocalizations::of(), 60'000));
    // After the 60 s the right PIN goes through, the form closes, 42 is stored, and the count
    // returns to zero.
    now += 60'000;
    fill("0000");
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(util->getLockCode(), QStringLiteral("42"));
    EXPECT_EQ(util->pinAttempts().wrongInRow(), 0);
}

TEST_F(SettingTest, ChangePinFormByKeysEnterGoesOnToYes) {
    kit::KeyRouter router;  // the app's keyboard path
    SettingScreen* screen = openScreen();
    // Enter on the first tile opens the change-PIN form. The typing below then starts in its
    // current-PIN field.
    screen->handleKeyboard(key(kEnter));  // tile 0
    auto* lock = dialogOf<SettingLockWidget>();
    ASSERT_NE(lock, nullptr);
    lock->currentField()->lineEdit()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return lock->currentField()->lineEdit()->hasFocus(); }));
    // Types each value followed by Return, so Return moves from the current field to the new field
    // and then to the confirm field. After the third Return the focus rests on YES.
    for (const char* text : {"0000", "77", "77"}) {
        testing::typeOn(window.get(), QLatin1String(text));
        testing::pressKeyOn(window.get(), Qt::Key_Return);
    }
    EXPECT_TRUE(waitUntil([&] { return button("yesButton") && button("yesButton")->hasFocus(); }));
    // Return on YES accepts the form, exactly as a click would.
    testing::pressKeyOn(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(util->getLockCode(), QStringLiteral("77"));
}

// The wait is kept in the app's box: it holds across a restart, is over when it ended while the
// app was closed, and a clock set back does not stretch it.
TEST_F(SettingTest, PinWaitOutlivesARestartAndNeverGrowsWhenTheClockGoesBack) {
    QTemporaryDir dir;
    // A time on the scale of the real clock, so the times kept in the box have realistic sizes.
    qint64 now = 1'777'636'800'000;  // 2026-05-01 12:00 UTC
    // The members are reset in reverse order of construction, because util uses storage and
    // storage uses the engine.
    struct App {
        std::unique_ptr<arka::ArkaImpl> engine;
        std::unique_ptr<DataProtector> protector;
        std::unique_ptr<StorageRepository> storage;
        std::unique_ptr<UtilRepository> util;
    };
    // Every start reopens the same folder and the same key file, so whatever the last run stored
    // is read back. The clock is injected into each new util.
    auto start = [&] {
        auto app = std::make_unique<App>();
        app->engine = std::make_unique<arka::ArkaImpl>();
        app->engine->init(dir.path().toStdString());
        app->protector = std::make_unique<DataProtector>(dir.filePath(QStringLiteral("key")));
        app->storage = std::make_unique<StorageRepository>(*app->engine, *app->protector);
        QString error;
        EXPECT_TRUE(app->storage->initCoreStorage(&error, dir.path())) << error.toStdString();
        app->util = std::make_unique<UtilRepository>(*app->storage);
        app->util->pinAttempts().setClock([&] { return now; });
        return app;
    };
    // Prompts still read the repository, so any open dialog is dismissed and waited on before
    // util, storage and engine are torn down in that order.
    auto stop = [&](std::unique_ptr<App>& app) {
        if (topDialog())
            topDialog()->dismiss();
        // The prompt reads the repository until it is gone.
        EXPECT_TRUE(waitUntil([&] { return window->findChildren<PinCodeWidget*>().isEmpty(); }));
        app->util.reset();
        app->storage.reset();
        app->engine.reset();
        app.reset();
    };
    int opened = 0;
    auto prompt = [&](App& app) {
        app.util->showLockAlert(window.get(), [&] { ++opened; });
        return dialogOf<PinCodeWidget>();
    };

    // The first run makes five wrong PINs, which starts the 30 s wait, and then stops.
    auto app = start();
    PinCodeWidget* pin = prompt(*app);
    for (int i = 0; i < 5; ++i)
        pin->submit(QStringLiteral("1234"));
    stop(app);

    // Ten seconds later a new run opens its prompt already showing the 20 s that remain, and it
    // refuses the right PIN.
    now += 10'000;
    app = start();
    pin = prompt(*app);
    EXPECT_EQ(pin->lineText(), PinAttempts::waitText(AppLocalizations::of(), 20'000));
    pin->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 0);
    topDialog()->dismiss();
    QApplication::processEvents();
    // The change-PIN form waits as well.
    SettingLockWidget::Services services;
    services.util = app->util.get();
    services.storage = app->storage.get();
    UtilRepository::showAlertDialog(new SettingLockWidget(services), window.get(),
                                    QStringLiteral("PIN"), 550, 550);
    auto* lock = dialogOf<SettingLockWidget>();
    // The form of the new run also refuses the right PIN with the 20 s wait, and the stored PIN
    // stays 0000.
    lock->currentField()->lineEdit()->setText(QStringLiteral("0000"));
    lock->newField()->lineEdit()->setText(QStringLiteral("42"));
    lock->confirmField()->lineEdit()->setText(QStringLiteral("42"));
    button("yesButton")->click();
    EXPECT_EQ(UtilRepository::lastToastText(),
              PinAttempts::waitText(AppLocalizations::of(), 20'000));
    EXPECT_EQ(app->util->getLockCode(), QStringLiteral("0000"));
    stop(app);

    // The wait ended while the app was closed; the count stays, so one more wrong PIN waits 60 s.
    now += 25'000;
    app = start();
    pin = prompt(*app);
    EXPECT_EQ(pin->lineText(), QString());
    pin->submit(QStringLiteral("1234"));
    EXPECT_EQ(app->util->pinAttempts().waitLeftMs(), 60'000);
    // A clock set back a day waits no longer than that step.
    now -= 86'400'000;
    EXPECT_EQ(app->util->pinAttempts().waitLeftMs(), 60'000);
    stop(app);
    app = start();
    EXPECT_EQ(app->util->pinAttempts().waitLeftMs(), 60'000);
    // Sixty seconds after that, the right PIN opens the lock and the count returns to zero.
    now += 60'000;
    pin = prompt(*app);
    pin->submit(QStringLiteral("0000"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(app->util->pinAttempts().wrongInRow(), 0);
    stop(app);
}

// ----- hidden categories ---------------------------------------------------------------------

TEST_F(SettingTest, TickListRules) {
    using R = TickList::Rule;
    // With no ids ticked the button offers select all. Once all three are ticked it does not, and
    // joined lists the ticked ids in row order, separated by commas.
    TickList hidden({"a", "b", "c"}, {}, R::countsDiffer);
    EXPECT_TRUE(hidden.selectAllOffered());
    for (int i = 0; i < 3; ++i)
        hidden.toggle(i);
    EXPECT_FALSE(hidden.selectAllOffered());
    EXPECT_EQ(hidden.joined(), QStringLiteral("a,b,c"));
    hidden.toggle(1);
    EXPECT_EQ(hidden.joined(), QStringLiteral("a,c"));
    // An index outside the rows is ignored and changes nothing.
    hidden.toggle(7);  // no such row
    EXPECT_EQ(hidden.joined(), QStringLiteral("a,c"));

    // A stored id whose category is gone still counts: the button offers to clear.
    TickList stale({"a", "b"}, {"a", "gone"}, R::countsDiffer);
    EXPECT_FALSE(stale.selectAllOffered());
    EXPECT_FALSE(stale.isTicked(1));
    // Clearing drops the stale id too, and selecting all then ticks just the current rows a and b.
    stale.toggleAll();
    EXPECT_EQ(stale.joined(), QString());
    stale.toggleAll();
    EXPECT_EQ(stale.joined(), QStringLiteral("a,b"));

    // Under notAllTicked the button offers select all until every row is ticked.
    TickList history({"1", "2"}, {}, R::notAllTicked);
    history.toggle(0);
    history.toggle(1);
    EXPECT_FALSE(history.selectAllOffered());
    history.toggle(0);
    EXPECT_TRUE(history.selectAllOffered());
    // An empty list still offers select all at first. toggleAll flips the offer even though there
    // is no row to tick.
    TickList none({}, {}, R::notAllTicked);
    EXPECT_TRUE(none.selectAllOffered());
    none.toggleAll();
    EXPECT_FALSE(none.selectAllOffered());
    EXPECT_TRUE(none.ticked().isEmpty());
}

// A title longer than the two lines of its row scrolls, as the check item's label does, instead
// of being cut.
TEST_F(SettingTest, LongCategoryTitlesScrollInTheirRows) {
    const QString longTitle = QStringLiteral(
        "A very long category title: world news, weather, sport and the markets all "
        "day, with the regional programmes, the late films and the overnight repeats");
    // Two rows: a short title in row 0 and the long title in row 1.
    loadCategories({category("10", "News"), category("11", longTitle)});
    UtilRepository::showAlertDialog(
        new LockCategoryListWidget(ContentsType::channel, &world->content(),
                                   world->store.storage.get()),
        window.get(), QStringLiteral("Hide"), 530, 600);
    auto* dialog = openedDialog<LockCategoryListWidget>();
    ASSERT_NE(dialog, nullptr);
    // The rows are drawn by a CheckRowDelegate in the view named "checkList". The delegate reports
    // whether any row is scrolling.
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("checkList"));
    ASSERT_NE(view, nullptr);
    auto* delegate = qobject_cast<CheckRowDelegate*>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_TRUE(waitUntil([&] { return delegate->scrolling(); }));
    const QRect row = view->visualRect(view->model()->index(1, 0));
    const QImage first = view->viewport()->grab(row).toImage();
    // Two grabs of the long row that differ show that its text is really moving, not just flagged
    // as scrolling.
    EXPECT_TRUE(waitUntil([&] { return view->viewport()->grab(row).toImage() != first; }));
    // Short titles only: nothing moves.
    loadCategories({category("10", "News")});
    button("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    UtilRepository::showAlertDialog(
        new LockCategoryListWidget(ContentsType::channel, &world->content(),
                                   world->store.storage.get()),
        window.get(), QStringLiteral("Hide"), 530, 600);
    dialog = openedDialog<LockCategoryListWidget>();
    ASSERT_NE(dialog, nullptr);
    auto* shortDelegate = qobject_cast<CheckRowDelegate*>(
        dialog->findChild<QAbstractItemView*>(QStringLiteral("checkList"))->itemDelegate());
    // After 150 ms with nothing but a short title, the delegate still is not scrolling.
    testing::spin(150);
    EXPECT_FALSE(shortDelegate->scrolling());
}

// In a right-to-left window the rows of the check list put their box on the left.
TEST_F(SettingTest, CheckRowsPutTheirBoxOnTheLeftRightToLeft) {
    loadCategories({category("10", "News")});
    UtilRepository::showAlertDialog(
        new LockCategoryListWidget(ContentsType::channel, &world->content(),
                                   world->store.storage.get()),
        window.get(), QStringLiteral("Hide"), 530, 600);
    auto* dialog = openedDialog<LockCategoryListWidget>();
    ASSERT_NE(dialog, nullptr);
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("checkList"));
    ASSERT_NE(view, nullptr);
    // Ticked, the title turns amber and the box alone is drawn in white.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return view->model()->index(0, 0).data(kit::MarkRole).toBool(); }));
    // Counts the near-white pixels of the first row in its left and right halves. Once the row is
    // ticked, only the box is drawn white, so these pixels show which side the box is on.
    auto boxSide = [&] {
        const QRect row = view->visualRect(view->model()->index(0, 0));
        const QImage image = view->viewport()->grab(row).toImage();
        int left = 0, right = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y);
                    std::min({c.red(), c.green(), c.blue()}) > 200) {
                    left += x < image.width() / 2;
                    right += x >= image.width() / 2;
                }
        return std::pair{left, right};
    };
    // Left to right, the box lies wholly in the right half, with more than 20 white pixels there
    // and none on the left.
    const auto [ltrLeft, ltrRight] = boxSide();
    EXPECT_GT(ltrRight, 20);
    EXPECT_EQ(ltrLeft, 0);
    // Only the view's direction changes. The wait covers the repaint, after which every white
    // pixel must lie in the left half.
    view->setLayoutDirection(Qt::RightToLeft);
    ASSERT_TRUE(waitUntil([&] { return boxSide().first > 20; })) << boxSide().first;
    EXPECT_EQ(boxSide().second, 0);
}

TEST_F(SettingTest, HiddenCategoriesAskForThePinThenStoreTheTickedIds) {
    // The loaded list includes all, recent and favorites besides three real categories, to show
    // that the dialog offers only the real ones.
    loadCategories({category("all", "ALL"), category("recent", "Recently Viewed"),
                    category("favorites", "Favorites"), category("10", "News"),
                    category("11", "Sport"), category("12", "Music")});
    SettingScreen* screen = openScreen();
    // Tile 9 first asks for the PIN, and the list opens only after the right one is given.
    screen->tile(9)->click();
    ASSERT_EQ(dialogOf<LockCategoryListWidget>(), nullptr);
    ASSERT_NE(dialogOf<PinCodeWidget>(), nullptr);
    dialogOf<PinCodeWidget>()->submit(QStringLiteral("0000"));
    auto* dialog = openedDialog<LockCategoryListWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ticks().ids(), (QStringList{"10", "11", "12"}));  // no pseudo-categories
    EXPECT_EQ(dialog->toggleButton()->params().text, QStringLiteral("SELECT ALL"));
    // Enter ticks row 0 at once. Three Downs reach row 2 and stay there, and Space ticks row 2,
    // giving 10,12.
    dialog->handleKeyboard(key(kEnter));  // the first row at once
    dialog->handleKeyboard(key(kDown));
    dialog->handleKeyboard(key(kDown));
    dialog->handleKeyboard(key(kDown));  // stays on the last row
    dialog->handleKeyboard(key(kSpace));
    EXPECT_EQ(dialog->ticks().joined(), QStringLiteral("10,12"));
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    // YES stores the ticked ids for channels as one comma-joined string, which getLockedCategories
    // reads back as a list.
    EXPECT_EQ(world->stored(keys::kLockedChannels), QStringLiteral("10,12"));
    EXPECT_EQ(world->store.storage->getLockedCategories(ContentsType::channel),
              (QStringList{"10", "12"}));

    // Opened again: ticked as stored; CANCEL keeps it.
    screen->tile(9)->click();
    dialogOf<PinCodeWidget>()->submit(QStringLiteral("0000"));
    dialog = openedDialog<LockCategoryListWidget>();
    EXPECT_TRUE(dialog->ticks().isTicked(0));
    EXPECT_FALSE(dialog->ticks().isTicked(1));
    // Every row is toggled, but CANCEL discards the change, so the stored ids stay 10,12.
    dialog->toggleAll();
    button("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(world->stored(keys::kLockedChannels), QStringLiteral("10,12"));
}

TEST_F(SettingTest, EmptyCategoryListIgnoresEnterAndStoresNothingTicked) {
    UtilRepository::showAlertDialog(
        new LockCategoryListWidget(ContentsType::series, &world->content(),
                                   world->store.storage.get()),
        window.get(), QStringLiteral("Hide"), 530, 600);
    auto* dialog = openedDialog<LockCategoryListWidget>();
    // With no series categories loaded, Enter and Space tick nothing. Locking then stores an empty
    // string.
    dialog->handleKeyboard(key(kEnter));
    dialog->handleKeyboard(key(kSpace));
    EXPECT_TRUE(dialog->ticks().ticked().isEmpty());
    dialog->lock();
    EXPECT_EQ(world->stored(keys::kLockedSeries), QString());
}

// ----- single-choice dialogs -----------------------------------------------------------------

TEST_F(SettingTest, StoredValuesOpenOnTheirRowsAndBadOnesOnTheDefault) {
    // Each stored string, with the row the time dialog and the refresh-period dialog open on. Only
    // empty and 12-hour give time row 0. The period dialog gives "0" and "2" their own rows and
    // sends anything else to row 1.
    struct Row {
        const char* stored;
        int timeRow;
        int periodRow;
    } rows[] = {
        {"", 0, 1},  {"12-hour", 0, 1}, {"24-hour", 1, 1}, {"0", 1, 0},
        {"2", 1, 2}, {"5", 1, 1},       {"x", 1, 1},       {"-1", 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        EXPECT_EQ(SettingTimeWidget::rowOf(QLatin1String(r.stored)), r.timeRow);
        EXPECT_EQ(SettingAutomaticWidget::rowOf(QLatin1String(r.stored)), r.periodRow);
    }
    world->store.storage->saveCoreData(QLatin1String(keys::kContentUpdatePeriod),
                                       QStringLiteral("5"));
    // A stored 5 is not a period this dialog offers, so the dialog focuses row 1 and its value
    // reads 1.
    SettingAutomaticWidget period(world->store.storage.get());
    EXPECT_EQ(period.focusIndex(), 1);
    EXPECT_EQ(period.value(), QStringLiteral("1"));
    struct Lang {
        const char* stored;
        int row;
    } langs[] = {{"sv", 18}, {"SV", 18}, {"el", 7},     {"ar", 0},
                 {"zh", 19}, {"", -1},   {"pt_br", -1}, {"xx", -1}};
    for (const Lang& l : langs) {
        SCOPED_TRACE(l.stored);
        EXPECT_EQ(SettingLanguageWidget::rowOf(QLatin1String(l.stored)), l.row);
    }
}

TEST_F(SettingTest, TimeAndPeriodDialogsStoreOnYesOnly) {
    SettingScreen* screen = openScreen();
    // Tile 6 opens the time dialog on 12-hour. Enter on the focused row keeps it, and a second
    // Down cannot go past row 1.
    screen->tile(6)->click();
    auto* time = openedDialog<SettingTimeWidget>();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->value(), QStringLiteral("12-hour"));
    time->handleKeyboard(key(kEnter));
    EXPECT_EQ(time->value(), QStringLiteral("12-hour"));
    time->handleKeyboard(key(kDown));
    time->handleKeyboard(key(kDown));  // no third row
    EXPECT_EQ(time->focusIndex(), 1);
    time->handleKeyboard(key(kEnter));
    // Checking a row stores nothing. Only YES writes 24-hour, after which util formats times with
    // HH:mm.
    EXPECT_EQ(core(keys::kTimeFormat), QString());
    button("yesButton")->click();
    EXPECT_EQ(core(keys::kTimeFormat), QStringLiteral("24-hour"));
    EXPECT_EQ(util->getTimeFormat(), QStringLiteral("HH:mm"));
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));

    screen->tile(7)->click();
    auto* period = openedDialog<SettingAutomaticWidget>();
    // Nothing is stored, so the period dialog opens on row 1.
    EXPECT_EQ(period->focusIndex(), 1);
    // A click checks its row without moving the focus index; Enter then checks the focused one.
    period->findChildren<CheckItem*>().at(0)->click();
    EXPECT_EQ(period->value(), QStringLiteral("0"));
    // Down moves the focus from row 1 to row 2 and Enter checks it, so the value is 2. CANCEL then
    // leaves the store empty.
    period->handleKeyboard(key(kDown));
    period->handleKeyboard(key(kEnter));
    EXPECT_EQ(period->value(), QStringLiteral("2"));
    button("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(core(keys::kContentUpdatePeriod), QString());
    // Reopened, the dialog starts on row 1 again. Down and Enter check row 2, and this time YES
    // stores 2.
    screen->tile(7)->click();
    period = openedDialog<SettingAutomaticWidget>();
    period->handleKeyboard(key(kDown));
    period->handleKeyboard(key(kEnter));
    button("yesButton")->click();
    EXPECT_EQ(core(keys::kContentUpdatePeriod), QStringLiteral("2"));
}

TEST_F(SettingTest, LanguageListScrollsToItsRowAndNeedsOneChecked) {
    world->store.storage->saveCoreData(QLatin1String(keys::kLanguageCode), QStringLiteral("sv"));
    UtilRepository::showAlertDialog(new SettingLanguageWidget({}, world->store.storage.get()),
                                    window.get(), QStringLiteral("Language"), 600, 600);
    auto* dialog = openedDialog<SettingLanguageWidget>();
    EXPECT_EQ(dialog->checkedIndex(), 18);
    EXPECT_EQ(dialog->focusIndex(), 18);
    // Row 15 at the top, as far as the list scrolls.
    QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
    // The position that puts row 15 at the top, capped at the scroll bar's maximum. A position
    // above zero shows that the list really scrolls to reach row 18.
    const int target = std::min(bar->maximum(), dialog->findChildren<CheckItem*>().at(15)->y());
    EXPECT_GT(target, 0);
    EXPECT_TRUE(waitUntil([&] { return bar->value() == target; }));
    topDialog()->dismiss();
    QApplication::processEvents();

    // A row near the end of the first page: brought wholly into view (here the eighth, cut by
    // the dialog's lower edge); one well inside it: no scroll.
    for (const auto& [code, row] : {std::pair{"el", 7}, std::pair{"de", 5}}) {
        world->store.storage->saveCoreData(QLatin1String(keys::kLanguageCode),
                                           QString::fromLatin1(code));
        UtilRepository::showAlertDialog(new SettingLanguageWidget({}, world->store.storage.get()),
                                        window.get(), QStringLiteral("Language"), 600, 600);
        dialog = openedDialog<SettingLanguageWidget>();
        QWidget* viewport = dialog->scrollArea()->viewport();
        CheckItem* checked = dialog->findChildren<CheckItem*>().at(row);
        EXPECT_TRUE(waitUntil([&] {
            const QRect shown(checked->mapTo(viewport, QPoint(0, 0)), checked->size());
            return viewport->rect().contains(shown);
        })) << code;
        if (row == 5) {
            EXPECT_EQ(dialog->scrollArea()->verticalScrollBar()->value(), 0);
        }
        topDialog()->dismiss();
        QApplication::processEvents();
    }

    // With no code stored, no row is checked, and YES neither closes the dialog nor calls back.
    world->store.storage->saveCoreData(QLatin1String(keys::kLanguageCode), QString());
    int selected = 0;
    UtilRepository::showAlertDialog(
        new SettingLanguageWidget([&] { ++selected; }, world->store.storage.get()), window.get(),
        QStringLiteral("Language"), 600, 600);
    dialog = openedDialog<SettingLanguageWidget>();
    button("yesButton")->click();  // nothing checked: stays
    EXPECT_NE(topDialog(), nullptr);
    EXPECT_EQ(selected, 0);
    // Down with nothing focused lands on row 0, Arabic. Enter checks it, and YES stores ar and
    // calls the callback once.
    dialog->handleKeyboard(key(kDown));
    EXPECT_EQ(dialog->focusIndex(), 0);
    dialog->handleKeyboard(key(kEnter));
    button("yesButton")->click();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(core(keys::kLanguageCode), QStringLiteral("ar"));
    AppConstants::LANGUAGE_CODE = QStringLiteral("en");
}

// ----- clearing all data ---------------------------------------------------------------------

TEST_F(SettingTest, ClearCacheAfterThePinEmptiesTheStoreAndOnlyItRestarts) {
    int splashes = 0;
    SettingScreen::Services services;
    // The splash counter shows whether a restart was started. Only a full clear should start one.
    services.showSplash = [&] { ++splashes; };
    SettingScreen* screen = openScreen(services);
    // The autostart entry goes into a temporary config folder, so the case can show that clearing
    // removes it without touching the real folder.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    ASSERT_TRUE(Autostart::setEnabled(true, QStringLiteral("/opt/vexaro/vexaro")));
    world->playlists().updatePlayLists({testing::playlist("p1")});
    ASSERT_TRUE(world->settle());
    // The language is set only in AppConstants, and the stored code reads fr after the clear, so
    // the language is kept while the other settings go.
    AppConstants::LANGUAGE_CODE = QStringLiteral("fr");
    world->put(keys::kWatchedChannels, "5,6");
    world->store.storage->saveCoreData(QLatin1String(keys::kTimeFormat), QStringLiteral("24-hour"));
    // A box left behind by a playlist that is gone.
    QString error;
    // The data box "old" gets an entry and is left behind. The current box is then opened again on
    // p1.
    ASSERT_TRUE(world->store.storage->openDataStorage(QStringLiteral("old"), &error));
    world->store.storage->saveStringData(QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_TRUE(world->store.storage->openDataStorage(QStringLiteral("p1"), &error));
    const QString oldBox =
        QDir(world->store.dir.path()).filePath(StorageRepository::setBoxName("old") + ".arka");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(oldBox); }));

    // A history clearing ends in CLEARED too, and restarts nothing.
    world->content().clearLocalContent(&world->locator, ContentsType::channel, {"5"});
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored(keys::kWatchedChannels), QStringLiteral("6"));

    // Tile 16 asks for the PIN, then for a yes-or-no answer. NO clears nothing, restarts nothing,
    // and leaves autostart on.
    screen->tile(16)->click();
    auto* pin = dialogOf<PinCodeWidget>();
    ASSERT_NE(pin, nullptr);
    pin->submit(QStringLiteral("0000"));
    NormalBtn* no = button("noButton");
    ASSERT_NE(no, nullptr);
    no->click();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(splashes, 0);
    EXPECT_EQ(core(keys::kTimeFormat), QStringLiteral("24-hour"));
    EXPECT_TRUE(Autostart::isEnabled());

    screen->tile(16)->click();
    dialogOf<PinCodeWidget>()->submit(QStringLiteral("0000"));
    // YES empties the core store and the watched list, removes the old box file and the autostart
    // entry, and calls the splash once.
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return splashes == 1; }));
    EXPECT_EQ(core(keys::kTimeFormat), QString());
    EXPECT_EQ(world->stored(keys::kWatchedChannels), QString());
    EXPECT_EQ(core(keys::kLanguageCode), QStringLiteral("fr"));
    EXPECT_FALSE(QFile::exists(oldBox));
    EXPECT_FALSE(Autostart::isEnabled());  // starting at log-in goes with the other settings
    qunsetenv("XDG_CONFIG_HOME");

    // A full history clear after that leaves the splash count at one. The wait gives a late call
    // time to arrive, and its result is not used.
    world->content().clearLocalContent(&world->locator, ContentsType::channel, {});
    ASSERT_TRUE(world->settle());
    testing::waitUntil([&] { return splashes == 1; });
    EXPECT_EQ(splashes, 1);
    AppConstants::LANGUAGE_CODE = QStringLiteral("en");
}

// ----- live, player, subtitle, general and clear-history dialogs ------------------------------

TEST_F(SettingTest, LiveDialogStoresItsChoicesAndTheFlagsAtOnce) {
    AppConstants::CHANNEL_AUTO_PLAY = true;
    AppConstants::VISIBLE_ARCHIVE_ICON = true;
    SettingScreen* screen = openScreen();
    screen->tile(1)->click();
    auto* live = openedDialog<SettingLiveWidget>();
    ASSERT_NE(live, nullptr);
    // The dialog opens on stream format 0, the default sort and auto play on.
    EXPECT_EQ(live->streamFormat(), QStringLiteral("0"));
    EXPECT_EQ(live->sortValue(), QStringLiteral("default"));
    EXPECT_TRUE(live->autoPlaySwitch()->isChecked());
    // Seven Downs stop at row 5, the last one. Enter there and the click on check item 2 set the
    // two choices that are stored below as z-a and 2.
    for (int i = 0; i < 7; ++i)
        live->handleKeyboard(key(kDown));  // stops on row 5
    EXPECT_EQ(live->focusIndex(), 5);
    live->handleKeyboard(key(kEnter));
    live->findChildren<CheckItem*>().at(2)->click();
    live->autoPlaySwitch()->click();
    live->archiveSwitch()->click();
    EXPECT_TRUE(AppConstants::CHANNEL_AUTO_PLAY);  // nothing before YES
    // YES stores all four values and sets the two flags off for the running app.
    button("yesButton")->click();
    EXPECT_EQ(core(keys::kSortChannelType), QStringLiteral("z-a"));
    EXPECT_EQ(core(keys::kStreamFormat), QStringLiteral("2"));
    EXPECT_EQ(core(keys::kChannelAutoPlay), QStringLiteral("0"));
    EXPECT_EQ(core(keys::kVisibleArchiveIcon), QStringLiteral("0"));
    EXPECT_FALSE(AppConstants::CHANNEL_AUTO_PLAY);
    EXPECT_FALSE(AppConstants::VISIBLE_ARCHIVE_ICON);
    // Picking a channel turns auto play on for the session; the dialog still shows the choice.
    AppConstants::CHANNEL_AUTO_PLAY = true;
    AppConstants::VISIBLE_ARCHIVE_ICON = true;
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    screen->tile(1)->click();
    live = openedDialog<SettingLiveWidget>();
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->autoPlaySwitch()->isChecked());
    EXPECT_FALSE(live->archiveSwitch()->isChecked());
    button("yesButton")->click();
    EXPECT_EQ(core(keys::kChannelAutoPlay), QStringLiteral("0"));
    AppConstants::CHANNEL_AUTO_PLAY = true;
    AppConstants::VISIBLE_ARCHIVE_ICON = true;
}

TEST_F(SettingTest, StreamFormatChoosesTheLiveExtension) {
    // A server, a user and a password are set so getPlayUrl can build a full URL. Only the end of
    // the URL is checked.
    AppConstants::SERVER_URL = QStringLiteral("http://127.0.0.1:1");
    AppConstants::USERNAME = QStringLiteral("u");
    AppConstants::PASSWORD = QStringLiteral("p");
    PlayerRepository player(*world->store.storage);
    struct Row {
        const char* stored;
        const char* live;
    } rows[] = {{"", ".ts"}, {"0", ".ts"}, {"1", ".ts"}, {"2", ".m3u8"}, {"x", ".ts"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        world->store.storage->saveCoreData(QLatin1String(keys::kStreamFormat),
                                           QLatin1String(r.stored));
        EXPECT_TRUE(player.getPlayUrl("live", "101", "ts")
                        .endsWith(QLatin1String("/101") + QLatin1String(r.live)));
        EXPECT_TRUE(player.getPlayUrl("movie", "7", "mkv").endsWith(QLatin1String("/7.mkv")));
    }
}

TEST_F(SettingTest, PlayerDialogKeepsTheDecoderForTheEngineAndReopensOnIt) {
    SettingScreen* screen = openScreen();
    screen->tile(4)->click();
    auto* dialog = openedDialog<SettingPlayerWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->decoder(), QStringLiteral("0"));
    EXPECT_TRUE(dialog->sizeSlider()->isEnabled());
    auto* sizeText = dialog->findChild<QLabel*>("sizeLimitText");
    ASSERT_NE(sizeText, nullptr);
    // On row 1 Right leaves the slider at 0. Two more Downs stop on row 2, the size row, where
    // Enter does nothing and Left cannot go below 0.
    dialog->handleKeyboard(key(kDown));
    dialog->handleKeyboard(key(kRight));  // only the size row moves the slider
    EXPECT_EQ(dialog->sizeSlider()->value(), 0);
    dialog->handleKeyboard(key(kDown));
    dialog->handleKeyboard(key(kDown));
    EXPECT_EQ(dialog->focusIndex(), 2);
    dialog->handleKeyboard(key(kEnter));  // the size row does nothing
    dialog->handleKeyboard(key(kLeft));   // nothing below 0
    // Each Right step shows the next limit: step 1 is 12 and step 3 is 37. One Left from step 3
    // shows 25.
    dialog->handleKeyboard(key(kRight));
    EXPECT_EQ(sizeText->text(), QStringLiteral("12"));
    dialog->handleKeyboard(key(kRight));
    dialog->handleKeyboard(key(kRight));
    EXPECT_EQ(sizeText->text(), QStringLiteral("37"));
    dialog->handleKeyboard(key(kLeft));
    EXPECT_EQ(sizeText->text(), QStringLiteral("25"));
    // Up returns to row 1, and Enter there checks decoder 1.
    dialog->handleKeyboard(key(kUp));
    dialog->handleKeyboard(key(kEnter));
    const QString period = core(keys::kContentUpdatePeriod);
    button("yesButton")->click();
    // YES stores decoder 1 and turns hardware decoding off in the player. It writes nothing to the
    // refresh period.
    EXPECT_EQ(core(SettingPlayerWidget::kDecoderKey), QStringLiteral("1"));
    EXPECT_FALSE(media::Player::hardwareDecoding());
    EXPECT_EQ(core(keys::kContentUpdatePeriod), period);
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    screen->tile(4)->click();
    EXPECT_EQ(openedDialog<SettingPlayerWidget>()->decoder(), QStringLiteral("1"));
    EXPECT_EQ(SettingPlayerWidget::sizeLimitText(1), 12);
    EXPECT_EQ(SettingPlayerWidget::sizeLimitText(3), 37);
    // Hardware decoding is a process-wide setting, so it is switched back on for later cases.
    media::Player::setHardwareDecoding(true);
}

TEST_F(SettingTest, SubtitleDialogStoresItsExactFormats) {
    {
        SettingSubtitleWidget dialog(world->store.storage.get());
        EXPECT_TRUE(dialog.enabled());
        EXPECT_EQ(dialog.size(), 40);
        EXPECT_EQ(dialog.textColor().rgba(), 0xFFFFFFFFu);
        EXPECT_EQ(dialog.backgroundColor().rgba(), 0xDD000000u);
        dialog.onSave();
    }
    EXPECT_EQ(core(keys::kSubtitleSize), QStringLiteral("40.0"));
    EXPECT_EQ(core(keys::kSubtitleColor), QStringLiteral("4294967295"));
    EXPECT_EQ(core(keys::kSubtitleBackgroundColor), QStringLiteral("3707764736"));
    EXPECT_EQ(core(keys::kSubtitleEnabled), QStringLiteral("1"));

    struct Row {
        const char* stored;
        double opened;
        const char* saved;
    } sizes[] = {{"12.0", 20, "20.0"}, {"100", 100, "100.0"}, {"250", 100, "100.0"},
                 {"x", 40, "40.0"},    {"nan", 40, "40.0"},   {"60.0", 60, "60.0"}};
    for (const Row& r : sizes) {
        SCOPED_TRACE(r.stored);
        world->store.storage->saveCoreData(QLatin1String(keys::kSubtitleSize),
                                           QLatin1String(r.stored));
        SettingSubtitleWidget dialog(world->store.storage.get());
        EXPECT_EQ(dialog.size(), r.opened);
        dialog.onSave();
        EXPECT_EQ(core(keys::kSubtitleSize), QLatin1String(r.saved));
    }
    // Bad colours open on the defaults; a picked colour keeps the alpha it replaces.
    world->store.storage->saveCoreData(QLatin1String(keys::kSubtitleColor), QStringLiteral("red"));
    world->store.storage->saveCoreData(QLatin1String(keys::kSubtitleBackgroundColor),
                                       QStringLiteral("black"));
    SettingSubtitleWidget dialog(world->store.storage.get());
    EXPECT_EQ(dialog.textColor().rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dialog.backgroundColor().rgba(), 0xDD000000u);
    // The new background colour keeps the alpha of the colour it replaces, so the result is the
    // picked red with that alpha.
    dialog.takeColor(false, QColor(0xFF, 0, 0));
    EXPECT_EQ(dialog.backgroundColor().rgba(), 0xDDFF0000u);
    // The sample is scaled to its box: whole at every size, full size while it fits.
    for (int step = 0; step <= 8; ++step) {
        dialog.sizeSlider()->setValue(step);
        const QFontMetrics metrics(dialog.preview()->font());
        EXPECT_LE(metrics.horizontalAdvance(dialog.preview()->text()), dialog.preview()->width())
            << step;
        EXPECT_LE(metrics.height(), dialog.preview()->height()) << step;
        EXPECT_GE(dialog.preview()->font().pixelSize(), step == 0 ? 20 : 15) << step;
    }
    dialog.sizeSlider()->setValue(0);
    EXPECT_EQ(dialog.preview()->font().pixelSize(), 20);
    dialog.sizeSlider()->setValue(3);
    EXPECT_EQ(dialog.size(), 50);
    // Turning the switch off, with slider step 3 and the red background, saves 0, 50.0 and the new
    // colour.
    dialog.enabledSwitch()->click();
    dialog.onSave();
    EXPECT_EQ(core(keys::kSubtitleBackgroundColor), QString::number(0xDDFF0000u));
    EXPECT_EQ(core(keys::kSubtitleEnabled), QStringLiteral("0"));
    EXPECT_EQ(core(keys::kSubtitleSize), QStringLiteral("50.0"));
}

TEST_F(SettingTest, UserAgentIsCheckedAndKeptPerPlaylist) {
    struct Row {
        const char* text;
        bool valid;
    } rows[] = {{"Vexaro", true}, {"My Agent/1.0 (X11)", true}, {"", false},
                {"   ", false},   {"a\r\nX-Evil: 1", false},    {"tab\there", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(SettingUserAgentWidget::isValidUserAgent(QString::fromUtf8(r.text)), r.valid);
    }
    AppConstants::USER_AGENT = QStringLiteral("Vexaro");
    SettingScreen* screen = openScreen();
    screen->tile(2)->click();
    auto* dialog = dialogOf<SettingUserAgentWidget>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->lineEdit()->text(), QStringLiteral("Vexaro"));
    // YES with the text unchanged, or with spaces only, leaves the dialog open.
    button("yesButton")->click();  // unchanged: stays open
    EXPECT_NE(topDialog(), nullptr);
    dialog->field()->lineEdit()->setText(QStringLiteral("  "));
    EXPECT_FALSE(dialog->field()->valid());
    button("yesButton")->click();
    EXPECT_NE(topDialog(), nullptr);
    dialog->field()->lineEdit()->setText(QStringLiteral("Agent A"));
    EXPECT_TRUE(dialog->field()->valid());
    // A valid new agent closes the dialog and changes the global. It is stored in the current
    // playlist's data box, so after p2 is opened it reads empty.
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(AppConstants::USER_AGENT, QStringLiteral("Agent A"));
    EXPECT_EQ(world->stored(keys::kUserAgent), QStringLiteral("Agent A"));
    QString error;
    ASSERT_TRUE(world->store.storage->openDataStorage(QStringLiteral("p2"), &error));
    EXPECT_EQ(world->stored(keys::kUserAgent), QString());
    AppConstants::USER_AGENT = QStringLiteral("Vexaro");
}

TEST_F(SettingTest, UserAgentFieldAndLiveHeadingsSitOffTheDialogEdge) {
    SettingUserAgentWidget general(world->store.storage.get(), window.get());
    general.resize(590, 400);
    general.show();
    QApplication::processEvents();
    // The field starts 20 px in, and its width is 590 minus 40, which leaves 20 px on each side.
    EXPECT_EQ(general.field()->mapTo(&general, QPoint(0, 0)).x(), 20);
    EXPECT_EQ(general.field()->width(), 590 - 40);
    SettingLiveWidget live(world->store.storage.get(), window.get());
    int headings = 0;
    for (QLabel* label : live.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Live Stream Format") ||
            label->text() == QStringLiteral("Live Channel Sort")) {
            EXPECT_EQ(label->contentsMargins().left(), 20) << label->text().toStdString();
            ++headings;
        }
    // Exactly the two English headings are found, each with a 20 px left margin.
    EXPECT_EQ(headings, 2);
}

TEST_F(SettingTest, AutostartSwitchActsOnYesOnly) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString entry = config.filePath(QStringLiteral("autostart/vexaro.desktop"));
    ASSERT_EQ(Autostart::entryPath(), entry);
    // Opens the general dialog, 400 by 600, which also holds the autostart switch.
    auto open = [&] {
        UtilRepository::showAlertDialog(new SettingUserAgentWidget(world->store.storage.get()),
                                        window.get(), QStringLiteral("General"), 400, 600);
        return dialogOf<SettingUserAgentWidget>();
    };
    // Flipped, then CANCEL: nothing written.
    SettingUserAgentWidget* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->autostartSwitch()->isChecked());
    // Flipping the switch alone writes nothing, and CANCEL keeps it that way.
    dialog->autostartSwitch()->click();
    EXPECT_FALSE(QFile::exists(entry));
    button("cancelButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_FALSE(QFile::exists(entry));
    // Flipped, then YES (the user agent unchanged): written, and the dialog closes.
    dialog = open();
    EXPECT_FALSE(dialog->autostartSwitch()->isChecked());
    dialog->autostartSwitch()->click();
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    ASSERT_TRUE(QFile::exists(entry));
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The entry starts with the desktop-entry group, and its Exec line runs the test program's
        // own path, quoted.
        EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") +
                                  QCoreApplication::applicationFilePath() + "\""));
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]")));
    }
    // Nothing changed: YES leaves the dialog open; off and YES removes the entry.
    dialog = open();
    // The switch opens on the entry that really exists. YES with no change leaves the dialog open
    // even after 50 ms.
    EXPECT_TRUE(dialog->autostartSwitch()->isChecked());  // the real state
    button("yesButton")->click();
    testing::spin(50);
    EXPECT_EQ(dialogOf<SettingUserAgentWidget>(), dialog);
    // Turning the switch off removes nothing yet. YES removes the entry and closes the dialog.
    dialog->autostartSwitch()->click();
    EXPECT_TRUE(QFile::exists(entry));
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_FALSE(QFile::exists(entry));
    qunsetenv("XDG_CONFIG_HOME");
}

// Labels in capitals follow the language: Turkish keeps the dotted capital I, Greek capitals lose
// their accents; the toggle of the check lists holds its longest words whole.
TEST_F(SettingTest, CapitalsFollowTheLanguageAndTheToggleFitsItsWords) {
    struct Row {
        const char* code;
        QStringList toggle;  // select all, then deselect all
        QStringList noConnect;
    };
    // Each row gives a language, the toggle's two expected texts, and the reload and exit labels.
    // Bulgarian has no expected texts and is checked only for fit.
    const Row rows[] = {
        {"tr", {"TÜMÜNÜ SEÇ", "SEÇİMİ KALDIR"}, {"YENİDEN YÜKLE", "ÇIKIŞ"}},
        {"el", {"ΕΠΙΛΟΓΗ ΟΛΩΝ", "ΑΠΟΕΠΙΛΟΓΗ ΟΛΩΝ"}, {"ΕΠΑΝΑΦΟΡΤΩΣΗ", "ΕΞΟΔΟΣ"}},
        {"bg", {}, {}},
    };
    testing::FakeContentSource::Answer answer;
    answer.lists.channelCategories = {category("c", "News")};
    // Two watched channels, also stored as watched, so the clear dialog has rows and the toggle
    // changes its text.
    for (const char* id : {"1", "2"}) {
        auto channel = std::make_shared<ChannelModel>();
        channel->id = QLatin1String(id);
        channel->title = QStringLiteral("Channel ") + QLatin1String(id);
        channel->categoryId = QStringLiteral("c");
        channel->watched = true;
        answer.lists.channels << channel;
    }
    world->source.answers = {answer};
    world->put(keys::kWatchedChannels, "1,2");
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        localization.setLanguageCode(QLatin1String(r.code));
        SettingClearWidget dialog(ContentsType::channel, &world->content(), window.get());
        dialog.resize(600, 500);
        dialog.show();
        NormalBtn* toggle = dialog.toggleButton();
        // Step 0 checks the select-all text and step 1 the deselect text. Each is checked after
        // toggleAll has switched it.
        for (int step = 0; step < 2; ++step) {
            if (!r.toggle.isEmpty()) {
                EXPECT_EQ(toggle->labelView()->text(), r.toggle[step]);
            }
            // The longest words of any language stand whole in the toggle.
            EXPECT_TRUE(waitUntil([&] { return toggle->labelView()->isVisible(); }));
            EXPECT_LE(toggle->labelView()->textWidth(), toggle->labelView()->width())
                << toggle->labelView()->text().toStdString();
            dialog.toggleAll();
        }
        // The no-connection view takes the language when it is built, so its two button labels
        // also show the capitals of the current language.
        NoConnectView view([] {});
        if (!r.noConnect.isEmpty()) {
            EXPECT_EQ(view.reloadButton()->labelView()->text(), r.noConnect[0]);
            EXPECT_EQ(view.exitButton()->labelView()->text(), r.noConnect[1]);
        }
    }
}

TEST_F(SettingTest, ClearHistoryRemovesExactlyTheTickedItems) {
    testing::FakeContentSource::Answer answer;
    answer.lists.channelCategories = {category("c", "News")};
    for (const char* id : {"1", "2", "3"}) {
        auto channel = std::make_shared<ChannelModel>();
        channel->id = QLatin1String(id);
        channel->title = QStringLiteral("Channel ") + QLatin1String(id);
        channel->categoryId = QStringLiteral("c");
        // Channels 1 and 3 are watched and 2 is not. The stored order 3,1 differs from the
        // catalogue order.
        channel->watched = QLatin1String(id) != QLatin1String("2");  // as the catalogue marks them
        answer.lists.channels << channel;
    }
    world->source.answers = {answer};
    world->put(keys::kWatchedChannels, "3,1");
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    SettingScreen* screen = openScreen();
    screen->tile(12)->click();
    auto* dialog = openedDialog<SettingClearWidget>();
    ASSERT_NE(dialog, nullptr);
    // The dialog lists only the watched channels, 1 and 3, in catalogue order rather than stored
    // order.
    EXPECT_EQ(dialog->ticks().ids(), (QStringList{"1", "3"}));  // catalogue order
    EXPECT_TRUE(dialog->ticks().selectAllOffered());
    // Enter ticks row 0. Down and Enter tick row 1, so all rows are ticked and the toggle shows
    // CLEAR ALL. Enter again unticks row 1, and the toggle shows SELECT ALL.
    dialog->handleKeyboard(key(kEnter));
    dialog->handleKeyboard(key(kDown));
    dialog->handleKeyboard(key(kEnter));
    EXPECT_EQ(dialog->toggleButton()->params().text,
              AppLocalizations::of()->upper(AppLocalizations::of()->clear_all()));
    dialog->handleKeyboard(key(kEnter));
    EXPECT_EQ(dialog->toggleButton()->params().text,
              AppLocalizations::of()->upper(AppLocalizations::of()->select_all()));
    // YES clears only channel 1. The stored list becomes 3, and the first channel in the state is
    // no longer watched while the third still is.
    button("yesButton")->click();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored(keys::kWatchedChannels), QStringLiteral("3"));
    EXPECT_FALSE(world->content().state().channels[0]->watched);
    EXPECT_TRUE(world->content().state().channels[2]->watched);

    // Nothing watched among the movies: an empty list, YES sends nothing and closes.
    screen->tile(13)->click();
    auto* movies = openedDialog<SettingClearWidget>();
    EXPECT_EQ(movies->ticks().ids().size(), 0);
    movies->toggleAll();
    EXPECT_TRUE(movies->ticks().ticked().isEmpty());
    button("yesButton")->click();
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
}

TEST_F(SettingTest, SlidersKeepNoArrowsAndTheButtonsAreReachableByKeys) {
    kit::KeyRouter router;
    auto press = [](int qtKey) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(qtKey));
    };
    // The subtitle dialog has no keys of its own: the frame walks its controls.
    UtilRepository::showAlertDialog(new SettingSubtitleWidget(world->store.storage.get()),
                                    window.get(), QStringLiteral("Subtitles"), 600, 600);
    auto* subtitle = dialogOf<SettingSubtitleWidget>();
    // The subtitle dialog's slider takes focus. Down does not move it but passes the focus on,
    // because the frame handles that dialog's arrows.
    subtitle->sizeSlider()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return subtitle->sizeSlider()->hasFocus(); }));
    const int value = subtitle->sizeSlider()->value();
    press(Qt::Key_Down);
    EXPECT_EQ(subtitle->sizeSlider()->value(), value);
    EXPECT_FALSE(subtitle->sizeSlider()->hasFocus());
    // At most six Tabs are allowed to reach YES. Return there closes the dialog and saves the
    // unchanged size 40.0.
    for (int i = 0; i < 6 && QApplication::focusWidget() != button("yesButton"); ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button("yesButton"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(core(keys::kSubtitleSize), QStringLiteral("40.0"));

    // An option dialog keeps its arrows; Tab reaches YES, whose Enter is YES and not a row.
    SettingScreen* screen = openScreen();
    screen->tile(7)->click();
    auto* period = openedDialog<SettingAutomaticWidget>();
    // The period dialog keeps its own arrows: Down moves from row 1 to row 2, and Return checks
    // that row.
    press(Qt::Key_Down);
    EXPECT_EQ(period->focusIndex(), 2);
    press(Qt::Key_Return);
    // A single Tab reaches YES, and Return there accepts the dialog, storing 2, instead of acting
    // on a row.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button("yesButton"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return topDialog() == nullptr; }));
    EXPECT_EQ(core(keys::kContentUpdatePeriod), QStringLiteral("2"));
}

}  // namespace
}  // namespace vexaro::views
