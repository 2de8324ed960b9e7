// The live TV page and the contents hub over live holders and a real store: selection by keys
// and clicks, the guide, the full window, the recent list, favourites, the adult gate, and the
// hub's tabs, focus positions and leaving.

#include "widgets/widgets_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_service.h"
#include "media/player.h"
#include "repositories/storage/storage_repository.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/normal_btn.h"
#include "views/channels/channel_player.h"
#include "views/channels/channels_screen.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/channels/widgets/program_item.h"
#include "views/contents_screen/contents_screen.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"

#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <map>
#include <utility>

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

CategoryModelPtr cat(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

ChannelModelPtr chan(const char* id, const char* title, const char* category) {
    auto c = std::make_shared<ChannelModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->categoryId = QLatin1String(category);
    return c;
}

QCoro::Task<ProgramGuide> answerAfter(ProgramGuide guide, int delayMs) {
    if (delayMs > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    co_return guide;
}

// A guide whose `onAirAt`-th of `count` programmes is on air now; titles "P0", "P1"... in Base64.
ProgramGuide guideOf(int count, int onAirAt) {
    ProgramGuide g;
    g.listed = true;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<ProgramModel>();
        p->id = QString::number(i);
        p->title = QString::fromLatin1(QStringLiteral("P%1").arg(i).toUtf8().toBase64());
        const qint64 start = now + (i - onAirAt) * 1800 - 900;
        p->start = QString::number(start);
        p->stop = QString::number(start + 1800);
        g.programs << p;
        if (i == onAirAt)
            g.currentProgram = p;
    }
    return g;
}

kit::KeyPress key(quint32 usage) { return kit::KeyPress{usage, 0, {}, {}}; }

class LivePageTest : public testing::WidgetWorld {
protected:
    void SetUp() override {
        WidgetWorld::SetUp();
        AppConstants::CHANNEL_AUTO_PLAY = true;
        M3UCatalogue lists;
        lists.channelCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                                << cat("favorites", "Favorites") << cat("10", "News")
                                << cat("30", "Adult Zone");
        lists.channels << chan("1", "One", "10") << chan("2", "Two", "10")
                       << chan("3", "Three", "10") << chan("4", "Night", "30")
                       << chan("5", "XXX Five", "10");
        world->source.answers.push_back({lists});
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
        player = std::make_unique<media::Player>();
    }
    void TearDown() override {
        delete page;
        player.reset();
        WidgetWorld::TearDown();
    }

    LivePageServices services() {
        LivePageServices s;
        s.bloc = &world->content();
        s.storage = world->store.storage.get();
        s.util = util.get();
        s.guideTimeout = std::chrono::milliseconds(guideTimeoutMs);
        s.guide = [this](QString id) {
            guideCalls << id;
            return answerAfter(guides.count(id) ? guides[id] : ProgramGuide{},
                               delays.count(id) ? delays[id] : 0);
        };
        s.playback.playerRepository = &world->player;
        s.playback.storage = world->store.storage.get();
        s.playback.makeVideoView = [](std::shared_ptr<VideoController>, VideoViewOptions,
                                      QWidget* parent) { return new QWidget(parent); };
        return s;
    }

    void open() {
        ChannelsScreen::Callbacks callbacks;
        callbacks.onFullScreen = [this](bool on) { fullScreenCalls << on; };
        callbacks.onBack = [this] { ++backs; };
        page = new ChannelsScreen(player.get(), false, callbacks, services(), window.get());
        page->resize(window->size());
        page->show();
        spin(60);
    }

    QStringList shownIds() const {
        QStringList out;
        for (int i = 0; i < page->shownChannelCount(); ++i)
            out << page->shownChannel(i)->id;
        return out;
    }
    QString selectedId() const {
        return page->selectedChannel() ? page->selectedChannel()->id : QString();
    }
    // The full window's player shows its first picture (no stream plays here).
    void pictured() {
        ChannelPlayer* full = page->fullWindowPlayer();
        ASSERT_TRUE(full && full->params().onPicture);
        full->params().onPicture();
    }

    void press(quint32 usage) {
        page->handleKeyboard(key(usage));
        ASSERT_TRUE(world->settle());
        spin(60);
    }

    PinCodeWidget* pinPrompt() const { return window->findChild<PinCodeWidget*>(); }
    // The prompt on screen now (a closed one may wait for its deletion).
    PinCodeWidget* openPin() const {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    }

    std::unique_ptr<media::Player> player;
    QPointer<ChannelsScreen> page;
    QStringList guideCalls;
    std::map<QString, ProgramGuide> guides;
    std::map<QString, int> delays;
    int guideTimeoutMs = 5000;
    QList<bool> fullScreenCalls;
    int backs = 0;
};

TEST_F(LivePageTest, FirstLoadSelectsAllAndItsFirstChannelWithOneGuideRequest) {
    guides["1"] = guideOf(30, 4);
    open();
    EXPECT_EQ(page->selectedCategory()->id, "all");
    EXPECT_EQ(page->categoryIndex(), 1);
    EXPECT_EQ(shownIds(), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(selectedId(), "1");
    EXPECT_EQ(guideCalls, QStringList{"1"});
    ASSERT_TRUE(waitUntil([&] { return page->guideLoaded(); }));
    // Ten held from the one on air, four shown, the first amber.
    EXPECT_EQ(page->programRows().size(), 10);
    EXPECT_EQ(page->selectedChannel()->programs.size(), 10);
    const auto rows = page->programBox()->findChildren<ProgramItem*>();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0]->current());
    EXPECT_FALSE(rows[1]->current());
    EXPECT_EQ(rows[0]->titleText(), "P4");
    EXPECT_EQ(rows[3]->titleText(), "P7");
    EXPECT_TRUE(rows[0]->timeText().contains(" - "));
    // Nothing is sent to the holder by the first load.
    EXPECT_EQ(world->content().state().selectedChannelIndex, -1);
    // Category counts over the whole catalogue.
    EXPECT_EQ(page->categoryModel()->countOf("all"), 5);
    EXPECT_EQ(page->categoryModel()->countOf("10"), 4);
}

TEST_F(LivePageTest, KeysMoveThroughChannelsAndReselectingOpensTheFullWindow) {
    open();
    press(
        kit::hid::kRight);  // the first-load row is the selected channel's: straight to full window
    EXPECT_TRUE(page->fullWindow());
    EXPECT_EQ(fullScreenCalls, QList<bool>{true});
    page->closeFullWindow();
    spin(60);
    EXPECT_FALSE(page->fullWindow());
    EXPECT_EQ(fullScreenCalls, (QList<bool>{true, false}));

    guideCalls.clear();
    AppConstants::RETRY_COUNT = 2;
    press(kit::hid::kDown);
    press(kit::hid::kDown);
    EXPECT_EQ(selectedId(), "3");
    EXPECT_EQ(page->channelIndex(), 2);
    EXPECT_EQ(guideCalls, (QStringList{"2", "3"}));
    EXPECT_EQ(AppConstants::RETRY_COUNT, 0);
    EXPECT_EQ(world->content().state().selectedChannelIndex, 2);

    AppConstants::RETRY_COUNT = 1;
    press(kit::hid::kEnter);  // the selected row again
    EXPECT_TRUE(page->fullWindow());
    EXPECT_EQ(guideCalls, (QStringList{"2", "3"}));
    EXPECT_EQ(AppConstants::RETRY_COUNT, 1);
    // The bar's keys do not move the list underneath.
    press(kit::hid::kDown);
    press(kit::hid::kUp);
    EXPECT_EQ(page->channelIndex(), 2);

    press(kit::hid::kLeft);  // nothing in the full window
    EXPECT_FALSE(page->inCategories());
}

TEST_F(LivePageTest, MouseClickSelectsAndASecondClickOpensTheFullWindowHoverOnlyLightsUp) {
    open();
    kit::LazyListView* channels = page->channelView();
    const QPoint row2 = channels->visualRect(channels->model()->index(2, 0)).center();
    QTest::mouseMove(channels->viewport(), row2);
    spin(20);
    EXPECT_EQ(selectedId(), "1");  // hovering selects nothing
    QTest::mouseClick(channels->viewport(), Qt::LeftButton, {}, row2);
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(selectedId(), "3");
    EXPECT_FALSE(page->fullWindow());
    QTest::mouseClick(channels->viewport(), Qt::LeftButton, {}, row2);
    EXPECT_TRUE(page->fullWindow());
    page->closeFullWindow();
    waitUntil([&] { return !page->fullWindow(); });

    kit::LazyListView* categories = page->categoryView();
    const QPoint news = categories->visualRect(categories->model()->index(3, 0)).center();
    QTest::mouseClick(categories->viewport(), Qt::LeftButton, {}, news);
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedCategory() && page->selectedCategory()->id == "10"; });
    EXPECT_EQ(page->selectedCategory()->id, "10");
    EXPECT_TRUE(page->programRows().isEmpty());
    EXPECT_EQ(selectedId(), "3");  // the preview stays until another channel is chosen
}

TEST_F(LivePageTest, OneEscapeLeavesOnlyTheFullWindow) {
    kit::KeyRouter router;
    open();
    page->requestChannel(0);  // opens the full window on the first-load channel
    ASSERT_TRUE(page->fullWindow());
    ASSERT_TRUE(page->fullWindowPlayer());
    // The bar's own listener closes the full window; the page must not take the same Escape.
    QWidget* inner = page->fullWindowPlayer();
    page->fullWindowPlayer()->params().onBack();
    kit::KeyRouter::dispatch(inner, key(kit::hid::kEscape));
    EXPECT_FALSE(page->fullWindow());
    EXPECT_EQ(backs, 0);
    spin(30);
    kit::KeyRouter::dispatch(page, key(kit::hid::kEscape));
    EXPECT_EQ(backs, 1);
    kit::KeyRouter::dispatch(page, key(kit::hid::kEscape));
    EXPECT_EQ(backs, 1);  // one Escape leaves once
}

// A channel joins the recent list when its full window shows a picture, not when it opens.
TEST_F(LivePageTest, FullWindowOnAThenBThenAKeepsBFirst) {
    open();
    page->requestChannel(0);  // A
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored("watched-channels"), "");
    pictured();
    page->closeFullWindow();
    page->requestChannel(1);  // B
    page->requestChannel(1);
    pictured();
    page->closeFullWindow();
    page->requestChannel(0);
    page->requestChannel(0);
    pictured();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored("watched-channels"), "2,1");
    EXPECT_TRUE(page->selectedChannel()->watched);
}

// A skip records by the same rule as the full window: an adult-named channel reached by the
// player's next button stays out of the recent list, a plain one joins it.
TEST_F(LivePageTest, RecentListSkipsAdultNamesOnEveryPath) {
    open();
    page->requestCategory(3);  // News: One, Two, Three, XXX Five
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return shownIds() == QStringList{"1", "2", "3", "5"}; });
    ASSERT_EQ(shownIds(), (QStringList{"1", "2", "3", "5"}));
    page->requestChannel(2);
    page->onSkip(true);  // onto XXX Five: its PIN first
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(selectedId(), "3");
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(selectedId(), "5");
    EXPECT_EQ(world->stored("watched-channels"), "");
    page->requestChannel(3);  // its PIN again (it opened one action), then the full window
    ASSERT_TRUE(openPin());
    openPin()->submit(util->getLockCode());
    ASSERT_TRUE(page->fullWindow());  // which records nothing either, picture or not
    pictured();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored("watched-channels"), "");
    page->onSkip(true);  // the last row: nothing
    EXPECT_EQ(selectedId(), "5");
    page->onSkip(false);  // back onto Three: recorded once it shows a picture
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored("watched-channels"), "");
    pictured();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(selectedId(), "3");
    EXPECT_EQ(world->stored("watched-channels"), "3");
}

// With nothing focused, Enter re-selects the current row, and that goes through the PIN like
// the arrow keys: here the only row left by the search is an adult-named channel.
TEST_F(LivePageTest, FocusRecoveryOntoALockedRowAsksForThePin) {
    open();
    page->requestCategory(3);  // News
    page->requestChannel(0);   // One
    ASSERT_TRUE(world->settle());
    world->content().searchTitle(true, "five");
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return shownIds() == QStringList{"5"}; });
    ASSERT_EQ(shownIds(), QStringList{"5"});
    ASSERT_FALSE(page->inCategories());
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    press(kit::hid::kEnter);
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(selectedId(), "1");
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(selectedId(), "5");
}

// The PIN opens the one action it was asked for: the same channel asks again the next time.
TEST_F(LivePageTest, APinUnlocksOnlyTheActionItWasAskedFor) {
    open();
    page->requestChannel(3);  // Night, of the adult category, while "all" is selected
    ASSERT_TRUE(pinPrompt());
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(world->settle());
    ASSERT_EQ(selectedId(), "4");
    page->requestChannel(0);
    ASSERT_TRUE(world->settle());
    ASSERT_EQ(selectedId(), "1");
    spin(60);
    ASSERT_FALSE(openPin());
    page->requestChannel(3);
    ASSERT_TRUE(openPin());
    EXPECT_EQ(selectedId(), "1");
}

TEST_F(LivePageTest, AdultCategoryAsksForThePinBeforeAnythingOfItPlays) {
    open();
    page->requestCategory(4);  // "Adult Zone"
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(page->selectedCategory()->id, "all");
    pinPrompt()->submit("9999");  // wrong: stays locked
    EXPECT_EQ(page->selectedCategory()->id, "all");
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedCategory() && page->selectedCategory()->id == "30"; });
    EXPECT_EQ(page->selectedCategory()->id, "30");
    EXPECT_EQ(shownIds(), QStringList{"4"});
    // The PIN of the category covers its channels.
    guideCalls.clear();
    page->requestChannel(0);
    EXPECT_EQ(selectedId(), "4");
    EXPECT_EQ(guideCalls, QStringList{"4"});
}

TEST_F(LivePageTest, AdultChannelByClickOrKeyWaitsForThePin) {
    open();
    // "Night" lives in the adult category although "all" is selected.
    page->requestChannel(3);
    ASSERT_TRUE(pinPrompt());
    EXPECT_EQ(selectedId(), "1");
    EXPECT_EQ(guideCalls, QStringList{"1"});
}

// A category search left the category index where it was, so the selection could land on an
// adult category with no PIN asked; the selection now follows the ids.
TEST_F(LivePageTest, CategorySearchNeverLandsOnALockedCategory) {
    open();
    page->requestCategory(3);  // News
    page->requestChannel(1);   // Two
    ASSERT_TRUE(world->settle());
    world->content().searchTitle(false, "zone");
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->shownCategories().size() == 1; });
    EXPECT_EQ(page->shownCategories().size(), 1);
    EXPECT_EQ(page->selectedCategory()->id, "10");  // kept, not moved onto "Adult Zone"
    EXPECT_EQ(page->shownChannelCount(), 0);
    world->content().searchTitle(false, "");
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return selectedId() == "2" && page->channelIndex() == 1; });
    EXPECT_EQ(page->selectedCategory()->id, "10");
    EXPECT_EQ(selectedId(), "2");
    EXPECT_EQ(page->channelIndex(), 1);
}

TEST_F(LivePageTest, ChannelSearchAndSortKeepTheSelectedChannel) {
    world->store.storage->saveCoreData("sort-channel-type", "z-a");
    open();
    EXPECT_EQ(shownIds(),
              (QStringList{"5", "2", "3", "1", "4"}));  // XXX Five, Two, Three, One, Night
    page->requestChannel(2);                            // Three
    world->content().searchTitle(true, "t");
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return shownIds() == QStringList{"2", "3", "4"}; });
    EXPECT_EQ(shownIds(), (QStringList{"2", "3", "4"}));
    EXPECT_EQ(page->channelIndex(), 1);
    EXPECT_EQ(page->channelModel()->data(page->channelModel()->index(1), kit::BadgeRole).toString(),
              "2");
}

TEST_F(LivePageTest, AReloadedCatalogueKeepsTheSelectionOnTheNewModels) {
    open();
    page->requestChannel(2);
    ASSERT_TRUE(world->settle());
    const ChannelModelPtr before = page->selectedChannel();
    M3UCatalogue lists;
    lists.channelCategories = world->content().state().channelCategories;
    for (const ChannelModelPtr& c : world->content().state().channels)
        lists.channels << chan(c->id.toLatin1().constData(), c->title.toLatin1().constData(),
                               c->categoryId.toLatin1().constData());
    world->source.answers = {{lists}};
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedChannel() && page->selectedChannel() != before; });
    ASSERT_TRUE(page->selectedChannel());
    EXPECT_EQ(page->selectedChannel()->id, before->id);
    EXPECT_NE(page->selectedChannel(), before);
    EXPECT_EQ(page->selectedChannel(), page->shownChannel(page->channelIndex()));
}

TEST_F(LivePageTest, LateGuideAnswersAreDroppedAndASlowGuideTimesOut) {
    guides["1"] = guideOf(5, 0);
    delays["1"] = 300;
    guides["2"] = guideOf(5, 1);
    delays["2"] = 50;
    guideTimeoutMs = 150;
    open();
    page->requestChannel(1);  // before the first answer
    EXPECT_EQ(selectedId(), "2");
    ASSERT_TRUE(waitUntil([&] { return page->guideLoaded(); }));
    ASSERT_FALSE(page->programRows().isEmpty());
    EXPECT_EQ(page->programRows().first()->id, "1");
    spin(400);  // channel 1's answer arrives now and is dropped
    EXPECT_EQ(page->programRows().first()->id, "1");
    EXPECT_TRUE(page->shownChannel(0)->programs.isEmpty());

    delays["3"] = 10'000;  // never in time
    guides["3"] = guideOf(5, 0);
    page->requestChannel(2);
    EXPECT_EQ(selectedId(), "3");  // the switch does not wait for the guide
    EXPECT_FALSE(page->guideLoaded());
    ASSERT_TRUE(waitUntil([&] { return page->guideLoaded(); }, std::chrono::milliseconds(1000)));
    EXPECT_TRUE(page->programRows().isEmpty());
}

TEST_F(LivePageTest, FavouriteTogglesTheHeartAndTheCount) {
    open();
    EXPECT_EQ(page->categoryModel()->countOf("favorites"), 0);
    page->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->selectedChannel()->liked; });
    EXPECT_TRUE(page->selectedChannel()->liked);
    EXPECT_EQ(world->stored("favorite-channels"), "1");
    EXPECT_EQ(page->categoryModel()->countOf("favorites"), 1);
    EXPECT_TRUE(
        page->channelModel()->data(page->channelModel()->index(0), live::LikedRole).toBool());
    page->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return !page->selectedChannel()->liked; });
    EXPECT_FALSE(page->selectedChannel()->liked);
    EXPECT_EQ(page->categoryModel()->countOf("favorites"), 0);
}

TEST_F(LivePageTest, EveryCategoryHiddenLeavesBothListsAndThePaneEmpty) {
    world->put("locked-channels", "recent,all,favorites,10,30");
    open();
    EXPECT_TRUE(page->shownCategories().isEmpty());
    EXPECT_EQ(page->shownChannelCount(), 0);
    EXPECT_EQ(page->selectedChannel(), nullptr);
    EXPECT_TRUE(guideCalls.isEmpty());
}

TEST_F(LivePageTest, EmptyPlaylistAndLoadingViews) {
    world->source.answers.clear();
    world->source.answers.push_back({M3UCatalogue{}, 200});
    open();
    world->content().loadContents();
    ASSERT_TRUE(waitUntil([&] { return page->showsLoading(); }));
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->showsNoContent(); });
    EXPECT_TRUE(page->showsNoContent());
    auto* notice = page->findChild<PlaylistNoContentView*>();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->failed());
    // A provider that could not be read says so and offers a reload.
    world->source.answers.clear();
    world->source.answers.push_back({M3UCatalogue{}, 0, false, true});
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return page->showsNoContent() && notice->failed(); });
    EXPECT_TRUE(page->showsNoContent());
    EXPECT_TRUE(notice->failed());
    EXPECT_TRUE(notice->reloadButton()->isVisibleTo(page));
    press(kit::hid::kEscape);
    EXPECT_EQ(backs, 1);
}

// Keeps the page's index worker busy until let go, so an index asked for meanwhile waits.
class PoolHold {
public:
    PoolHold() : m_count(ChannelsScreen::indexPool().maxThreadCount()) {
        for (int i = 0; i < m_count; ++i)
            ChannelsScreen::indexPool().start([release = m_release] { release->acquire(); });
    }
    ~PoolHold() { letGo(); }
    void letGo() { m_release->release(std::exchange(m_count, 0)); }

private:
    int m_count;
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

// A list large enough that the page makes its search texts and orders in the background: while
// they are not in, a key or the stored order never makes them on the UI thread; the newest text
// is derived once they are.
TEST_F(LivePageTest, ALargeListWaitsForItsIndexInsteadOfMakingItOnTheUiThread) {
    constexpr int kCount = 20000;
    M3UCatalogue lists;
    lists.channelCategories = world->content().state().channelCategories;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray id = QByteArray::number(i + 1);
        const QByteArray title = (i % 7 == 0 ? "Xtra " : "Chan ") + QByteArray::number(kCount - i);
        lists.channels << chan(id.constData(), title.constData(), "10");
    }
    world->source.answers = {{lists}};
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    const live::ChannelIndex& index = live::ChannelIndex::shared();

    {
        SCOPED_TRACE("a search typed before the index is in");
        PoolHold hold;
        open();
        ASSERT_TRUE(waitUntil([&] { return page->shownChannelCount() == kCount; }));
        world->content().searchTitle(true, "x");
        world->content().searchTitle(true, "xt");
        ASSERT_TRUE(world->settle());
        ASSERT_EQ(world->content().state().searchTitle, "xt");
        spin(50);
        EXPECT_FALSE(index.ready());
        EXPECT_EQ(page->shownChannelCount(), kCount);  // what was shown stays until the index is in
        hold.letGo();
        ASSERT_TRUE(waitUntil([&] { return page->shownChannelCount() == (kCount + 6) / 7; }));
        for (int row : {0, 1, page->shownChannelCount() - 1})
            EXPECT_TRUE(page->shownChannel(row)->title.startsWith("Xtra")) << row;
        delete page;
    }
    {
        SCOPED_TRACE("a stored order on the first load");
        world->content().searchTitle(true, "");
        ASSERT_TRUE(world->settle());
        world->store.storage->saveCoreData("sort-channel-type", "z-a");
        PoolHold hold;
        open();
        EXPECT_TRUE(page->showsLoading());
        EXPECT_FALSE(index.readyFor(false, live::ChannelSort::zToA));
        hold.letGo();
        ASSERT_TRUE(waitUntil([&] { return page->shownChannelCount() == kCount; }));
        EXPECT_FALSE(page->showsLoading());
        EXPECT_EQ(page->shownChannel(0)->title, "Xtra 9997");
        EXPECT_EQ(page->shownChannel(kCount - 1)->title, "Chan 10");
        EXPECT_EQ(page->selectedChannel(), page->shownChannel(0));
    }
}

TEST_F(LivePageTest, AutoPlayOffKeepsThePreviewBlackUntilAChoice) {
    AppConstants::CHANNEL_AUTO_PLAY = false;
    open();
    ASSERT_TRUE(page->previewPlayer());
    EXPECT_TRUE(page->previewPlayer()->showsBlackBox());
    QTest::mouseClick(page->previewArea(), Qt::LeftButton);
    EXPECT_FALSE(page->fullWindow());
    page->requestChannel(1);
    EXPECT_TRUE(AppConstants::CHANNEL_AUTO_PLAY);
    EXPECT_FALSE(page->previewPlayer()->showsBlackBox());
    QTest::mouseClick(page->previewArea(), Qt::LeftButton);
    EXPECT_TRUE(page->fullWindow());
}

// Enter in the category search box gives the keyboard back to the category list, so the
// arrows go on working without a click.
TEST_F(LivePageTest, EnterInTheSearchBoxHandsTheKeysBackToTheList) {
    kit::KeyRouter router;
    open();
    QLineEdit* edit = page->searchView()->lineEdit();
    edit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
    QTest::keyClick(edit, Qt::Key_Return);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, page->categoryView());
    const int before = page->categoryIndex();
    kit::KeyRouter::dispatch(focused, key(kit::hid::kDown));
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(page->categoryIndex(), before + 1);
}

// A channel name too long for its row scrolls sideways while the pointer is over the row, and
// stands still otherwise.
TEST_F(LivePageTest, LongChannelNameScrollsOnlyUnderThePointer) {
    world->content().state().channels[1]->title =
        "Two: a channel with a name far too long for the width of any row of this list at all";
    open();
    kit::LazyListView* view = page->channelView();
    ASSERT_GE(page->shownChannelCount(), 2);
    ASSERT_EQ(page->shownChannel(1)->id, "2");
    const QRect row = view->visualRect(view->model()->index(1, 0));
    auto shot = [&] { return view->viewport()->grab(row).toImage(); };
    const QImage still = shot();
    spin(300);
    EXPECT_EQ(shot(), still);

    QTest::mouseMove(view->viewport(), row.center());
    ASSERT_TRUE(waitUntil([&] { return view->hoveredRow() == 1; }));
    auto* delegate = qobject_cast<live::ChannelItemDelegate*>(view->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_TRUE(waitUntil([&] { return delegate->marqueeRow() == 1; }));
    const QImage first = shot();
    EXPECT_TRUE(waitUntil([&] { return shot() != first; }, std::chrono::seconds(2)));

    // A short name under the pointer stays as it is.
    const QRect shortRow = view->visualRect(view->model()->index(0, 0));
    QTest::mouseMove(view->viewport(), shortRow.center());
    ASSERT_TRUE(waitUntil([&] { return view->hoveredRow() == 0; }));
    spin(100);
    EXPECT_EQ(delegate->marqueeRow(), -1);
}

// The category search box's hint follows the language.
TEST_F(LivePageTest, CategorySearchHintFollowsTheLanguage) {
    open();
    QLineEdit* edit = page->searchView()->lineEdit();
    const QString english = edit->placeholderText();
    ASSERT_FALSE(english.isEmpty());
    LocalizationService::instance()->setLanguageCode("de");
    page->retranslate();
    const AppLocalizations* texts = AppLocalizations::of(page);
    ASSERT_TRUE(texts);
    EXPECT_EQ(edit->placeholderText(), texts->search_category());
    EXPECT_NE(edit->placeholderText(), english);
    LocalizationService::instance()->setLanguageCode("en");
}

// ----- the hub -------------------------------------------------------------------------

class HubTest : public LivePageTest {
protected:
    void openHub(ContentsType type, bool fromSearch = false) {
        stack = new kit::RouteStack(window.get());
        stack->resize(window->size());
        stack->show();
        stack->push(new kit::Screen);
        ContentsServices s;
        s.bloc = &world->content();
        s.storage = world->store.storage.get();
        s.makePlayer = [] { return std::make_unique<media::Player>(); };
        s.live = services();
        hub = new ContentsScreen(type, fromSearch, s);
        stack->push(hub);
        spin(100);
    }
    kit::RouteStack* stack = nullptr;
    QPointer<ContentsScreen> hub;
};

TEST_F(HubTest, TabsFocusPositionsAndPages) {
    kit::KeyRouter router;
    openHub(ContentsType::channel);
    ASSERT_TRUE(hub->channelsScreen());
    EXPECT_EQ(hub->focusPosition(), 1);
    kit::KeyRouter::dispatch(hub, key(kit::hid::kTab));
    kit::KeyRouter::dispatch(hub, key(kit::hid::kTab));
    EXPECT_EQ(hub->focusPosition(), 3);
    kit::KeyRouter::dispatch(hub, key(kit::hid::kEnter));
    EXPECT_EQ(hub->contentType(), ContentsType::series);
    EXPECT_EQ(hub->channelsScreen(), nullptr);
    EXPECT_TRUE(hub->tab(2)->highlighted());
    // Series, then the settings gear, the search field, and round to the back button.
    kit::KeyRouter::dispatch(hub, key(kit::hid::kTab));
    EXPECT_EQ(hub->focusPosition(), 5);
    kit::KeyRouter::dispatch(hub, key(kit::hid::kTab));
    EXPECT_EQ(hub->focusPosition(), 4);
    kit::KeyRouter::dispatch(hub, key(kit::hid::kTab));
    EXPECT_EQ(hub->focusPosition(), 0);  // after the search field
    EXPECT_TRUE(hub->backButton()->highlighted());
    hub->tab(0)->click();
    EXPECT_EQ(hub->contentType(), ContentsType::channel);
    EXPECT_TRUE(hub->channelsScreen());
    EXPECT_EQ(hub->focusPosition(), 1);
}

TEST_F(HubTest, DownFromTheAppBarGoesBackIntoThePage) {
    kit::KeyRouter router;
    openHub(ContentsType::channel);
    kit::KeyRouter::dispatch(hub, key(kit::hid::kTab));  // position 2: the keyboard is on a tab
    waitUntil([&] { return hub->appBar()->isAncestorOf(QApplication::focusWidget()); });
    ASSERT_TRUE(hub->appBar()->isAncestorOf(QApplication::focusWidget()));
    kit::KeyRouter::dispatch(QApplication::focusWidget(), key(kit::hid::kDown));
    EXPECT_EQ(hub->focusPosition(), 1);
    EXPECT_EQ(QApplication::focusWidget(), hub->channelsScreen()->categoryView());
    // An Enter meant for the page does not switch the hub's page.
    kit::KeyRouter::dispatch(QApplication::focusWidget(), key(kit::hid::kEnter));
    EXPECT_EQ(hub->contentType(), ContentsType::channel);
}

// Enter in the hub's search box puts the keyboard back into the page.
TEST_F(HubTest, EnterInTheSearchBoxGoesBackIntoThePage) {
    kit::KeyRouter router;
    openHub(ContentsType::channel);
    QLineEdit* edit = hub->searchView()->lineEdit();
    hub->changeFocus(4);
    ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), hub->channelsScreen()->categoryView());
    EXPECT_EQ(hub->focusPosition(), 1);
}

// The full window's keys are its bar's: an Enter there does not also run the tab the hub's
// focus position rests on (here Movies, after hovering it).
TEST_F(HubTest, KeysOfTheFullWindowNeverActOnTheHub) {
    openHub(ContentsType::channel);
    hub->changeFocus(2);
    hub->channelsScreen()->requestChannel(0);
    ASSERT_TRUE(hub->channelsScreen()->fullWindow());
    for (quint32 usage : {kit::hid::kEnter, kit::hid::kTab, kit::hid::kEnter})
        kit::KeyRouter::dispatch(hub, key(usage));
    EXPECT_EQ(hub->contentType(), ContentsType::channel);
    EXPECT_TRUE(hub->channelsScreen() && hub->channelsScreen()->fullWindow());
    EXPECT_EQ(hub->focusPosition(), 2);
}

TEST_F(HubTest, FullWindowHidesTheAppBar) {
    openHub(ContentsType::channel);
    hub->channelsScreen()->requestChannel(0);
    EXPECT_TRUE(hub->appBarHidden());
    EXPECT_FALSE(hub->appBar()->isVisible());
    hub->channelsScreen()->closeFullWindow();
    EXPECT_FALSE(hub->appBarHidden());
}

TEST_F(HubTest, LeavingResetsSelectionAndSearchesAndRestoresAutoPlay) {
    world->store.storage->saveCoreData("channel-auto-play", "0");
    openHub(ContentsType::channel);
    EXPECT_FALSE(AppConstants::CHANNEL_AUTO_PLAY);
    hub->channelsScreen()->requestChannel(1);
    world->content().searchTitle(true, "o");
    world->content().searchTitle(false, "n");
    ASSERT_TRUE(world->settle());
    EXPECT_TRUE(AppConstants::CHANNEL_AUTO_PLAY);
    const int depth = stack->depth();
    hub->onBack();
    ASSERT_TRUE(world->settle());
    waitUntil([&] { return stack->depth() == depth - 1; });
    EXPECT_EQ(stack->depth(), depth - 1);
    const ContentState& s = world->content().state();
    EXPECT_EQ(s.selectedChannelCategoryIndex, -1);
    EXPECT_EQ(s.selectedChannelIndex, -1);
    EXPECT_EQ(s.searchTitle, "");
    EXPECT_EQ(s.secondSearchTitle, "");
    EXPECT_FALSE(AppConstants::CHANNEL_AUTO_PLAY);
}

TEST_F(HubTest, LeavingAHubOpenedFromSearchKeepsTheHolderAsItIs) {
    world->content().selectChannel(true, 3);
    world->content().selectChannel(false, 1);  // Three among Two and Three
    world->content().searchTitle(true, "t");
    ASSERT_TRUE(world->settle());
    openHub(ContentsType::channel, true);
    EXPECT_EQ(hub->channelsScreen()->selectedCategory()->id, "10");
    EXPECT_EQ(hub->channelsScreen()->selectedChannel()->id, "3");
    hub->onBack();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->content().state().selectedChannelCategoryIndex, 3);
    EXPECT_EQ(world->content().state().selectedChannelIndex, 1);
    EXPECT_EQ(world->content().state().searchTitle, "t");
}

}  // namespace
}  // namespace vexaro
