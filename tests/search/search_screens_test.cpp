// The search and favourites screen and an actor's films page over live holders and a real store,
// offscreen: rows by text and by favourites, the key table, opening hits (the hub with its live
// selection placed by id, details through their hooks, the PIN for adult hits, one screen for a
// double Enter), leaving; the films page's panel, keys, search by title and trailer link.

#include "support/route_window.h"
#include "widgets/widgets_fixture.h"

#include "views/setting/widgets/pin_code_widget.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"
#include "views/contents/cast_movies_screen.h"
#include "views/contents/widgets/cast_movie_item.h"
#include "views/search/search_items.h"
#include "views/search/search_screen.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrlQuery>

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

kit::KeyPress key(quint32 usage) { return kit::KeyPress{usage, 0, {}, {}}; }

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
ContentModelPtr item(const char* id, const char* title, const char* category) {
    auto c = std::make_shared<ContentModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->categoryId = QLatin1String(category);
    c->rating = "7.5";
    return c;
}

class SearchWorld : public testing::WidgetWorld {
protected:
    void SetUp() override {
        WidgetWorld::SetUp();
        stack = testing::addRouteStack(*window, &base);
        M3UCatalogue lists;
        lists.channelCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                                << cat("favorites", "Favorites") << cat("10", "News")
                                << cat("20", "Sports") << cat("30", "Adult XXX");
        lists.channels << chan("1", "Zeta News", "10") << chan("2", "Sport One", "20")
                       << chan("3", "Alpha News", "10") << chan("4", "Night News", "30")
                       << chan("5", "Lost News", "99");
        lists.movieCategories << cat("continue-watching", "Resume to Watch") << cat("all", "ALL")
                              << cat("favorites", "Favorites") << cat("m1", "Drama");
        lists.movies << item("101", "The Newsroom", "m1") << item("102", "Alien", "m1");
        lists.seriesCategories << cat("recent", "Recently Viewed") << cat("all", "ALL")
                               << cat("favorites", "Favorites") << cat("s1", "Comedy");
        lists.series << item("201", "News Radio", "s1");
        world->source.answers.push_back({lists});
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
        world->store.storage->saveCoreData("sort-channel-type", "a-z");
        SearchScreen::movieDetails() = [this](ContentModelPtr m) {
            opened << "movie:" + m->id;
            return new kit::Screen;
        };
        SearchScreen::seriesDetails() = [this](ContentModelPtr s) {
            opened << "series:" + s->id;
            return new kit::Screen;
        };
    }
    void TearDown() override {
        SearchScreen::movieDetails() = nullptr;
        SearchScreen::seriesDetails() = nullptr;
        window.reset();
        spin(20);
        WidgetWorld::TearDown();
    }

    SearchScreen* openSearch(bool favorites, std::optional<QString> text = std::nullopt) {
        SearchServices s;
        s.bloc = &world->content();
        s.episods = &world->episods();
        s.storage = world->store.storage.get();
        s.util = util.get();
        s.makeHub = [this](const live::Unlocked&) {
            opened << QStringLiteral("hub:%1/%2")
                          .arg(world->content().state().selectedChannelCategoryIndex)
                          .arg(world->content().state().selectedChannelIndex);
            return new kit::Screen;
        };
        auto* screen = new SearchScreen(favorites, std::move(text), s);
        stack->push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->settled(); }));
        return screen;
    }
    void type(SearchScreen* screen, const QString& text) {
        screen->setSearchText(text);
        ASSERT_TRUE(waitUntil([&] { return screen->settled(); }));
    }
    static QStringList titles(SearchScreen* screen, ContentsType row) {
        QStringList out;
        for (int i = 0; i < screen->rowModel(row)->size(); ++i)
            out << screen->rowModel(row)->titleAt(i);
        return out;
    }
    void press(SearchScreen* screen, quint32 usage) {
        screen->handleKeyboard(key(usage));
        ASSERT_TRUE(world->settle());
    }
    PinCodeWidget* pinPrompt() const {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    }

    kit::RouteStack* stack = nullptr;
    kit::Screen* base = nullptr;
    QStringList opened;
};

TEST_F(SearchWorld, RowsFollowTheTextAndFavouritesNarrowOnly) {
    SearchScreen* screen = openSearch(false);
    EXPECT_TRUE(screen->searchView()->lineEdit()->text().isEmpty());
    for (ContentsType row : {ContentsType::channel, ContentsType::movie, ContentsType::series})
        EXPECT_FALSE(screen->rowShown(row));  // an empty text shows nothing
    type(screen, "NEWS");
    EXPECT_EQ(
        titles(screen, ContentsType::channel),
        (QStringList{"Zeta News", "Alpha News", "Night News", "Lost News"}));  // catalogue order
    EXPECT_EQ(titles(screen, ContentsType::movie), QStringList{"The Newsroom"});
    EXPECT_EQ(titles(screen, ContentsType::series), QStringList{"News Radio"});
    type(screen, "alien");
    EXPECT_FALSE(screen->rowShown(ContentsType::channel));
    EXPECT_TRUE(screen->rowShown(ContentsType::movie));
    type(screen, "");
    EXPECT_FALSE(screen->rowShown(ContentsType::movie));

    // Favourites: the three heads always, the liked items only, narrowed by the text.
    world->content().liked(ContentsType::channel, "3", true);
    world->content().liked(ContentsType::movie, "102", true);
    ASSERT_TRUE(world->settle());
    SearchScreen* favorites = openSearch(true);
    for (ContentsType row : {ContentsType::channel, ContentsType::movie, ContentsType::series})
        EXPECT_TRUE(favorites->rowShown(row));
    EXPECT_EQ(titles(favorites, ContentsType::channel), QStringList{"Alpha News"});
    EXPECT_EQ(titles(favorites, ContentsType::movie), QStringList{"Alien"});
    EXPECT_TRUE(titles(favorites, ContentsType::series).isEmpty());
    type(favorites, "news");
    EXPECT_EQ(titles(favorites, ContentsType::channel), QStringList{"Alpha News"});
    EXPECT_TRUE(titles(favorites, ContentsType::movie).isEmpty());
    EXPECT_TRUE(
        favorites->rowModel(ContentsType::channel)->index(0).data(search::LikedRole).toBool());
    // An unlike while the favourites are open takes the item off at once.
    world->content().liked(ContentsType::channel, "3", false);
    ASSERT_TRUE(world->settle());
    EXPECT_TRUE(waitUntil([&] { return titles(favorites, ContentsType::channel).isEmpty(); }));
}

// A letter more that keeps a row's hits leaves that row as it was: no reset, its selection kept.
TEST_F(SearchWorld, TypingOnKeepsARowWhoseHitsStayTheSame) {
    SearchScreen* screen = openSearch(false, QStringLiteral("new"));
    ASSERT_EQ(screen->rowModel(ContentsType::channel)->size(), 4);
    screen->selectItem(ContentsType::channel, 2);
    QSignalSpy resets(screen->rowModel(ContentsType::channel), &QAbstractItemModel::modelReset);
    type(screen, "news");
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(screen->rowModel(ContentsType::channel)->selectedRow(), 2);
    EXPECT_EQ(titles(screen, ContentsType::channel),
              (QStringList{"Zeta News", "Alpha News", "Night News", "Lost News"}));
    type(screen, "alpha");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(titles(screen, ContentsType::channel), QStringList{"Alpha News"});
}

// A text with a thousand hits gives the view the first batch only; the rest come as the selection
// moves on by key and as the strip is scrolled to its end, and every hit stays reachable.
TEST_F(SearchWorld, AHugeRowShowsItsFirstBatchAndTheRestOnTheWay) {
    M3UCatalogue big = world->source.answers.front().lists;
    big.channels.clear();
    for (int i = 0; i < 1000; ++i)
        big.channels << chan(QByteArray::number(i + 1).constData(),
                             ("News " + QByteArray::number(i)).constData(), "10");
    world->source.answers = {{big}};
    world->content().loadContents();
    ASSERT_TRUE(world->settle());

    SearchScreen* screen = openSearch(false, QStringLiteral("news"));
    search::SearchRowModel* live = screen->rowModel(ContentsType::channel);
    ASSERT_EQ(live->size(), 1000);
    EXPECT_EQ(live->shownCount(), search::SearchRowModel::kBatch);
    EXPECT_EQ(live->rowCount(), search::SearchRowModel::kBatch);

    // Right past the last shown tile: the next one is there and selected.
    screen->selectItem(ContentsType::channel, search::SearchRowModel::kBatch - 1);
    press(screen, kit::hid::kRight);
    EXPECT_EQ(screen->selectedIndex(), search::SearchRowModel::kBatch);
    EXPECT_GT(live->shownCount(), search::SearchRowModel::kBatch);
    EXPECT_EQ(live->selectedRow(), search::SearchRowModel::kBatch);
    EXPECT_EQ(live->titleAt(screen->selectedIndex()), "News 200");

    // Scrolling to the end asks for more until every hit is in.
    kit::LazyListView* view = screen->rowView(ContentsType::channel);
    ASSERT_TRUE(waitUntil([&] {
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        return live->shownCount() == 1000;
    }));
    EXPECT_EQ(live->index(999).data(kit::TitleRole).toString(), "News 999");
}

TEST_F(SearchWorld, OpenedWithATextShowsItsHitsAtOnce) {
    SearchScreen* screen = openSearch(false, QStringLiteral("Alien"));
    EXPECT_EQ(screen->searchView()->lineEdit()->text(), "Alien");
    EXPECT_EQ(titles(screen, ContentsType::movie), QStringList{"Alien"});
}

TEST_F(SearchWorld, KeyTable) {
    SearchScreen* screen = openSearch(false, QStringLiteral("n"));
    ASSERT_EQ(screen->rowModel(ContentsType::channel)->size(), 5);
    struct Step {
        quint32 key;
        ContentsType row;
        int index;
    } steps[] = {
        {kit::hid::kLeft, ContentsType::channel, 0},  // from nothing: the first live hit
        {kit::hid::kLeft, ContentsType::channel, 0},  // no wrap
        {kit::hid::kRight, ContentsType::channel, 1},
        {kit::hid::kRight, ContentsType::channel, 2},
        {kit::hid::kDown, ContentsType::movie, 0},  // a row not visited yet: its first tile
        {kit::hid::kRight, ContentsType::movie, 1},
        {kit::hid::kRight, ContentsType::movie, 1},  // the last movie
        {kit::hid::kDown, ContentsType::series, 0},
        {kit::hid::kDown, ContentsType::series, 0},  // nothing below
        {kit::hid::kUp, ContentsType::movie, 1},     // each row comes back at the tile it had
        {kit::hid::kUp, ContentsType::channel, 2},
        {kit::hid::kUp, ContentsType::none, -1},  // back to the box
        {kit::hid::kDown, ContentsType::channel, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << step.key);
        press(screen, step.key);
        EXPECT_EQ(screen->selectedRow(), step.row);
        EXPECT_EQ(screen->selectedIndex(), step.index);
    }
    EXPECT_EQ(screen->rowModel(ContentsType::channel)->selectedRow(), 2);
    EXPECT_EQ(screen->rowModel(ContentsType::movie)->selectedRow(), -1);
    EXPECT_TRUE(waitUntil([&] { return screen->rowView(ContentsType::channel)->hasFocus(); }));
    press(screen, kit::hid::kUp);
    EXPECT_TRUE(waitUntil([&] { return screen->searchView()->lineEdit()->hasFocus(); }));
}

// The hub's live page takes the holder's indexes as positions in its own lists (a-z order here,
// a hidden category): the hit is placed there by its id, so the page selects exactly that channel.
TEST_F(SearchWorld, AChannelHitOpensOneHubPlacedByIdDoubleEnterOpensOnce) {
    world->put("locked-channels", "20");
    SearchScreen* screen = openSearch(false, QStringLiteral("alpha"));
    press(screen, kit::hid::kRight);
    screen->handleKeyboard(key(kit::hid::kEnter));
    screen->handleKeyboard(key(kit::hid::kEnter));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    spin(150);
    ASSERT_EQ(opened.size(), 1);
    // Shown categories: recent, all, favorites, News (Sports hidden) -> News is 3; in a-z order
    // "Alpha News" leads "Zeta News".
    EXPECT_EQ(opened.first(), "hub:3/0");
    EXPECT_EQ(stack->depth(), 3);
    stack->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen && screen->canNavigate(); }));

    // A hit of no known category opens nothing; an adult category asks first.
    type(screen, "lost");
    press(screen, kit::hid::kRight);
    screen->onClickItem(0);
    spin(150);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(pinPrompt());
    type(screen, "night");
    press(screen, kit::hid::kRight);
    screen->onClickItem(0);
    ASSERT_TRUE(pinPrompt());
    spin(150);
    EXPECT_EQ(opened.size(), 1);
    pinPrompt()->submit(util->getLockCode());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));

    // Leaving clears the live selection.
    ASSERT_TRUE(waitUntil([&] { return stack->top() != screen; }));
    stack->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen; }));
    screen->goBack();
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->content().state().selectedChannelCategoryIndex, -1);
    EXPECT_EQ(world->content().state().selectedChannelIndex, -1);
    EXPECT_TRUE(waitUntil([&] { return stack->top() == base; }));
}

// The search keeps nothing open: by keys, an adult hit asks on every Enter, a wrong PIN keeps the
// prompt and opens nothing, and the right one opens the hit once.
TEST_F(SearchWorld, AnAdultHitAsksOnEveryEnterAndAWrongPinOpensNothing) {
    const auto enterPin = [&](const QString& pin) {
        QLineEdit* field = pinPrompt()->input()->lineEdit();
        QTest::keyClicks(field, pin);
        QTest::keyClick(field, Qt::Key_Return);
    };
    SearchScreen* screen = openSearch(false, QStringLiteral("night"));
    press(screen, kit::hid::kRight);  // the live row's only hit, of the adult category
    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        press(screen, kit::hid::kEnter);
        ASSERT_TRUE(pinPrompt());
        enterPin("9999");
        ASSERT_TRUE(waitUntil([&] { return pinPrompt() && pinPrompt()->wrongShown(); }));
        EXPECT_EQ(stack->top(), screen);
        EXPECT_EQ(opened.size(), visit - 1);
        enterPin(util->getLockCode());
        ASSERT_TRUE(waitUntil([&] { return stack->top() != screen; }));
        EXPECT_FALSE(pinPrompt());
        stack->top()->leave();
        ASSERT_TRUE(waitUntil([&] { return stack->top() == screen && screen->canNavigate(); }));
        EXPECT_EQ(opened.size(), visit);
    }
}

TEST_F(SearchWorld, MovieAndSeriesHitsOpenTheirDetails) {
    SearchScreen* screen = openSearch(false, QStringLiteral("news"));
    press(screen, kit::hid::kRight);
    press(screen, kit::hid::kDown);
    press(screen, kit::hid::kEnter);
    ASSERT_TRUE(waitUntil([&] { return opened == QStringList{"movie:101"}; }));
    stack->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return screen->canNavigate() && stack->top() == screen; }));
    press(screen, kit::hid::kDown);
    press(screen, kit::hid::kEnter);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), "series:201");
}

// ----- an actor's films ------------------------------------------------------------------------

CastMovieModelPtr film(const char* title, const char* vote, const char* trailerKey) {
    auto m = std::make_shared<CastMovieModel>();
    m->id = title;
    m->title = QLatin1String(title);
    m->voteAverage = QLatin1String(vote);
    m->key = QLatin1String(trailerKey);
    m->overview = "<b>not markup</b>";
    return m;
}

QCoro::Task<std::optional<QList<CastMovieModelPtr>>> filmsAfter(QList<CastMovieModelPtr> films,
                                                                int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_return films;
}

class CastWorld : public SearchWorld {
protected:
    CastMoviesScreen* openCast(QList<CastMovieModelPtr> films) {
        CastMoviesServices s;
        s.moviesOfCast = [this, films](QString id) {
            asked << id;
            return filmsAfter(films, 20);
        };
        s.makeSearch = [this](QString title) {
            searches << title;
            return new kit::Screen;
        };
        s.openUrl = [this](const QUrl& url) { links << url; };
        auto person = std::make_shared<CastModel>();
        person->id = "287";
        person->name = "Ada Actor";
        auto* screen = new CastMoviesScreen(person, s);
        stack->push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->loading(); }));
        return screen;
    }
    QStringList asked, searches;
    QList<QUrl> links;
};

TEST_F(CastWorld, PanelKeysFindMovieAndTrailer) {
    CastMoviesScreen* screen =
        openCast({film("First", "8.0", "abc"), film("Second", "7.3", ""), film("Third", "x", "k")});
    EXPECT_EQ(asked, QStringList{"287"});
    // The first film in the panel and drawn selected before any key.
    EXPECT_EQ(screen->selectedIndex(), 0);
    EXPECT_EQ(screen->titleLabel()->text(), "First");
    EXPECT_EQ(screen->overviewLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->ratingStars()->fullStars(), 4);
    EXPECT_TRUE(screen->trailerButton()->isVisibleTo(screen));

    screen->handleKeyboard(key(kit::hid::kLeft));  // at the first: nothing
    EXPECT_EQ(screen->selectedIndex(), 0);
    screen->handleKeyboard(key(kit::hid::kRight));
    EXPECT_EQ(screen->titleLabel()->text(), "Second");
    EXPECT_FALSE(screen->trailerButton()->isVisibleTo(screen));  // no key, no trailer
    EXPECT_TRUE(screen->ratingStars()->halfStar());
    screen->handleKeyboard(key(kit::hid::kRight));
    screen->handleKeyboard(key(kit::hid::kRight));  // at the last: nothing
    EXPECT_EQ(screen->selectedIndex(), 2);
    EXPECT_EQ(screen->ratingStars()->fullStars(), 0);  // no number: no star
    screen->handleKeyboard(key(kit::hid::kTab));
    EXPECT_TRUE(waitUntil([&] { return screen->movieRow()->hasFocus(); }));
    EXPECT_EQ(screen->selectedIndex(), 2);

    // Enter opens search with the film's title; while it is open keys do nothing.
    screen->handleKeyboard(key(kit::hid::kEnter));
    screen->handleKeyboard(key(kit::hid::kEnter));
    EXPECT_EQ(searches, QStringList{"Third"});
    EXPECT_FALSE(screen->canNavigate());
    screen->handleKeyboard(key(kit::hid::kLeft));
    EXPECT_EQ(screen->selectedIndex(), 2);
    stack->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return screen->canNavigate(); }));
    // A card's click selects and looks up that film at once.
    screen->findMovie(0);
    EXPECT_EQ(searches, (QStringList{"Third", "First"}));
    stack->top()->leave();
    ASSERT_TRUE(waitUntil([&] { return screen->canNavigate(); }));

    screen->openYoutubeTrailer();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].toString(QUrl::FullyEncoded), "https://www.youtube.com/watch?v=abc");
}

TEST(CastMoviesLinks, TrailerKeyIsOneEncodedValueAndStarsFromTheVote) {
    const QUrl url = CastMoviesScreen::trailerUrl("a&b=c#d e/");
    EXPECT_EQ(url.host(), "www.youtube.com");
    EXPECT_EQ(url.path(), "/watch");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(query.queryItemValue("v", QUrl::FullyDecoded), "a&b=c#d e/");
    EXPECT_TRUE(url.fragment().isEmpty());
    struct Row {
        const char* vote;
        const char* text;
    } rows[] = {{"8.0", "4.0"}, {"7.3", "3.6"}, {"", "0.0"},   {"abc", "0.0"},
                {"25", "5.0"},  {"-3", "0.0"},  {"nan", "0.0"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vote);
        EXPECT_EQ(CastMoviesScreen::starsText(QLatin1String(row.vote)), QLatin1String(row.text));
    }
}

TEST_F(CastWorld, NoFilmsLeavesLoadingWithNoRowAndEscapeLeaves) {
    CastMoviesScreen* screen = openCast({});
    EXPECT_EQ(screen->selectedIndex(), -1);
    EXPECT_FALSE(screen->movieRow()->isVisibleTo(screen));
    for (quint32 k : {kit::hid::kDown, kit::hid::kLeft, kit::hid::kEnter, kit::hid::kTab})
        screen->handleKeyboard(key(k));
    EXPECT_TRUE(searches.isEmpty());
    screen->handleKeyboard(key(kit::hid::kEscape));
    EXPECT_TRUE(waitUntil([&] { return stack->top() == base; }));
}

}  // namespace
}  // namespace vexaro
