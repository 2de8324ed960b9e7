/*
 * Drives PlayerControlBar and ChannelPlayerControlBar through BarWorld and FakePlayer and checks
 * behaviour by the player's log, the world's events and the bars' accessors. MovieBarTest builds
 * movie and episode bars inside a 1280 x 720 host widget whose key listener records the keys that
 * reach it. LiveBarTest builds channel bars whose next-screen opener reports whether a screen
 * exists and keeps its return callback. Time moves only through world.second() and
 * world.advanceMs(), so hide delays and tick-driven refreshes happen exactly where a test calls
 * them. Free-standing tests cover the picture-in-picture corner, trackChoices and the track picker
 * dialog.
 */
#include "bar_fixture.h"
#include "support/hostile_titles.h"
#include "l10n/localization_service.h"
#include "shared/kit/key_router.h"
#include "shared/theme/texts.h"
#include "views/widgets/player/channel_player_control_bar.h"
#include "views/widgets/player/playback_drawer.h"
#include "views/widgets/player/player_control_bar.h"
#include "views/widgets/player/track_picker.h"
#include "views/widgets/player_status/set_subtitle_widget.h"
#include "shared/kit/overlay_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QSlider>

using namespace std::chrono_literals;
using namespace vexaro;
using vexaro::testing::BarWorld;
using vexaro::testing::FakePlayer;
using vexaro::testing::HostileTitles;

namespace {

// A minimal ContentModel carrying only an id and a title, enough for the bar's watched and
// continue-watching marks.
ContentModelPtr movieNamed(const QString& id, const QString& title = "Movie") {
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->title = title;
    return m;
}

// seriesId is fixed at "s9"; the first test expects the episode mark as "s9-e1", the series id
// joined to the episode id.
EpisodModelPtr episodNamed(const QString& id) {
    auto e = std::make_shared<EpisodModel>();
    e->id = id;
    e->seriesId = "s9";
    e->title = "Episode " + id;
    return e;
}

class MovieBarTest : public ::testing::Test {
protected:
    LocalizationService l10n;
    BarWorld world;
    FakePlayer player;
    QWidget screen;  // the host screen the bar stands in
    QStringList screenKeys;
    std::unique_ptr<kit::KeyRouter> router;

    void SetUp() override {
        screen.resize(1280, 720);
        // Records, in hexadecimal, the usage of each key that reaches the host screen instead of
        // being taken by the bar.
        new kit::KeyListener(&screen, [this](const kit::KeyPress& p) {
            screenKeys << QString::number(p.usage, 16);
        });
    }

    PlayerControlBar* makeBar(ContentsType type = ContentsType::movie,
                              ControlBarCallbacks callbacks = {}) {
        // An unset onBack is taken to mean no callbacks were passed, so a caller's own set must
        // fill onBack or it is replaced by the recording set.
        if (!callbacks.onBack)
            callbacks = vexaro::testing::recordingCallbacks(world, &player);
        // Parented to the host screen, so bars a test does not delete are destroyed with the
        // fixture.
        auto* bar = new PlayerControlBar(&player, type, movieNamed("m1"), episodNamed("e1"),
                                         std::move(callbacks), world.services(), &screen);
        bar->setGeometry(0, 0, 1280, 720);
        return bar;
    }

    void press(QWidget* target, int key, bool repeat = false) {
        // Both events are sent synchronously, so the bar has reacted by the time press returns;
        // repeat marks them as auto-repeat.
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(target, &up);
    }
};

TEST_F(MovieBarTest, MarksOnlyTheItemItWasCreatedWith) {
    // Each construction reports its own item at once: the movie by its id, the episode as the
    // series id joined to the episode id.
    makeBar();
    makeBar(ContentsType::episod);
    EXPECT_EQ(world.events, (QStringList{"watched m1", "episod watched s9-e1"}));
}

TEST_F(MovieBarTest, KeysByPhysicalKey) {
    router = std::make_unique<kit::KeyRouter>();
    struct Row {
        const char* name;
        int key;
        double volume;
        QStringList log;
        QStringList events;
    };
    // Every row starts at 30 s of 120 s, so a 10 s seek logs 40000 or 20000 ms. Volume moves in
    // steps of 10 and is not clamped while stepping: from 195 up gives 205, but up at 200 and down
    // at 0 do nothing.
    const Row rows[] = {
        {"right seeks 10 s on", Qt::Key_Right, 100, {"seek 40000"}, {}},
        {"left seeks 10 s back", Qt::Key_Left, 100, {"seek 20000"}, {}},
        {"up raises the volume", Qt::Key_Up, 195, {"volume 205"}, {}},
        {"up at 200 does nothing", Qt::Key_Up, 200, {}, {}},
        {"down lowers the volume", Qt::Key_Down, 100, {"volume 90"}, {}},
        {"down at 0 does nothing", Qt::Key_Down, 0, {}, {}},
        {"space plays or pauses", Qt::Key_Space, 100, {"playOrPause"}, {}},
        {"escape asks before leaving a movie", Qt::Key_Escape, 100, {}, {"confirm"}},
        {"enter is not the bar's", Qt::Key_Return, 100, {}, {}},
        {"a letter is not the bar's", Qt::Key_A, 100, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh bar per row, deleted at the end, so no row inherits another row's state.
        auto* bar = makeBar();
        world.events.clear();
        player.log.clear();
        player.s.position = 30s;
        player.s.duration = 120s;
        player.s.volume = r.volume;
        press(bar, r.key);
        EXPECT_EQ(player.log, r.log);
        EXPECT_EQ(world.events, r.events);
        delete bar;
    }
}

TEST_F(MovieBarTest, HeldKeyActsOnceAndOtherKeysReachTheScreen) {
    router = std::make_unique<kit::KeyRouter>();
    auto* bar = makeBar();
    player.s.position = 30s;
    player.s.duration = 120s;
    press(bar, Qt::Key_Right);
    // Auto-repeat presses of the held key add nothing: only the first press seeks.
    for (int i = 0; i < 5; ++i)
        press(bar, Qt::Key_Right, /*repeat=*/true);
    EXPECT_EQ(player.log, QStringList{"seek 40000"});

    screenKeys.clear();
    press(bar, Qt::Key_Return);
    press(bar, Qt::Key_Tab);
    // Keys the bar does not handle go on to the host screen in the order pressed and leave the
    // player untouched.
    EXPECT_EQ(screenKeys, (QStringList{"70028", "7002b"}));
    EXPECT_EQ(player.log, QStringList{"seek 40000"});
}

TEST_F(MovieBarTest, EscapeInPictureInPictureIsIgnored) {
    auto* bar = makeBar();
    bar->setPictureMode(true);
    world.events.clear();
    // In picture-in-picture mode escape neither asks nor goes back, while space still reaches the
    // player.
    bar->handleKeyboard(kit::KeyPress{kit::hid::kEscape});
    EXPECT_TRUE(world.events.isEmpty());
    bar->handleKeyboard(kit::KeyPress{kit::hid::kSpace});
    EXPECT_EQ(player.log.last(), "playOrPause");
}

TEST_F(MovieBarTest, ControlsHideSevenSecondsAfterTheyAppeared) {
    auto* bar = makeBar();
    // Controls start hidden; the hide delay counts from the moment they first appear.
    EXPECT_FALSE(bar->showControls());
    bar->onHover();
    EXPECT_TRUE(bar->showControls());
    EXPECT_TRUE(bar->controlsWidget()->isVisibleTo(bar));
    world.advanceMs(5000);
    // Hover at 0 queues the hide for 7000; this hover at 5000 queues nothing new, so the controls
    // are still up at 6999 and gone at 7000.
    bar->onHover();  // hovering again does not extend the time
    world.advanceMs(1999);
    EXPECT_TRUE(bar->showControls());
    world.advanceMs(1);
    EXPECT_FALSE(bar->showControls());
    EXPECT_FALSE(bar->controlsWidget()->isVisibleTo(bar));

    // An earlier delay hides controls shown again in the meantime.
    bar->onHover();
    // The hover at 7000 queued a hide for 14000; hideControls at 10000 and a new hover leave that
    // delay pending, so advancing to 14000 hides the controls shown again.
    world.advanceMs(3000);
    bar->hideControls();
    bar->onHover();
    world.advanceMs(4000);
    EXPECT_FALSE(bar->showControls());
}

TEST_F(MovieBarTest, PointerOverAButtonShowsAndLeavingHidesAtOnce) {
    auto* bar = makeBar();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Moving over a button shows the controls, and a leave on the bar hides them without waiting
    // for any delay.
    QCoreApplication::sendEvent(bar->playPauseButton(), &move);
    EXPECT_TRUE(bar->showControls());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->showControls());
}

// QWidget takes the bar's children down after the bar's own part is gone, and a child's end
// can send the bar a leave (the widget under the pointer went): no part may answer it then.
TEST_F(MovieBarTest, ALeaveWhileTheBarIsTakenDownReachesNoPart) {
    // Its destructor sends a Leave to its parent, so a leave reaches the bar while the bar is
    // being destroyed.
    struct LeavesAtItsEnd : QWidget {
        using QWidget::QWidget;
        ~LeavesAtItsEnd() override {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(parentWidget(), &leave);
        }
    };
    auto* bar = makeBar();
    bar->onHover();
    (new LeavesAtItsEnd(bar))->lower();  // first among the children, so the first to go
    delete bar;  // the sanitizers fail the test if a part reports to the half-gone bar
}

TEST_F(MovieBarTest, SmallBarShowsOnlyTheOverlay) {
    auto* bar = makeBar();
    bar->setGeometry(0, 0, 500, 300);  // less than half the window's width
    bar->onHover();
    EXPECT_TRUE(bar->isSmall());
    EXPECT_TRUE(bar->showControls());
    // A small bar still reports its controls as shown, but the controls widget itself stays
    // hidden.
    EXPECT_FALSE(bar->controlsWidget()->isVisibleTo(bar));
}

TEST_F(MovieBarTest, GoBackOrder) {
    auto* bar = makeBar();
    // In the full-screen page: leave it, nothing else.
    world.fullScreen = true;
    bar->goBack();
    // mid(1) skips the "watched m1" event the bar logged when it was made.
    EXPECT_EQ(world.events.mid(1), QStringList{"leave full screen"});

    // A movie asks; NO leaves everything as it was.
    world.events.clear();
    // Aspect 1 and speed 2 are set first so that YES has a window size and a rate to restore.
    bar->chooseAspect(1);
    bar->chooseSpeed(2.0);
    // Cleared so that only what goBack and its YES do is counted.
    world.window->calls.clear();
    player.log.clear();
    bar->goBack();
    EXPECT_EQ(world.events, QStringList{"confirm"});
    EXPECT_TRUE(player.log.isEmpty());

    // YES: the window back to 1280 x 720 first, then speed 1, counters 0, host's onBack.
    AppConstants::RETRY_COUNT = 2;
    world.confirmAnswer();
    EXPECT_EQ(world.window->calls, QStringList{"size 1280x720"});
    EXPECT_EQ(player.log, QStringList{"rate 1"});
    EXPECT_EQ(AppConstants::RETRY_COUNT, 0);
    EXPECT_EQ(world.events.last(), "back");
}

TEST_F(MovieBarTest, NearTheEndTheMovieLeavesContinueWatching) {
    auto* bar = makeBar();
    struct Row {
        int duration, position;
        bool removed;
    };
    // With 400 ms added to each position: for a 100 s item, 71 and 94 s remove it while 70 and 95
    // s do not; a 30 s item at 0 and a zero-length item never do, and a 7 s item at 1 s does.
    const Row rows[] = {{100, 70, false}, {100, 71, true}, {100, 94, true}, {100, 95, false},
                        {30, 0, false},   {0, 0, false},   {7, 1, true}};
    // One bar serves every row; events are cleared per row, so each row only sees the tick it
    // caused.
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 of %2").arg(r.position).arg(r.duration).toStdString());
        world.events.clear();
        player.setPlaying(true, std::chrono::seconds(r.duration));
        player.s.position = std::chrono::seconds(r.position) + 400ms;
        world.second();
        EXPECT_EQ(world.events.contains("remove m1"), r.removed);
    }
    Q_UNUSED(bar);
}

TEST_F(MovieBarTest, EpisodeEndMovesToTheNextUnlessLooping) {
    auto* bar = makeBar(ContentsType::episod);
    world.events.clear();
    AppConstants::RETRY_COUNT = 1;
    // An episode's end asks the host for the next item, leaves the bar running and zeroes the
    // counter set to 1 above.
    player.complete();
    EXPECT_EQ(world.events, QStringList{"skip next"});
    EXPECT_FALSE(bar->stopped());
    EXPECT_EQ(AppConstants::RETRY_COUNT, 0);

    // With loop on, each repeat's end is not an end: no skip, no stop, no play picture.
    bar->toggleLoop();
    EXPECT_EQ(player.log.last(), "loop");
    world.events.clear();
    player.complete();
    player.complete();
    EXPECT_TRUE(world.events.isEmpty());
    EXPECT_FALSE(bar->stopped());
    // Under loop the play button keeps its pause picture and the loop button shows its exit
    // picture after two ends.
    EXPECT_EQ(static_cast<BarButton*>(bar->playPauseButton())->asset(), "ic_pause.png");
    EXPECT_EQ(static_cast<BarButton*>(bar->loopButton())->asset(), "exit-loop.png");
}

TEST_F(MovieBarTest, MovieEndStopsAndLeavesContinueWatching) {
    auto* bar = makeBar();
    world.events.clear();
    // A movie's end takes it out of continue watching and stops the bar, which then shows the play
    // picture.
    player.complete();
    EXPECT_EQ(world.events, QStringList{"remove m1"});
    EXPECT_TRUE(bar->stopped());
    EXPECT_EQ(static_cast<BarButton*>(bar->playPauseButton())->asset(), "ic_play.png");
}

TEST_F(MovieBarTest, PlayPicturFollowsEveryPress) {
    auto* bar = makeBar();
    auto* button = static_cast<BarButton*>(bar->playPauseButton());
    // The picture starts as pause and flips on each click, while every click reaches the player as
    // playOrPause.
    EXPECT_EQ(button->asset(), "ic_pause.png");
    button->click();
    EXPECT_EQ(button->asset(), "ic_play.png");
    button->click();
    EXPECT_EQ(button->asset(), "ic_pause.png");
    EXPECT_EQ(player.log, (QStringList{"playOrPause", "playOrPause"}));
}

TEST_F(MovieBarTest, EpisodesHaveTheStripButtonMoviesDoNot) {
    // A movie bar has no list button at all; an episode bar's button calls onShowList.
    EXPECT_EQ(makeBar()->listButton(), nullptr);
    auto* bar = makeBar(ContentsType::episod);
    ASSERT_NE(bar->listButton(), nullptr);
    world.events.clear();
    bar->listButton()->click();
    EXPECT_EQ(world.events, QStringList{"list"});
}

TEST_F(MovieBarTest, SubtitleChoiceRedrawsAudioChoiceDoesNot) {
    auto* bar = makeBar();
    int before = bar->rebuilds();
    // The left group's buttons: audio, then subtitle.
    QList<BarButton*> buttons;
    // The audio and subtitle buttons are found by their pictures, not by position.
    for (BarButton* b : bar->findChildren<BarButton*>())
        if (b->asset() == "ic_audio.png" || b->asset() == "ic_subtitle.png")
            buttons << b;
    ASSERT_EQ(buttons.size(), 2);
    for (BarButton* b : buttons)
        if (b->asset() == "ic_audio.png")
            b->click();
    // The world's picker always returns track "2"; an audio choice leaves the rebuild count as it
    // was, and a subtitle choice raises it by exactly one.
    EXPECT_EQ(player.log.last(), "audio 2");
    EXPECT_EQ(bar->rebuilds(), before);
    for (BarButton* b : buttons)
        if (b->asset() == "ic_subtitle.png")
            b->click();
    EXPECT_EQ(player.log.last(), "subtitle 2");
    EXPECT_EQ(bar->rebuilds(), before + 1);
}

TEST_F(MovieBarTest, VolumeSliderSpansZeroToTwoHundred) {
    auto* bar = makeBar();
    auto* slider = bar->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // Emitting sliderMoved at the slider's own bounds shows the range: its maximum sets volume 200
    // and its minimum volume 0.
    emit slider->sliderMoved(slider->maximum());
    EXPECT_EQ(player.log.last(), "volume 200");
    emit slider->sliderMoved(slider->minimum());
    EXPECT_EQ(player.log.last(), "volume 0");
}

// Previous and next used to open an adult item without the parental PIN that every list asks.
TEST_F(MovieBarTest, SkippingOntoAnAdultItemAsksForThePin) {
    ControlBarCallbacks callbacks = vexaro::testing::recordingCallbacks(world, &player);
    // Only the next target is in the "XXX Movies" group; the previous one in "Kids" is skipped to
    // directly.
    callbacks.skipTarget = [](bool next) {
        return next ? std::optional<SkipTarget>(SkipTarget{"Night", "XXX Movies"})
                    : std::optional<SkipTarget>(SkipTarget{"Cartoons", "Kids"});
    };
    auto* bar = makeBar(ContentsType::movie, callbacks);
    world.events.clear();
    bar->onSkip(false);
    EXPECT_EQ(world.events, QStringList{"skip previous"});
    world.events.clear();
    bar->onSkip(true);
    // Skipping onto the adult item only asks; the skip runs when the test calls the PIN prompt's
    // success action.
    EXPECT_EQ(world.events, QStringList{"pin"});
    world.pinAnswer();
    EXPECT_EQ(world.events, (QStringList{"pin", "skip next"}));
}

// ----- drawer ---------------------------------------------------------------------------------

TEST_F(MovieBarTest, DrawerChoices) {
    // A stored position of 2 gives the top-left corner; PipCorner below shows that -1, 0, 4 and 17
    // give bottom-right.
    world.picturePosition = 2;
    auto* bar = makeBar();
    EXPECT_EQ(bar->pipAlignment(), PlayerWindow::topLeft);
    bar->openDrawer();
    PlaybackDrawer* drawer = bar->endDrawerWidget();
    // The drawer opens with speed row 1 and the stored position item 2 already selected.
    EXPECT_TRUE(drawer->speedRow(1)->selected());
    EXPECT_TRUE(drawer->positionItem(2)->selected());

    // The selected value again only closes the drawer.
    player.log.clear();
    world.events.clear();
    // Clicking a row that is already selected changes nothing in the player, the events or the
    // window, and only closes the drawer.
    drawer->speedRow(1)->click();
    drawer->positionItem(2)->click();
    drawer->aspectRow(0)->click();
    EXPECT_FALSE(bar->drawerOpen());
    EXPECT_TRUE(player.log.isEmpty());
    EXPECT_TRUE(world.events.isEmpty());
    EXPECT_TRUE(world.window->calls.isEmpty());

    bar->openDrawer();
    // Speed row 0 sets rate 0.5 and closes the drawer.
    drawer->speedRow(0)->click();
    EXPECT_EQ(player.log, QStringList{"rate 0.5"});
    EXPECT_FALSE(bar->drawerOpen());
    bar->openDrawer();
    drawer->positionItem(3)->click();
    // The new position is saved under "pip-position" as its number.
    EXPECT_EQ(world.saved["pip-position"], "3");
    bar->openDrawer();
    drawer->sizeSlider()->setValue(350);
    // A size change is saved as "350.0", keeps the drawer open and shows the value in the heading.
    EXPECT_EQ(world.saved["pip-size"], "350.0");
    EXPECT_TRUE(bar->drawerOpen());
    EXPECT_TRUE(drawer->sizeHeading().endsWith(" (350)"));
    drawer->aspectRow(1)->click();
    // Aspect row 1 sizes the window to 1080 x 800 and becomes the bar's aspect index.
    EXPECT_EQ(world.window->calls, QStringList{"size 1080x800"});
    EXPECT_EQ(bar->aspectIndex(), 1);

    // The picture-in-picture window ignores the stored size.
    bar->setPictureMode(true);
    // Entering picture mode passes the newly stored position 3 to the window.
    EXPECT_EQ(world.window->calls.last(), "pip 3");
    EXPECT_EQ(world.events.last(), "pip on");
}

TEST_F(MovieBarTest, HostileTitlesShowLiterally) {
    HostileTitles hostile;
    // Each hostile title must appear at least once as given, and afterwards the watch must report
    // no picture or fifo opened.
    hostile.checkTheWatch();
    for (const QString& title : hostile.titles()) {
        SCOPED_TRACE(title.toStdString());
        auto* bar = new PlayerControlBar(
            &player, ContentsType::movie, movieNamed("m1", title), episodNamed("e1"),
            vexaro::testing::recordingCallbacks(world, &player), world.services(), &screen);
        bar->setGeometry(0, 0, 1280, 720);
        screen.show();
        EXPECT_GE(HostileTitles::checkShown(*bar, title), 1);
        delete bar;
    }
    EXPECT_FALSE(hostile.pictureOpened());
    EXPECT_FALSE(hostile.fifoOpened());
}

TEST(PipCorner, StoredPositionOutsideTheFourGivesBottomRight) {
    LocalizationService l10n;
    for (int stored : {-1, 0, 4, 17}) {
        BarWorld world;
        world.picturePosition = stored;
        FakePlayer player;
        // Built with no episode, empty callbacks and no parent; only the corner read from the
        // stored position is checked.
        PlayerControlBar bar(&player, ContentsType::movie, movieNamed("m"), nullptr, {},
                             world.services());
        EXPECT_EQ(bar.pipAlignment(), PlayerWindow::bottomRight) << stored;
    }
}

TEST(TrackChoices, KeepsFixedTracksAndNamedOnes) {
    auto t = [](QString id, QString title = {}, QString lang = {}) {
        media::Track x;
        x.id = id;
        x.title = title;
        x.language = lang;
        return x;
    };
    // The fixed "auto" and "no" entries alone give no choices at all.
    EXPECT_TRUE(trackChoices({t("auto"), t("no")}, t("auto")).tracks.isEmpty());
    const TrackChoices c =
        trackChoices({t("auto"), t("no"), t("1"), t("2", "English"), t("3", {}, "fra")}, t("3"));
    // Four of the five offered tracks remain, with "2" at index 2; the current track is matched by
    // id, so "3" is selected at index 3.
    ASSERT_EQ(c.tracks.size(), 4);
    EXPECT_EQ(c.tracks[2].id, "2");
    EXPECT_EQ(c.selected, 3);
    // A current track that is not offered gives a selected index of -1.
    EXPECT_EQ(trackChoices({t("auto"), t("1", "a")}, t("9")).selected, -1);
}

// The picker opens as an in-window dialog: YES reports the ticked track and closes it, CANCEL
// only closes it.
TEST(TrackPicker, YesAndCancelCloseTheDialog) {
    LocalizationService l10n;
    auto t = [](QString id, QString title = {}) {
        media::Track x;
        x.id = id;
        x.title = title;
        return x;
    };
    const QList<media::Track> offered = {t("auto"), t("no"), t("1", "English"), t("2", "Francais")};
    QWidget window;
    window.resize(1280, 720);
    window.show();
    for (const char* button : {"yes", "cancel"}) {
        SCOPED_TRACE(button);
        QStringList chosen;
        // The picker opens over the window as an overlay; the callback collects what YES reports.
        showTrackPicker(&window, TrackKind::audio, offered, offered[2],
                        [&](const media::Track& track) { chosen << track.id; });
        auto* host = window.findChild<kit::OverlayHost*>();
        ASSERT_TRUE(host);
        ASSERT_EQ(host->count(), 1);
        auto* picker = host->top()->findChild<SetSubtitleWidget*>();
        ASSERT_TRUE(picker);
        // Ticks the fourth row, whose track has id "2", which YES must report.
        picker->tick(3);
        // The yes and cancel buttons are found by their object names.
        picker->findChild<QAbstractButton*>(button)->click();
        // Both buttons close the overlay; only YES reports a track.
        EXPECT_EQ(host->count(), 0);
        EXPECT_EQ(chosen, std::string(button) == "yes" ? QStringList{"2"} : QStringList{});
    }
}

// ----- live and catch-up bar ------------------------------------------------------------------

// The programme's title in a line "time   title", without the isolate marks around it.
QString programmeTitle(const QString& line) {
    // The title is what follows the first run of three spaces; the first-strong-isolate and
    // pop-directional-isolate marks are removed. A line with no such run gives an empty title.
    return line.section(QStringLiteral("   "), 1).remove(QChar(0x2068)).remove(QChar(0x2069));
}

ProgramModelPtr program(qint64 start, qint64 stop, const QString& title) {
    auto p = std::make_shared<ProgramModel>();
    p->start = QString::number(start);
    p->stop = QString::number(stop);
    // Titles are stored as Base64 of their UTF-8 bytes, so a test only matches if the bar decodes
    // them.
    p->title = QString::fromLatin1(title.toUtf8().toBase64());
    return p;
}

class LiveBarTest : public ::testing::Test {
protected:
    LocalizationService l10n;
    BarWorld world;
    FakePlayer player;
    QWidget screen;
    std::vector<int> screens;
    bool screenExists = true;                // whether the next-screen opener has a screen
    std::function<void()> returnFromScreen;  // closes the screen it opened
    void SetUp() override { screen.resize(1280, 720); }
    ChannelPlayerControlBar* makeBar(ChannelModelPtr channel,
                                     ContentsType type = ContentsType::channel) {
        auto* bar = new ChannelPlayerControlBar(
            &player, type, std::move(channel), vexaro::testing::recordingCallbacks(world, &player),
            [this](int i, std::function<void()> onReturn) {
                screens.push_back(i);
                if (screenExists)
                    returnFromScreen = std::move(onReturn);
                return screenExists;
            },
            world.services(), &screen);
        bar->setGeometry(0, 0, 1280, 720);
        return bar;
    }
    ChannelModelPtr channel(const QString& id, QList<ProgramModelPtr> programs = {}) {
        auto c = std::make_shared<ChannelModel>();
        c->id = id;
        c->title = "Channel " + id;
        c->programs = std::move(programs);
        return c;
    }
};

TEST_F(LiveBarTest, ProgrammeStripTable) {
    const qint64 now = world.nowSeconds;
    struct Row {
        const char* name;
        QList<ProgramModelPtr> programs;
        QString left, right;
        bool leftLive;
        ChannelPlayerControlBar::Indicator indicator;
    };
    const Row rows[] = {
        {"no list: live mark over a line",
         {},
         "",
         "",
         false,
         ChannelPlayerControlBar::Indicator::liveMark},
        {"on air and next",
         {program(now - 100, now - 50, "Old"), program(now - 50, now + 50, "News"),
          program(now + 50, now + 99, "Film")},
         "News",
         "Film",
         true,
         ChannelPlayerControlBar::Indicator::progress},
        {"all ended: the second on the right",
         {program(now - 300, now - 200, "A"), program(now - 200, now - 100, "B"),
          program(now - 100, now - 1, "C")},
         "",
         "B",
         false,
         ChannelPlayerControlBar::Indicator::liveMark},
        {"starting exactly now is not on air",
         {program(now, now + 60, "Soon"), program(now + 60, now + 120, "Later")},
         "",
         "Later",
         false,
         ChannelPlayerControlBar::Indicator::liveMark},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a new channel id and its own bar, deleted at the end of the row.
        auto* bar = makeBar(channel(QString::number(n++), r.programs));
        EXPECT_EQ(programmeTitle(bar->leftLineText()), r.left);
        EXPECT_EQ(programmeTitle(bar->rightLineText()), r.right);
        EXPECT_EQ(bar->leftLineLive(), r.leftLive);
        EXPECT_FALSE(bar->rightLineLive());
        EXPECT_EQ(bar->indicator(), r.indicator);
        delete bar;
    }
}

TEST_F(LiveBarTest, ResolutionFollowsThePictureSize) {
    auto* bar = makeBar(channel("1"));
    // The resolution stays empty until a tick reads the player's width and height and shows them
    // as "1920 x 1080".
    EXPECT_EQ(bar->resolution(), "");
    player.s.width = 1920;
    player.s.height = 1080;
    world.second();
    EXPECT_EQ(bar->resolution(), "1920 x 1080");
}

// A skip plays the next channel before its guide answers: the strip used to stay empty, as the
// list was taken only when the channel changed. It follows the guide that arrives.
TEST_F(LiveBarTest, ProgrammeListFollowsTheChannelAndTheGuideThatArrivesLater) {
    const qint64 now = world.nowSeconds;
    auto first = channel("1", {program(now - 10, now + 10, "One")});
    auto* bar = makeBar(first);
    EXPECT_EQ(programmeTitle(bar->leftLineText()), "One");
    auto second = channel("2");
    bar->setChannel(second);
    // Switching to a channel with no guide clears the left line; the guide filled in afterwards
    // shows on the next tick, and setChannel with the same object shows its changed list at once.
    EXPECT_EQ(bar->leftLineText(), "");
    second->programs = {program(now - 10, now + 10, "Two")};
    world.second();  // the next tick, without a new channel
    EXPECT_EQ(programmeTitle(bar->leftLineText()), "Two");
    second->programs = {program(now - 10, now + 10, "Changed")};
    bar->setChannel(second);
    EXPECT_EQ(programmeTitle(bar->leftLineText()), "Changed");
}

TEST_F(LiveBarTest, ProgrammeModeShowsTheSelectedAndTheNext) {
    const qint64 now = world.nowSeconds;
    world.selection.programs = {program(now - 900, now - 600, "P0"),
                                program(now - 600, now - 300, "P1")};
    // Programme mode reads the selection service: the selected programme on the left, the next one
    // on the right, and start and end times as the indicator.
    world.selection.selectedProgramIndex = 0;
    auto* bar = makeBar(channel("1"), ContentsType::program);
    EXPECT_EQ(programmeTitle(bar->leftLineText()), "P0");
    EXPECT_EQ(programmeTitle(bar->rightLineText()), "P1");
    EXPECT_EQ(bar->indicator(), ChannelPlayerControlBar::Indicator::times);
    world.selection.selectedProgramIndex = 1;
    // With the last programme selected, the next tick moves the left line to it and leaves the
    // right line empty.
    world.second();
    EXPECT_EQ(programmeTitle(bar->leftLineText()), "P1");
    EXPECT_EQ(bar->rightLineText(), "");
}

TEST_F(LiveBarTest, LeavingALiveChannelDoesNotAskAProgrammeDoes) {
    auto* live = makeBar(channel("1"));
    // Leaving a live channel goes straight back; a catch-up programme asks first.
    live->goBack();
    EXPECT_EQ(world.events, QStringList{"back"});
    world.events.clear();
    auto* catchUp = makeBar(channel("1"), ContentsType::program);
    catchUp->goBack();
    EXPECT_EQ(world.events, QStringList{"confirm"});
}

TEST_F(LiveBarTest, SpaceDoesNothingAndLiveEndIsIgnored) {
    auto* bar = makeBar(channel("1"));
    // A live bar ignores space and an end of stream; a programme bar stops on the end. Both bars
    // here listen to the same player.
    bar->handleKeyboard(kit::KeyPress{kit::hid::kSpace});
    EXPECT_TRUE(player.log.isEmpty());
    player.complete();
    EXPECT_FALSE(bar->stopped());
    auto* programme = makeBar(channel("1"), ContentsType::program);
    player.complete();
    EXPECT_TRUE(programme->stopped());
}

TEST_F(LiveBarTest, HeartStandsForTheChannelInBothModes) {
    auto* bar = makeBar(channel("7"), ContentsType::program);
    EXPECT_FALSE(bar->liked());
    // The heart goes through the liked service, which updates the world's favourites that the bar
    // reads back; a liked heart is drawn red, and the event prints the flag as 1 or 0.
    bar->heartButton()->click();
    EXPECT_TRUE(bar->liked());
    EXPECT_EQ(world.events.last(), "liked 7 1");
    EXPECT_EQ(static_cast<BarButton*>(bar->heartButton())->glyphColor(),
              QColor::fromRgba(0xFFF44336));
    bar->heartButton()->click();
    EXPECT_EQ(world.events.last(), "liked 7 0");
}

TEST_F(LiveBarTest, OtherScreensPauseFirstAndTheBarRests) {
    auto* bar = makeBar(channel("1"));
    // The player is paused before the other screen opens, and the bar stops.
    bar->goNextScreen(1);
    EXPECT_EQ(player.log, QStringList{"pause"});
    EXPECT_EQ(screens, std::vector<int>{1});
    EXPECT_TRUE(bar->stopped());
    AppConstants::RETRY_COUNT = 0;
    player.setIdle();
    // While stopped, an idle player with no retries left is not reopened; a skip starts the bar
    // again.
    world.second();
    EXPECT_EQ(player.opens, 0);
    bar->onSkip(true);
    EXPECT_FALSE(bar->stopped());
}

// A button whose screen is not there must not freeze the stream.
TEST_F(LiveBarTest, AButtonWithoutItsScreenPausesNothing) {
    auto* bar = makeBar(channel("1"));
    player.setPlaying(true, 60s);
    world.second();
    screenExists = false;
    // When the opener reports no screen, neither index 0 nor 3 pauses the player or stops the bar,
    // though the opener is still asked each time.
    for (int i : {0, 3}) {
        bar->goNextScreen(i);
        EXPECT_FALSE(bar->stopped());
    }
    EXPECT_TRUE(player.log.isEmpty()) << player.log.join(", ").toStdString();
    EXPECT_EQ(screens, (std::vector<int>{0, 3}));
}

// Back from the opened screen the stream plays on and the bar shows what the player does now:
// a buffering report that came while it rested leaves no spinner behind.
TEST_F(LiveBarTest, BackFromTheOpenedScreenPlaysOnWithoutAStaleSpinner) {
    auto* bar = makeBar(channel("1"));
    player.setPlaying(true, 60s);
    world.second();
    bar->goNextScreen(3);
    ASSERT_TRUE(bar->stopped());
    ASSERT_TRUE(returnFromScreen);
    emit player.bufferingChanged(true);  // the pause makes the engine report a stall
    // A stall reported while the bar rests shows no loading overlay.
    EXPECT_NE(bar->overlay(), PlayerStatusMachine::Overlay::loading);
    player.setPlaying(true, 60s);
    // Returning plays the stream again, clears every overlay and shows the playing status, which
    // the next tick keeps.
    returnFromScreen();
    EXPECT_EQ(player.log, (QStringList{"pause", "play"}));
    EXPECT_FALSE(bar->stopped());
    EXPECT_EQ(bar->playerStatus(), PlayerStatus::playing);
    EXPECT_EQ(bar->overlay(), PlayerStatusMachine::Overlay::none);
    world.second();
    EXPECT_EQ(bar->playerStatus(), PlayerStatus::playing);
}

// The bars and the drawer draw every text in the theme's Roboto, not in the system's font.
TEST_F(LiveBarTest, EveryTextOfTheBarsAndTheDrawerIsInTheThemeFont) {
    QList<QWidget*> bars = {makeBar(channel("1"))};
    // An episode bar joins the live bar, so both bar types are checked.
    bars << new PlayerControlBar(&player, ContentsType::episod, movieNamed("m1"), episodNamed("e1"),
                                 vexaro::testing::recordingCallbacks(world, &player),
                                 world.services(), &screen);
    for (QWidget* bar : bars) {
        int texts = 0;
        for (QWidget* w : bar->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(w);
            // Only labels and drawer choice rows count as texts; a row's text is read through its
            // button base.
            if (!label && !qobject_cast<DrawerChoiceRow*>(w))
                continue;
            ++texts;
            const QString text = label ? label->text() : static_cast<QAbstractButton*>(w)->text();
            EXPECT_EQ(w->font().family(), AppFonts::fontFamily())
                << bar->metaObject()->className() << " " << w->metaObject()->className() << " \""
                << text.toStdString() << "\"";
        }
        // More than eight texts per bar, so an empty search cannot pass.
        EXPECT_GT(texts, 8);
    }
}

TEST_F(LiveBarTest, HostileNamesShowLiterally) {
    HostileTitles hostile;
    const qint64 now = world.nowSeconds;
    for (const QString& title : hostile.titles()) {
        SCOPED_TRACE(title.toStdString());
        auto c = channel(QStringLiteral("1"),
                         {program(now - 50, now + 50, title), program(now + 50, now + 99, title)});
        c->title = title;
        auto* bar = makeBar(c);
        screen.show();
        // The channel name and both programme lines must each show the hostile title as given.
        EXPECT_GE(HostileTitles::checkShown(*bar, title),
                  3);  // the channel and both programme lines
        delete bar;
    }
    EXPECT_FALSE(hostile.pictureOpened());
    EXPECT_FALSE(hostile.fifoOpened());
}

}  // namespace
