// The movies and series page and the two details pages over live holders and a real store:
// keys and clicks, the adult gate on every way in, hidden categories, narrowing, the sort
// dialog, one screen per double open; the movie page's details, cast keys and toasts; the
// series page's resume label, season picker and leaving.

#include "support/hostile_titles.h"
#include "support/keyboard.h"
#include "support/route_window.h"
#include "widgets/widgets_fixture.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"
#include "shared/theme/texts.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents/widgets/content_item.h"
#include "views/contents/widgets/detail_parts.h"
#include "views/contents/widgets/poster_flight.h"
#include "views/contents/widgets/title_marquee.h"
#include "views/contents_screen/contents_screen.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

namespace vexaro {
namespace {

using testing::waitUntil;

CategoryModelPtr cat(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

ContentModelPtr movie(const char* id, const char* title, const char* category, const char* added) {
    auto c = std::make_shared<ContentModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->categoryId = QLatin1String(category);
    c->added = QLatin1String(added);
    c->rating = QStringLiteral("7.4");
    c->trailer = QStringLiteral("tr") + QLatin1String(id);
    c->tmdb = QStringLiteral("55") + QLatin1String(id);
    return c;
}

kit::KeyPress key(quint32 usage) { return kit::KeyPress{usage, 0, {}, {}}; }

QCoro::Task<DetailsReply> answer(QJsonObject reply) {
    co_return DetailsReply{std::move(reply), false};
}

class ContentsPagesTest : public testing::WidgetWorld {
protected:
    void SetUp() override {
        WidgetWorld::SetUp();
        AppConstants::IS_M3U = false;
        M3UCatalogue lists;
        lists.movieCategories << cat("continue-watching", "Resume to Watch") << cat("all", "ALL")
                              << cat("favorites", "Favorites") << cat("10", "Action")
                              << cat("11", "Adult XXX") << cat("12", "Drama");
        // Twelve action movies, newest first by id, one with an adult title; two adult ones; two dramas.
        for (int i = 1; i <= 12; ++i)
            lists.movies << movie(
                QByteArray::number(i).constData(),
                i == 7 ? "Porn Night"
                       : QByteArray("Action ").append(QByteArray::number(i)).constData(),
                "10", QByteArray::number(1000 - i).constData());
        lists.movies << movie("21", "Velvet", "11", "10") << movie("22", "Red", "11", "9")
                     << movie("31", "Quiet River", "12", "5")
                     << movie("32", "Paper Crowns", "12", "4");
        lists.seriesCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                               << cat("favorites", "Favorites") << cat("20", "Drama Series");
        auto s = movie("501", "The Crown Estate", "20", "1");
        s->rating = QStringLiteral("7");
        lists.series << s << movie("502", "Harbor Lights", "20", "2");
        world->source.answers.push_back({lists});
        world->content().loadContents();
        ASSERT_TRUE(world->settle());

        stack = testing::addRouteStack(*window);
    }
    void TearDown() override {
        ContentDetailScreen::castMoviesScreen() = {};
        window.reset();
        testing::spin(20);
        WidgetWorld::TearDown();
    }

    CatalogServices services() {
        CatalogServices s;
        s.bloc = &world->content();
        s.episods = &world->episods();
        s.locator = &world->locator;
        s.storage = world->store.storage.get();
        s.util = util.get();
        s.details = [this](ContentsType type, QString id) {
            detailCalls << QStringLiteral("%1:%2").arg(int(type)).arg(id);
            return answer(reply);
        };
        s.casts = [this](QString id) -> QCoro::Task<QList<CastModelPtr>> {
            castCalls << id;
            // A copy: QCoro moves a co_returned lvalue away.
            co_return QList<CastModelPtr>(cast);
        };
        s.openUrl = [this](const QUrl& url) { opened << url; };
        s.playback.playerRepository = &world->player;
        s.playback.storage = world->store.storage.get();
        return s;
    }

    // The page inside a screen of its own on the stack, as the hub holds it.
    void openPage(ContentsType type = ContentsType::movie) {
        host = new kit::Screen;
        auto* l = new QVBoxLayout(host);
        l->setContentsMargins(0, 0, 0, 0);
        page = new ContentScreen(
            type, false, [this] { ++backs; }, services(), host);
        l->addWidget(page);
        stack->push(host);
        ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->shownItemCount() > 0; }));
    }

    void press(quint32 usage) {
        kit::KeyRouter::dispatch(QApplication::focusWidget() ? QApplication::focusWidget() : page,
                                 key(usage));
    }

    PinCodeWidget* pinPrompt() const { return window->findChild<PinCodeWidget*>(); }
    bool noPrompt() const { return pinPrompt() == nullptr; }

    QStringList shownIds() const {
        QStringList out;
        for (int i = 0; i < page->shownItemCount(); ++i)
            out << page->shownItem(i)->id;
        return out;
    }
    int rowOf(const char* id) const {
        for (int i = 0; i < page->shownCategories().size(); ++i)
            if (page->shownCategories()[i]->id == QLatin1String(id))
                return i;
        return -1;
    }

    // A catalogue large enough for the page's work off the UI thread: every third title is a
    // "Zebra", the newest (highest id) first, so A-Z runs the other way.
    static constexpr int kMovies = 24000;
    void loadManyMovies() {
        M3UCatalogue big;
        big.movieCategories << cat("continue-watching", "Resume to Watch") << cat("all", "ALL")
                            << cat("favorites", "Favorites") << cat("10", "Action");
        for (int i = 0; i < kMovies; ++i) {
            const QByteArray n = QByteArray::number(i);
            big.movies << movie(
                n.constData(),
                (i % 3 == 0 ? "Zebra " + n.rightJustified(5, '0') : "Movie " + n).constData(), "10",
                n.constData());
        }
        world->source.answers = {{big}};
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
    }

    kit::RouteStack* stack = nullptr;
    kit::Screen* host = nullptr;
    ContentScreen* page = nullptr;
    int backs = 0;
    QJsonObject reply;
    QList<CastModelPtr> cast;
    QStringList detailCalls, castCalls;
    QList<QUrl> opened;
};

TEST_F(ContentsPagesTest, StartsAtAllNewestFirstAndMovesByKeys) {
    openPage();
    EXPECT_EQ(page->categoryIndex(), 1);
    EXPECT_EQ(page->headerText(), isolated(AppLocalizations::of()->default_category()) + "(16)");
    EXPECT_EQ(shownIds().mid(0, 3), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(page->columns(), 5);
    page->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(page->tileIndex(), 0);
    page->handleKeyboard(key(kit::hid::kDown));
    EXPECT_EQ(page->tileIndex(), 5);
    page->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(page->tileIndex(), 6);
    // Left in the first column goes back to the categories and keeps the tile index.
    page->handleKeyboard(key(kit::hid::kLeft));
    page->handleKeyboard(key(kit::hid::kLeft));
    EXPECT_EQ(page->tileIndex(), 5);
    page->handleKeyboard(key(kit::hid::kLeft));
    EXPECT_TRUE(page->inCategories());
    EXPECT_EQ(page->tileIndex(), 5);
    // Up walks the categories; from the first row it reaches the sort button, Down comes back.
    page->handleKeyboard(key(kit::hid::kUp));
    EXPECT_EQ(page->categoryIndex(), 0);
    EXPECT_EQ(page->tileIndex(), -1);
    EXPECT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    page->handleKeyboard(key(kit::hid::kUp));
    EXPECT_EQ(page->categoryIndex(), 0);
    EXPECT_TRUE(page->sortButton()->hasFocus());
    page->handleKeyboard(key(kit::hid::kEnter));
    ASSERT_TRUE(waitUntil([&] { return window->findChild<OrderTypeSelectWidget*>() != nullptr; }));
    topDialog()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<OrderTypeSelectWidget*>(); }));
    page->sortButton()->setFocus();
    page->handleKeyboard(key(kit::hid::kDown));
    EXPECT_TRUE(page->categoryView()->hasFocus());
    page->handleKeyboard(key(kit::hid::kEscape));
    EXPECT_EQ(backs, 1);
    page->handleKeyboard(key(kit::hid::kEscape));
    EXPECT_EQ(backs, 1);
}

// A category name with a right-to-left override keeps it to itself: the count stays outside,
// on the screen's header as drawn.
TEST_F(ContentsPagesTest, CategoryHeaderIsolatesAnOverrideInTheName) {
    openPage();
    const int action = rowOf("10");
    ASSERT_GE(action, 0);
    const QString hostile = QStringLiteral("Action") + QChar(0x202E) + QStringLiteral(">1<");
    page->shownCategories()[action]->title = hostile;
    // Walked to by keys, as a remote does.
    ASSERT_TRUE(page->inCategories());
    for (int i = 0; i < 10 && page->categoryIndex() < action; ++i)
        page->handleKeyboard(key(kit::hid::kDown));
    ASSERT_EQ(page->categoryIndex(), action);
    page->handleKeyboard(key(kit::hid::kEnter));
    ASSERT_TRUE(waitUntil([&] { return page->headerText().contains(hostile); }));
    EXPECT_EQ(page->headerText(), QChar(0x2068) + hostile + QChar(0x2069) +
                                      QStringLiteral("(%1)").arg(page->shownItemCount()));
    EXPECT_GE(testing::HostileTitles::checkShown(*page, hostile), 1);
}

TEST_F(ContentsPagesTest, AdultCategoryAsksThePinByKeyAndByClick) {
    openPage();
    const int adult = rowOf("11");
    page->selectCategory(adult - 1);
    page->handleKeyboard(key(kit::hid::kDown));
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }));
    EXPECT_EQ(page->categoryIndex(), adult - 1);
    pinPrompt()->submit("1234");
    EXPECT_EQ(page->categoryIndex(), adult - 1);
    topDialog()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return noPrompt(); }));
    // A click on the row asks as well; the right PIN selects it.
    page->categoryView()->activateRow(adult);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }));
    pinPrompt()->submit("0000");
    ASSERT_TRUE(waitUntil([&] { return page->categoryIndex() == adult; }));
    EXPECT_EQ(shownIds(), (QStringList{"21", "22"}));
    // Inside the unlocked category its titles open without another prompt.
    page->handleKeyboard(key(kit::hid::kRight));
    page->handleKeyboard(key(kit::hid::kEnter));
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return noPrompt(); }));
}

TEST_F(ContentsPagesTest, AdultTitleAsksOnOpenAndOnVerticalMovesNotOnHover) {
    openPage();
    const int adultRow = shownIds().indexOf("7");  // row 1, column 1
    ASSERT_EQ(adultRow, 6);
    // Hovering selects without a prompt.
    page->selectContent(adultRow);
    EXPECT_EQ(page->tileIndex(), adultRow);
    EXPECT_TRUE(noPrompt());
    page->onClickContent(adultRow);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }));
    EXPECT_EQ(stack->depth(), 2);
    topDialog()->dismiss();
    ASSERT_TRUE(waitUntil([&] { return noPrompt(); }));
    // Down from the tile above asks; Right onto it does not.
    page->selectContent(adultRow - 5);
    page->handleKeyboard(key(kit::hid::kDown));
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }));
    EXPECT_EQ(page->tileIndex(), adultRow - 5);
    pinPrompt()->submit("0000");
    ASSERT_TRUE(waitUntil([&] { return page->tileIndex() == adultRow; }));
    page->selectContent(adultRow - 1);
    ASSERT_TRUE(waitUntil([&] { return noPrompt(); }));
    page->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(page->tileIndex(), adultRow);
    EXPECT_TRUE(noPrompt());
}

// An item of an adult category with a neutral title, in "all" and in each pseudo-category of
// movies and series: every way onto the tile or into it asks for the PIN through the real prompt,
// by keys; a movie unlocked with the PIN leaves the series of the same id locked.
TEST_F(ContentsPagesTest, AdultCategoryItemAsksInEveryPseudoCategoryOnEveryPath) {
    kit::KeyRouter router;  // the app's keyboard path
    M3UCatalogue lists;
    lists.movieCategories << cat("continue-watching", "Resume to Watch") << cat("all", "ALL")
                          << cat("favorites", "Favorites") << cat("10", "Action")
                          << cat("11", "Adult XXX");
    lists.seriesCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                           << cat("favorites", "Favorites") << cat("20", "Drama")
                           << cat("21", "XXX Shows");
    // Ten plain items round the adult one, which is the sixth, newest first: the first tile of
    // the second row, so Down from tile 0 and Up from tile 10 both land on it.
    for (int i = 1; i <= 11; ++i) {
        const QByteArray added = QByteArray::number(200 - i);
        const bool adult = i == 6;
        const QByteArray id = adult ? QByteArray("21") : "m" + QByteArray::number(i);
        lists.movies << movie(id.constData(),
                              adult ? "Velvet" : ("Film " + QByteArray::number(i)).constData(),
                              adult ? "11" : "10", added.constData());
        const QByteArray sid = adult ? QByteArray("21") : "s" + QByteArray::number(i);
        lists.series << movie(sid.constData(),
                              adult ? "Blue Hour" : ("Show " + QByteArray::number(i)).constData(),
                              adult ? "21" : "20", added.constData());
    }
    world->source.answers = {{lists}};
    world->content().loadContents();
    ASSERT_TRUE(world->settle());
    for (const auto& list : {world->content().state().movies, world->content().state().series})
        for (const ContentModelPtr& item : list) {
            item->liked = true;
            item->watched = true;
            item->progress = 0.5;
        }
    openPage();

    constexpr int kAdultTile = 5;
    auto clickTile = [&](int row) {
        const QRect cell = page->gridView()->visualRect(page->gridModel()->index(row));
        QTest::mouseClick(page->gridView()->viewport(), Qt::LeftButton, {}, cell.center());
    };
    struct Way {
        const char* name;
        int from;  // the tile selected first
        std::function<void()> go;
    };
    const std::vector<Way> ways = {
        {"Down", 0, [&] { press(kit::hid::kDown); }},
        {"Up", 10, [&] { press(kit::hid::kUp); }},
        {"Enter", kAdultTile, [&] { press(kit::hid::kEnter); }},
        {"click", 0, [&] { clickTile(kAdultTile); }},
    };
    // The prompt on screen; a closed one may wait for its deletion.
    auto prompt = [&]() -> PinCodeWidget* {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    };
    auto fieldHasKeyboard = [&] { return prompt() && prompt()->input()->lineEdit()->hasFocus(); };
    bool triedWrong = false;
    auto table = [&](ContentsType type, std::initializer_list<const char*> categories) {
        for (const char* category : categories) {
            for (const Way& way : ways) {
                SCOPED_TRACE(::testing::Message()
                             << int(type) << " " << category << " " << way.name);
                page->selectCategory(rowOf(category));
                ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == 11; }));
                const QString adultId = page->shownItem(kAdultTile)->id;
                ASSERT_EQ(adultId, "21");
                page->selectContent(way.from);
                ASSERT_TRUE(waitUntil([&] { return page->gridView()->hasFocus(); }));
                const int depth = stack->depth();
                way.go();
                ASSERT_TRUE(waitUntil([&] { return prompt() != nullptr; }));
                ASSERT_TRUE(waitUntil(fieldHasKeyboard))
                    << (QApplication::focusWidget()
                            ? QApplication::focusWidget()->metaObject()->className()
                            : "none");
                if (!triedWrong) {
                    // A wrong PIN by keys keeps the keyboard in the field; Escape then leaves.
                    triedWrong = true;
                    testing::typeOn(window.get(), "1234");
                    testing::pressKeyOn(window.get(), Qt::Key_Return);
                    EXPECT_TRUE(prompt()->wrongShown());
                    EXPECT_TRUE(waitUntil(fieldHasKeyboard));
                }
                testing::pressKeyOn(window.get(), Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return prompt() == nullptr; }));
                EXPECT_EQ(stack->depth(), depth);
                if (std::string(way.name) != "click") {
                    EXPECT_EQ(page->tileIndex(),
                              way.from);  // a move onto the tile waited for the PIN
                }
            }
        }
    };
    table(ContentsType::movie, {"all", "favorites", "continue-watching"});

    // Wrong PIN, then the right one, by keys: the movie opens.
    page->selectCategory(rowOf("all"));
    ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == 11; }));
    page->selectContent(kAdultTile);
    press(kit::hid::kEnter);
    ASSERT_TRUE(waitUntil(fieldHasKeyboard));
    testing::typeOn(window.get(), "9999");
    testing::pressKeyOn(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(fieldHasKeyboard));
    EXPECT_EQ(stack->depth(), 2);
    testing::typeOn(window.get(), "0000");
    testing::pressKeyOn(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 3; }));
    auto* details = qobject_cast<ContentDetailScreen*>(stack->top());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->content()->title, "Velvet");
    details->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 2 && page->canNavigate(); }));

    page->setContentType(ContentsType::series, false);
    ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == 11; }));
    table(ContentsType::series, {"all", "favorites", "recent"});
}

TEST_F(ContentsPagesTest, HiddenCategoryGoesItsMoviesStayUnderAll) {
    world->put(storage_keys::kLockedMovies, "12");
    openPage();
    EXPECT_EQ(rowOf("12"), -1);
    EXPECT_TRUE(shownIds().contains("31"));
    world->content().searchTitle(false, "dra");
    ASSERT_TRUE(waitUntil([&] { return page->shownCategories().isEmpty(); }));
    EXPECT_EQ(page->shownItemCount(), 0);
}

TEST_F(ContentsPagesTest, NarrowingKeepsTheTileIndexButAStaleOneOpensNothing) {
    openPage();
    page->selectContent(10);
    world->content().searchTitle(true, "quiet");
    ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == 1; }));
    EXPECT_EQ(page->tileIndex(), 10);
    page->handleKeyboard(key(kit::hid::kEnter));
    page->handleKeyboard(key(kit::hid::kDown));
    page->handleKeyboard(key(kit::hid::kRight));
    testing::spin(80);  // nothing may come; give a push the time it would take
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(page->tileIndex(), 10);
    // Left brings the keys back to the categories; Right then selects the one tile.
    page->handleKeyboard(key(kit::hid::kLeft));
    page->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(page->tileIndex(), 0);
    // A category search follows the selected category by its id ("Drama" moves from row 5 to 1).
    page->selectCategory(rowOf("12"));
    world->content().searchTitle(false, "m");
    ASSERT_TRUE(waitUntil([&] { return page->shownCategories().size() == 2; }));
    EXPECT_EQ(page->categoryIndex(), 1);
    EXPECT_EQ(page->selectedCategory()->id, "12");
}

// A title search through a long list runs on a worker. A derivation that comes after it (another
// order, another category) wins: the older result never reaches the grid, and the grid keeps the
// last list until the newest result comes.
TEST_F(ContentsPagesTest, ASupersededSearchResultNeverShows) {
    loadManyMovies();
    openPage();
    ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == kMovies; }));
    for (const ContentModelPtr& m : world->content().state().movies)
        m->liked = m->id == QLatin1String("5");

    // The search pool runs one job at a time, and the first one waits for the gate: a search
    // queues behind it until the test lets it go.
    QThreadPool* pool = ContentScreen::searchPool();
    const int threads = pool->maxThreadCount();
    QSemaphore gate;
    auto restore = qScopeGuard([&] {
        gate.release(4);
        pool->waitForDone(60000);
        pool->setMaxThreadCount(threads);
    });
    pool->setMaxThreadCount(1);
    auto closeGate = [&] { pool->start([&gate] { gate.acquire(); }); };
    auto deliverAll = [&] {
        gate.release();
        EXPECT_TRUE(pool->waitForDone(60000));
        QCoreApplication::sendPostedEvents();
    };
    // Every list the grid takes: its size and first ids.
    QList<QStringList> taken;
    QObject::connect(page->gridModel(), &grid::ContentGridModel::rowsReplaced, page, [&] {
        QStringList l{QString::number(page->shownItemCount())};
        for (int i = 0; i < std::min(3, page->shownItemCount()); ++i)
            l << page->shownItem(i)->id;
        taken << l;
    });

    // A newer request over the same search: the order changes while the first one waits.
    closeGate();
    world->content().searchTitle(true, "zebra");
    ASSERT_TRUE(waitUntil([&] { return page->findsItems(); }));
    EXPECT_EQ(page->shownItemCount(), kMovies);
    // The shown tiles are not the newest request's: they open nothing meanwhile.
    page->onClickContent(0);
    EXPECT_TRUE(page->canNavigate());
    page->setOrder(int(grid::Order::aToZ));
    deliverAll();
    ASSERT_TRUE(waitUntil([&] { return !page->findsItems(); }));
    EXPECT_EQ(shownIds().mid(0, 3), (QStringList{"0", "3", "6"}));
    EXPECT_EQ(page->shownItemCount(), kMovies / 3);
    EXPECT_TRUE(page->headerText().endsWith(QStringLiteral("(8000)")))
        << page->headerText().toStdString();
    EXPECT_EQ(taken, (QList<QStringList>{{"8000", "0", "3", "6"}}));

    // A category derived at once wins over a search still on its way.
    taken.clear();
    closeGate();
    world->content().searchTitle(true, "movie");
    ASSERT_TRUE(waitUntil([&] { return page->findsItems(); }));
    page->selectCategory(rowOf("favorites"));
    EXPECT_FALSE(page->findsItems());
    deliverAll();
    EXPECT_EQ(shownIds(), QStringList{"5"});
    EXPECT_EQ(taken, (QList<QStringList>{{"1", "5"}}));
    EXPECT_EQ(page->selectedCategory()->id, "favorites");
}

// A repaint of the tiles (a poster came, a favourite changed) keeps the grid's layout: its
// scroll range stays whole instead of starting over from the first rows.
TEST_F(ContentsPagesTest, RepaintingTheTilesKeepsTheGridsLayout) {
    loadManyMovies();
    openPage();
    QScrollBar* bar = page->gridView()->verticalScrollBar();
    const QSize cell = page->gridView()->itemSize();
    const int columns = page->columns();
    // Most of the rows of cells (a layout starting over shows the first batch of rows only).
    const int whole = (kMovies + columns - 1) / columns * cell.height() * 9 / 10;
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() >= whole; }))
        << bar->maximum() << " " << whole;
    int least = bar->maximum();
    QObject::connect(bar, &QScrollBar::rangeChanged, page,
                     [&](int, int max) { least = std::min(least, max); });
    const ContentModelPtr first = page->shownItem(0);
    world->content().liked(ContentsType::movie, first->id, true);
    ASSERT_TRUE(waitUntil([&] { return first->liked; }));
    page->gridModel()->refreshRows();
    testing::spin(80);  // a layout started over would shrink the range within a few turns
    EXPECT_GE(least, whole);
}

TEST_F(ContentsPagesTest, SortDialogChangesTheOrderAndCancelKeepsIt) {
    openPage();
    page->selectOrderType();
    ASSERT_TRUE(waitUntil([&] { return window->findChild<OrderTypeSelectWidget*>() != nullptr; }));
    auto* body = window->findChild<OrderTypeSelectWidget*>();
    EXPECT_EQ(body->tickedIndex(), 0);
    body->rows()[3]->click();
    body->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<OrderTypeSelectWidget*>(); }));
    EXPECT_EQ(page->orderIndex(), 0);
    page->selectOrderType();
    ASSERT_TRUE(waitUntil([&] { return window->findChild<OrderTypeSelectWidget*>() != nullptr; }));
    body = window->findChild<OrderTypeSelectWidget*>();
    body->rows()[3]->click();
    body->yesButton()->click();
    EXPECT_EQ(page->orderIndex(), 3);
    EXPECT_EQ(shownIds().mid(0, 3),
              (QStringList{"1", "10", "11"}));  // "action 1", "action 10", ...
    EXPECT_EQ(page->sortButton()->params().text.isEmpty(), false);
    // The order stays when the hub switches to series, which starts at "all".
    page->setContentType(ContentsType::series, false);
    EXPECT_EQ(page->orderIndex(), 3);
    EXPECT_EQ(page->selectedCategory()->id, "all");
    EXPECT_EQ(shownIds(), (QStringList{"502", "501"}));
}

TEST_F(ContentsPagesTest, DoubleEnterOpensOneDetailsPage) {
    openPage();
    page->handleKeyboard(key(kit::hid::kRight));
    page->handleKeyboard(key(kit::hid::kEnter));
    page->handleKeyboard(key(kit::hid::kEnter));
    page->onClickContent(0);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 3; }));
    testing::spin(50);
    EXPECT_EQ(stack->depth(), 3);
    auto* details = qobject_cast<ContentDetailScreen*>(stack->top());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->content()->id, "1");
    details->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 2 && page->canNavigate(); }));
    page->onClickContent(1);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 3; }));
}

// A title too long for its tile scrolls sideways while the tile is in view; one that fits
// stands; nothing ticks once the page is covered.
TEST_F(ContentsPagesTest, LongTileTitlesScrollWhileInView) {
    world->content().state().movies.first()->title =
        QStringLiteral("The Extraordinarily Long Voyage of Somebody");
    openPage();
    ASSERT_EQ(page->shownItem(0)->id, "1");
    auto* delegate = qobject_cast<grid::ContentItemDelegate*>(page->gridView()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    grid::TitleMarquee* titles = delegate->titles();
    ASSERT_NE(titles, nullptr);
    QWidget* viewport = page->gridView()->viewport();
    const QRect cell = page->gridView()->visualRect(page->gridModel()->index(0));
    const QImage before = viewport->grab(cell).toImage();
    ASSERT_TRUE(waitUntil(
        [&] { return titles->offsetOf(0) > 10 && viewport->grab(cell).toImage() != before; }));
    EXPECT_EQ(titles->offsetOf(1), 0);
    EXPECT_EQ(titles->scrollingCount(), 1);
    stack->push(new kit::Screen);
    ASSERT_TRUE(waitUntil([&] { return !titles->ticking(); }));
    EXPECT_EQ(titles->scrollingCount(), 0);
}

// The opened tile's poster travels into the details page's poster, which shows once it has
// landed, and back onto the tile when the page closes.
TEST_F(ContentsPagesTest, TheOpenedPosterTravelsFromTheTileAndBack) {
    openPage();
    page->handleKeyboard(key(kit::hid::kRight));
    ASSERT_TRUE(waitUntil([&] { return page->gridView()->hasFocus(); }));
    QWidget* top = page->window();
    auto local = [top](const QRect& global) {
        return QRect(top->mapFromGlobal(global.topLeft()), global.size());
    };
    const QRect tile = page->posterRect(page->shownItem(0));
    ASSERT_FALSE(tile.isEmpty());
    page->handleKeyboard(key(kit::hid::kEnter));
    ContentDetailScreen* details = nullptr;
    PosterFlight* flight = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        details = qobject_cast<ContentDetailScreen*>(stack->top());
        flight = top->findChild<PosterFlight*>();
        return details && flight;
    }));
    EXPECT_EQ(flight->from(), local(tile));
    const QRect poster(details->poster()->mapToGlobal(QPoint(0, 0)), details->poster()->size());
    EXPECT_EQ(flight->to(), local(poster));
    EXPECT_FALSE(details->poster()->isVisible());
    ASSERT_TRUE(waitUntil(
        [&] { return !top->findChild<PosterFlight*>() && details->poster()->isVisible(); }));

    details->goBack();
    ASSERT_TRUE(waitUntil([&] { return (flight = top->findChild<PosterFlight*>()) != nullptr; }));
    EXPECT_EQ(flight->from(), local(poster));
    EXPECT_EQ(flight->to(), local(page->posterRect(page->shownItem(0))));
    ASSERT_TRUE(waitUntil([&] { return !top->findChild<PosterFlight*>(); }));
}

TEST_F(ContentsPagesTest, MovieDetailsReadTheReplyAndTheCast) {
    reply =
        QJsonDocument::fromJson(R"({"info":{"description":"<b>Plain</b>","genre":"Action:Hero",)"
                                R"("youtube_trailer":"k&1"}})")
            .object();
    for (const char* name : {"Alex Stone", "Maria Hart"}) {
        auto c = std::make_shared<CastModel>();
        c->id = QString::number(cast.size() + 1);
        c->name = QLatin1String(name);
        cast << c;
    }
    ContentModelPtr item = world->content().state().movies.first();
    auto* details = new ContentDetailScreen(ContentsType::movie, item, services());
    stack->push(details);
    ASSERT_TRUE(waitUntil([&] { return !details->loading(); }));
    EXPECT_EQ(castCalls, QStringList{"551"});
    EXPECT_EQ(detailCalls, QStringList{QString::number(int(ContentsType::movie)) + ":1"});
    EXPECT_DOUBLE_EQ(details->rating(), 3.7);
    EXPECT_EQ(details->ratingBar()->valueText(), "3.7");
    EXPECT_EQ(static_cast<ClampedLabel*>(details->descriptionLabel())->fullText(), "<b>Plain</b>");
    EXPECT_EQ(details->descriptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(details->genreLabel()->text().endsWith(" : " + isolated("Action:Hero")));
    EXPECT_EQ(details->dateAddedText(), "01/01/1970");
    // Cast keys: Right from none selects card 0, Left there does nothing, Up leaves the row.
    details->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(details->selectedCast(), 0);
    details->handleKeyboard(key(kit::hid::kLeft));
    EXPECT_EQ(details->selectedCast(), 0);
    details->handleKeyboard(key(kit::hid::kRight));
    details->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(details->selectedCast(), 1);
    // Without a registered films screen a card opens nothing.
    details->handleKeyboard(key(kit::hid::kEnter));
    EXPECT_EQ(stack->depth(), 2);
    CastModelPtr openedCast;
    ContentDetailScreen::castMoviesScreen() = [&](CastModelPtr c) {
        openedCast = c;
        return new kit::Screen;
    };
    details->handleKeyboard(key(kit::hid::kEnter));
    details->handleKeyboard(key(kit::hid::kEnter));
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 3; }));
    testing::spin(30);
    EXPECT_EQ(stack->depth(), 3);
    EXPECT_EQ(openedCast, cast[1]);
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return details->canNavigate(); }));
    details->handleKeyboard(key(kit::hid::kUp));
    EXPECT_EQ(details->selectedCast(), -1);
    // Trailer and favourite.
    details->openYoutubeTrailer();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "https://www.youtube.com/watch?v=k%261");
    details->onLike();
    EXPECT_EQ(UtilRepository::lastToastText(), "Added to favorite");
    details->onLike();
    EXPECT_EQ(UtilRepository::lastToastText(), "Removed from favorite");
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->stored(storage_keys::kFavoriteMovies), "");
}

TEST_F(ContentsPagesTest, MalformedMovieReplyKeepsTheItemAndSaysSo) {
    reply = QJsonDocument::fromJson(R"({"info":[]})").object();
    ContentModelPtr item = world->content().state().movies.first();
    auto* details = new ContentDetailScreen(ContentsType::movie, item, services());
    stack->push(details);
    ASSERT_TRUE(waitUntil([&] { return !details->loading(); }));
    EXPECT_EQ(UtilRepository::lastToastText(), DetailScreen::failedToast(details));
    EXPECT_EQ(details->trailerKey(), "tr1");
    // With no cast the cast keys select nothing.
    details->handleKeyboard(key(kit::hid::kDown));
    EXPECT_EQ(details->selectedCast(), -1);
}

// An episode title too long for one line of its card stands whole on two; only one longer than
// two lines scrolls, and it starts at its first letter, resting there before it moves.
TEST_F(ContentsPagesTest, EpisodeCardTitlesStandOnTwoLinesOrScrollFromTheirStart) {
    const QString twoLines = QStringLiteral("The Crown Estate - S01E01 - Chapter 1");
    const QString longer = QStringLiteral(
        "The Crown Estate - S01E02 - Chapter 2, in which a great many things "
        "happen to everybody in the house and the garden");
    QJsonObject body = QJsonDocument::fromJson(R"({
        "info": {"plot": "One season.", "genre": "Drama", "director": "X"},
        "seasons": [{"season_number": 1, "name": "Season 1"}]})")
                           .object();
    body.insert(
        "episodes",
        QJsonObject{
            {"1",
             QJsonArray{
                 QJsonObject{{"id", "11"}, {"episode_num", 1}, {"title", twoLines}, {"season", 1}},
                 QJsonObject{
                     {"id", "12"}, {"episode_num", 2}, {"title", longer}, {"season", 1}}}}});
    reply = body;
    auto* details = new SeriesDetailScreen(ContentsType::series,
                                           world->content().state().series.first(), services());
    stack->push(details);
    ASSERT_TRUE(waitUntil(
        [&] { return !details->loading() && details->episodView()->model()->rowCount() == 2; }));
    auto* delegate = qobject_cast<grid::EpisodItemDelegate*>(details->episodView()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    grid::TitleMarquee* titles = delegate->titles();
    ASSERT_NE(titles, nullptr);
    // Wider than the card's band on one line.
    const QRect card =
        details->episodView()->visualRect(details->episodView()->model()->index(0, 0));
    const QFont font = AppFonts::textDarkTheme().titleSmall.withSize(14).font();
    ASSERT_GT(QFontMetricsF(font).horizontalAdvance(twoLines), card.width() - 26);
    ASSERT_TRUE(waitUntil([&] { return titles->scrollingCount() == 1; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(titles->offsetOf(0), 0);  // the two-line title stands
    EXPECT_EQ(titles->offsetOf(1), 0);  // the long one rests at its first letter
    ASSERT_TRUE(waitUntil([&] { return titles->offsetOf(1) > 5; }));
    EXPECT_GE(clock.elapsed(), grid::TitleMarquee::kRestMs - 200);
    EXPECT_EQ(titles->offsetOf(0), 0);
}

// The rest at the first letter and the even pace of a turn, and the next turn's rest.
TEST(TitleMarqueeTest, ATurnRestsAtTheFirstLetterThenMovesEvenly) {
    const qreal cycle = 300;  // six seconds of moving at 50 px a second
    const int rest = grid::TitleMarquee::kRestMs;
    EXPECT_EQ(grid::TitleMarquee::offsetAt(0, cycle), 0);
    EXPECT_EQ(grid::TitleMarquee::offsetAt(rest, cycle), 0);
    EXPECT_NEAR(grid::TitleMarquee::offsetAt(rest + 1000, cycle), 50, 0.01);
    EXPECT_NEAR(grid::TitleMarquee::offsetAt(rest + 5000, cycle), 250, 0.01);
    EXPECT_EQ(grid::TitleMarquee::offsetAt(2 * rest + 6000 - 1, cycle), 0);  // the next turn's rest
    EXPECT_NEAR(grid::TitleMarquee::offsetAt(2 * rest + 6000 + 1000, cycle), 50, 0.01);
    EXPECT_EQ(MarqueeLabel::offsetAt(MarqueeLabel::kRestMs, cycle), 0);
    EXPECT_NEAR(MarqueeLabel::offsetAt(MarqueeLabel::kRestMs + 2000, cycle), 100, 0.01);
}

TEST_F(ContentsPagesTest, SeriesResumeSeasonPickerAndLeaving) {
    reply = QJsonDocument::fromJson(R"({
        "info": {"plot": "Two seasons.", "genre": "Drama", "director": "X"},
        "seasons": [{"season_number": 1, "name": "Season 1"}, {"season_number": 2, "name": "Season 2"}],
        "episodes": {
            "1": [{"id": "11", "episode_num": 1, "title": "A", "season": 1}],
            "2": [{"id": "21", "episode_num": 1, "title": "B", "season": 2},
                  {"id": "22", "episode_num": 2, "title": "C", "season": 2}]
        }})")
                .object();
    // Another series watched later; this one's entry is older.
    world->put(storage_keys::kContinueWatchEpisods, "502:99-0.50,501:22-0.30");
    ContentModelPtr series = world->content().state().series.first();
    auto* details = new SeriesDetailScreen(ContentsType::series, series, services());
    stack->push(details);
    ASSERT_TRUE(waitUntil([&] { return !details->loading(); }));
    EXPECT_DOUBLE_EQ(details->rating(), 3.5);
    EXPECT_EQ(details->selectedSeasonIndex(), 1);
    EXPECT_EQ(details->selectedEpisodIndex(), 1);
    EXPECT_EQ(details->playText(),
              AppLocalizations::of()->resume() + " - S" + isolated("02") + "E02");
    EXPECT_EQ(details->seasonText(), "Season 2");
    EXPECT_EQ(details->countText(), AppLocalizations::of()->episods() + " (2)");
    // Picking the other season clears the episode.
    details->selectSeason();
    ASSERT_TRUE(waitUntil([&] { return window->findChild<SeasonSelectWidget*>() != nullptr; }));
    auto* picker = window->findChild<SeasonSelectWidget*>();
    EXPECT_EQ(picker->tickedIndex(), 1);
    picker->rows()[0]->click();
    picker->yesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return details->selectedSeasonIndex() == 0; }));
    EXPECT_EQ(details->selectedEpisodIndex(), -1);
    EXPECT_EQ(details->playText(), AppLocalizations::of()->play() + " - S01E01");
    // Favourite twice leaves the stored list as it was.
    details->onLike();
    details->onLike();
    EXPECT_EQ(UtilRepository::lastToastText(), "Removed from favorite");
    // Leaving empties the episodes' holder.
    details->handleKeyboard(key(kit::hid::kEscape));
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1 || stack->top() != details; }));
    ASSERT_TRUE(world->settle());
    EXPECT_TRUE(world->episods().state().seasons.isEmpty());
    EXPECT_EQ(world->episods().state().selectedSeasonIndex, 0);
    EXPECT_EQ(world->episods().state().selectedEpisodIndex, -1);
}

// The movie and the series index count their generations each on its own. When the numbers meet,
// a search kept over the switch must not narrow the movies' list inside the series, nor may the
// movies' counts stand for the series'.
TEST_F(ContentsPagesTest, TheOtherTypesListsNeverPassForThisOnes) {
    grid::GridIndex& movies = ContentScreen::sharedIndex(ContentsType::movie);
    grid::GridIndex& series = ContentScreen::sharedIndex(ContentsType::series);
    // Each page syncs its index once more; make them meet there.
    while (movies.generation() != series.generation()) {
        grid::GridIndex& behind = movies.generation() < series.generation() ? movies : series;
        behind.sync(QList<ContentModelPtr>{movie("0", "x", "0", "0")});
    }
    openPage();
    world->content().searchTitle(true, "r");
    ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == 4; }));
    page->setContentType(ContentsType::series, false);
    EXPECT_EQ(movies.generation(), series.generation());
    EXPECT_EQ(shownIds(), (QStringList{"502", "501"}));
    const QModelIndex all = page->categoryView()->model()->index(rowOf("all"), 0);
    EXPECT_EQ(all.data(kit::SubtitleRole).toString(), "2");
}

TEST_F(ContentsPagesTest, HubSwitchesMoviesAndSeriesOnOnePage) {
    ContentsServices s;
    s.bloc = &world->content();
    s.storage = world->store.storage.get();
    s.catalog = services();
    s.makePlayer = [] { return std::make_unique<media::Player>(); };
    auto* hub = new ContentsScreen(ContentsType::movie, false, s);
    stack->push(hub);
    ContentScreen* grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        grid = hub->findChild<ContentScreen*>();
        return grid && grid->shownItemCount() == 16;
    }));
    hub->showPage(ContentsType::series);
    EXPECT_EQ(hub->findChild<ContentScreen*>(), grid);
    EXPECT_EQ(grid->contentType(), ContentsType::series);
    EXPECT_EQ(grid->shownItemCount(), 2);
}

}  // namespace
}  // namespace vexaro
