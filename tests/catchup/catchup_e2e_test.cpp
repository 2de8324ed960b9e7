// The catch-up screen against the local provider on a real window with the media engine: from
// the live page's catch-up button to yesterday's archived programme, the exact catch-up request
// the data layer builds, a skip, and the two Escapes back to the live page playing again; and
// the browser's two screens down to a programme. Screenshots under CATCHUP_SCREENSHOT_DIR.

#include "media/player.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/normal_btn.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/widgets/catch_up_items.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/reply/reply_screen.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QApplication>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

constexpr char kUserAgent[] = "VexaroCatchUpTest/1.0";

class CatchUpE2eTest : public testing::ProviderWorldTest {
protected:
    void SetUp() override {
        AppConstants::VISIBLE_ARCHIVE_ICON = true;
        Options options;
        options.userAgent = QString::fromLatin1(kUserAgent);
        options.screenshotVariable = "CATCHUP_SCREENSHOT_DIR";
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        ASSERT_GE(repositories->catalogue.channels.size(), 4);
    }

    void TearDown() override {
        LivePageServices::defaultOpenCatchUp() = nullptr;
        ProviderWorldTest::TearDown();
    }

    PlaybackServices playback() {
        PlaybackServices p;
        p.playerRepository = &world->player;
        p.storage = world->store.storage.get();
        p.playerConfiguration.audioOutput = "null";
        p.toast = [this](QWidget*, const QString& text) { toasts << text; };
        // The stop question is answered yes at once.
        p.barServices.confirmStop = [this](QWidget*, std::function<void()> yes) {
            ++questions;
            yes();
        };
        return p;
    }

    CatchUpServices catchUpServices() {
        CatchUpServices s;
        s.bloc = &world->content();
        s.util = util;
        s.guide = [this](QString id) { return content->getPrograms(std::move(id)); };
        s.playback = playback();
        return s;
    }

    void openHub() {
        ContentsServices s = hubServices();
        s.live.playback = playback();
        // What the application registers, with this test's services.
        LivePageServices::defaultOpenCatchUp() = [this](QWidget* from, ChannelModelPtr channel) {
            return CatchUpScreen::openFrom(from, std::move(channel), catchUpServices());
        };
        hub = new ContentsScreen(ContentsType::channel, false, s);
        stack->push(hub);
        ASSERT_TRUE(
            waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
        page = hub->channelsScreen();
    }

    // The catch-up requests the provider saw, as path and query.
    QStringList catchUpRequests() const {
        QStringList out;
        for (const loopback::HttpRequest& r : provider->server().requests())
            if (r.path.startsWith("/streaming/timeshift.php")) {
                QStringList items;
                for (const auto& [k, v] : r.queryItems())
                    items << k + "=" + v;
                const QString target = r.path + "?" + items.join('&');
                if (out.isEmpty() || out.last() != target)
                    out << target;
            }
        return out;
    }
    // The address the data layer builds for a programme, as the provider receives it.
    QString expectedTarget(const QString& channelId, const ProgramModel& program) const {
        const QUrl url(world->player.getProgramPlayUrl(channelId, program));
        QStringList items;
        for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            items << k + "=" + v;
        return url.path() + "?" + items.join('&');
    }

    QPointer<ContentsScreen> hub;
    QPointer<ChannelsScreen> page;
    QStringList toasts;
    int questions = 0;
};

TEST_F(CatchUpE2eTest, FromTheLivePageYesterdaysProgrammeASkipAndTwoEscapes) {
    openHub();
    // A channel with an archive in the shown list.
    int row = -1;
    for (int i = 0; i < page->shownChannelCount() && row < 0; ++i)
        if (page->shownChannel(i)->tvArchive)
            row = i;
    ASSERT_GE(row, 0);
    page->requestChannel(row);
    const ChannelModelPtr channel = page->shownChannel(row);
    ASSERT_EQ(page->selectedChannel(), channel);
    ASSERT_TRUE(waitUntil([&] { return hub->livePlayer()->state().playing; }, 15s));

    page->catchUpButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CatchUpScreen*>(stack->top()); }));
    QPointer<CatchUpScreen> screen = qobject_cast<CatchUpScreen*>(stack->top());
    ASSERT_TRUE(waitUntil([&] { return screen->loaded(); }, 10s));
    ASSERT_TRUE(world->settle());
    // The preview pauses under the catch-up screen.
    EXPECT_TRUE(waitUntil([&] { return !hub->livePlayer()->state().playing; }, 5s));
    // The provider's guide: two days back to one day ahead; today chosen.
    ASSERT_GE(screen->days().size(), 3);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    ASSERT_EQ(screen->days()[screen->selectedDay()], today);
    // The days take the keyboard as they appear, today framed.
    ASSERT_TRUE(waitUntil([&] {
        return screen->dayView()->hasFocus() &&
               screen->dayView()->currentRow() == screen->selectedDay();
    }));
    EXPECT_TRUE(screen->currentProgram());
    spin(300);
    screenshot("catchup-screen");

    // Up to yesterday, Right to its first programme, Enter: the catch-up request of exactly it.
    press(Qt::Key_Up);
    ASSERT_EQ(screen->days()[screen->selectedDay()],
              QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
    press(Qt::Key_Right);
    ASSERT_EQ(screen->selectedProgram(), 0);
    const ProgramModelPtr first = screen->dayPrograms()[0];
    const ProgramModelPtr second = screen->dayPrograms()[1];
    ASSERT_TRUE(first->hasArchive);
    ASSERT_TRUE(second->hasArchive);
    ASSERT_TRUE(waitUntil([&] { return screen->programView()->hasFocus(); }, 2s));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChannelPlayerPage*>(stack->top()); }));
    auto* playerPage = qobject_cast<ChannelPlayerPage*>(stack->top());
    ASSERT_TRUE(waitUntil([&] { return !catchUpRequests().isEmpty(); }, 15s));
    EXPECT_EQ(catchUpRequests(), QStringList{expectedTarget(channel->id, *first)});
    for (const loopback::HttpRequest& r : provider->server().requests("/streaming/timeshift.php"))
        EXPECT_EQ(r.header("user-agent"), QByteArray(kUserAgent));
    ASSERT_TRUE(
        waitUntil([&] { return playerPage->channelPlayer()->player()->state().playing; }, 15s));
    spin(300);
    screenshot("catchup-player");

    // Next: the following programme of the day.
    ChannelPlayerControlBar* bar = playerPage->channelPlayer()->controlBar();
    ASSERT_TRUE(bar);
    bar->onSkip(true);
    ASSERT_TRUE(world->settle());
    ASSERT_TRUE(waitUntil([&] { return catchUpRequests().size() >= 2; }, 15s));
    EXPECT_EQ(catchUpRequests(), (QStringList{expectedTarget(channel->id, *first),
                                              expectedTarget(channel->id, *second)}));
    EXPECT_EQ(world->content().state().selectedProgramIndex, 1);

    // Escape leaves the player (after its question) for the day list, on the programme played.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && playerPage->isAncestorOf(focus));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen.data(); }));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(screen->selectedProgram(), 1);
    // One row framed: the list's keyboard row is the programme played, the one selected.
    ASSERT_TRUE(waitUntil([&] { return screen->programView()->hasFocus(); }));
    EXPECT_EQ(screen->programView()->currentRow(), 1);
    EXPECT_EQ(screen->programModel()->selectedRow(), 1);
    if (screen->dayPrograms().size() > 2) {
        press(Qt::Key_Down);
        EXPECT_EQ(screen->selectedProgram(), 2);
        EXPECT_EQ(screen->programView()->currentRow(), 2);
    }
    // The second Escape: the live page, whose preview plays again.
    ASSERT_TRUE(waitUntil(
                    [&] {
                        return QApplication::focusWidget() &&
                               screen->isAncestorOf(QApplication::focusWidget());
                    },
                    2s) ||
                QApplication::focusWidget() == screen.data());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == hub.data(); }));
    EXPECT_TRUE(waitUntil([&] { return hub->livePlayer()->state().playing; }, 15s));
    EXPECT_EQ(page->selectedChannel(), channel);
}

TEST_F(CatchUpE2eTest, TheBrowserDownToAProgramme) {
    ReplyServices rs;
    rs.bloc = &world->content();
    rs.storage = world->store.storage.get();
    rs.util = util;
    rs.makeCatchUp = [this](ChannelModelPtr channel) {
        return new CatchUpScreen(std::move(channel), catchUpServices());
    };
    auto* reply = new ReplyScreen(rs);
    stack->push(reply);
    ASSERT_TRUE(waitUntil([&] { return reply->isVisible(); }));
    ASSERT_GE(reply->shownCategories().size(), 2);
    // It opens with the first tile marked; the first arrow moves from it.
    EXPECT_EQ(reply->selectedIndex(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(reply->selectedIndex(), 1);
    press(Qt::Key_Left);
    ASSERT_EQ(reply->selectedIndex(), 0);
    // A category that is not an adult one.
    int category = 0;
    while (category < reply->shownCategories().size() &&
           UtilRepository::isAdult(reply->shownCategories()[category]->title))
        ++category;
    ASSERT_LT(category, reply->shownCategories().size());
    for (int i = 0; i < category; ++i)
        press(Qt::Key_Right);
    ASSERT_EQ(reply->selectedIndex(), category);
    spin(200);
    screenshot("reply-categories");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReplyChannelScreen*>(stack->top()); }));
    auto* channels = qobject_cast<ReplyChannelScreen*>(stack->top());
    ASSERT_FALSE(channels->shownChannels().isEmpty());
    ASSERT_EQ(channels->selectedIndex(), 0);  // marked as it opens: Enter opens it
    spin(500);                                // the logos arrive
    screenshot("reply-channels");
    const ChannelModelPtr channel = channels->shownChannels()[0];
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CatchUpScreen*>(stack->top()); }));
    auto* screen = qobject_cast<CatchUpScreen*>(stack->top());
    ASSERT_TRUE(waitUntil([&] { return screen->loaded(); }, 10s));
    ASSERT_TRUE(world->settle());
    // The first day's first programme is long over and archived.
    screen->selectDay(0);
    ASSERT_TRUE(world->settle());
    ASSERT_FALSE(screen->dayPrograms().isEmpty());
    const ProgramModelPtr program = screen->dayPrograms()[0];
    screen->onClickProgram(0);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChannelPlayerPage*>(stack->top()); }));
    ASSERT_TRUE(waitUntil([&] { return !catchUpRequests().isEmpty(); }, 15s));
    EXPECT_EQ(catchUpRequests(), QStringList{expectedTarget(channel->id, *program)});
}

// A channel the provider keeps no guide of (an M3U list's channel): the provider's empty answer
// gives a page that says there is no archive, and Escape leaves it.
TEST_F(CatchUpE2eTest, AChannelWithoutGuideSaysThereIsNoArchive) {
    auto channel = std::make_shared<ChannelModel>();
    channel->id = "m3u-4242";
    channel->title = "Plain list channel";
    auto* screen = new CatchUpScreen(channel, catchUpServices());
    stack->push(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible() && !screen->showsLoading(); }, 15s));
    EXPECT_GE(provider->actionCount("get_simple_data_table"), 1);
    EXPECT_TRUE(screen->days().isEmpty());
    EXPECT_TRUE(screen->showsNoArchive());
    screenshot("catchup_no_archive");
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return stack->top() != screen; }));
}

}  // namespace
}  // namespace vexaro
