// The movie and episode player screen and its episode strip against the local provider.

#include "playerscreens_fixture.h"

#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "support/hostile_titles.h"
#include "support/test_support.h"
#include "views/contents/player_episod_list.h"
#include "views/contents/player_screen.h"
#include "views/widgets/player/bar_button.h"
#include "views/widgets/player/player_control_bar.h"
#include "views/widgets/player_status/nosignal_widget.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using namespace vexaro;
using vexaro::testing::PlayerScreensTest;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

namespace {

// Movie and episode screens are built with services() and pushed onto the window's stack, so each
// test drives a real screen. The two readers return the raw stored continue-watching strings, so
// tests can compare whole entries.
class PlayerScreenTest : public PlayerScreensTest {
protected:
    // The screen gets the movie and a null episode; ContentsType::movie selects the movie path.
    // The test keeps only the raw pointer it pushed.
    PlayerScreen* openMovie(const ContentModelPtr& movie) {
        auto* screen = new PlayerScreen(ContentsType::movie, movie, nullptr, services());
        push(screen);
        return screen;
    }
    // This is the mirror of openMovie: the content is null and the episode is given.
    // ContentsType::episod makes the screen read the episode.
    PlayerScreen* openEpisod(const EpisodModelPtr& episod) {
        auto* screen = new PlayerScreen(ContentsType::episod, nullptr, episod, services());
        push(screen);
        return screen;
    }
    // Movie entries have the form "<id>-<fraction with two decimals>", for example "42-0.50". The
    // value is empty once the entry is removed.
    QString continueMovies() const { return world->stored("continue-watch-movies"); }
    // Episode entries have the form "<seriesId>:<episodeId>-<fraction>", as the leaving test
    // builds it with QString::number(fraction, 'f', 2).
    QString continueEpisods() const { return world->stored("continue-watch-episods"); }
};

// The path is built from the movie's id and extension in the provider's demo account. It is also
// compared with the repository's own getPlayUrl, so the screen and the repository agree on the
// address.
TEST_F(PlayerScreenTest, OpensTheMovieStreamWithThePlaybackUserAgent) {
    const ContentModelPtr movie = movies().first();
    PlayerScreen* screen = openMovie(movie);
    ASSERT_TRUE(waitForStreamRequests("/movie/", 1));
    const auto request = streamRequests("/movie/").first();
    EXPECT_EQ(request.path,
              QString("/movie/vexaro/demo1234/%1.%2").arg(movie->id, movie->extension));
    EXPECT_EQ(request.header("User-Agent"), kUserAgent.toUtf8());
    EXPECT_EQ(screen->currentPlayUrl(),
              world->player.getPlayUrl("movie", movie->id, movie->extension));
    // A fresh movie carries no progress, so playback reaches 1.5 s without a resume question.
    EXPECT_TRUE(waitPosition(screen->player(), 1500ms));
    EXPECT_TRUE(questions.isEmpty());  // no progress, no prompt
}

// Both answers run in one test. Because progress is set on the shared model each pass, each pass
// prompts again. Clearing questions and returning to depth 1 make the second pass start like the
// first.
TEST_F(PlayerScreenTest, ResumePromptYesSeeksNoPlaysOn) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        questions.clear();
        const ContentModelPtr movie = movies().first();
        movie->progress = 0.5;
        PlayerScreen* screen = openMovie(movie);
        ASSERT_TRUE(waitUntil([&] { return !questions.isEmpty(); }, 30s));
        // The question arrives only after playback has started: the position is already past 1 s
        // when it shows.
        EXPECT_GE(screen->player()->state().position, 1s);
        EXPECT_EQ(questions[0].title, "Resume");
        // Half of a 120-s movie.
        EXPECT_EQ(questions[0].message, "Resume playback from last position?\n01:00");
        EXPECT_EQ(questions[0].height, 270);
        if (yes) {
            questions[0].yes();
            // Yes seeks to the stored half of the movie, that is 60 s.
            EXPECT_TRUE(waitPosition(screen->player(), 60s, 10s));
        } else {
            spin(1000);
            // No plays on from the start, so after one more second the position is still far from
            // 60 s.
            EXPECT_LT(screen->player()->state().position, 20s);
        }
        spin(1200);
        EXPECT_EQ(questions.size(), 1);  // once per item
        screen->goBack();
        // A depth of 1 means only the root page is left, so the next pass pushes a fresh screen.
        ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
        spin(50);
    }
}

// In "01:02:05", 3725 s is 1 h, 2 min and 5 s. 125 s has no hours, so it shows as "02:05". 108000
// s shows as "30:00:00", so hours are not wrapped at 24.
TEST(ResumeTimeText, HoursOnlyWhenThereAreAny) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{3725, "01:02:05"},
                 {125, "02:05"},
                 {0, "00:00"},
                 {3600, "01:00:00"},
                 {36000 * 3, "30:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(PlayerScreen::resumeTimeText(c.seconds), c.text);
    }
}

// Leaving through the bar's Back: nothing before 10 s, the fraction with two decimals while
// more than 30 s are left, the entry removed near the end.
TEST_F(PlayerScreenTest, ContinueWatchingEntryOnLeaving) {
    // Each case starts from the same stored "0.20" entry. The case at 5 s shows that leaving that
    // early keeps the old entry untouched rather than clearing it.
    const ContentModelPtr movie = movies().first();
    const QString previous = movie->id + "-0.20";
    const struct {
        int leaveAt;
        QString stored;
    } cases[] = {{5, previous}, {60, movie->id + "-0.50"}, {100, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaveAt);
        world->store.storage->saveStringData("continue-watch-movies", previous);
        PlayerScreen* screen = openMovie(movie);
        ASSERT_TRUE(seekTo(screen->player(), std::chrono::seconds(c.leaveAt)));
        screen->player()->pause();
        waitUntil([&] { return !screen->player()->state().playing; });
        ASSERT_NE(screen->controlBar(), nullptr);
        // A QPointer is used because the first goBack may delete the bar. The second call is made
        // only if the bar still exists.
        QPointer<PlayerControlBar> bar = screen->controlBar();
        bar->goBack();
        if (bar)
            bar->goBack();  // a second leave is harmless
        ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
        world->settle();
        EXPECT_EQ(continueMovies(), c.stored);
        spin(50);
    }
}

// The category is the one of the first loaded movie, and at least three movies are needed to have
// a first, a middle and a last. Giving the second movie a progress of 0.25 lets the test see that
// progress travels with a skip.
TEST_F(PlayerScreenTest, MovieSkipsStayInTheCategoryWithoutWrapping) {
    loadMovies(movies());
    QList<ContentModelPtr> category;
    for (const ContentModelPtr& m : world->content().state().movies)
        if (m->categoryId == world->content().state().movies.first()->categoryId)
            category.append(m);
    ASSERT_GE(category.size(), 3);
    category[1]->progress = 0.25;

    // Previous on the first and next on the last do nothing.
    PlayerScreen* screen = openMovie(category.first());
    ASSERT_TRUE(waitForStreamRequests("/movie/", 1));
    screen->onSkip(false);
    EXPECT_EQ(screen->currentMovie(), category.first());
    screen->onSkip(true);
    EXPECT_EQ(screen->currentMovie(), category[1]);
    // The screen takes its progress from the skipped-to model, not from the movie it left.
    EXPECT_EQ(screen->progress(), 0.25);
    ASSERT_TRUE(waitForStreamRequests("/movie/", 2));
    EXPECT_TRUE(streamRequests("/movie/").last().path.endsWith("/" + category[1]->id + "." +
                                                               category[1]->extension));
    // The skipped-to movie has progress: the prompt is offered for it.
    EXPECT_TRUE(waitUntil([&] { return questions.size() == 1; }, 30s));
    screen->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    spin(50);

    // Clearing the recorded requests lets the second half count from zero, so exactly one open is
    // expected.
    provider->server().clearRequests();
    screen = openMovie(category.last());
    ASSERT_TRUE(waitForStreamRequests("/movie/", 1));
    const QString url = screen->currentPlayUrl();
    screen->onSkip(true);
    EXPECT_EQ(screen->currentMovie(), category.last());
    EXPECT_EQ(screen->currentPlayUrl(), url);
    spin(800);
    EXPECT_EQ(streamRequests("/movie/").size(), 1);
}

// Each episode test starts from the provider's first series. requested checks the exact episode
// path: the demo account, the episode id and its extension.
class EpisodTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        series = firstSeries();
        ASSERT_TRUE(series);
    }
    bool requested(const EpisodModelPtr& e) const {
        return !streamRequests("/series/vexaro/demo1234/" + e->id + "." + e->extension).isEmpty();
    }
    QList<EpisodModelPtr> season() const {
        return world->episods().state().selectedSeasonEpisods();
    }
    // The short spin after each key lets queued events and the repaint run before the next
    // assertion.
    void press(QWidget* target, Qt::Key key) {
        QTest::keyClick(target, key);
        spin(20);
    }
    ContentModelPtr series;
};

TEST_F(EpisodTest, StripListsTheSelectedSeasonAndOpensThePick) {
    loadSeries(series, 0, 3);
    const QList<EpisodModelPtr> episodes = season();
    // The selected season of the demo series has five episodes. The strip must show exactly these,
    // in this order.
    ASSERT_EQ(episodes.size(), 5);
    PlayerScreen* screen = openEpisod(episodes[3]);
    ASSERT_TRUE(waitForStreamRequests("/series/", 1));

    screen->showEpisodList();
    PlayerEpisodList* strip = screen->episodList();
    ASSERT_NE(strip, nullptr);
    // The strip starts highlighted on the playing episode, index 3, which is also the only card
    // marked selected.
    ASSERT_TRUE(waitUntil([&] { return strip->highlightedIndex() == 3; }));
    ASSERT_EQ(strip->cards().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(strip->cards()[i]->episode(), episodes[i]);
        EXPECT_EQ(strip->cards()[i]->selected(), i == 3);
    }
    EXPECT_EQ(strip->height(), 240);  // 1280 x 720: the small layout
    screenshot("episode_strip");

    // From index 3, the first Right reaches 4, the last card, and the second Right stays there.
    press(strip, Qt::Key_Right);
    press(strip, Qt::Key_Right);  // on the last card: nothing
    EXPECT_EQ(strip->highlightedIndex(), 4);
    press(strip, Qt::Key_Return);
    EXPECT_FALSE(screen->episodListVisible());
    EXPECT_EQ(screen->currentEpisod(), episodes[4]);
    EXPECT_TRUE(waitUntil([&] { return requested(episodes[4]); }));
    world->settle();
    // Picking from the strip also moves the store's selected episode, not only the screen.
    EXPECT_EQ(world->episods().state().selectedEpisodIndex, 4);

    // Next at the last episode does nothing; an index out of the season neither.
    screen->onSkip(true);
    screen->onSkip(true, 7);
    screen->onSkip(true, -3);
    EXPECT_EQ(screen->currentEpisod(), episodes[4]);
    spin(800);
    // The only two opens are the first episode and the pick; the refused skips added none.
    EXPECT_EQ(opens("/series/"), 2);

    // Escape closes the strip without a choice and leaves the page as it is.
    screen->showEpisodList();
    strip = screen->episodList();
    ASSERT_TRUE(waitUntil([&] { return strip->highlightedIndex() == 4; }));
    press(strip, Qt::Key_Escape);
    EXPECT_FALSE(screen->episodListVisible());
    EXPECT_EQ(stack->top(), screen);
    EXPECT_EQ(screen->currentEpisod(), episodes[4]);
}

// Episode pictures the provider names as a local file, a FIFO, a resource or inline data are
// never opened (the FIFO would hold the interface in open() for good); a web one shows, and the
// strip keeps its keys.
TEST_F(EpisodTest, StripNeverOpensLocalPicturesAndShowsAWebOne) {
    vexaro::testing::HostileTitles hostile;
    const QStringList local = {QUrl::fromLocalFile(hostile.picturePath()).toString(),
                               QUrl::fromLocalFile(hostile.fifoPath()).toString(),
                               QStringLiteral("qrc:/assets/images/logo.png"),
                               QStringLiteral("data:image/png;base64,iVBORw0KGgo=")};
    // In every season, the first up to four episodes get one local-style picture each: file, FIFO,
    // resource and inline data. Episode index 4 keeps its web picture from the provider, which is
    // the control case.
    QJsonObject info = seriesInfo(series->id);
    QJsonObject seasons = info.value("episodes").toObject();
    for (const QString& key : seasons.keys()) {
        QJsonArray list = seasons.value(key).toArray();
        for (int i = 0; i < std::min<int>(int(list.size()), int(local.size())); ++i) {
            QJsonObject episode = list[i].toObject();
            QJsonObject details = episode.value("info").toObject();
            details.insert("movie_image", local[i]);
            episode.insert("info", details);
            list[i] = episode;
        }
        seasons.insert(key, list);
    }
    info.insert("episodes", seasons);
    loadSeries(series, 0, 0, info);
    const QList<EpisodModelPtr> episodes = season();
    ASSERT_EQ(episodes.size(), 5);
    ASSERT_EQ(episodes[1]->icon, local[1]);
    PlayerScreen* screen = openEpisod(episodes[0]);
    ASSERT_TRUE(waitForStreamRequests("/series/", 1));

    screen->showEpisodList();
    PlayerEpisodList* strip = screen->episodList();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->cards().size(), 5);
    // The test waits for the web picture first, then spins a little so the others have had the
    // same time to appear.
    ASSERT_TRUE(waitUntil([&] { return strip->cards()[4]->showsPicture(); }, 30s));
    spin(300);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(strip->cards()[i]->showsPicture()) << i;
    EXPECT_FALSE(hostile.pictureOpened());
    EXPECT_FALSE(hostile.fifoOpened());
    // Only the path of the web picture is matched, because the server records paths; its request
    // must carry the plain agent string.
    const QString web = QUrl(episodes[4]->icon).path();
    const QList<loopback::HttpRequest> asked = streamRequests(web);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first().header("User-Agent"), QByteArray("Vexaro"));

    // Keys still work after the refused pictures: Right moves the highlight and Escape closes the
    // strip without leaving the page.
    ASSERT_TRUE(waitUntil([&] { return strip->highlightedIndex() == 0; }));
    press(strip, Qt::Key_Right);
    EXPECT_EQ(strip->highlightedIndex(), 1);
    press(strip, Qt::Key_Escape);
    EXPECT_FALSE(screen->episodListVisible());
    EXPECT_EQ(stack->top(), screen);
    hostile.checkTheWatch();
}

TEST_F(EpisodTest, StripKeysAtTheEdgesAndWithoutHighlight) {
    loadSeries(series, 0, 0);
    const QList<EpisodModelPtr> episodes = season();
    // Starting at -99 lets the test tell "never called" apart from a call with -1.
    int chosen = -99;
    // The strip is built by itself, without a screen. Its callback only records the index, so key
    // handling is tested apart from playback.
    PlayerEpisodList strip([&](int i) { chosen = i; }, &world->episods(), window.get());
    strip.resize(1280, 240);
    strip.show();
    ASSERT_TRUE(waitUntil([&] { return strip.highlightedIndex() == 0; }));
    press(&strip, Qt::Key_Left);  // on card 0: nothing
    EXPECT_EQ(strip.highlightedIndex(), 0);
    press(&strip, Qt::Key_Right);
    press(&strip, Qt::Key_Return);
    EXPECT_EQ(chosen, 1);

    // Enter without a highlight closes like Escape.
    world->episods().selectEpisod(false, -1);
    world->settle();
    PlayerEpisodList fresh([&](int i) { chosen = i; }, &world->episods(), window.get());
    fresh.show();
    spin(50);
    EXPECT_EQ(fresh.highlightedIndex(), -1);
    press(&fresh, Qt::Key_Return);
    // The callback still runs, but with -1, which is the no-choice close that Escape also gives.
    EXPECT_EQ(chosen, -1);
}

// The series pages select a season before pushing the player; without one nothing is indexed.
TEST_F(EpisodTest, WithoutASeasonSkipsAndTheStripDoNothing) {
    // This episode is made by hand and belongs to no loaded season. The screen can play it but has
    // no list to index it in.
    auto episode = std::make_shared<EpisodModel>();
    episode->id = "50111";
    episode->seriesId = series->id;
    episode->season = "1";
    episode->extension = "mp4";
    PlayerScreen* screen = openEpisod(episode);
    ASSERT_TRUE(waitForStreamRequests("/series/", 1));
    screen->onSkip(true);
    screen->onSkip(false);
    screen->onSkip(true, 0);
    EXPECT_EQ(screen->currentEpisod(), episode);
    screen->showEpisodList();
    ASSERT_NE(screen->episodList(), nullptr);
    EXPECT_TRUE(screen->episodList()->cards().isEmpty());
    press(screen->episodList(), Qt::Key_Right);
    press(screen->episodList(), Qt::Key_Return);
    EXPECT_FALSE(screen->episodListVisible());
    spin(500);
    // Only the first open reached the provider. Skips, Right and Return on the empty strip opened
    // nothing.
    EXPECT_EQ(opens("/series/"), 1);
}

TEST_F(EpisodTest, EndOfAnEpisodeMovesToTheNextWithLoopOff) {
    loadSeries(series, 0, 1);
    const QList<EpisodModelPtr> episodes = season();
    PlayerScreen* screen = openEpisod(episodes[1]);
    ASSERT_NE(screen->controlBar(), nullptr);
    EXPECT_FALSE(screen->controlBar()->isLoop());
    // Seeking to 117 s of the 120-s episode leaves about 3 s, so the natural end comes quickly.
    // With loop off it must advance to the next episode.
    ASSERT_TRUE(seekTo(screen->player(), 117s));
    ASSERT_TRUE(waitUntil([&] { return screen->currentEpisod() == episodes[2]; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return requested(episodes[2]); }));
    world->settle();
    EXPECT_EQ(world->episods().state().selectedEpisodIndex, 2);
    // 30 s or less were left: an episode keeps its stored entry as it was (none here).
    EXPECT_EQ(continueEpisods(), "");
}

TEST_F(EpisodTest, LeavingAnEpisodeStoresSeriesAndEpisodeWithTheFraction) {
    loadSeries(series, 0, 0);
    const EpisodModelPtr episode = season().first();
    PlayerScreen* screen = openEpisod(episode);
    ASSERT_TRUE(seekTo(screen->player(), 40s));
    screen->player()->pause();
    waitUntil([&] { return !screen->player()->state().playing; });
    // A loaded machine may play on a little past the seek before the pause lands.
    const auto& state = screen->player()->state();
    using std::chrono::duration_cast, std::chrono::seconds;
    // The fraction is computed in whole seconds, matching how the stored value is checked. For
    // example, 40 s of 120 s gives 0.333, which is stored as "0.33".
    const double fraction = double(duration_cast<seconds>(state.position).count()) /
                            double(duration_cast<seconds>(state.duration).count());
    EXPECT_NEAR(fraction, 1.0 / 3, 0.05);
    screen->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    world->settle();
    EXPECT_EQ(continueEpisods(),
              episode->seriesId + ":" + episode->id + "-" + QString::number(fraction, 'f', 2));
}

// Minimising the window pauses the movie. Back on screen the bar used to show the pause icon
// over the paused movie (and Space then played under the play icon); it offers play, rests
// instead of counting the paused player as a broken stream, and Space plays under pause again.
TEST_F(PlayerScreenTest, BackgroundPauseOffersPlayAndSpaceResumes) {
    PlayerScreen* screen = openMovie(movies().first());
    ASSERT_TRUE(waitPosition(screen->player(), 1s));
    PlayerControlBar* bar = screen->controlBar();
    ASSERT_NE(bar, nullptr);
    auto* button = qobject_cast<BarButton*>(bar->playPauseButton());
    ASSERT_NE(button, nullptr);
    // The asset names the icon the button shows. While playing, it offers pause.
    EXPECT_EQ(button->asset(), "ic_pause.png");

    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !screen->player()->state().playing; }, 10s));
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Waiting for three more rebuilds after the window is shown means the bar has ticked a few
    // times over the paused player. A tick that mistook the pause for a failure would have shown
    // up by then.
    const int rebuilds = bar->rebuilds();
    ASSERT_TRUE(waitUntil([&] { return bar->rebuilds() >= rebuilds + 3; }, 10s));  // a few ticks
    EXPECT_FALSE(screen->player()->state().playing);
    EXPECT_TRUE(bar->stopped());
    EXPECT_EQ(button->asset(), "ic_play.png");

    QTest::keyClick(bar, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return screen->player()->state().playing; }, 10s));
    EXPECT_EQ(button->asset(), "ic_pause.png");
    QTest::keyClick(bar, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !screen->player()->state().playing; }, 10s));
    EXPECT_EQ(button->asset(), "ic_play.png");
}

// A movie whose address answers 404 ends on the no-signal picture with its words; once the
// address answers again, Enter opens it and it plays.
TEST_F(PlayerScreenTest, NoSignalSaysSoAndEnterOpensTheMovieAgain) {
    const ContentModelPtr movie = movies().first();
    const QString path = QString("/movie/vexaro/demo1234/%1.%2").arg(movie->id, movie->extension);
    // Only the movie's own path answers 404. Every other request has its connection closed, so
    // nothing else can play.
    provider->server().setOverride([path](const loopback::HttpRequest& r) {
        return r.path == path ? loopback::HttpResponse::notFound()
                              : loopback::HttpResponse::closeConnection();
    });
    PlaybackServices s = services();
    // The replacement tick source keeps the bar's limits, which are counted in ticks, but fires
    // every kTickMs / 10. The no-signal state is therefore reached in a tenth of the time.
    s.barServices.startTicks = [](QObject* owner, std::function<void()> tick) {
        // The limits in ticks stay; only the ticks come ten times faster.
        auto* timer = new QTimer(owner);
        timer->setInterval(ControlBar::kTickMs / 10);
        QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
        timer->start();
    };
    auto* screen = new PlayerScreen(ContentsType::movie, movie, nullptr, s);
    push(screen);
    PlayerControlBar* bar = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            bar = screen->controlBar();
            return bar && bar->overlay() == PlayerStatusMachine::Overlay::noSignal &&
                   bar->noSignalView()->isVisible();
        },
        30s));
    EXPECT_EQ(bar->noSignalView()->message(), AppLocalizations::of()->stream_unavailable());
    // The message rectangle must fit inside the view, so the text is not cut off.
    EXPECT_TRUE(bar->noSignalView()->rect().contains(bar->noSignalView()->messageRect()));
    // Counting the requests before removing the override lets the test require exactly one new
    // open after Enter.
    const int opened = int(streamRequests("/movie/").size());
    provider->server().setOverride(nullptr);
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(waitForStreamRequests("/movie/", opened + 1));
    EXPECT_TRUE(waitPosition(screen->player(), 1s));
    EXPECT_TRUE(waitUntil([&] { return bar->overlay() == PlayerStatusMachine::Overlay::none; }));
}

TEST_F(PlayerScreenTest, ScreenshotOfTheMoviePlayerWithItsBar) {
    const ContentModelPtr movie = movies().first();
    movie->title = "Big Buck Bunny";
    PlayerScreen* screen = openMovie(movie);
    ASSERT_TRUE(waitPosition(screen->player(), 2s));
    ASSERT_NE(screen->controlBar(), nullptr);
    screen->controlBar()->onHover();
    // The test samples 30 points along y = 360, from x = 400 to 879 in steps of 16. More than five
    // with a grey level above 40 means a video frame has been drawn.
    waitUntil(
        [&] {  // a drawn frame: the middle of the window lights up
            const QImage now = window->grab().toImage();
            int n = 0;
            for (int x = 400; x < 880; x += 16)
                n += qGray(now.pixel(x, 360)) > 40;
            return n > 5;
        },
        30s);
    EXPECT_TRUE(screen->controlBar()->showControls());
    const QString path = screenshot("movie_player");
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The picture is drawn: the middle of the window is not black.
    int lit = 0;
    for (int x = 400; x < 880; x += 16)
        lit += qGray(shot.pixel(x, 360)) > 40;
    EXPECT_GT(lit, 5);
}

}  // namespace

// ----- local files -----------------------------------------------------------------------------

namespace {

// A folder of three short clips, with a text file and a transport stream that are not listed.
class FileModeTest : public PlayerScreensTest {
protected:
    // The folder holds b.mp4, a.mp4 and c.MP4 with an uppercase extension, a transport stream d.ts
    // and an empty notes.txt. The tests expect only the three mp4 files, sorted by name, in the
    // list.
    void SetUp() override {
        PlayerScreensTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        const QString clip = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR") + "/movie.mp4";
        for (const char* name : {"b.mp4", "a.mp4", "c.MP4"})
            ASSERT_TRUE(QFile::copy(clip, folder.filePath(name)));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR") + "/live.ts",
                                folder.filePath("d.ts")));
        QFile notes(folder.filePath("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }
    // screen->files() reports absolute paths, so expected values are built the same way.
    QString path(const char* name) const {
        return QFileInfo(folder.filePath(name)).absoluteFilePath();
    }
    // This reads the first playlist item's address after normalizing it, or returns an empty
    // string when nothing is loaded. It can then be compared with path().
    QString playing(PlayerScreen* screen) const {
        const media::PlayerState s = screen->player()->state();
        return s.playlist.medias.isEmpty()
                   ? QString()
                   : media::MediaItem::normalize(s.playlist.medias.first().address());
    }
    // The file must both be the loaded item and be playing, within 30 s.
    bool plays(PlayerScreen* screen, const QString& file) {
        return waitUntil(
            [&] { return playing(screen) == file && screen->player()->state().playing; }, 30s);
    }
    QTemporaryDir folder;
};

TEST_F(FileModeTest, ListsTheFolderPlaysThePathAndSkipsWithoutWrapping) {
    auto* screen = new PlayerScreen(ContentsType::file, folder.filePath("b.mp4"), services());
    push(screen);
    EXPECT_TRUE(screen->fileMode());
    // The order is a, b, c whatever the copy order, with the uppercase .MP4 included and d.ts and
    // notes.txt left out.
    EXPECT_EQ(screen->files(), (QStringList{path("a.mp4"), path("b.mp4"), path("c.MP4")}));
    ASSERT_TRUE(plays(screen, path("b.mp4")));
    ASSERT_TRUE(screen->controlBar());
    EXPECT_EQ(screen->controlBar()->title(), "b.mp4");

    screen->onSkip(true);
    EXPECT_EQ(screen->currentFile(), path("c.MP4"));
    screen->onSkip(true);  // the last file: no wrap-around
    EXPECT_EQ(screen->currentFile(), path("c.MP4"));
    ASSERT_TRUE(plays(screen, path("c.MP4")));
    EXPECT_EQ(screen->controlBar()->title(), "c.MP4");
    screen->onSkip(false);
    screen->onSkip(false);
    screen->onSkip(false);  // the first file: nothing
    EXPECT_EQ(screen->currentFile(), path("a.mp4"));
    ASSERT_TRUE(plays(screen, path("a.mp4")));

    // The strip lists the files by name, starts on the playing one and opens the pick.
    screen->showEpisodList();
    auto* strip = qobject_cast<PlayerFileList*>(screen->episodList());
    ASSERT_NE(strip, nullptr);
    // The strip opens highlighted on a.mp4, the file playing after the backward skips.
    ASSERT_TRUE(waitUntil([&] { return strip->highlightedIndex() == 0; }));
    ASSERT_EQ(strip->cards().size(), 3);
    EXPECT_EQ(strip->cards()[1]->episode()->title, "b.mp4");
    ASSERT_TRUE(qobject_cast<PlayerFileItem*>(strip->cards()[2]));
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);  // on the last card: nothing
    EXPECT_EQ(strip->highlightedIndex(), 2);
    QTest::keyClick(strip, Qt::Key_Return);
    EXPECT_FALSE(screen->episodListVisible());
    EXPECT_EQ(screen->currentFile(), path("c.MP4"));
    EXPECT_TRUE(plays(screen, path("c.MP4")));

    // Local files keep no continue-watching and offer no resume.
    screen->goBack();
    world->settle();
    EXPECT_EQ(world->stored("continue-watch-movies"), "");
    EXPECT_TRUE(questions.isEmpty());
}

// A single file has nothing to skip to.
TEST_F(FileModeTest, ALoneFileSkipsNowhere) {
    // A separate temporary folder holds one copy, so the list has a single entry and both skip
    // directions stay on it.
    QTemporaryDir alone;
    const QString clip = alone.filePath("only.mp4");
    ASSERT_TRUE(QFile::copy(path("a.mp4"), clip));
    auto* screen = new PlayerScreen(ContentsType::file, clip, services());
    push(screen);
    EXPECT_EQ(screen->files(), QStringList{QFileInfo(clip).absoluteFilePath()});
    screen->onSkip(true);
    screen->onSkip(false);
    EXPECT_EQ(screen->currentFile(), QFileInfo(clip).absoluteFilePath());
}

}  // namespace
