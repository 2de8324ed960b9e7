// The hub's three pages opened for the first time on a catalogue large enough that their index
// is made on a worker (20,000 items and more of each list), driven by keys on a real window: each
// page shows its loading view meanwhile (the live page when its channels are sorted) and keeps the
// keyboard (Escape leaves), then hands it to its lists when they appear (Down moves, Escape leaves). A page opened again while the index is
// still being made gets its lists too.
//
// The provider's normal catalogue, each list copied over under fresh ids up to 20,000 items: the
// provider's large one (300,000 movies) takes about a minute to load on a busy machine, and the
// page takes the same path from 20,000 on.

#include "repositories/storage/storage_repository.h"
#include "shared/kit/lazy_list_view.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/channels/channels_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents_screen/contents_screen.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

// The size from which the pages make their index on a worker.
constexpr int kLarge = 20000;

// `list` repeated under fresh ids (in the same categories) until it holds at least `size` items.
template <typename T>
QList<std::shared_ptr<T>> grown(const QList<std::shared_ptr<T>>& list, int size) {
    QList<std::shared_ptr<T>> out = list;
    for (int k = 1; !list.isEmpty() && out.size() < size; ++k)
        for (const auto& item : list) {
            auto copy = std::make_shared<T>(*item);
            copy->id += QStringLiteral("-%1").arg(k);
            out << copy;
        }
    return out;
}

class LargeCatalogueE2eTest : public testing::ProviderWorldTest {
protected:
    void SetUp() override {
        Options options;
        options.lists = {ContentsType::channel, ContentsType::movie, ContentsType::series};
        options.defaultLocator = true;
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        M3UCatalogue lists = repositories->catalogue;
        lists.channels = grown(lists.channels, kLarge);
        lists.movies = grown(lists.movies, kLarge);
        lists.series = grown(lists.series, kLarge);
        testing::FakeContentSource::Answer answer;
        answer.lists = lists;
        world->source.answers = {answer};
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
        ASSERT_GE(world->content().state().movies.size(), kLarge);
        ASSERT_GE(world->content().state().series.size(), kLarge);
        ASSERT_GE(world->content().state().channels.size(), kLarge);
        // The pointer off the window: a row under it would be selected by hover.
        QCursor::setPos(1919, 1079);
    }

    ContentsScreen* push(ContentsType type) {
        ContentsServices s = hubServices();
        s.catalog = repositories->catalogServices();
        s.catalog.openUrl = [](const QUrl&) {};
        auto* hub = new ContentsScreen(type, false, s);
        stack->push(hub);
        return hub;
    }

    bool leaves(QPointer<ContentsScreen> hub) {
        press(Qt::Key_Escape);
        return waitUntil([&] { return hub.isNull() && stack->depth() == 1; }, 10s);
    }

    static bool holds(const QWidget* w) { return QApplication::focusWidget() == w; }
    static std::string focusName() {
        const QWidget* w = QApplication::focusWidget();
        return w ? std::string(w->metaObject()->className()) + " " + w->objectName().toStdString()
                 : "none";
    }
};

TEST_F(LargeCatalogueE2eTest, EachPageTakesTheKeysWhenItsListsAppear) {
    // Movies: the loading view holds the keyboard, and Escape leaves from it.
    QPointer<ContentsScreen> hub = push(ContentsType::movie);
    auto* page = hub->findChild<ContentScreen*>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->showsLoading());
    ASSERT_TRUE(waitUntil([&] { return holds(page) || page->categoryView()->hasFocus(); }));
    ASSERT_TRUE(leaves(hub));

    // Opened again, before or after the index is in: the lists come and take the keyboard.
    hub = push(ContentsType::movie);
    page = hub->findChild<ContentScreen*>();
    ASSERT_TRUE(
        waitUntil([&] { return !page->showsLoading() && page->shownItemCount() > 0; }, 40s));
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    const int first = page->categoryIndex();
    press(Qt::Key_Down);
    EXPECT_EQ(page->categoryIndex(), first + 1);
    ASSERT_TRUE(leaves(hub));

    // Series: the first open waits on the loading view, then Down moves in the categories.
    hub = push(ContentsType::series);
    page = hub->findChild<ContentScreen*>();
    EXPECT_TRUE(page->showsLoading());
    ASSERT_TRUE(
        waitUntil([&] { return !page->showsLoading() && page->shownItemCount() > 0; }, 40s));
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    const int firstSeries = page->categoryIndex();
    press(Qt::Key_Down);
    EXPECT_EQ(page->categoryIndex(), firstSeries + 1);
    ASSERT_TRUE(leaves(hub));

    // Live: the same, in an order the channel index is made for (the provider's needs none).
    world->store.storage->saveCoreData("sort-channel-type", "a-z");
    hub = push(ContentsType::channel);
    ChannelsScreen* live = hub->channelsScreen();
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->showsLoading());
    ASSERT_TRUE(
        waitUntil([&] { return !live->showsLoading() && live->shownChannelCount() > 0; }, 40s));
    ASSERT_TRUE(waitUntil([&] { return live->categoryView()->hasFocus(); })) << focusName();
    const int category = live->categoryIndex() < 0 ? 0 : live->categoryIndex();
    press(Qt::Key_Down);
    EXPECT_EQ(live->categoryIndex(), category + 1);
    spin(100);
    ASSERT_TRUE(leaves(hub));
}

// Arrows pressed while the Movies page makes its index are all kept: eight Rights from the
// categories end on tile 7, as on a page already loaded.
TEST_F(LargeCatalogueE2eTest, EveryArrowPressedWhileThePageLoadsMoves) {
    QPointer<ContentsScreen> hub = push(ContentsType::movie);
    auto* page = hub->findChild<ContentScreen*>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return holds(page) || page->categoryView()->hasFocus(); }));
    ASSERT_TRUE(page->showsLoading()) << "the index was made before the keys could come";
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_TRUE(page->showsLoading()) << "the index was made before the keys were all in";
    ASSERT_TRUE(
        waitUntil([&] { return !page->showsLoading() && page->shownItemCount() > 0; }, 40s));
    EXPECT_TRUE(waitUntil([&] { return page->tileIndex() == 7; })) << page->tileIndex();
    ASSERT_TRUE(leaves(hub));
}

}  // namespace
}  // namespace vexaro
