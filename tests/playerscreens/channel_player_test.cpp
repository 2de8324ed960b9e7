// The live and catch-up host against the local provider: when it opens a stream, which one, and
// what leaving does to the player.

#include "playerscreens_fixture.h"

#include "models/program_model.h"
#include "repositories/player/player_repository.h"
#include "shared/utils/app_constants.h"
#include "support/test_support.h"
#include "views/channels/channel_player.h"
#include "views/widgets/player/channel_player_control_bar.h"
#include "views/widgets/player_status/nosignal_widget.h"
#include "views/widgets/video/video_view.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <QUrl>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using namespace vexaro;
using vexaro::testing::PlayerScreensTest;
using vexaro::testing::spin;
using vexaro::testing::waitUntil;

namespace {

class ChannelPlayerTest : public PlayerScreensTest {
protected:
    void SetUp() override {
        PlayerScreensTest::SetUp();
        host = new kit::Screen;
        new QVBoxLayout(host);
        host->layout()->setContentsMargins(0, 0, 0, 0);
        push(host);
        all = channels();
        ASSERT_GE(all.size(), 2);
    }
    void TearDown() override {
        window.reset();
        shared.reset();
        PlayerScreensTest::TearDown();
    }
    media::Player* sharedPlayer() {
        if (!shared)
            shared = std::make_unique<media::Player>(playerConfiguration(67108864));
        return shared.get();
    }
    ChannelPlayer::Params live(const ChannelModelPtr& channel, bool active = true,
                               bool autoPlay = true) {
        ChannelPlayer::Params p;
        p.player = sharedPlayer();
        p.contentType = ContentsType::channel;
        p.channel = channel;
        p.active = active;
        p.autoPlay = autoPlay;
        p.preview = true;
        p.onBack = [this] { ++backs; };
        return p;
    }
    ChannelPlayer* place(ChannelPlayer::Params params) {
        auto* element = new ChannelPlayer(std::move(params), services(), host);
        host->layout()->addWidget(element);
        element->show();
        return element;
    }
    QString livePath(const ChannelModelPtr& c) const {
        return "/live/vexaro/demo1234/" + c->id + ".ts";
    }
    int requestsFor(const QString& path) const { return opens(path); }

    kit::Screen* host = nullptr;
    std::unique_ptr<media::Player> shared;
    QList<ChannelModelPtr> all;
    int backs = 0;
};

TEST_F(ChannelPlayerTest, ReselectingThePlayingChannelOpensNothing) {
    ChannelPlayer* preview = place(live(all[0]));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(livePath(all[0])) == 1; }));
    EXPECT_EQ(provider->server().requests(livePath(all[0])).first().header("User-Agent"),
              kUserAgent.toUtf8());
    ASSERT_TRUE(waitUntil(
        [&] { return shared->state().playing && shared->state().position > 500ms; }, 30s));

    // Rebuilds of the pane and the full-window element over the same player leave the stream.
    for (int i = 0; i < 3; ++i)
        preview->setParams(live(all[0]));
    ChannelPlayer::Params full = live(all[0]);
    full.preview = false;
    ChannelPlayer* window = place(full);
    window->setParams(full);
    spin(1500);
    EXPECT_EQ(requestsFor(livePath(all[0])), 1);
    EXPECT_TRUE(shared->state().playing);

    // Another channel opens once, with the playback user agent.
    window->setParams(live(all[1]));
    window->setParams(live(all[1]));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(livePath(all[1])) == 1; }));
    spin(1500);
    EXPECT_EQ(requestsFor(livePath(all[1])), 1);
    EXPECT_EQ(provider->server().requests(livePath(all[1])).first().header("User-Agent"),
              kUserAgent.toUtf8());
    EXPECT_EQ(window->playUrl(), world->player.getPlayUrl("live", all[1]->id, all[1]->extension));
}

TEST_F(ChannelPlayerTest, RebuildsBeforeTheEngineAnswersOpenOnce) {
    ChannelPlayer* element = place(live(all[0]));
    element->setParams(live(all[0]));
    element->setParams(live(all[0]));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(livePath(all[0])) >= 1; }));
    spin(1500);
    EXPECT_EQ(requestsFor(livePath(all[0])), 1);
}

// Covered by another page or with auto-play off, a build pauses and opens nothing.
TEST_F(ChannelPlayerTest, CoveredOrAutoPlayOffPausesWithoutOpening) {
    const struct {
        bool active, autoPlay;
        const char* name;
    } cases[] = {{false, true, "covered"}, {true, false, "auto-play off"}, {false, false, "both"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->server().clearRequests();
        ChannelPlayer* element = place(live(all[0], c.active, c.autoPlay));
        for (int i = 0; i < 3; ++i)
            element->setParams(live(all[0], c.active, c.autoPlay));
        spin(1200);
        EXPECT_EQ(requestsFor(livePath(all[0])), 0);
        EXPECT_FALSE(shared->state().playing);
        EXPECT_EQ(element->showsBlackBox(), !c.autoPlay);
        delete element;
    }
    // In front again, it opens and plays.
    ChannelPlayer* element = place(live(all[0], false));
    element->setParams(live(all[0], true));
    ASSERT_TRUE(waitUntil([&] { return requestsFor(livePath(all[0])) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return shared->state().playing; }, 10s));
}

TEST_F(ChannelPlayerTest, LeavingTellsTheHostOnceAndKeepsTheSharedPlayer) {
    ChannelPlayer* element = place(live(all[0]));
    ASSERT_TRUE(waitUntil([&] { return element->controlBar() != nullptr; }));
    ChannelPlayerControlBar* bar = element->controlBar();
    bar->goBack();  // live: no question
    bar->goBack();
    element->leave();
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(confirmations.isEmpty());
    EXPECT_FALSE(shared->isDisposed());
    EXPECT_FALSE(element->ownsPlayer());
}

TEST_F(ChannelPlayerTest, ANarrowPaneLeavesClicksToTheScreenAroundIt) {
    ChannelPlayer* pane = place(live(all[0]));
    host->layout()->removeWidget(pane);
    const struct {
        int width;
        bool catchesClicks;
    } cases[] = {{400, false}, {1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        pane->setGeometry(10, 10, c.width, 300);
        waitUntil([&] {
            QWidget* at = QApplication::widgetAt(pane->mapToGlobal(QPoint(c.width / 2, 150)));
            return (at && pane->videoView()->isAncestorOf(at)) == c.catchesClicks &&
                   pane->controlBar()->isSmall() == !c.catchesClicks;
        });
        QWidget* hit = QApplication::widgetAt(pane->mapToGlobal(QPoint(c.width / 2, 150)));
        EXPECT_EQ(hit && pane->videoView()->isAncestorOf(hit), c.catchesClicks);
        EXPECT_EQ(pane->controlBar()->isSmall(), !c.catchesClicks);
    }
}

// How much of a view's picture place is lit (the test clip is a bright pattern with no black).
double litShare(VideoView* view) {
    const QImage shot = view ? view->grabPicture() : QImage();
    const QRect place = view ? view->pictureRect().intersected(shot.rect()) : QRect();
    int lit = 0, all = 0;
    for (int y = place.top() + 4; y < place.bottom(); y += 12)
        for (int x = place.left() + 4; x < place.right(); x += 12, ++all)
            lit += qGray(shot.pixel(x, y)) > 40;
    return all ? double(lit) / all : 0;
}

// The live preview and the full-window player of the shared player: one surface, the picture in
// both, and the full-screen page and back; on the output this run uses (software without a
// GPU, or OpenGL when forced).
TEST_F(ChannelPlayerTest, PreviewAndFullWindowShowOnePicture) {
    ChannelPlayer* preview = place(live(all[0]));
    auto* previewView = qobject_cast<VideoView*>(preview->videoView());
    ASSERT_NE(previewView, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shared->state().playing; }, 15s));
    EXPECT_TRUE(waitUntil([&] { return litShare(previewView) > 0.5; }, 15s))
        << litShare(previewView);

    ChannelPlayer::Params fullParams = live(all[0]);
    fullParams.preview = false;
    ChannelPlayer* full = place(std::move(fullParams));
    auto* fullView = qobject_cast<VideoView*>(full->videoView());
    ASSERT_NE(fullView, nullptr);
    EXPECT_EQ(fullView->controller().get(), previewView->controller().get());
    EXPECT_EQ(fullView->controller()->path(), VideoController::outputPath());
    EXPECT_TRUE(
        waitUntil([&] { return litShare(fullView) > 0.5 && litShare(previewView) > 0.5; }, 15s))
        << litShare(fullView) << " " << litShare(previewView) << " full " << fullView->width()
        << "x" << fullView->height() << " visible " << fullView->isVisible() << ", preview "
        << previewView->width() << "x" << previewView->height() << " visible "
        << previewView->isVisible() << " playing " << shared->state().playing;
    EXPECT_EQ(requestsFor(livePath(all[0])), 1);  // one stream for both

    fullView->enterFullScreen();
    VideoView* page = fullView->fullScreenView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->controller().get(), fullView->controller().get());
    EXPECT_TRUE(waitUntil([&] { return window->isFullScreen() && litShare(page) > 0.5; }, 15s))
        << litShare(page);
    page->exitFullScreen();
    EXPECT_EQ(fullView->fullScreenView(), nullptr);
    EXPECT_TRUE(
        waitUntil([&] { return !window->isFullScreen() && litShare(fullView) > 0.5; }, 15s));
}

// A live stream that ends (here a six-second HLS list of an M3U channel) is opened again on the
// same player by the bar's retry, instead of freezing on its last picture.
TEST_F(ChannelPlayerTest, TheRetryOpensAnEndedLiveStreamAgain) {
    AppConstants::IS_M3U = true;
    AppConstants::RETRY_COUNT = AppConstants::BUFFERING_COUNT = 0;
    auto channel = std::make_shared<ChannelModel>(*all[0]);
    channel->m3uUrl = provider->baseUrl() + "/hls/index.m3u8";
    int hostRefreshes = 0;
    ChannelPlayer::Params p = live(channel);
    p.preview = false;
    p.onRefresh = [&] { ++hostRefreshes; };
    ChannelPlayer* element = place(p);
    auto playlistRequests = [&] { return int(streamRequests("/hls/index.m3u8").size()); };
    ASSERT_TRUE(
        waitUntil([&] { return shared->state().playing && shared->state().position > 1s; }, 30s));
    // A finished list is not asked for again while it plays: a later request is the re-open.
    const int opened = playlistRequests();
    EXPECT_TRUE(waitUntil([&] { return playlistRequests() > opened; }, 60s));
    EXPECT_TRUE(
        waitUntil([&] { return shared->state().playing && !shared->state().completed; }, 30s));
    EXPECT_EQ(element->player(), shared.get());
    EXPECT_GE(hostRefreshes, 1);
    AppConstants::IS_M3U = false;
}

// The bars tick once a second here, as in the app. A failed stream used to keep its spinner
// for 21 s: the engine's state after a failed load read as buffering.
class ChannelFailureTest : public ChannelPlayerTest {
protected:
    // Generous for a loaded two-core machine under the sanitizers, yet far below those 21 s.
    static constexpr auto kMessageBound = 12s;

    ChannelPlayer* openFull(const ChannelModelPtr& channel) {
        AppConstants::RETRY_COUNT = AppConstants::BUFFERING_COUNT =
            0;  // as choosing a channel does
        ChannelPlayer::Params p = live(channel);
        p.preview = false;
        ChannelPlayer* element = place(p);
        element->resize(window->size());
        return element;
    }
    static bool saysNoSignal(ChannelPlayer* element) {
        ChannelPlayerControlBar* bar = element->controlBar();
        return bar && bar->overlay() == PlayerStatusMachine::Overlay::noSignal &&
               bar->noSignalView()->isVisible();
    }
    bool showsPicture(ChannelPlayer* element) const {
        ChannelPlayerControlBar* bar = element->controlBar();
        const media::PlayerState s = shared->state();
        return bar && s.playing && s.position > 0us &&
               bar->overlay() == PlayerStatusMachine::Overlay::none &&
               litShare(qobject_cast<VideoView*>(element->videoView())) > 0.5;
    }
    static void figure(const char* what, qint64 ms) {
        std::printf(
            "[figure] %s (%s output): %lld ms\n", what,
            VideoController::outputPath() == VideoOutputPath::Software ? "software" : "OpenGL", ms);
        std::fflush(stdout);
    }
};

TEST_F(ChannelFailureTest, AFailedOpenSaysSoWithinSeconds) {
    AppConstants::IS_M3U = true;
    QTcpServer closed;  // a port that refuses connections
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QString("http://127.0.0.1:%1/live/1.ts").arg(closed.serverPort());
    closed.close();
    const QString served = provider->baseUrl() + livePath(all[0]);
    const struct {
        const char* name;
        QString url;
        std::function<void(bool)> fault;
    } cases[] = {
        {"refused", refused, [](bool) {}},
        {"404", served, [this](bool on) { provider->setLiveDown(on); }},
        // The engine gives up on a server that never answers after its 5 s network time-out.
        {"silent", served, [this](bool on) { provider->setLiveSilent(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(true);
        auto channel = std::make_shared<ChannelModel>(*all[0]);
        channel->m3uUrl = c.url;
        QElapsedTimer clock;
        clock.start();
        ChannelPlayer* element = openFull(channel);
        EXPECT_TRUE(waitUntil([&] { return saysNoSignal(element); }, kMessageBound + 5s));
        figure(QByteArray("open -> message, ").append(c.name).constData(), clock.elapsed());
        EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(kMessageBound).count());
        // The message stays: nothing turns it back into a spinner while the stream stays away.
        spin(2500);
        EXPECT_TRUE(saysNoSignal(element));
        c.fault(false);
        delete element;
    }
    AppConstants::IS_M3U = false;
}

// The live-down-then-back scenario of the services: the stream answers 404 for a while, then
// plays again. Enter on the message some seconds after it is back plays it in about a switch's
// time (it took 17.6 s).
TEST_F(ChannelFailureTest, EnterPlaysAStreamThatIsBackAtOnce) {
    provider->setLiveDown(true, 4s);
    ChannelPlayer* element = openFull(all[0]);
    ASSERT_TRUE(waitUntil([&] { return saysNoSignal(element); }, kMessageBound));
    ASSERT_TRUE(waitUntil([&] { return !provider->liveDown(); }, 30s));
    spin(3000);  // the user comes back to it a little later
    ASSERT_TRUE(saysNoSignal(element));
    ChannelPlayerControlBar* bar = element->controlBar();
    ASSERT_TRUE(bar->hasFocus());
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] { return litShare(qobject_cast<VideoView*>(element->videoView())) > 0.5; }, 20s));
    figure("Enter -> first picture, stream back", clock.elapsed());
    EXPECT_TRUE(waitUntil([&] { return showsPicture(element); }, 20s));
    figure("Enter -> picture without the spinner, stream back", clock.elapsed());
    // 2 s on an idle machine; the bound leaves room for a loaded one.
    EXPECT_LT(clock.elapsed(), 5000);
}

// A stream cut off mid-play plays what it has read ahead, then says so within seconds of
// running dry (it used to wait out the 21 s of buffering first). The cut comes early here (the
// app's 64 MiB of read-ahead last over a minute); the provider then answers 404.
TEST_F(ChannelFailureTest, AStreamCutMidPlaySaysSoSoonAfterItRunsDry) {
    const QString path = livePath(all[0]);
    const QString clip = QDir(provider->options().mediaDir).filePath("live.ts");
    auto down = std::make_shared<std::atomic<bool>>(false);
    provider->server().setOverride([down, path, clip](const loopback::HttpRequest& r) {
        if (r.path != path)
            return loopback::HttpResponse::notFound();
        if (*down)
            return loopback::HttpResponse::notFound();
        return loopback::HttpResponse::truncated(loopback::HttpResponse::file(clip, "video/mp2t"),
                                                 150000);
    });
    ChannelPlayer* element = openFull(all[0]);
    ASSERT_TRUE(waitUntil([&] { return showsPicture(element); }, 30s));
    *down = true;
    // Running dry: the position stops moving.
    QElapsedTimer sinceMoved;
    sinceMoved.start();
    media::Microseconds last = shared->state().position;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (shared->state().position != last) {
                last = shared->state().position;
                sinceMoved.restart();
            }
            return saysNoSignal(element);
        },
        60s));
    figure("stream cut mid-play: dry -> message", sinceMoved.elapsed());
    EXPECT_LT(sinceMoved.elapsed(), std::chrono::milliseconds(kMessageBound).count());
    provider->server().setOverride(nullptr);
}

// Minimising the window pauses the live channel as it pauses a movie, and nothing opens it
// again behind the user's back (the bar's tick took the paused player for a broken stream and
// the host's builds played it): no request, no decoding, until the window is back.
TEST_F(ChannelFailureTest, AMinimisedChannelRestsUntilTheWindowIsBack) {
    ChannelPlayer* element = openFull(all[0]);
    ASSERT_TRUE(waitUntil([&] { return showsPicture(element); }, 30s));
    const qsizetype requests = streamRequests("/live/").size();
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !shared->state().playing; }, 10s));
    EXPECT_TRUE(element->controlBar()->stopped());
    EXPECT_TRUE(element->inBackground());
    const media::Microseconds paused = shared->state().position;
    // Longer than the bar's retries take, with a build of the host in between.
    spin(2500);
    ChannelPlayer::Params p = element->params();
    element->setParams(p);
    spin(2500);
    EXPECT_EQ(streamRequests("/live/").size(), requests);
    EXPECT_FALSE(shared->state().playing);
    EXPECT_LT(shared->state().position - paused, 200ms);

    window->showNormal();
    EXPECT_TRUE(waitUntil([&] { return !element->inBackground(); }, 10s));
    EXPECT_TRUE(
        waitUntil([&] { return showsPicture(element) && !element->controlBar()->stopped(); }, 20s));
    EXPECT_GT(streamRequests("/live/").size(), requests);  // live again, not where it paused
}

TEST_F(ChannelPlayerTest, LiveAddressEndsInTsAndM3uPlaysTheChannelsOwnUrl) {
    auto channel = std::make_shared<ChannelModel>(*all[0]);
    channel->extension = "m3u8";
    channel->m3uUrl = provider->baseUrl() + "/live/vexaro/demo1234/" + all[1]->id + ".ts";
    EXPECT_TRUE(
        ChannelPlayer::channelUrl(&world->player, *channel).endsWith("/" + channel->id + ".ts"));
    AppConstants::IS_M3U = true;
    EXPECT_EQ(ChannelPlayer::channelUrl(&world->player, *channel), channel->m3uUrl);
    // A plain M3U list has no catch-up: the programme mode plays the channel's stream.
    EXPECT_EQ(ChannelPlayer::programUrl(&world->player, *channel, {}, -1), channel->m3uUrl);
    AppConstants::IS_M3U = false;
    // Without programmes, or with an index naming none, there is no catch-up address.
    auto program = std::make_shared<ProgramModel>();
    program->start = "1700000000";
    program->stop = "1700003600";
    for (int index : {-1, 1, 5})
        EXPECT_EQ(ChannelPlayer::programUrl(&world->player, *channel, {program}, index), "")
            << index;
    EXPECT_NE(ChannelPlayer::programUrl(&world->player, *channel, {program}, 0), "");
}

class CatchUpTest : public ChannelPlayerTest {
protected:
    void SetUp() override {
        ChannelPlayerTest::SetUp();
        const qint64 base = QDateTime::currentSecsSinceEpoch() / 3600 * 3600 - 6 * 3600;
        const bool archive[] = {true, true, false, true};
        for (int i = 0; i < 4; ++i) {
            auto p = std::make_shared<ProgramModel>();
            p->id = QString::number(i);
            p->title = QString("UHJvZ3JhbW1l").toLatin1();  // "Programme"
            p->start = QString::number(base + i * 3600);
            p->stop = QString::number(base + (i + 1) * 3600);
            p->hasArchive = archive[i];
            programs.append(p);
        }
        world->content().updatePrograms(programs);
        world->settle();
        world->content().selectProgram(1);
        world->settle();
        ASSERT_EQ(world->content().state().selectedProgramIndex, 1);
    }
    ChannelPlayer* openCatchUp() {
        ChannelPlayer::Params p;
        p.contentType = ContentsType::program;
        p.channel = all[0];
        p.active = true;
        p.disposeOnExit = true;
        p.preview = false;
        p.autoPlay = true;
        p.onBack = [this] { ++backs; };
        return place(p);
    }
    // The catch-up addresses requested (path and query as sent), each run of requests for one
    // address once.
    QStringList catchUpTargets() const {
        QStringList out;
        for (const auto& r : streamRequests("/streaming/timeshift.php"))
            if (out.isEmpty() || out.last() != QString::fromUtf8(r.target))
                out << QString::fromUtf8(r.target);
        return out;
    }
    int catchUpRequests() const { return int(streamRequests("/streaming/timeshift.php").size()); }
    // Waits until the player plays and its opening requests are over.
    void settle(ChannelPlayer* element) {
        ASSERT_TRUE(waitUntil(
            [&] {
                return element->player()->state().playing &&
                       element->player()->state().position > 300ms;
            },
            30s));
        // Over means no new request for half a second.
        QElapsedTimer quiet;
        quiet.start();
        int seen = catchUpRequests();
        waitUntil(
            [&] {
                if (catchUpRequests() != seen) {
                    seen = catchUpRequests();
                    quiet.restart();
                }
                return quiet.elapsed() >= 500;
            },
            30s);
    }
    QString targetOf(int program) const {
        const QUrl url(world->player.getProgramPlayUrl(all[0]->id, *programs[program]));
        return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    }
    QList<ProgramModelPtr> programs;
};

TEST_F(CatchUpTest, PlaysTheExactTimeshiftUrlAndSkipsWithinTheGuide) {
    ChannelPlayer* element = openCatchUp();
    EXPECT_TRUE(element->ownsPlayer());
    EXPECT_EQ(element->player()->configuration().bufferSize, 33554432);
    ASSERT_TRUE(waitUntil([&] { return catchUpTargets().size() == 1; }));
    EXPECT_EQ(catchUpTargets().first(), targetOf(1));
    EXPECT_EQ(streamRequests("/streaming/timeshift.php").first().header("User-Agent"),
              kUserAgent.toUtf8());
    settle(element);
    int requests = catchUpRequests();

    // Next lands on a programme without archive: the toast, and the selection and stream stay.
    element->controlBar()->onSkip(true);
    world->settle();
    waitUntil([&] { return !toasts.isEmpty(); });
    spin(500);
    EXPECT_EQ(toasts, QStringList{"Unavailable to play the program"});
    EXPECT_EQ(world->content().state().selectedProgramIndex, 1);
    EXPECT_EQ(catchUpRequests(), requests);

    // Previous opens programme 0; previous again at the first does nothing.
    element->controlBar()->onSkip(false);
    world->settle();
    EXPECT_EQ(world->content().state().selectedProgramIndex, 0);
    ASSERT_TRUE(waitUntil([&] { return catchUpTargets().size() == 2; }));
    EXPECT_EQ(catchUpTargets().last(), targetOf(0));
    settle(element);
    requests = catchUpRequests();
    element->onProgramSkip(false);
    world->settle();
    spin(800);
    EXPECT_EQ(world->content().state().selectedProgramIndex, 0);
    EXPECT_EQ(catchUpRequests(), requests);
    EXPECT_EQ(catchUpTargets().size(), 2);
}

TEST_F(CatchUpTest, NextAtTheLastProgrammeDoesNothing) {
    world->content().selectProgram(3);
    world->settle();
    ChannelPlayer* element = openCatchUp();
    ASSERT_TRUE(waitUntil([&] { return catchUpTargets().size() == 1; }));
    EXPECT_EQ(catchUpTargets().first(), targetOf(3));
    settle(element);
    const int requests = catchUpRequests();
    element->onProgramSkip(true);
    world->settle();
    spin(500);
    EXPECT_EQ(world->content().state().selectedProgramIndex, 3);
    EXPECT_EQ(catchUpRequests(), requests);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(CatchUpTest, ThePageLeavesByPoppingItsRoute) {
    ChannelPlayer::Params p;
    p.contentType = ContentsType::program;
    p.channel = all[0];
    p.disposeOnExit = true;
    auto* page = new ChannelPlayerPage(p, services());
    push(page);
    ASSERT_TRUE(waitUntil([&] { return catchUpTargets().size() == 1; }));
    EXPECT_EQ(catchUpTargets().first(), targetOf(1));
    const int depth = stack->depth();
    QPointer<media::Player> own = page->channelPlayer()->player();
    page->channelPlayer()->controlBar()->goBack();
    EXPECT_EQ(stack->depth(), depth - 1);
    EXPECT_TRUE(waitUntil([&] { return !own || own->isDisposed(); }));
}

TEST_F(CatchUpTest, LeavingTwiceDisposesTheOwnPlayerOnceAndTellsTheHostOnce) {
    ChannelPlayer* element = openCatchUp();
    ASSERT_TRUE(waitUntil([&] { return element->controlBar() != nullptr; }));
    QPointer<media::Player> own = element->player();
    element->controlBar()->goBack();  // asks first; the test answers yes
    EXPECT_EQ(confirmations.size(), 1);
    EXPECT_EQ(backs, 1);
    ASSERT_TRUE(waitUntil([&] { return own && own->isDisposed(); }));
    element->controlBar()->goBack();
    element->leave();
    EXPECT_EQ(backs, 1);
    spin(200);
}

// A programme paused for the background goes on where it stopped once the window is back; it
// is not opened again from its start as a live channel is.
TEST_F(CatchUpTest, AMinimisedProgrammeGoesOnWhereItStopped) {
    ChannelPlayer* element = openCatchUp();
    settle(element);
    media::Player* own = element->player();
    ASSERT_TRUE(waitUntil([&] { return own->state().position > 1500ms; }, 30s));
    const QStringList targets = catchUpTargets();
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return !own->state().playing; }, 10s));
    EXPECT_TRUE(element->controlBar()->stopped());
    const media::Microseconds paused = own->state().position;
    spin(1500);
    window->showNormal();
    EXPECT_TRUE(waitUntil(
        [&] { return own->state().playing && own->state().position > paused + 500ms; }, 20s));
    EXPECT_FALSE(element->controlBar()->stopped());
    EXPECT_EQ(catchUpTargets(), targets);
}

TEST_F(CatchUpTest, ScreenshotOfTheCatchUpHost) {
    ChannelPlayer* element = openCatchUp();
    ASSERT_TRUE(waitUntil([&] { return element->player()->state().position > 1500ms; }, 30s));
    element->controlBar()->onHover();
    spin(600);
    EXPECT_FALSE(screenshot("catchup_player").isEmpty());
}

}  // namespace
