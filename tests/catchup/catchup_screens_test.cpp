// The catch-up screen and the catch-up browser over live holders and a real store, offscreen:
// the days and rows of a guide, the key tables, opening a programme, the empty and broken guides,
// the browser's lists, filters, key moves, push guard, leaving and the adult gate.

#include "support/route_window.h"
#include "widgets/widgets_fixture.h"

#include "media/player.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/widgets/inputs.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/channel_player.h"
#include "views/channels/widgets/catch_up_items.h"
#include "views/reply/reply_items.h"
#include "views/reply/reply_screen.h"
#include "views/widgets/list/list_elements.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QLineEdit>
#include <QScrollBar>

#include <functional>
#include <vector>

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;
using namespace std::chrono_literals;

// Wraps a HID usage code in a KeyPress with the other three fields zero or default, the form every
// direct handleKeyboard call in these tests takes.
kit::KeyPress key(quint32 usage) { return kit::KeyPress{usage, 0, {}, {}}; }

// `archive` defaults to true, so a channel has a catch-up archive unless a test passes false, as
// the browser's "No Archive" channel and the empty catalogue do.
ChannelModelPtr chan(const char* id, const char* title, const char* category, bool archive = true) {
    auto c = std::make_shared<ChannelModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->categoryId = QLatin1String(category);
    c->tvArchive = archive;
    return c;
}

// A category carries only an id and a title here; the browser tests find which of them hold
// channels through each channel's categoryId.
CategoryModelPtr cat(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

// Hour-long programmes from the start of the day `back` days ago to the end of the day `ahead`
// days on; archived once over. The binary runs in UTC.
ProgramGuide hourlyGuide(int back, int ahead) {
    // Marks the guide as one read from a good answer, as programGuideFromJson does; the default
    // ProgramGuide{} used for the "empty" row leaves it unset.
    ProgramGuide g;
    g.listed = true;
    // The clock is read once, so that the archive flags and the choice of the programme on air
    // agree for every hour of the loop.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    // From midnight `back` days ago up to the midnight after the last day shown; with back 2 and
    // ahead 1 that is four whole days, 96 hourly programmes, 24 of them on today.
    const qint64 first = QDateTime(today.addDays(-back), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 end = QDateTime(today.addDays(ahead + 1), QTime(0, 0)).toSecsSinceEpoch();
    for (qint64 start = first; start < end; start += 3600) {
        auto p = std::make_shared<ProgramModel>();
        // The start second doubles as the id, so every slot has its own id and the ids rise with
        // time.
        p->id = QString::number(start);
        // Titles and descriptions are stored base64-encoded like the provider's guide texts; the
        // screen decodes them, which is why the subtitle checked later reads "About it".
        p->title = QString::fromLatin1(QStringLiteral("Show %1").arg(start).toUtf8().toBase64());
        p->description = QString::fromLatin1(QByteArray("About it").toBase64());
        p->start = QString::number(start);
        p->stop = QString::number(start + 3600);
        // Only an hour that has fully ended has an archive, so the hour on air and every later
        // hour carry none.
        p->hasArchive = start + 3600 <= now;
        // Strict bounds on both sides, as the guide parser uses: an hour starting exactly now is
        // not the one on air.
        if (start < now && now < start + 3600)
            g.currentProgram = p;
        g.programs << p;
    }
    return g;
}

// Returns a copy of the guide as a coroutine, so the screen awaits it as it would a network
// answer; a positive delay makes the answer arrive late.
QCoro::Task<ProgramGuide> answer(ProgramGuide guide, int delayMs = 0) {
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    co_return guide;
}

// Builds a catch-up screen on a route stack in the offscreen window, with the guide, the toasts
// and the player's video view replaced by fixture members.
class CatchUpWorld : public testing::WidgetWorld {
protected:
    void SetUp() override {
        WidgetWorld::SetUp();
        // A global flag; the first test turns it off for a moment, so each test sets it back on
        // before any screen reads it.
        AppConstants::VISIBLE_ARCHIVE_ICON = true;
        // Pushes a base screen onto a fresh route stack and keeps it in `base`, the screen every
        // "leave" test waits to see on top again.
        stack = testing::addRouteStack(*window, &base);
    }
    void TearDown() override {
        // The window, and with it every screen, is destroyed first and the event loop spun, so
        // deferred deletions and pending timers run while the world they use still exists.
        window.reset();
        spin(20);
        WidgetWorld::TearDown();
    }

    CatchUpServices catchUpServices() {
        CatchUpServices s;
        s.bloc = &world->content();
        s.util = util.get();
        // Reads the fixture's `guide` and delay when the screen asks, not when the services are
        // built, so a test must set them before opening; each call records the channel id.
        s.guide = [this](QString id) {
            guideCalls << id;
            return answer(guide, guideDelayMs);
        };
        s.playback.playerRepository = &world->player;
        s.playback.storage = world->store.storage.get();
        // Toasts are only collected, so a test can count them and compare their text.
        s.playback.toast = [this](QWidget*, const QString& text) { toasts << text; };
        // A plain widget stands in for the video surface, so opening the player page plays
        // nothing.
        s.playback.makeVideoView = [](std::shared_ptr<VideoController>, VideoViewOptions,
                                      QWidget* parent) { return new QWidget(parent); };
        return s;
    }

    CatchUpScreen* openCatchUp(ChannelModelPtr channel) {
        auto* screen = new CatchUpScreen(std::move(channel), catchUpServices());
        stack->push(screen);
        // EXPECT rather than ASSERT, so a screen that never loads still comes back and the test's
        // own checks report what went wrong.
        EXPECT_TRUE(waitUntil([&] { return screen->loaded(); }));
        EXPECT_TRUE(world->settle());
        return screen;
    }

    // Sends the key to whichever of the three screen types this is; any other screen gets no key,
    // though the settle still runs. The ASSERT returns only from this helper.
    void press(kit::Screen* screen, quint32 usage) {
        if (auto* c = qobject_cast<CatchUpScreen*>(screen))
            c->handleKeyboard(key(usage));
        else if (auto* r = qobject_cast<ReplyScreen*>(screen))
            r->handleKeyboard(key(usage));
        else if (auto* rc = qobject_cast<ReplyChannelScreen*>(screen))
            rc->handleKeyboard(key(usage));
        ASSERT_TRUE(world->settle());
    }

    // The first visible PIN prompt in the window; prompts that exist but are hidden do not count,
    // so null means no prompt is showing.
    PinCodeWidget* pinPrompt() const {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    }

    kit::RouteStack* stack = nullptr;
    kit::Screen* base = nullptr;
    ProgramGuide guide;
    int guideDelayMs = 0;
    // One entry per guide request, holding the channel id asked for.
    QStringList guideCalls;
    QStringList toasts;
};

// ----- catch-up screen -----------------------------------------------------------------------

TEST_F(CatchUpWorld, OneGuideRequestTodayChosenLiveAndArchiveMarks) {
    // Two days back and one ahead give four days with today at index 2.
    guide = hourlyGuide(2, 1);
    CatchUpScreen* screen = openCatchUp(chan("7", "Seven", "1"));
    EXPECT_EQ(guideCalls, QStringList{"7"});
    ASSERT_EQ(screen->days().size(), 4);
    EXPECT_EQ(screen->selectedDay(), 2);
    EXPECT_EQ(screen->days()[2], QDate::currentDate().toString("yyyy-MM-dd"));
    // The day list's model marks the same row as the screen's selected day.
    EXPECT_EQ(screen->dayModel()->selectedRow(), 2);
    ASSERT_EQ(screen->dayPrograms().size(), 24);
    // No programme is selected when the screen opens; keys or clicks select one later.
    EXPECT_EQ(screen->selectedProgram(), -1);
    // The holder works on the day's list from the load on.
    ASSERT_TRUE(world->content().state().programs);
    EXPECT_EQ(*world->content().state().programs, screen->dayPrograms());
    EXPECT_EQ(world->content().state().selectedProgramIndex, -1);

    // The hour on air within today's 24 rows.
    const int live = int(screen->dayPrograms().indexOf(guide.currentProgram));
    ASSERT_GE(live, 0);
    auto* model = screen->programModel();
    // Rows before the live hour ended before now and so have archives; rows after it are still to
    // come and carry no mark.
    for (int row = 0; row < model->size(); ++row) {
        SCOPED_TRACE(row);
        const catchup::MarkKind expected =
            row == live ? catchup::kLiveMark
                        : (row < live ? catchup::kArchiveMark : catchup::kNoMark);
        EXPECT_EQ(model->markOf(row), expected);
    }
    // Without the archive icon the archived rows keep a space; the live mark stays.
    AppConstants::VISIBLE_ARCHIVE_ICON = false;
    EXPECT_EQ(model->markOf(live), catchup::kLiveMark);
    // If the test runs in the first hour of the day, live is 0 and there is no earlier archived
    // row to check.
    if (live > 0) {
        EXPECT_EQ(model->markOf(0), catchup::kArchiveSpace);
    }
    AppConstants::VISIBLE_ARCHIVE_ICON = true;

    // A later day lists the programme on air too; the guide is not asked again.
    screen->selectDay(3);
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(screen->dayPrograms().first(), guide.currentProgram);
    // Tomorrow's 24 hours plus the programme on air gives 25 rows.
    EXPECT_EQ(screen->dayPrograms().size(), 25);
    // Changing day is served from the guide already loaded.
    EXPECT_EQ(guideCalls.size(), 1);
    // Decoded texts and the start time.
    EXPECT_EQ(model->index(1).data(kit::SubtitleRole).toString(), "About it");
    EXPECT_FALSE(model->index(1).data(kit::BadgeRole).toString().isEmpty());
}

TEST_F(CatchUpWorld, KeyTableOfTheTwoLists) {
    // One day on each side: three days, today at index 1.
    guide = hourlyGuide(1, 1);
    CatchUpScreen* screen = openCatchUp(chan("7", "Seven", "1"));
    ASSERT_EQ(screen->days().size(), 3);
    ASSERT_EQ(screen->selectedDay(), 1);

    // Enter with no programme selected opens nothing.
    press(screen, kit::hid::kEnter);
    // Gives any deferred push the time to happen before the stack is checked.
    spin(80);
    EXPECT_EQ(stack->top(), screen);

    // Up moves to the earlier day, from 1 to 0.
    press(screen, kit::hid::kUp);
    EXPECT_EQ(screen->selectedDay(), 0);
    press(screen, kit::hid::kUp);  // no day before the first
    EXPECT_EQ(screen->selectedDay(), 0);
    // The three Downs go 0 to 1 to 2, then stay on the last day.
    press(screen, kit::hid::kDown);
    press(screen, kit::hid::kDown);
    press(screen, kit::hid::kDown);  // no day after the last
    EXPECT_EQ(screen->selectedDay(), 2);
    EXPECT_TRUE(screen->focusInDays());

    // Right: the first programme of the new day; Down and Up move in the programmes.
    press(screen, kit::hid::kRight);
    EXPECT_FALSE(screen->focusInDays());
    EXPECT_EQ(screen->selectedProgram(), 0);
    EXPECT_EQ(world->content().state().selectedProgramIndex, 0);
    // Two Downs from row 0 reach row 2; one Up returns to row 1.
    press(screen, kit::hid::kDown);
    press(screen, kit::hid::kDown);
    EXPECT_EQ(screen->selectedProgram(), 2);
    press(screen, kit::hid::kUp);
    EXPECT_EQ(screen->selectedProgram(), 1);
    EXPECT_EQ(screen->programModel()->selectedRow(), 1);
    // The 50-ms focus step lands on the programme list.
    EXPECT_TRUE(waitUntil([&] { return screen->programView()->hasFocus(); }, 2s));

    // Tab goes back to the days at the selected day, which keeps its programmes unselected.
    press(screen, kit::hid::kTab);
    EXPECT_TRUE(screen->focusInDays());
    EXPECT_EQ(screen->selectedDay(), 2);
    EXPECT_EQ(screen->selectedProgram(), -1);
    EXPECT_TRUE(waitUntil([&] { return screen->dayView()->hasFocus(); }, 2s));
    // From the days, Tab goes to the programmes and Left comes back.
    press(screen, kit::hid::kTab);
    EXPECT_FALSE(screen->focusInDays());
    press(screen, kit::hid::kLeft);
    EXPECT_TRUE(screen->focusInDays());

    // Escape leaves.
    press(screen, kit::hid::kEscape);
    // Popping is deferred, so the test waits until the base screen is on top.
    EXPECT_TRUE(waitUntil([&] { return stack->top() == base; }));
}

TEST_F(CatchUpWorld, AProgrammeWithoutArchiveToastsAnArchivedOneOpensOnePlayer) {
    // Three days with today in the middle; the programme on air has no archive because its hour
    // has not ended.
    guide = hourlyGuide(1, 1);
    CatchUpScreen* screen = openCatchUp(chan("7", "Seven", "1"));
    const int live = int(screen->dayPrograms().indexOf(guide.currentProgram));
    ASSERT_GE(live, 0);

    // A programme without an archive shows the no-archive toast and pushes nothing.
    screen->onClickProgram(live);
    ASSERT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{CatchUpScreen::kNoArchiveToast});
    EXPECT_EQ(screen->selectedProgram(), live);  // it stays selected
    EXPECT_EQ(stack->top(), screen);

    // Yesterday's second programme, clicked twice at once: one player page, on that programme.
    screen->selectDay(0);
    ASSERT_TRUE(world->settle());
    // Every hour of yesterday has ended, so row 1 has an archive; the second click comes before
    // the push and must not open a second page.
    screen->onClickProgram(1);
    screen->onClickProgram(1);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChannelPlayerPage*>(stack->top()); }));
    spin(100);
    // Base, catch-up screen and player page: a single page was pushed for both clicks.
    EXPECT_EQ(stack->depth(), 3);
    // The catch-up screen refuses to navigate while its player page is above it.
    EXPECT_FALSE(screen->canNavigate());
    auto* page = qobject_cast<ChannelPlayerPage*>(stack->top());
    ChannelPlayer* player = page->channelPlayer();
    EXPECT_TRUE(player->ownsPlayer());
    EXPECT_TRUE(player->programMode());
    // The play address comes from the player repository for channel "7" and the programme in row 1
    // of the selected day.
    EXPECT_EQ(player->playUrl(), world->player.getProgramPlayUrl("7", *screen->dayPrograms()[1]));

    // A skip in the player moves the screen's selection along; leaving comes back to it.
    player->onProgramSkip(true);
    ASSERT_TRUE(world->settle());
    // A skip forward from row 1 moves the catch-up screen to row 2.
    EXPECT_EQ(screen->selectedProgram(), 2);
    player->leave();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen; }));
    EXPECT_TRUE(waitUntil([&] { return screen->canNavigate(); }));
    // After the player page is popped, row 2 is still selected, on the screen and in its list's
    // model.
    EXPECT_EQ(screen->selectedProgram(), 2);
    EXPECT_EQ(screen->programModel()->selectedRow(), 2);
}

TEST_F(CatchUpWorld, EmptyAndBrokenGuidesShowEmptyListsWithTheNoArchiveLineAndEscapeStillLeaves) {
    struct Row {
        const char* name;
        ProgramGuide guide;
    };
    ProgramGuide broken;
    // Three programmes whose starts cannot be read as epoch seconds: empty, a word and a clock
    // time.
    for (const char* start : {"", "later", "12:00"}) {
        auto p = std::make_shared<ProgramModel>();
        p->id = start;
        p->start = start;
        p->stop = "1";
        broken.programs << p;
    }
    // Today only, with every archive flag then cleared by the loop below.
    ProgramGuide noArchive = hourlyGuide(0, 0);
    for (const auto& p : noArchive.programs)
        p->hasArchive = false;
    const Row rows[] = {
        {"empty", ProgramGuide{}}, {"unreadable times", broken}, {"no archive", noArchive}};
    // For each guide, a fresh screen gets every key, a day past the end, no programme and row 99;
    // none of these may push a page.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        guide = row.guide;
        toasts.clear();
        CatchUpScreen* screen = openCatchUp(chan("9", "Nine", "1"));
        for (quint32 k : {kit::hid::kDown, kit::hid::kUp, kit::hid::kRight, kit::hid::kTab,
                          kit::hid::kLeft, kit::hid::kEnter})
            press(screen, k);
        screen->selectDay(5);
        screen->selectProgram(-1);
        screen->onClickProgram(99);
        spin(80);
        EXPECT_EQ(stack->top(), screen);
        // Programmes with no archive still fill today, so there is one day and no empty-archive
        // line, and clicking one toasts.
        if (std::string(row.name) == "no archive") {
            EXPECT_EQ(screen->days().size(), 1);
            EXPECT_FALSE(screen->showsNoArchive());
            screen->onClickProgram(0);
            EXPECT_TRUE(waitUntil([&] { return !toasts.isEmpty(); }));
        } else {
            EXPECT_TRUE(screen->days().isEmpty());
            EXPECT_TRUE(screen->dayPrograms().isEmpty());
            // Nothing to list says so (an M3U channel's page used to be blank).
            EXPECT_TRUE(screen->showsNoArchive());
        }
        // Each row must leave back to the base screen, so the next row opens on the same stack.
        press(screen, kit::hid::kEscape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() == base; }));
    }
}

TEST_F(CatchUpWorld, TodayFarDownTheDaysScrollsTheDayList) {
    // Fourteen days back put today at index 14, too far down to be visible without scrolling.
    guide = hourlyGuide(14, 2);
    CatchUpScreen* screen = openCatchUp(chan("7", "Seven", "1"));
    ASSERT_EQ(screen->selectedDay(), 14);
    kit::LazyListView* days = screen->dayView();
    // Row 11 (today - 3) at the top, or the list as far down as it goes.
    EXPECT_TRUE(waitUntil(
        [&] {
            // The row under a point just inside the top-left of the viewport; top > 0 rules out a
            // list that never scrolled.
            const int top = days->indexAt(QPoint(5, 1)).row();
            return top == 11 || (top > 0 && days->verticalScrollBar()->value() ==
                                                days->verticalScrollBar()->maximum());
        },
        3s))
        << days->indexAt(QPoint(5, 1)).row();
}

TEST_F(CatchUpWorld, AnAnswerAfterTheScreenIsGoneIsDropped) {
    guide = hourlyGuide(1, 0);
    // The guide answers 150 ms late, after the screen has been closed.
    guideDelayMs = 150;
    // The QPointer turns null once the screen is deleted, which is what the wait below watches.
    QPointer<CatchUpScreen> screen = new CatchUpScreen(chan("7", "Seven", "1"), catchUpServices());
    stack->push(screen);
    // The loading state shows while the guide answer is pending.
    EXPECT_TRUE(screen->showsLoading());
    // Escape is sent straight to the screen, before the answer comes, without waiting for a
    // settle.
    screen->handleKeyboard(key(kit::hid::kEscape));
    ASSERT_TRUE(waitUntil([&] { return !screen; }));
    // Longer than the 150-ms delay, so the late answer has arrived by the check.
    spin(250);
    // The holder got no programmes from the answer that outlived its screen.
    EXPECT_FALSE(world->content().state().programs.has_value() &&
                 !world->content().state().programs->isEmpty());
}

// ----- browser -------------------------------------------------------------------------------

class ReplyWorld : public CatchUpWorld {
protected:
    // Loads an M3U-style catalogue into the content holder: three pseudo-categories, eight named
    // ones and eleven channels, one of them without an archive.
    void SetUp() override {
        CatchUpWorld::SetUp();
        M3UCatalogue lists;
        lists.channelCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                                << cat("favorites", "Favorites") << cat("10", "News")
                                << cat("20", "Sports") << cat("30", "Adult Zone")
                                << cat("40", "Kids") << cat("50", "Music") << cat("60", "Movies")
                                << cat("70", "Hidden One") << cat("80", "Empty");
        lists.channels << chan("1", "World News", "10") << chan("2", "Local News", "10")
                       << chan("3", "Sports One", "20") << chan("4", "Night", "30")
                       << chan("5", "Toons", "40") << chan("6", "Hits", "50")
                       << chan("7", "Cinema", "60") << chan("8", "Secret", "70")
                       << chan("9", "No Archive", "80", false) << chan("11", "XXX Late", "10")
                       << chan("12", "Morning News", "10");
        // The queued answer is what the next loadContents call reads.
        world->source.answers.push_back({lists});
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
        // Category "70" is stored as locked; the browser's category list below leaves "Hidden One"
        // out.
        world->put("locked-channels", "70");
        // Every catch-up screen opened from the browser gets a one-day guide.
        guide = hourlyGuide(1, 0);
    }

    ReplyServices replyServices() {
        ReplyServices s;
        s.bloc = &world->content();
        s.storage = world->store.storage.get();
        s.util = util.get();
        // Records which channel the browser opened before building its catch-up screen, so tests
        // can check both the order and the count of openings.
        s.makeCatchUp = [this](ChannelModelPtr channel) {
            opened << channel->id;
            return new CatchUpScreen(std::move(channel), catchUpServices());
        };
        return s;
    }

    // Pushes without waiting: the categories come from the holder that SetUp already settled.
    ReplyScreen* openReply() {
        auto* screen = new ReplyScreen(replyServices());
        stack->push(screen);
        return screen;
    }

    static QStringList titles(const QList<CategoryModelPtr>& list) {
        QStringList out;
        for (const auto& c : list)
            out << c->title;
        return out;
    }
    static QStringList ids(const QList<ChannelModelPtr>& list) {
        QStringList out;
        for (const auto& c : list)
            out << c->id;
        return out;
    }

    QStringList opened;
};

TEST_F(ReplyWorld, CategoriesWithArchivesCountsAndTheFilterOfTheMainSearch) {
    ReplyScreen* screen = openReply();
    // Only named categories with at least one archived channel: the pseudo ones, the locked
    // "Hidden One" and "Empty" (its one channel has no archive) are left out.
    EXPECT_EQ(titles(screen->shownCategories()),
              (QStringList{"News", "Sports", "Adult Zone", "Kids", "Music", "Movies"}));
    // News holds channels 1, 2, 11 and 12; Sports holds only channel 3.
    EXPECT_EQ(screen->countOf(0), 4);
    EXPECT_EQ(screen->countOf(1), 1);

    // The first argument picks the main search; the filter matches "News" whatever the letter
    // case.
    world->content().searchTitle(true, "NEWS");
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(titles(screen->shownCategories()), QStringList{"News"});
    EXPECT_EQ(screen->countOf(0), 4);  // the full count, whatever the filter
    // Only the titles containing an "o" remain.
    world->content().searchTitle(true, "o");
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(titles(screen->shownCategories()), (QStringList{"Sports", "Adult Zone", "Movies"}));

    // Leaving empties the main search and the live selection.
    world->content().selectChannel(true, 3);
    ASSERT_TRUE(world->settle());
    // goBack leaves through the browser, which resets the holder's search and live selection.
    screen->goBack();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->content().state().searchTitle, "");
    EXPECT_EQ(world->content().state().selectedChannelCategoryIndex, -1);
    EXPECT_TRUE(waitUntil([&] { return stack->top() == base; }));
}

TEST_F(ReplyWorld, StartsWithTheLiveFilterInItsBox) {
    // The main search is set before the browser opens.
    world->content().searchTitle(true, "spo");
    ASSERT_TRUE(world->settle());
    ReplyScreen* screen = openReply();
    ASSERT_TRUE(waitUntil([&] { return screen->searchView()->isVisible(); }));
    EXPECT_EQ(screen->searchView()->lineEdit()->text(), "spo");
    EXPECT_EQ(titles(screen->shownCategories()), QStringList{"Sports"});
}

TEST_F(ReplyWorld, KeysMoveTheHighlightEnterOpensOnceChannelsFilterAndLeave) {
    ReplyScreen* screen = openReply();
    EXPECT_EQ(screen->selectedIndex(), 0);  // opened with the first tile marked
    // The grid has two columns: Down from tile 0 lands on tile 2, and Right from there on tile 3.
    press(screen, kit::hid::kDown);
    EXPECT_EQ(screen->selectedIndex(), 2);
    press(screen, kit::hid::kRight);
    EXPECT_EQ(screen->selectedIndex(), 3);
    // Up goes from 3 to 1, the second Up finds no row above, and Left moves to 0.
    press(screen, kit::hid::kUp);
    press(screen, kit::hid::kUp);
    press(screen, kit::hid::kLeft);
    EXPECT_EQ(screen->selectedIndex(), 0);
    EXPECT_FALSE(screen->grid()->hasFocus());  // keys move the highlight only

    // Double Enter: one channel screen.
    screen->handleKeyboard(key(kit::hid::kEnter));
    // The second Enter comes before the first push has happened and must not push a second channel
    // screen.
    screen->handleKeyboard(key(kit::hid::kEnter));
    ASSERT_TRUE(world->settle());
    auto* channels = qobject_cast<ReplyChannelScreen*>(stack->top());
    ASSERT_TRUE(channels);
    EXPECT_EQ(stack->depth(), 3);
    // News's channels in catalogue order.
    EXPECT_EQ(ids(channels->shownChannels()), (QStringList{"1", "2", "11", "12"}));
    // Each tile's badge is its 1-based position, so row 2 reads "3".
    EXPECT_EQ(channels->model()->index(2).data(kit::BadgeRole).toString(), "3");

    // The channel filter is the second search text; the numbers restart over what is shown.
    world->content().searchTitle(false, "news");
    // The `false` picks the second search text, the channel screen's own filter.
    ASSERT_TRUE(world->settle());
    // "news" matches every News channel except "XXX Late" (id 11).
    EXPECT_EQ(ids(channels->shownChannels()), (QStringList{"1", "2", "12"}));
    EXPECT_EQ(channels->model()->index(2).data(kit::BadgeRole).toString(), "3");

    // Opened on the first tile; three columns: Down from the second is the fifth, not there.
    EXPECT_EQ(channels->selectedIndex(), 0);
    // Right moves to tile 1; Down would reach tile 4, which does not exist, so the selection stays
    // on 1.
    press(channels, kit::hid::kRight);
    press(channels, kit::hid::kDown);
    EXPECT_EQ(channels->selectedIndex(), 1);
    // Enter on tile 1 opens channel "2" through the makeCatchUp service.
    press(channels, kit::hid::kEnter);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CatchUpScreen*>(stack->top()); }));
    EXPECT_EQ(opened, QStringList{"2"});
    auto* catchUp = qobject_cast<CatchUpScreen*>(stack->top());
    ASSERT_TRUE(waitUntil([&] { return catchUp->loaded(); }));
    press(catchUp, kit::hid::kEscape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == channels; }));
    // The channel screen can navigate again once the catch-up screen above it is gone.
    EXPECT_TRUE(waitUntil([&] { return channels->canNavigate(); }));

    // Back: the channel filter is emptied, the category screen is as it was; opening again
    // starts with an empty filter.
    press(channels, kit::hid::kEscape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen; }));
    EXPECT_EQ(world->content().state().secondSearchTitle, "");
    EXPECT_EQ(screen->selectedIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return screen->canNavigate(); }));
    // Opening News again builds a new channel screen, which starts on tile 0 with an empty filter.
    screen->goToChannels(0);
    ASSERT_TRUE(world->settle());
    auto* again = qobject_cast<ReplyChannelScreen*>(stack->top());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->selectedIndex(), 0);
    EXPECT_EQ(again->searchView()->lineEdit()->text(), "");
    EXPECT_EQ(again->shownChannels().size(), 4);
}

TEST_F(ReplyWorld, AdultCategoryAndAdultChannelOpenOnlyAfterThePin) {
    ReplyScreen* screen = openReply();
    // Index 2 of the shown categories; the PIN prompt shows and nothing is pushed yet.
    screen->goToChannels(2);  // "Adult Zone"
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(stack->top(), screen);
    // A wrong code leaves the category screen on top.
    pinPrompt()->submit("9999");
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(stack->top(), screen);
    // The lock code from util is the one that opens the category.
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReplyChannelScreen*>(stack->top()); }));
    auto* adult = qobject_cast<ReplyChannelScreen*>(stack->top());
    // The category's PIN covers its channels.
    adult->goToProgramms(0);
    // No prompt comes for channel "4" of the adult category once its PIN was given.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CatchUpScreen*>(stack->top()); }));
    EXPECT_FALSE(pinPrompt());
    EXPECT_EQ(opened, QStringList{"4"});
    qobject_cast<CatchUpScreen*>(stack->top())->handleKeyboard(key(kit::hid::kEscape));
    ASSERT_TRUE(waitUntil([&] { return stack->top() == adult; }));
    // Leaving the channel screen goes back to the category screen.
    adult->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen && screen->canNavigate(); }));

    // An adult title in a plain category asks too.
    screen->goToChannels(0);
    ASSERT_TRUE(world->settle());
    auto* news = qobject_cast<ReplyChannelScreen*>(stack->top());
    ASSERT_TRUE(news);
    // Index 2 of News's channels is channel "11".
    news->goToProgramms(2);  // "XXX Late"
    // The wait's result is not checked here; the ASSERT on the next line decides.
    waitUntil([&] { return pinPrompt() != nullptr; });
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(stack->top(), news);
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CatchUpScreen*>(stack->top()); }));
    // `opened` keeps every channel opened during the test, in order.
    EXPECT_EQ(opened, (QStringList{"4", "11"}));
}

// The parental step by keys on both browser screens: Enter on a locked tile asks, a wrong PIN
// keeps the prompt and opens nothing, the right one opens the tile, and while the screen lives
// Enter on it again opens it without asking.
TEST_F(ReplyWorld, ALockedTileAsksOnceByKeysAndAWrongPinOpensNothing) {
    // Works for either browser screen; any other screen counts as unable to navigate.
    const auto canNavigate = [](kit::Screen* s) {
        if (auto* r = qobject_cast<ReplyScreen*>(s))
            return r->canNavigate();
        auto* rc = qobject_cast<ReplyChannelScreen*>(s);
        return rc && rc->canNavigate();
    };
    // Types the code into the prompt's line edit and presses Return, the key path instead of
    // calling submit().
    const auto enterPin = [&](const QString& pin) {
        QLineEdit* field = pinPrompt()->input()->lineEdit();
        QTest::keyClicks(field, pin);
        QTest::keyClick(field, Qt::Key_Return);
    };
    struct Case {
        const char* what;
        std::function<kit::Screen*()> reach;  // the screen with the locked tile
        std::vector<quint32> moves;           // from its first tile to the locked one
        std::function<bool()> openedIt;       // what the locked tile opens is on top
    };
    // Down from tile 0 reaches tile 2, the adult category, in the two-column grid; in News, two
    // Rights reach tile 2, "XXX Late".
    const Case cases[] = {
        {"an adult category",
         [&]() -> kit::Screen* { return openReply(); },
         {kit::hid::kDown},
         [&] {
             auto* top = qobject_cast<ReplyChannelScreen*>(stack->top());
             return top && top->category()->id == "30";
         }},
        {"an adult channel of a plain category",
         [&]() -> kit::Screen* {
             openReply()->goToChannels(0);  // "News"
             EXPECT_TRUE(
                 waitUntil([&] { return qobject_cast<ReplyChannelScreen*>(stack->top()); }));
             return stack->top();
         },
         {kit::hid::kRight, kit::hid::kRight},  // "XXX Late"
         [&] { return qobject_cast<CatchUpScreen*>(stack->top()) && opened.endsWith("11"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Screen* screen = c.reach();
        ASSERT_TRUE(screen);
        for (quint32 k : c.moves)
            press(screen, k);
        // The first visit asks and is answered wrongly and then rightly; the second, on the same
        // screen, must open without a prompt.
        for (int visit = 1; visit <= 2; ++visit) {
            SCOPED_TRACE(visit);
            opened.clear();
            press(screen, kit::hid::kEnter);
            if (visit == 1) {
                ASSERT_TRUE(pinPrompt());
                enterPin("9999");
                // A wrong code keeps the prompt open and marks it wrong.
                ASSERT_TRUE(waitUntil([&] { return pinPrompt() && pinPrompt()->wrongShown(); }));
                EXPECT_EQ(stack->top(), screen);
                EXPECT_TRUE(opened.isEmpty());
                enterPin(util->getLockCode());
            } else {
                EXPECT_FALSE(pinPrompt());
            }
            ASSERT_TRUE(waitUntil(c.openedIt));
            EXPECT_FALSE(pinPrompt());
            // Escape leaves what the tile opened, back to the screen with the locked tile.
            press(stack->top(), kit::hid::kEscape);
            ASSERT_TRUE(waitUntil([&] { return stack->top() == screen && canNavigate(screen); }));
        }
        // Unwinds the stack down to the base screen so the next case starts clean; each Escape
        // must change the top screen, or the wait fails.
        while (stack->top() != base) {
            kit::Screen* top = stack->top();
            press(top, kit::hid::kEscape);
            ASSERT_TRUE(waitUntil([&] { return stack->top() != top; }));
        }
    }
}

TEST_F(ReplyWorld, EmptyCatalogueShowsNothingAndOpensNothing) {
    // One category with one channel that has no archive, so the browser has nothing to list.
    M3UCatalogue none;
    none.channelCategories << cat("all", "ALL") << cat("10", "News");
    none.channels << chan("1", "One", "10", false);
    world->source.answers = {{none}};
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    ReplyScreen* screen = openReply();
    EXPECT_TRUE(screen->shownCategories().isEmpty());
    for (quint32 k : {kit::hid::kDown, kit::hid::kRight, kit::hid::kEnter})
        press(screen, k);
    // A category index past the end of an empty list pushes nothing.
    screen->goToChannels(3);
    EXPECT_EQ(stack->top(), screen);
    EXPECT_EQ(screen->grid()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace vexaro
