// The contents hub on its live tab against the local provider, on a real window with the media
// engine: which stream and guide requests opening, moving and the full window make, the recent
// list, favourites and the adult gate.

#include "media/player.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "support/provider_world.h"
#include "support/test_certificates.h"
#include "support/test_support.h"
#include "shared/kit/lazy_list_view.h"
#include "views/channels/channels_screen.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents_screen/contents_screen.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "views/channels/channel_player.h"
#include "views/search/search_items.h"
#include "views/search/search_screen.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/player/bar_button.h"
#include "views/widgets/player/channel_player_control_bar.h"
#include "views/widgets/player_status/nosignal_widget.h"
#include "views/widgets/video/video_view.h"
#include "l10n/app_localizations.h"
#include "shared/utils/app_constants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::livePath;
using testing::spin;
using testing::waitUntil;

constexpr char kUserAgent[] = "VexaroLiveTest/1.0";

class LiveE2eTest : public testing::ProviderWorldTest {
protected:
    void SetUp() override {
        Options options;
        options.userAgent = QString::fromLatin1(kUserAgent);
        options.screenshotVariable = "LIVETV_SCREENSHOT_DIR";
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        ASSERT_GE(repositories->catalogue.channels.size(), 4);
        baseline = provider->actionCount("get_simple_data_table");
    }

    void openHub(std::optional<ContentsServices> services = std::nullopt) {
        hub =
            new ContentsScreen(ContentsType::channel, false, services ? *services : hubServices());
        stack->push(hub);
        ASSERT_TRUE(
            waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
        page = hub->channelsScreen();
    }

    QList<loopback::HttpRequest> streams() const {
        QList<loopback::HttpRequest> out;
        for (const loopback::HttpRequest& r : provider->server().requests())
            if (r.path.startsWith("/live/"))
                out.append(r);
        return out;
    }
    int guides() const { return provider->actionCount("get_simple_data_table") - baseline; }

    void press(Qt::Key key) {
        ProviderWorldTest::press(key);
        spin(120);
    }

    QPointer<ContentsScreen> hub;
    QPointer<ChannelsScreen> page;
    int baseline = 0;
};

TEST_F(LiveE2eTest, OpeningMovingFullWindowEscapeAndTheRecentList) {
    openHub();
    const ChannelModelPtr a = page->shownChannel(0);
    ASSERT_TRUE(a);
    spin(500);
    screenshot("live-columns");
    // Opening Live plays the first channel once, with the playback user agent, and asks its guide.
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 15s));
    waitUntil([&] { return guides() >= 1; }, 15s);
    spin(1500);
    EXPECT_EQ(openedLivePaths(), QStringList{livePath(a)});
    EXPECT_EQ(streams().first().header("user-agent"), QByteArray(kUserAgent));
    EXPECT_EQ(guides(), 1);

    // Right on the first-load row: the full window on the same stream.
    press(Qt::Key_Right);
    ASSERT_TRUE(page->fullWindow());
    EXPECT_TRUE(hub->appBarHidden());
    spin(500);
    EXPECT_EQ(openedLivePaths().size(), 1);
    press(Qt::Key_Escape);
    ASSERT_FALSE(page->fullWindow());
    EXPECT_EQ(stack->top(), hub.data());

    // Two rows down, a moment on each: one stream and one guide request each.
    press(Qt::Key_Down);
    EXPECT_EQ(page->selectedChannel(), page->shownChannel(1));
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 2; }, 15s))
        << openedLivePaths().join(' ').toStdString();
    press(Qt::Key_Down);
    const ChannelModelPtr b = page->shownChannel(2);
    EXPECT_EQ(page->selectedChannel(), b);
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 3; }, 15s))
        << openedLivePaths().join(' ').toStdString();
    waitUntil([&] { return guides() >= 3; }, 15s);
    spin(1000);
    EXPECT_EQ(openedLivePaths(),
              (QStringList{livePath(a), livePath(page->shownChannel(1)), livePath(b)}));
    EXPECT_EQ(guides(), 3);

    // The selected row again: the full window, no new stream.
    press(Qt::Key_Return);
    ASSERT_TRUE(page->fullWindow());
    spin(500);
    EXPECT_EQ(openedLivePaths().size(), 3);
    press(Qt::Key_Escape);
    ASSERT_FALSE(page->fullWindow());

    // Back up to A and its full window: B stays in front of A.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(page->selectedChannel(), a);
    press(Qt::Key_Return);
    ASSERT_TRUE(page->fullWindow());
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored("watched-channels"), b->id + "," + a->id);

    // One Escape leaves the full window, the second the hub.
    press(Qt::Key_Escape);
    EXPECT_FALSE(page->fullWindow());
    EXPECT_EQ(stack->top(), hub.data());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return hub.isNull(); }));
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(world->content().state().selectedChannelIndex, -1);
}

// A guide in PHP's object form whose listing after the programme on air has no description: the
// page shows the programme on air and those after it, the unreadable one alone left out.
TEST_F(LiveE2eTest, GuideInPhpObjectFormLosesOnlyItsBadListing) {
    provider->setScenario(services::Scenario::OddValues);
    openHub();
    ASSERT_TRUE(
        waitUntil([&] { return page->guideLoaded() && !page->programRows().isEmpty(); }, 15s));
    const QList<ProgramModelPtr> rows = page->programRows();
    ASSERT_GE(rows.size(), 4);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(rows[0]->start.toLongLong(), now);
    EXPECT_GT(rows[0]->stop.toLongLong(), now);
    EXPECT_EQ(rows[1]->start.toLongLong() - rows[0]->start.toLongLong(),
              7200);  // the next hour is gone
    EXPECT_EQ(rows[2]->start.toLongLong() - rows[1]->start.toLongLong(), 3600);
    spin(500);
    screenshot("live-guide-php-object-form-bad-listing");
}

TEST_F(LiveE2eTest, FavouriteHeartAndCountAndTheAdultGate) {
    openHub();
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 15s));
    const int before = page->categoryModel()->countOf("favorites");
    page->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedChannel()->liked; });
    EXPECT_TRUE(page->selectedChannel()->liked);
    EXPECT_EQ(page->categoryModel()->countOf("favorites"), before + 1);
    EXPECT_TRUE(
        page->channelModel()->data(page->channelModel()->index(0), live::LikedRole).toBool());

    int adult = -1;
    for (int i = 0; i < page->shownCategories().size(); ++i)
        if (UtilRepository::isAdult(page->shownCategories()[i]->title))
            adult = i;
    ASSERT_GE(adult, 0);
    const int opened = openedLivePaths().size();
    page->requestCategory(adult);
    PinCodeWidget* pin = window->findChild<PinCodeWidget*>();
    ASSERT_TRUE(pin);
    spin(800);
    EXPECT_NE(page->selectedCategory()->id, page->shownCategories()[adult]->id);
    EXPECT_EQ(openedLivePaths().size(), opened);  // nothing of it plays before the PIN
    // By keys only: a wrong PIN keeps the keyboard in the field, then the right one opens.
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    typePin("1234");
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    EXPECT_TRUE(pin->wrongShown());
    EXPECT_NE(page->selectedCategory()->id, page->shownCategories()[adult]->id);
    typePin(util->getLockCode());
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedCategory()->id == page->shownCategories()[adult]->id; });
    ASSERT_EQ(page->selectedCategory()->id, page->shownCategories()[adult]->id);
    ASSERT_GT(page->shownChannelCount(), 0);
    page->requestChannel(0);
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() > opened; }, 15s));
    EXPECT_EQ(openedLivePaths().last(), livePath(page->shownChannel(0)));

    // Another tab pauses the live player; nothing of it plays behind the grid.
    ASSERT_TRUE(waitUntil([&] { return hub->livePlayer()->state().playing; }, 15s));
    hub->tab(1)->click();
    EXPECT_EQ(hub->contentType(), ContentsType::movie);
    EXPECT_TRUE(waitUntil([&] { return !hub->livePlayer()->state().playing; }, 5s));
    spin(500);
    EXPECT_FALSE(hub->livePlayer()->state().playing);
}

// The bars' one-second tick ten times faster: the limits, counted in ticks, stay as they are.
void fastTicks(QObject* owner, std::function<void()> tick) {
    auto* timer = new QTimer(owner);
    timer->setInterval(ControlBar::kTickMs / 10);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
    timer->start();
}

// A stream that answers 404 used to end, after the spinner, on a no-signal picture without a
// word, and nothing but switching away and back played it once it was back. The picture says
// the stream cannot be played now, and Enter in the full window opens it again.
TEST_F(LiveE2eTest, A404StreamSaysSoAndEnterPlaysItOnceItIsBack) {
    provider->setLiveDown(true);
    ContentsServices services = hubServices();
    services.live.playback.barServices.startTicks = fastTicks;
    openHub(services);
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 15s));
    press(Qt::Key_Right);  // the full window on the first-load row
    ASSERT_TRUE(page->fullWindow());
    ChannelPlayerControlBar* bar = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            bar = page->fullWindowPlayer() ? page->fullWindowPlayer()->controlBar() : nullptr;
            return bar && bar->overlay() == PlayerStatusMachine::Overlay::noSignal &&
                   bar->noSignalView()->isVisible();
        },
        30s));
    NosignalWidget* noSignal = bar->noSignalView();
    EXPECT_EQ(noSignal->message(), AppLocalizations::of()->stream_unavailable());
    EXPECT_TRUE(noSignal->rect().contains(noSignal->messageRect()));
    EXPECT_FALSE(noSignal->pictureRect().intersects(noSignal->messageRect()));
    screenshot("live-no-signal");

    provider->setLiveDown(false);
    const qsizetype before = streams().size();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return streams().size() > before; }, 15s));
    EXPECT_EQ(streams().last().path, livePath(page->selectedChannel()));
    EXPECT_TRUE(waitUntil(
        [&] {
            const media::PlayerState state = bar->player()->state();
            return state.playing && state.position > 500ms &&
                   bar->overlay() == PlayerStatusMachine::Overlay::none;
        },
        30s));
    EXPECT_TRUE(page->fullWindow());
}

// The live-down-then-back scenario through the hub with the bars' real one-second ticks: the
// message within seconds, and Enter in the full window some seconds after the stream is back
// plays it in about a switch's time (a retry took 17.6 s to show a picture).
TEST_F(LiveE2eTest, TheStreamBackPlaysSoonAfterEnter) {
    provider->setLiveDown(true, 6s);  // what the scenario does, shorter
    QElapsedTimer clock;
    clock.start();
    openHub();
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 15s));
    press(Qt::Key_Right);  // the full window on the first-load row
    ASSERT_TRUE(page->fullWindow());
    ChannelPlayerControlBar* bar = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            bar = page->fullWindowPlayer() ? page->fullWindowPlayer()->controlBar() : nullptr;
            return bar && bar->overlay() == PlayerStatusMachine::Overlay::noSignal &&
                   bar->noSignalView()->isVisible();
        },
        45s));
    std::printf("[figure] hub: open -> message, 404: %lld ms\n", qint64(clock.elapsed()));
    ASSERT_TRUE(waitUntil([&] { return !provider->liveDown(); }, 30s));
    spin(3000);
    ASSERT_EQ(bar->overlay(), PlayerStatusMachine::Overlay::noSignal);
    VideoView* view = page->fullWindowPlayer()->findChild<VideoView*>();
    ASSERT_NE(view, nullptr);
    const auto lit = [view] {
        const QImage shot = view->grabPicture();
        int n = 0, all = 0;
        for (int y = 4; y < shot.height(); y += 16)
            for (int x = 4; x < shot.width(); x += 16, ++all)
                n += qGray(shot.pixel(x, y)) > 40;
        return all && n * 2 > all;
    };
    clock.restart();
    press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil(lit, 40s));
    std::printf("[figure] hub: Enter -> first picture: %lld ms\n", qint64(clock.elapsed()));
    EXPECT_TRUE(waitUntil(
        [&] { return bar->overlay() == PlayerStatusMachine::Overlay::none && lit(); }, 40s));
    const qint64 shown = clock.elapsed();
    std::printf("[figure] hub: Enter -> picture without the spinner: %lld ms\n", shown);
    EXPECT_LT(shown, 5000);  // about 1 s idle; room for a loaded machine
    EXPECT_TRUE(page->fullWindow());
}

// The preview's message says Enter tries again, and so it does where the keyboard is while the
// preview shows: in the category list (where Enter did nothing) and in the channel list (where
// it opened the full window, whose bar then needed a second Enter).
TEST_F(LiveE2eTest, EnterInTheListsRetriesTheChannelThePreviewSaysIsDown) {
    provider->setLiveDown(true);
    ContentsServices services = hubServices();
    services.live.playback.barServices.startTicks = fastTicks;
    openHub(services);
    const auto previewSays = [&] {
        ChannelPlayerControlBar* bar =
            page->previewPlayer() ? page->previewPlayer()->controlBar() : nullptr;
        return bar && bar->overlay() == PlayerStatusMachine::Overlay::noSignal &&
               bar->noSignalView()->isVisible();
    };
    const auto previewPlays = [&] {
        ChannelPlayerControlBar* bar =
            page->previewPlayer() ? page->previewPlayer()->controlBar() : nullptr;
        const media::PlayerState state = hub->livePlayer()->state();
        return bar && state.playing && state.position > 500ms &&
               bar->overlay() == PlayerStatusMachine::Overlay::none;
    };
    ASSERT_TRUE(waitUntil(previewSays, 30s));
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    provider->setLiveDown(false);
    qsizetype before = streams().size();
    press(Qt::Key_Return);
    EXPECT_FALSE(page->fullWindow());
    ASSERT_TRUE(waitUntil([&] { return streams().size() > before; }, 15s));
    EXPECT_EQ(streams().last().path, livePath(page->selectedChannel()));
    EXPECT_TRUE(waitUntil(previewPlays, 30s));

    // In the channel list, on the next channel, down as well.
    press(Qt::Key_Right);
    ASSERT_TRUE(page->fullWindow());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page->fullWindow() && page->channelView()->hasFocus(); }));
    provider->setLiveDown(true);
    press(Qt::Key_Down);
    const ChannelModelPtr second = page->shownChannel(1);
    ASSERT_EQ(page->selectedChannel(), second);
    ASSERT_TRUE(waitUntil(previewSays, 30s));
    provider->setLiveDown(false);
    before = streams().size();
    press(Qt::Key_Return);
    EXPECT_FALSE(page->fullWindow());
    EXPECT_EQ(page->selectedChannel(), second);
    ASSERT_TRUE(waitUntil([&] { return streams().size() > before; }, 15s));
    EXPECT_EQ(streams().last().path, livePath(second));
    EXPECT_TRUE(waitUntil(previewPlays, 30s));
    // With the channel playing, Enter is the list's again: the full window.
    press(Qt::Key_Return);
    EXPECT_TRUE(page->fullWindow());
}

// On the software path the previous channel's last frame used to flash for 15-25 ms between
// the black and the new picture, in about one switch in ten. Fifty switches between channels
// told apart by their colour (two of them of one size, the third of another), and every state
// the picture passes through from the press to the new colour looked at: once the picture has
// gone black, none shows the old channel's colour again.
TEST_F(LiveE2eTest, ASwitchOnTheSoftwarePathStartsFromBlack) {
    if (VideoController::outputPath() != VideoOutputPath::Software)
        GTEST_SKIP() << "the OpenGL output keeps no frame of its own";
    enum Colour { red, green, blue, none };
    const QString clips = qEnvironmentVariable("LIVETV_CLIPS_DIR");
    for (const ChannelModelPtr& channel : repositories->catalogue.channels)
        provider->setChannelClip(channel->id, clips + "/red.ts");
    openHub();
    VideoView* view =
        page->previewPlayer() ? page->previewPlayer()->findChild<VideoView*>() : nullptr;
    ASSERT_NE(view, nullptr);
    const auto count = [view] {
        std::array<int, 3> c{};
        const QImage picture = view->grabPicture().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4) {
                const QRgb p = picture.pixel(x, y);
                c[red] += qRed(p) > 160 && qGreen(p) < 90 && qBlue(p) < 90;
                c[green] += qGreen(p) > 100 && qRed(p) < 90 && qBlue(p) < 90;
                c[blue] += qBlue(p) > 160 && qRed(p) < 90 && qGreen(p) < 90;
            }
        return c;
    };
    ASSERT_TRUE(waitUntil([&] { return count()[red] > 100; }, 20s));

    // Into the channel list by keys: Right opens the first-load row's full window, Escape
    // leaves it for the list.
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    press(Qt::Key_Right);
    ASSERT_TRUE(page->fullWindow());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page->fullWindow() && page->channelView()->hasFocus(); }));
    // Rows 0, 1 and 2: red and green of one size, blue of another.
    const Colour rows[] = {red, green, blue};
    provider->setChannelClip(page->shownChannel(1)->id, clips + "/green.ts");
    provider->setChannelClip(page->shownChannel(2)->id, clips + "/blue.ts");

    struct Watch {
        Colour from = none, to = none;
        bool dark = false;     // the old picture has gone
        bool arrived = false;  // the new colour shows
        int oldAfterDark = 0, looked = 0;
        QStringList trace;  // what each look saw, for the failure message
    } w;
    const auto look = [&] {
        if (w.arrived || w.to == none)
            return;
        const std::array<int, 3> c = count();
        ++w.looked;
        const media::PlayerState st = view->player()->state();
        w.trace << QString("r%1 g%2 b%3 frame %4x%5 size %6x%7")
                       .arg(c[red])
                       .arg(c[green])
                       .arg(c[blue])
                       .arg(view->controller()->frame().width())
                       .arg(view->controller()->frame().height())
                       .arg(st.width.value_or(0))
                       .arg(st.height.value_or(0));
        if (c[w.to] > 100) {
            w.arrived = true;
            return;
        }
        if (c[w.from] == 0)
            w.dark = true;
        else if (w.dark)
            ++w.oldAfterDark;
    };
    QObject guard;
    QObject::connect(view->controller().get(), &VideoController::frameReady, &guard, look);
    QObject::connect(view->controller().get(), &VideoController::rectChanged, &guard, look);

    constexpr int kSwitches = 50;
    int row = 0, step = 1, faults = 0, looked = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSwitches; ++i) {
        if (row + step < 0 || row + step > 2)
            step = -step;
        w = Watch{};
        w.from = rows[row];
        w.to = rows[row + step];
        row += step;
        press(step > 0 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(page->selectedChannel(), page->shownChannel(row));
        ASSERT_TRUE(waitUntil([&] { return w.arrived; }, 30s))
            << "switch " << i << ", looked " << w.looked;
        EXPECT_EQ(w.oldAfterDark, 0)
            << "switch " << i
            << " showed the old channel after black: " << w.trace.join(" | ").toStdString();
        faults += w.oldAfterDark > 0;
        looked += w.looked;
    }
    std::printf(
        "[figure] %d switches on the software path in %lld ms, %d with an old frame, %d states "
        "looked at\n",
        kSwitches, qint64(clock.elapsed()), faults, looked);
}

// The live bar's search pushed over the hub, as the application registers it.
class LiveSearchE2eTest : public LiveE2eTest {
protected:
    void SetUp() override {
        LiveE2eTest::SetUp();
        ChannelPlayer::setNextScreenFactory([this](int index) -> kit::Screen* {
            if (index != 3)
                return nullptr;
            SearchServices s;
            s.bloc = &world->content();
            s.episods = &world->episods();
            s.storage = world->store.storage.get();
            s.util = util;
            s.makeHub = [this](const live::Unlocked& opened) {
                // What opens from here on is told apart by its user agent.
                AppConstants::USER_AGENT = QString::fromLatin1(kChosenAgent);
                ContentsServices hub = hubServices();
                hub.live.opened = opened;
                return new ContentsScreen(ContentsType::channel, true, hub);
            };
            return new SearchScreen(false, std::nullopt, s);
        });
    }
    void TearDown() override {
        ChannelPlayer::setNextScreenFactory({});
        LiveE2eTest::TearDown();
    }

    static constexpr char kCoveredAgent[] = "VexaroCovered/1.0";
    static constexpr char kChosenAgent[] = "VexaroChosen/1.0";
};

// The page under search used to re-open its channel and play it unseen beside the one chosen
// there (two provider connections at once): the selection made in search rebuilt its player,
// and a paused channel is not a playing one. Covered, the page follows the selection but opens
// nothing; back on top, it plays what it shows.
TEST_F(LiveSearchE2eTest, SearchFromTheLiveBarThenBackTheCoveredPageMadeNoRequest) {
    std::printf("[figure] video output: %s\n",
                VideoController::outputPath() == VideoOutputPath::Software ? "software" : "OpenGL");
    openHub();
    const ChannelModelPtr a = page->shownChannel(0);
    const ChannelModelPtr b = page->shownChannel(3);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(waitUntil(
        [&] { return hub->livePlayer()->state().playing && page->categoryView()->hasFocus(); },
        15s));
    press(Qt::Key_Right);  // the full window on the first-load row
    ASSERT_TRUE(page->fullWindow());
    ChannelPlayerControlBar* bar = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (bar = page->fullWindowPlayer()->controlBar()) != nullptr; }));
    BarButton* searchButton = nullptr;
    for (BarButton* button : bar->findChildren<BarButton*>())
        if (button->asset() == "icon_search.png")
            searchButton = button;
    ASSERT_NE(searchButton, nullptr);
    searchButton->click();  // the bar's buttons are the pointer's

    SearchScreen* search = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (search = qobject_cast<SearchScreen*>(stack->top())) && search->settled(); }));
    ASSERT_TRUE(waitUntil([&] { return !hub->livePlayer()->state().playing; }, 5s));
    const media::Microseconds coveredAt = hub->livePlayer()->state().position;
    // Until the chosen hub is made only the covered page could open a stream.
    AppConstants::USER_AGENT = QString::fromLatin1(kCoveredAgent);
    const qint64 since =
        provider->server().requests().isEmpty() ? 0 : provider->server().requests().last().sequence;

    // B's title by keys, its tile by keys, Enter: a hub of its own plays it.
    ASSERT_TRUE(waitUntil([&] { return search->searchView()->lineEdit()->hasFocus(); }));
    QTest::keyClicks(search->searchView()->lineEdit(), b->title);
    ASSERT_TRUE(waitUntil([&] { return search->searchText() == b->title && search->settled(); }));
    search::SearchRowModel* row = search->rowModel(ContentsType::channel);
    int at = -1;
    for (int i = 0; i < row->size(); ++i)
        if (row->channelAt(i) == b)
            at = i;
    ASSERT_GE(at, 0);
    press(Qt::Key_Down);
    for (int i = 0; i < at; ++i)
        press(Qt::Key_Right);
    ASSERT_EQ(search->selectedRow(), ContentsType::channel);
    ASSERT_EQ(search->selectedIndex(), at);
    press(Qt::Key_Return);
    ContentsScreen* chosen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chosen = qobject_cast<ContentsScreen*>(stack->top());
        return chosen && chosen != hub && chosen->channelsScreen() &&
               chosen->channelsScreen()->isVisible();
    }));
    ASSERT_TRUE(waitUntil(
        [&] {
            const media::PlayerState s = chosen->livePlayer()->state();
            return s.playing && s.position > 1500ms;
        },
        20s));
    spin(300);
    screenshot("live-search-chosen");

    // Every stream request since is the chosen hub's, for B; the covered page's player still
    // holds A, paused.
    const QString bPath = livePath(b);
    int coveredRequests = 0, chosenRequests = 0;
    for (const loopback::HttpRequest& r : provider->server().requests()) {
        if (r.sequence <= since || !r.path.startsWith("/live/"))
            continue;
        const bool chosenHub = r.header("user-agent") == kChosenAgent;
        (chosenHub ? chosenRequests : coveredRequests) += 1;
        EXPECT_TRUE(chosenHub && r.path == bPath)
            << r.path.toStdString() << " by " << r.header("user-agent").toStdString();
    }
    std::printf(
        "[figure] stream requests while the live page was covered: %d by the chosen hub, %d by the "
        "page\n",
        chosenRequests, coveredRequests);
    EXPECT_GE(chosenRequests, 1);
    const media::PlayerState covered = hub->livePlayer()->state();
    EXPECT_FALSE(covered.playing);
    ASSERT_FALSE(covered.playlist.medias.isEmpty());
    EXPECT_TRUE(covered.playlist.medias.first().address().endsWith(livePath(a)))
        << covered.playlist.medias.first().address().toStdString();
    EXPECT_LT(covered.position - coveredAt, 200ms);

    // Escape twice, by keys: back to search, back to the page, which plays what it shows.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == search; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == hub.data(); }));
    ChannelPlayer* full = page->fullWindowPlayer();
    ASSERT_TRUE(page->fullWindow() && full);
    EXPECT_TRUE(waitUntil(
        [&] {
            const media::PlayerState s = hub->livePlayer()->state();
            return s.playing && s.position > 500ms && !s.playlist.medias.isEmpty() &&
                   media::MediaItem::normalize(s.playlist.medias.first().address()) ==
                       media::MediaItem::normalize(full->playUrl());
        },
        20s));
    EXPECT_EQ(full->params().channel, page->selectedChannel());
}

// Channels that never played (404, refused, silent) stay out of the recent list; the one that
// shows a picture joins it.
TEST_F(LiveE2eTest, OnlyAChannelThatShowedAPictureJoinsTheRecentList) {
    const struct {
        const char* name;
        std::function<void(bool)> fault;
    } faults[] = {
        {"404", [this](bool on) { provider->setLiveDown(on); }},
        {"refused", [this](bool on) { provider->setLiveRefused(on); }},
        // The engine gives up on a server that never answers after its network time-out.
        {"silent", [this](bool on) { provider->setLiveSilent(on); }},
    };
    ContentsServices services = hubServices();
    services.live.playback.barServices.startTicks = fastTicks;
    faults[0].fault(true);
    openHub(services);
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(faults[i].name);
        faults[i].fault(true);
        if (i == 0) {
            press(Qt::Key_Right);  // the full window on the first-load row
        } else {
            press(Qt::Key_Down);
            press(Qt::Key_Return);
        }
        ASSERT_EQ(page->channelIndex(), i);
        ASSERT_TRUE(page->fullWindow());
        ASSERT_TRUE(waitUntil(
            [&] {
                ChannelPlayerControlBar* bar = page->fullWindowPlayer()->controlBar();
                return bar && bar->overlay() == PlayerStatusMachine::Overlay::noSignal;
            },
            30s));
        press(Qt::Key_Escape);
        ASSERT_TRUE(
            waitUntil([&] { return !page->fullWindow() && page->channelView()->hasFocus(); }));
        faults[i].fault(false);
        ASSERT_TRUE(world->settle());
        EXPECT_EQ(world->stored("watched-channels").toStdString(), "");
    }
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    const ChannelModelPtr shown = page->shownChannel(3);
    ASSERT_EQ(page->selectedChannel(), shown);
    ASSERT_TRUE(page->fullWindow());
    ASSERT_TRUE(waitUntil(
        [&] {
            const media::PlayerState s = hub->livePlayer()->state();
            return s.playing && s.position > 500ms;
        },
        30s));
    waitUntil([&] { return world->settle() && world->stored("watched-channels") == shown->id; });
    EXPECT_EQ(world->stored("watched-channels").toStdString(), shown->id.toStdString());
}

// A stream that cannot be opened used to be tried again and again while the window was
// minimised (the background pause acted on a playing player only). It rests until the window
// is back, and is tried again then. The bars tick once a second, as in the app, so that the
// window goes while the bar's retries are still to come.
TEST_F(LiveE2eTest, AFailingChannelIsNotRetriedWhileMinimisedAndIsOnceRestored) {
    provider->setLiveDown(true);
    int ticks = 0;
    ContentsServices services = hubServices();
    services.live.playback.barServices.startTicks = [&ticks](QObject* owner,
                                                             std::function<void()> tick) {
        auto* timer = new QTimer(owner);
        timer->setInterval(ControlBar::kTickMs);
        QObject::connect(timer, &QTimer::timeout, owner, [&ticks, tick = std::move(tick)] {
            ++ticks;
            tick();
        });
        timer->start();
    };
    AppConstants::RETRY_COUNT = AppConstants::BUFFERING_COUNT = 0;
    openHub(services);
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty() && page->previewPlayer(); }, 15s));
    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window->isMinimized(); }, 10s));
    // What was on its way when the window went has come in after a tick.
    int from = ticks;
    ASSERT_TRUE(waitUntil([&] { return ticks >= from + 1; }));
    const qsizetype requests = streams().size();
    from = ticks;
    // More ticks than the bar's three retries take.
    ASSERT_TRUE(waitUntil([&] { return ticks >= from + 8; }, 30s));
    std::printf("[figure] stream requests in 8 ticks while minimised: %lld\n",
                qint64(streams().size() - requests));
    EXPECT_EQ(streams().size(), requests);
    EXPECT_TRUE(page->previewPlayer()->inBackground());

    window->showNormal();
    EXPECT_TRUE(waitUntil([&] { return !page->previewPlayer()->inBackground(); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return streams().size() > requests; }, 15s));
    EXPECT_EQ(streams().last().path, livePath(page->selectedChannel()));
}

// A plain M3U list has no provider account: choosing its channels plays them and asks no guide
// (it used to ask player_api.php with an empty user name and password on every choice).
class LiveM3uE2eTest : public LiveE2eTest {
protected:
    void SetUp() override {
        Options options;
        options.userAgent = QString::fromLatin1(kUserAgent);
        options.m3u = true;
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        ASSERT_GE(repositories->catalogue.channels.size(), 3);
    }
};

TEST_F(LiveM3uE2eTest, ChoosingChannelsAsksNoGuide) {
    ASSERT_TRUE(AppConstants::IS_M3U);
    openHub();
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 1; }, 15s));
    // Into the channel list by keys: Right opens the first-load row's full window, Escape
    // leaves it for the list.
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    press(Qt::Key_Right);
    ASSERT_TRUE(page->fullWindow());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page->fullWindow() && page->channelView()->hasFocus(); }));
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 2; }, 15s));
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 3; }, 15s));
    press(Qt::Key_Return);  // the full window: its bar reads the guide it has
    ASSERT_TRUE(page->fullWindow());
    spin(1500);
    QStringList asked;
    for (const loopback::HttpRequest& r : provider->server().requests())
        if (r.path.endsWith("player_api.php"))
            asked << QString::fromLatin1(r.target);
    EXPECT_EQ(asked.join(' ').toStdString(), "");
    EXPECT_EQ(provider->actionCount("get_simple_data_table"), 0);
}

// A Windows-1251 list, as regional providers send it: its groups and names read as written on
// the page, by keys; the channel whose address is spelled "HTTP://" plays.
class LiveLegacyM3uE2eTest : public LiveE2eTest {
protected:
    void SetUp() override {
        Options options;
        options.userAgent = QString::fromLatin1(kUserAgent);
        options.m3u = true;
        options.scenario = services::Scenario::OddValues;
        options.screenshotVariable = "LIVETV_SCREENSHOT_DIR";
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
    }

    QStringList shownTitles() const {
        QStringList titles;
        for (int row = 0; row < page->shownChannelCount(); ++row)
            titles << page->shownChannel(row)->title;
        return titles;
    }
};

TEST_F(LiveLegacyM3uE2eTest, CyrillicGroupsAndNamesShowAsWritten) {
    openHub();
    QStringList categories;
    for (const auto& category : page->shownCategories())
        categories << category->title;
    ASSERT_EQ(categories.mid(3).join(u'|').toStdString(), "Спорт|Детям|Uncategorized");
    ASSERT_TRUE(waitUntil(
        [&] { return page->categoryView()->hasFocus() && page->shownChannelCount() == 4; }));
    EXPECT_EQ(shownTitles().join(u'|').toStdString(), "Матч ТВ|Карусель|Футбол, прямой эфир|Мульт");
    // What the rows draw is the same text.
    const QModelIndex sport = page->categoryView()->model()->index(3, 0);
    EXPECT_EQ(sport.data(Qt::DisplayRole).toString().toStdString(), "Спорт");
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 1; }, 15s));
    spin(500);
    screenshot("live-cp1251-all");

    // Down to "Детям" and Enter: its two channels.
    while (page->categoryIndex() < 4 && page->categoryIndex() >= 0) {
        const int before = page->categoryIndex();
        press(Qt::Key_Down);
        ASSERT_GT(page->categoryIndex(), before);
    }
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return page->selectedCategory() &&
               page->selectedCategory()->title == QStringLiteral("Детям");
    }));
    ASSERT_TRUE(waitUntil([&] { return page->shownChannelCount() == 2; }));
    EXPECT_EQ(shownTitles().join(u'|').toStdString(), "Карусель|Мульт");
    spin(500);
    screenshot("live-cp1251-kids");

    // "Uncategorized" holds the channel listed as "HTTP://…": chosen by keys, it plays.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->shownChannelCount() == 1; }));
    const ChannelModelPtr football = page->shownChannel(0);
    EXPECT_EQ(football->title.toStdString(), "Футбол, прямой эфир");
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    const QString path = QUrl(football->m3uUrl).path();
    EXPECT_TRUE(football->m3uUrl.startsWith(provider->baseUrl()));
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().contains(path); }, 15s))
        << openedLivePaths().join(u' ').toStdString();
}

// A click on a pane button, with the pointer left on it, then the arrows: one mark at a time, in
// the list the arrows move, and Enter acts on the row it marks (the full window), not on the button.
TEST_F(LiveE2eTest, AfterAClickOnAPaneButtonTheArrowsAndEnterStayWithTheList) {
    // The pointer off the window: a row under it would be selected by hover.
    QCursor::setPos(1919, 1079);
    openHub();
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 15s));
    // Into the channel list: Right opens the first-load row's full window, Escape closes it,
    // Down selects the next channel.
    press(Qt::Key_Right);
    ASSERT_TRUE(page->fullWindow());
    press(Qt::Key_Escape);
    ASSERT_FALSE(page->fullWindow());
    press(Qt::Key_Down);
    ASSERT_EQ(page->channelIndex(), 1);
    ASSERT_TRUE(waitUntil([&] { return page->channelView()->hasFocus(); }));

    NormalBtn* favorite = page->favoriteButton();
    QCursor::setPos(favorite->mapToGlobal(favorite->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return favorite->hovered(); }));
    const bool liked = page->selectedChannel()->liked;
    QTest::mouseClick(favorite, Qt::LeftButton);
    ASSERT_TRUE(world->settle());
    EXPECT_NE(page->selectedChannel()->liked, liked);
    EXPECT_FALSE(favorite->hasFocus());
    EXPECT_TRUE(page->channelView()->hasFocus())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "none")
        << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "");

    press(Qt::Key_Down);
    ASSERT_EQ(page->channelIndex(), 2);
    EXPECT_TRUE(page->channelView()->hasFocus());
    EXPECT_FALSE(favorite->highlightedByUser());
    EXPECT_FALSE(page->catchUpButton()->highlightedByUser());
    press(Qt::Key_Return);
    EXPECT_TRUE(page->fullWindow());
    EXPECT_EQ(stack->top(), hub.data());
    press(Qt::Key_Escape);
    EXPECT_FALSE(page->fullWindow());
    // The pointer moved on the button again: it is highlighted again.
    QCursor::setPos(favorite->mapToGlobal(favorite->rect().center() + QPoint(3, 0)));
    EXPECT_TRUE(waitUntil([&] { return favorite->highlightedByUser(); }));
    QCursor::setPos(1919, 1079);
}

// A provider that moves its streams over https, through a balancer to an edge: opening a channel
// asks each hop once, with the playback user agent; the redirect check asks the edge once too,
// ends that request at its headers and has closed all its connections when the engine asks (a
// provider that allows one connection per account would refuse the engine otherwise); the engine
// then reads the edge as it reads a stream that is not moved.
class LiveRedirectedStreamTest : public LiveE2eTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(certs.make());
        Options options;
        options.userAgent = QString::fromLatin1(kUserAgent);
        options.scenario = services::Scenario::RedirectedStreams;
        options.tls = certs.server("trusted");
        options.caFile = certs.path("ca.pem");
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
    }
    testing::Certificates certs;
};

TEST_F(LiveRedirectedStreamTest, EachHopIsAskedOnceAndTheEdgeIsReadAsAStreamNotMoved) {
    // The stream connections still open when each stream request arrived.
    QMutex mutex;
    QList<qint64> streamConnections;
    QHash<qint64, QList<qint64>> openAtRequest;
    auto& server = provider->server();
    QObject::connect(
        &server, &loopback::LoopbackHttpServer::requestReceived, &server,
        [&](const loopback::HttpRequest& r) {
            if (r.path.startsWith("/live/") || r.path.startsWith("/balancer/") ||
                r.path.startsWith("/edge/")) {
                QMutexLocker lock(&mutex);
                QList<qint64> open;
                for (qint64 c : streamConnections)
                    if (c != r.connection && server.connectionOpen(c))
                        open.append(c);
                openAtRequest.insert(r.sequence, open);
                streamConnections.append(r.connection);
            }
        },
        Qt::DirectConnection);

    openHub();
    const ChannelModelPtr a = page->shownChannel(0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(waitUntil(
        [&] {
            const media::PlayerState state = hub->livePlayer()->state();
            return state.playing && state.position > 1s;
        },
        20s));
    QObject::disconnect(&server, &loopback::LoopbackHttpServer::requestReceived, &server, nullptr);

    const QString tail = livePath(a).mid(QStringLiteral("/live/").size());
    const auto live = server.requests(livePath(a));
    const auto balancer = server.requests("/balancer/" + tail);
    const auto edge = server.requests("/edge/" + tail);
    // The engine's own requests ask for stream metadata; the check's do not.
    auto fromEngine = [](const loopback::HttpRequest& r) { return r.hasHeader("Icy-MetaData"); };
    ASSERT_EQ(live.size(), 1);
    ASSERT_EQ(balancer.size(), 1);
    EXPECT_FALSE(fromEngine(live[0]));
    EXPECT_FALSE(fromEngine(balancer[0]));
    for (const auto& r : live + balancer + edge)
        EXPECT_EQ(r.header("User-Agent"), QByteArray(kUserAgent)) << r.path.toStdString();
    QList<loopback::HttpRequest> engine;
    std::copy_if(edge.begin(), edge.end(), std::back_inserter(engine), fromEngine);
    ASSERT_FALSE(engine.isEmpty());
    ASSERT_EQ(edge.size() - engine.size(), 1);  // the check's own, ended at the headers
    EXPECT_FALSE(fromEngine(edge[0]));
    {
        QMutexLocker lock(&mutex);
        EXPECT_EQ(openAtRequest.value(engine[0].sequence), QList<qint64>{});
    }

    // The engine reads the edge as it reads a stream that is not moved: the same requests (its
    // opening reads the end once for the length, then goes back).
    provider->setScenario(services::Scenario::Normal);
    const ChannelModelPtr b = page->shownChannel(1);
    ASSERT_TRUE(b);
    page->requestChannel(1);
    auto direct = server.requests(livePath(b));
    ASSERT_TRUE(waitUntil(
        [&] {
            direct = server.requests(livePath(b));
            const media::PlayerState state = hub->livePlayer()->state();
            return std::count_if(direct.begin(), direct.end(), fromEngine) >= engine.size() &&
                   state.playing && state.position > 1s;
        },
        20s))
        << direct.size() << " requests of the stream not moved";
    direct = server.requests(livePath(b));
    EXPECT_EQ(std::count_if(direct.begin(), direct.end(), fromEngine), engine.size());
    EXPECT_EQ(direct.size() - engine.size(), 1);  // the check asks the unmoved stream once too
}

}  // namespace
}  // namespace vexaro
