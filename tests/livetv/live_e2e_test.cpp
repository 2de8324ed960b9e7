// The contents hub on its live tab against the local provider, on a real window with the media
// engine: which stream and guide requests opening, moving and the full window make, the recent
// list, favourites and the adult gate.

#include "media/player.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/channels/channels_screen.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents_screen/contents_screen.h"
#include "views/setting/widgets/pin_code_widget.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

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

    void openHub() {
        hub = new ContentsScreen(ContentsType::channel, false, hubServices());
        stack->push(hub);
        ASSERT_TRUE(waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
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
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 2; }, 15s)) << openedLivePaths().join(' ').toStdString();
    press(Qt::Key_Down);
    const ChannelModelPtr b = page->shownChannel(2);
    EXPECT_EQ(page->selectedChannel(), b);
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().size() >= 3; }, 15s)) << openedLivePaths().join(' ').toStdString();
    waitUntil([&] { return guides() >= 3; }, 15s);
    spin(1000);
    EXPECT_EQ(openedLivePaths(), (QStringList{livePath(a), livePath(page->shownChannel(1)), livePath(b)}));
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
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");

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

}  // namespace
}  // namespace vexaro
