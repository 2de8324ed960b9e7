// The contents hub on its live tab against the local provider, on a real window with the media
// engine: which stream and guide requests opening, moving and the full window make, the recent
// list, favourites and the adult gate.

#include "blocs/bloc_world.h"
#include "l10n/localization_service.h"
#include "local_services.h"
#include "media/mpv_library.h"
#include "media/player.h"
#include "repositories/content/content_repository.h"
#include "views/setting/parental_lock.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "support/test_support.h"
#include "views/channels/channels_screen.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents_screen/contents_screen.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::runTask;
using testing::spin;
using testing::waitUntil;

constexpr char kUserAgent[] = "VexaroLiveTest/1.0";

class LiveE2eTest : public ::testing::Test {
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

        world = std::make_unique<testing::BlocWorld>();
        util = std::make_unique<UtilRepository>(*world->store.storage);
        UtilRepository::setInstance(util.get());
        views::installParentalLock();
        content = std::make_unique<ContentRepository>(*world->store.storage);
        // The catalogue as the provider lists it.
        testing::FakeContentSource::Answer answer;
        answer.lists.channelCategories = runTask(content->getCategories(ContentsType::channel)).value_or(QList<CategoryModelPtr>{});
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
        stack->push(new kit::Screen);  // the home screen below the hub
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        baseline = provider->actionCount("get_simple_data_table");
    }

    void TearDown() override {
        window.reset();
        spin(50);
        UtilRepository::setInstance(nullptr);
        util.reset();
        content.reset();
        world.reset();
        provider.reset();
        router.reset();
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
        s.live.playback.playerRepository = &world->player;
        s.live.playback.storage = world->store.storage.get();
        s.live.playback.playerConfiguration.audioOutput = "null";
        hub = new ContentsScreen(ContentsType::channel, false, s);
        stack->push(hub);
        ASSERT_TRUE(waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
        page = hub->channelsScreen();
    }

    // For looking at the page: LIVETV_SCREENSHOT_DIR names a folder for pictures of the window.
    void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("LIVETV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(dir + "/" + name + ".png");
    }

    QList<loopback::HttpRequest> streams() const {
        QList<loopback::HttpRequest> out;
        for (const loopback::HttpRequest& r : provider->server().requests())
            if (r.path.startsWith("/live/"))
                out.append(r);
        return out;
    }
    // Distinct stream openings: the engine may read one opening in several ranged requests.
    QStringList openedPaths() const {
        QStringList out;
        for (const auto& r : streams())
            if (out.isEmpty() || out.last() != r.path)
                out << r.path;
        return out;
    }
    QString pathOf(const ChannelModelPtr& c) const {
        return QStringLiteral("/live/vexaro/demo1234/%1.ts").arg(c->id);
    }
    int guides() const { return provider->actionCount("get_simple_data_table") - baseline; }

    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        ASSERT_TRUE(world->settle());
        spin(120);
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
    EXPECT_EQ(openedPaths(), QStringList{pathOf(a)});
    EXPECT_EQ(streams().first().header("user-agent"), QByteArray(kUserAgent));
    EXPECT_EQ(guides(), 1);

    // Right on the first-load row: the full window on the same stream.
    press(Qt::Key_Right);
    ASSERT_TRUE(page->fullWindow());
    EXPECT_TRUE(hub->appBarHidden());
    spin(500);
    EXPECT_EQ(openedPaths().size(), 1);
    press(Qt::Key_Escape);
    ASSERT_FALSE(page->fullWindow());
    EXPECT_EQ(stack->top(), hub.data());

    // Two rows down, a moment on each: one stream and one guide request each.
    press(Qt::Key_Down);
    EXPECT_EQ(page->selectedChannel(), page->shownChannel(1));
    ASSERT_TRUE(waitUntil([&] { return openedPaths().size() >= 2; }, 15s)) << openedPaths().join(' ').toStdString();
    press(Qt::Key_Down);
    const ChannelModelPtr b = page->shownChannel(2);
    EXPECT_EQ(page->selectedChannel(), b);
    ASSERT_TRUE(waitUntil([&] { return openedPaths().size() >= 3; }, 15s)) << openedPaths().join(' ').toStdString();
    waitUntil([&] { return guides() >= 3; }, 15s);
    spin(1000);
    EXPECT_EQ(openedPaths(), (QStringList{pathOf(a), pathOf(page->shownChannel(1)), pathOf(b)}));
    EXPECT_EQ(guides(), 3);

    // The selected row again: the full window, no new stream.
    press(Qt::Key_Return);
    ASSERT_TRUE(page->fullWindow());
    spin(500);
    EXPECT_EQ(openedPaths().size(), 3);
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

TEST_F(LiveE2eTest, FavouriteHeartAndCountAndTheAdultGate) {
    openHub();
    ASSERT_TRUE(waitUntil([&] { return !streams().isEmpty(); }, 15s));
    const int before = page->categoryModel()->countOf("favorites");
    page->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedChannel()->liked; });
    EXPECT_TRUE(page->selectedChannel()->liked);
    EXPECT_EQ(page->categoryModel()->countOf("favorites"), before + 1);
    EXPECT_TRUE(page->channelModel()->data(page->channelModel()->index(0), live::LikedRole).toBool());

    int adult = -1;
    for (int i = 0; i < page->shownCategories().size(); ++i)
        if (UtilRepository::isAdult(page->shownCategories()[i]->title))
            adult = i;
    ASSERT_GE(adult, 0);
    const int opened = openedPaths().size();
    page->requestCategory(adult);
    PinCodeWidget* pin = window->findChild<PinCodeWidget*>();
    ASSERT_TRUE(pin);
    spin(800);
    EXPECT_NE(page->selectedCategory()->id, page->shownCategories()[adult]->id);
    EXPECT_EQ(openedPaths().size(), opened);  // nothing of it plays before the PIN
    pin->submit(util->getLockCode());
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedCategory()->id == page->shownCategories()[adult]->id; });
    ASSERT_EQ(page->selectedCategory()->id, page->shownCategories()[adult]->id);
    ASSERT_GT(page->shownChannelCount(), 0);
    page->requestChannel(0);
    ASSERT_TRUE(waitUntil([&] { return openedPaths().size() > opened; }, 15s));
    EXPECT_EQ(openedPaths().last(), pathOf(page->shownChannel(0)));

    // Another tab pauses the live player; nothing of it plays behind the grid.
    ASSERT_TRUE(waitUntil([&] { return hub->livePlayer()->state().playing; }, 15s));
    hub->tab(1)->click();
    EXPECT_EQ(hub->contentType(), ContentsType::movie);
    EXPECT_TRUE(waitUntil([&] { return !hub->livePlayer()->state().playing; }, 5s));
    spin(500);
    EXPECT_FALSE(hub->livePlayer()->state().playing);
}

}  // namespace
}  // namespace vexaro
