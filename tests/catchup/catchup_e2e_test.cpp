// The catch-up screen against the local provider on a real window with the media engine: from
// the live page's catch-up button to yesterday's archived programme, the exact catch-up request
// the data layer builds, a skip, and the two Escapes back to the live page playing again; and
// the browser's two screens down to a programme. Screenshots under CATCHUP_SCREENSHOT_DIR.

#include "blocs/bloc_world.h"
#include "l10n/localization_service.h"
#include "local_services.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "views/setting/parental_lock.h"
#include "shared/config/env_config.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "support/test_support.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/reply/reply_screen.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::runTask;
using testing::spin;
using testing::waitUntil;

constexpr char kUserAgent[] = "VexaroCatchUpTest/1.0";

class CatchUpE2eTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString error;
        ASSERT_TRUE(media::startMediaEngine(&error)) << error.toStdString();
    }

    void SetUp() override {
        EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\n")));
        AppFonts::registerFonts();
        Assets::ensureLoaded();
        router = std::make_unique<kit::KeyRouter>();
        services::ServicesOptions options;
        options.mediaDir = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR");
        provider = std::make_unique<services::LocalServices>(options);
        ASSERT_TRUE(provider->start(0, loopback::LoopbackHttpServer::Threading::OwnThread));
        AppConstants::SERVER_URL = provider->baseUrl();
        AppConstants::USERNAME = "vexaro";
        AppConstants::PASSWORD = "demo1234";
        AppConstants::PLAYER_API_URL = provider->baseUrl() + "/player_api.php?username=vexaro&password=demo1234";
        AppConstants::IS_M3U = false;
        AppConstants::TIME_OFFSET = 0;
        AppConstants::USER_AGENT = QString::fromLatin1(kUserAgent);
        AppConstants::CHANNEL_AUTO_PLAY = true;
        AppConstants::VISIBLE_ARCHIVE_ICON = true;

        world = std::make_unique<testing::BlocWorld>();
        util = std::make_unique<UtilRepository>(*world->store.storage);
        UtilRepository::setInstance(util.get());
        views::installParentalLock();
        content = std::make_unique<ContentRepository>(*world->store.storage);
        testing::FakeContentSource::Answer answer;
        answer.lists.channelCategories =
            runTask(content->getCategories(ContentsType::channel)).value_or(QList<CategoryModelPtr>{});
        answer.lists.channels = runTask(content->getChannels()).value_or(QList<ChannelModelPtr>{});
        ASSERT_GE(answer.lists.channels.size(), 4);
        world->source.answers = {answer};
        world->content().loadContents();
        ASSERT_TRUE(world->settle());

        window = std::make_unique<QWidget>();
        window->setWindowTitle("Vexaro");
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new kit::RouteStack(window.get());
        layout->addWidget(stack);
        world->locator.install(window.get());
        stack->push(new kit::Screen);  // the home screen below
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QDir().mkpath(qEnvironmentVariable("CATCHUP_SCREENSHOT_DIR"));
    }

    void TearDown() override {
        LivePageServices::defaultOpenCatchUp() = nullptr;
        window.reset();
        spin(50);
        UtilRepository::setInstance(nullptr);
        util.reset();
        content.reset();
        world.reset();
        provider.reset();
        router.reset();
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
        s.util = util.get();
        s.guide = [this](QString id) { return content->getPrograms(std::move(id)); };
        s.playback = playback();
        return s;
    }

    void openHub() {
        ContentsServices s;
        s.bloc = &world->content();
        s.storage = world->store.storage.get();
        s.makePlayer = [] {
            media::PlayerConfiguration c = media::PlayerConfiguration::sharedLive();
            c.audioOutput = "null";
            return std::make_unique<media::Player>(c);
        };
        s.live.util = util.get();
        s.live.guide = [this](QString id) { return content->getPrograms(std::move(id)); };
        s.live.playback = playback();
        // What the application registers, with this test's services.
        LivePageServices::defaultOpenCatchUp() = [this](QWidget* from, ChannelModelPtr channel) {
            return CatchUpScreen::openFrom(from, std::move(channel), catchUpServices());
        };
        hub = new ContentsScreen(ContentsType::channel, false, s);
        stack->push(hub);
        ASSERT_TRUE(waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
        page = hub->channelsScreen();
    }

    void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("CATCHUP_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png"));
        }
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

    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        ASSERT_TRUE(world->settle());
    }

    std::unique_ptr<kit::KeyRouter> router;
    std::unique_ptr<services::LocalServices> provider;
    std::unique_ptr<testing::BlocWorld> world;
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<ContentRepository> content;
    LocalizationService localization;
    std::unique_ptr<QWidget> window;
    kit::RouteStack* stack = nullptr;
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
    EXPECT_TRUE(screen->currentProgram());
    spin(300);
    screenshot("catchup-screen");

    // Up to yesterday, Right to its first programme, Enter: the catch-up request of exactly it.
    press(Qt::Key_Up);
    ASSERT_EQ(screen->days()[screen->selectedDay()], QDate::currentDate().addDays(-1).toString("yyyy-MM-dd"));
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
    ASSERT_TRUE(waitUntil([&] { return playerPage->channelPlayer()->player()->state().playing; }, 15s));
    spin(300);
    screenshot("catchup-player");

    // Next: the following programme of the day.
    ChannelPlayerControlBar* bar = playerPage->channelPlayer()->controlBar();
    ASSERT_TRUE(bar);
    bar->onSkip(true);
    ASSERT_TRUE(world->settle());
    ASSERT_TRUE(waitUntil([&] { return catchUpRequests().size() >= 2; }, 15s));
    EXPECT_EQ(catchUpRequests(), (QStringList{expectedTarget(channel->id, *first), expectedTarget(channel->id, *second)}));
    EXPECT_EQ(world->content().state().selectedProgramIndex, 1);

    // Escape leaves the player (after its question) for the day list, on the programme played.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && playerPage->isAncestorOf(focus));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen.data(); }));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(screen->selectedProgram(), 1);
    // The second Escape: the live page, whose preview plays again.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && screen->isAncestorOf(QApplication::focusWidget()); }, 2s) ||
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
    rs.util = util.get();
    rs.makeCatchUp = [this](ChannelModelPtr channel) { return new CatchUpScreen(std::move(channel), catchUpServices()); };
    auto* reply = new ReplyScreen(rs);
    stack->push(reply);
    ASSERT_TRUE(waitUntil([&] { return reply->isVisible(); }));
    ASSERT_FALSE(reply->shownCategories().isEmpty());
    // A category that is not an adult one.
    int category = 0;
    while (category < reply->shownCategories().size() && UtilRepository::isAdult(reply->shownCategories()[category]->title))
        ++category;
    ASSERT_LT(category, reply->shownCategories().size());
    for (int i = 0; i <= category; ++i)
        press(Qt::Key_Right);
    ASSERT_EQ(reply->selectedIndex(), category);
    spin(200);
    screenshot("reply-categories");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ReplyChannelScreen*>(stack->top()); }));
    auto* channels = qobject_cast<ReplyChannelScreen*>(stack->top());
    ASSERT_FALSE(channels->shownChannels().isEmpty());
    press(Qt::Key_Right);
    ASSERT_EQ(channels->selectedIndex(), 0);
    spin(500);  // the logos arrive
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

}  // namespace
}  // namespace vexaro
