// Search against the local provider on a real window with the media engine: typing "news" into
// the box and opening a channel hit plays exactly that channel in the hub (a-z order and a hidden
// category on); a movie hit opens its details and plays; favourites list what was favoured on the
// live page and from the movie grid; an adult hit asks for the PIN; a cast card of the movie's
// details leads to the actor's films from the local TMDB service, and Find movie to search with
// the film's title. Screenshots under SEARCH_SCREENSHOT_DIR.

#include "media/player.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/widgets/normal_btn.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/channels/channels_screen.h"
#include "views/contents/cast_movies_screen.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/player_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/search/search_items.h"
#include "views/search/search_screen.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

constexpr char kTmdbKey[] = "e2e-tmdb-key";

class SearchE2eTest : public testing::ProviderWorldTest {
protected:
    void SetUp() override {
        Options options;
        options.tmdbKey = kTmdbKey;
        options.lists = {ContentsType::channel, ContentsType::movie};
        options.defaultLocator = true;
        options.screenshotVariable = "SEARCH_SCREENSHOT_DIR";
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        ASSERT_GE(repositories->catalogue.channels.size(), 8);
        ASSERT_FALSE(repositories->catalogue.movies.isEmpty());

        // The application's registrations, with this world's services.
        SearchScreen::movieDetails() = [this](ContentModelPtr movie) -> kit::Screen* {
            return new ContentDetailScreen(ContentsType::movie, std::move(movie), catalog());
        };
        ContentDetailScreen::castMoviesScreen() = [this](CastModelPtr cast) -> kit::Screen* {
            CastMoviesServices s;
            s.moviesOfCast = [this](QString id) {
                return content->findMoviesOfCast(std::move(id));
            };
            s.openUrl = [](const QUrl&) {};
            return new CastMoviesScreen(std::move(cast), s);
        };
    }

    void TearDown() override {
        SearchScreen::movieDetails() = {};
        ContentDetailScreen::castMoviesScreen() = {};
        ProviderWorldTest::TearDown();
    }

    CatalogServices catalog() {
        CatalogServices s = repositories->catalogServices();
        s.openUrl = [](const QUrl&) {};
        s.playback.playerRepository = &world->player;
        s.playback.storage = world->store.storage.get();
        s.playback.playerConfiguration.audioOutput = "null";
        s.playback.askYesNo = [this](QWidget*, const QString& title, const QString&, qreal,
                                     std::function<void()>) { questions << title; };
        s.playback.toast = [](QWidget*, const QString&) {};
        // Leaving the player asks whether to stop; the answer here is yes.
        s.playback.barServices.confirmStop = [this](QWidget*, std::function<void()> yes) {
            questions << "stop";
            yes();
        };
        return s;
    }

    ContentsScreen* makeHub(ContentsType tab = ContentsType::channel,
                            const live::Unlocked& opened = {}) {
        ContentsServices s = hubServices();
        s.catalog = catalog();
        s.live.opened = opened;
        return new ContentsScreen(tab, tab == ContentsType::channel, s);
    }

    SearchScreen* openSearch(bool favorites, std::optional<QString> text = std::nullopt) {
        SearchServices s;
        s.bloc = &world->content();
        s.episods = &world->episods();
        s.storage = world->store.storage.get();
        s.util = util;
        s.makeHub = [this](const live::Unlocked& opened) {
            return makeHub(ContentsType::channel, opened);
        };
        auto* screen = new SearchScreen(favorites, std::move(text), s);
        stack->push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible() && screen->settled(); }));
        return screen;
    }

    QStringList moviePaths(const ContentModelPtr& movie) const {
        QStringList out;
        const QString prefix = QStringLiteral("/movie/vexaro/demo1234/%1.").arg(movie->id);
        for (const loopback::HttpRequest& r : provider->server().requests())
            if (r.path.startsWith(prefix))
                out << r.path;
        return out;
    }
    // A movie of the catalogue that opens without the PIN and has a TMDB id (so a cast).
    ContentModelPtr plainMovie() const {
        const ContentState& state = world->content().state();
        for (const ContentModelPtr& m : state.movies)
            for (const CategoryModelPtr& k : state.movieCategories)
                if (k->id == m->categoryId && !UtilRepository::isAdult(k->title) &&
                    !UtilRepository::isAdult(m->title) && !m->tmdb.isEmpty())
                    return m;
        return nullptr;
    }
    // Search opened with the movie's title; its tile chosen by Enter: the movie's details.
    ContentDetailScreen* openMovieFromSearch(const ContentModelPtr& movie) {
        SearchScreen* screen = openSearch(false, movie->title);
        search::SearchRowModel* row = screen->rowModel(ContentsType::movie);
        int index = -1;
        for (int i = 0; i < row->size(); ++i)
            if (row->contentAt(i) == movie)
                index = i;
        EXPECT_GE(index, 0);
        if (index < 0)
            return nullptr;
        screen->selectItem(ContentsType::movie, index);
        EXPECT_TRUE(waitUntil([&] { return screen->rowView(ContentsType::movie)->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key_Return);
        ContentDetailScreen* details = nullptr;
        waitUntil(
            [&] {
                return (details = qobject_cast<ContentDetailScreen*>(stack->top())) &&
                       !details->loading();
            },
            15s);
        return details;
    }
    PinCodeWidget* pinPrompt() const {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    }

    QStringList questions;
};

TEST_F(SearchE2eTest, TypingNewsAndOpeningAChannelHitPlaysExactlyThatChannel) {
    // The live page sorts a-z and hides the hit's own category: it must land on "all", where in
    // a-z order the hit is far from its catalogue position.
    world->store.storage->saveCoreData("sort-channel-type", "a-z");

    SearchScreen* screen = openSearch(false);
    ASSERT_TRUE(waitUntil([&] { return screen->searchView()->lineEdit()->hasFocus(); }));
    QTest::keyClicks(screen->searchView()->lineEdit(), "news");
    ASSERT_TRUE(waitUntil([&] { return screen->searchText() == "news" && screen->settled(); }));
    search::SearchRowModel* live = screen->rowModel(ContentsType::channel);
    ASSERT_GE(live->size(), 1);
    const ChannelModelPtr hit = live->channelAt(0);
    world->put("locked-channels", hit->categoryId.toUtf8().constData());
    spin(300);
    screenshot("search-news");

    // Down to the live row, Enter: the live hit.
    press(Qt::Key_Down);
    ASSERT_EQ(screen->selectedRow(), ContentsType::channel);
    ASSERT_EQ(screen->selectedIndex(), 0);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ContentsScreen*>(stack->top()); }));
    auto* hub = qobject_cast<ContentsScreen*>(stack->top());
    ASSERT_TRUE(
        waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
    ChannelsScreen* page = hub->channelsScreen();
    EXPECT_EQ(page->selectedChannel(), hit);
    ASSERT_TRUE(page->selectedCategory());
    EXPECT_EQ(page->selectedCategory()->id, "all");
    const QString path = testing::livePath(hit);
    ASSERT_TRUE(waitUntil([&] { return openedLivePaths().contains(path); }, 15s))
        << openedLivePaths().join(' ').toStdString();
    EXPECT_EQ(openedLivePaths().first(), path);
    spin(300);
    screenshot("search-hub");

    // Back to search as it was; leaving search clears the live selection.
    hub->onBack();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == screen; }));
    EXPECT_EQ(screen->searchText(), "news");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    EXPECT_EQ(world->content().state().selectedChannelIndex, -1);
}

TEST_F(SearchE2eTest, FavouritesFromTheLivePageAndAnAdultHitAsksForThePin) {
    // Favour the first channel on the live page and a movie.
    auto* hub = makeHub();
    stack->push(hub);
    ASSERT_TRUE(waitUntil(
        [&] { return hub->channelsScreen() && hub->channelsScreen()->selectedChannel(); }));
    const ChannelModelPtr liked = hub->channelsScreen()->selectedChannel();
    hub->channelsScreen()->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    hub->onBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    // And a movie from the movie grid, through its details page.
    auto* movies = makeHub(ContentsType::movie);
    stack->push(movies);
    ContentScreen* grid = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            grid = movies->findChild<ContentScreen*>();
            return grid && grid->isVisible() && grid->shownItemCount() > 0 && grid->canNavigate();
        },
        15s));
    int tile = 0;
    while (tile < grid->shownItemCount() && UtilRepository::isAdult(grid->shownItem(tile)->title))
        ++tile;
    const ContentModelPtr movie = grid->shownItem(tile);
    grid->onClickContent(tile);
    ContentDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<ContentDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    ASSERT_EQ(details->content(), movie);
    details->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    ASSERT_TRUE(movie->liked);
    details->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == movies && grid->canNavigate(); }));
    movies->onBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));

    SearchScreen* favorites = openSearch(true);
    ASSERT_EQ(favorites->rowModel(ContentsType::channel)->size(), 1);
    EXPECT_EQ(favorites->rowModel(ContentsType::channel)->channelAt(0), liked);
    ASSERT_EQ(favorites->rowModel(ContentsType::movie)->size(), 1);
    EXPECT_EQ(favorites->rowModel(ContentsType::movie)->contentAt(0), movie);
    spin(300);
    screenshot("favorites");
    favorites->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));

    // A channel of the adult category: the PIN before the hub.
    ChannelModelPtr adult;
    for (const ChannelModelPtr& c : world->content().state().channels)
        for (const CategoryModelPtr& k : world->content().state().channelCategories)
            if (!adult && k->id == c->categoryId && UtilRepository::isAdult(k->title))
                adult = c;
    ASSERT_TRUE(adult);
    SearchScreen* screen = openSearch(false, adult->title);
    int row = -1;
    for (int i = 0; i < screen->rowModel(ContentsType::channel)->size(); ++i)
        if (screen->rowModel(ContentsType::channel)->channelAt(i) == adult)
            row = i;
    ASSERT_GE(row, 0);
    screen->selectItem(ContentsType::channel, row);
    screen->onClickItem(row);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr && pinFieldHasKeyboard(); }));
    spin(300);
    EXPECT_EQ(stack->top(), screen);
    // By keys only: a wrong PIN, then Escape leaves; asked again, a wrong PIN, then the right one.
    typePin("1234");
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() == nullptr; }));
    EXPECT_EQ(stack->top(), screen);
    screen->onClickItem(row);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr && pinFieldHasKeyboard(); }));
    typePin("1234");
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    EXPECT_EQ(stack->top(), screen);
    typePin(util->getLockCode());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ContentsScreen*>(stack->top()); }));
}

TEST_F(SearchE2eTest, AMovieHitOpensItsDetailsAndPlays) {
    const ContentModelPtr movie = plainMovie();
    ASSERT_TRUE(movie);
    ContentDetailScreen* details = openMovieFromSearch(movie);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->content(), movie);
    spin(300);
    screenshot("search-movie-details");
    press(Qt::Key_Return);  // Play
    PlayerScreen* player = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (player = qobject_cast<PlayerScreen*>(stack->top())) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !moviePaths(movie).isEmpty(); }, 15s));
    EXPECT_TRUE(questions.isEmpty()) << questions.join(' ').toStdString();
    // Back through the details to search, which still shows the title's hits.
    press(Qt::Key_Escape);
    EXPECT_EQ(questions, QStringList{"stop"});
    ASSERT_TRUE(waitUntil([&] { return stack->top() == details && details->canNavigate(); }, 15s));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SearchScreen*>(stack->top()); }));
    EXPECT_EQ(qobject_cast<SearchScreen*>(stack->top())->searchText(), movie->title);
}

TEST_F(SearchE2eTest, ACastCardLeadsToTheActorsFilmsAndFindMovieSearchesTheTitle) {
    const ContentModelPtr movie = plainMovie();
    ASSERT_TRUE(movie);
    ContentDetailScreen* details = openMovieFromSearch(movie);
    ASSERT_NE(details, nullptr);
    // The cast from the local TMDB service; Down to the first card, Enter.
    ASSERT_TRUE(waitUntil(
        [&] { return !details->cast().isEmpty() && details->castView()->isVisible(); }, 15s));
    const CastModelPtr person = details->cast().first();
    press(Qt::Key_Down);
    ASSERT_TRUE(details->inCastRow());
    ASSERT_EQ(details->selectedCast(), 0);
    press(Qt::Key_Return);
    CastMoviesScreen* cast = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (cast = qobject_cast<CastMoviesScreen*>(stack->top())) && !cast->loading(); },
        15s));
    EXPECT_EQ(cast->nameLabel()->text(), person->name);
    ASSERT_FALSE(cast->movies().isEmpty());
    EXPECT_EQ(cast->selectedIndex(), 0);
    ASSERT_TRUE(cast->selectedMovie());
    // Another film than the first, by key.
    press(Qt::Key_Right);
    ASSERT_EQ(cast->selectedIndex(), 1);
    spin(500);  // the posters arrive
    screenshot("cast-movies");
    const QString title = cast->selectedMovie()->title;
    cast->findButton()->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SearchScreen*>(stack->top()); }));
    auto* search = qobject_cast<SearchScreen*>(stack->top());
    EXPECT_FALSE(search->favoritesMode());
    EXPECT_EQ(search->searchView()->lineEdit()->text(), title);
    ASSERT_TRUE(waitUntil([&] { return search->settled(); }));
    // The catalogue holds the film under that title.
    search::SearchRowModel* hits = search->rowModel(ContentsType::movie);
    ASSERT_GE(hits->size(), 1);
    for (int i = 0; i < hits->size(); ++i)
        EXPECT_TRUE(hits->titleAt(i).contains(title, Qt::CaseInsensitive))
            << hits->titleAt(i).toStdString();
    spin(300);
    screenshot("search-from-cast");
    search->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == cast && cast->canNavigate(); }));
    EXPECT_EQ(cast->selectedMovie()->title, title);
}

// Up and Down move between the rows shown only (the series are not loaded here, so their row is
// never shown), and a row comes back at the tile it had.
TEST_F(SearchE2eTest, UpAndDownSkipRowsNotShownAndEachRowKeepsItsTile) {
    const ContentState& state = world->content().state();
    auto hits = [](const auto& list, const QString& text) {
        int n = 0;
        for (const auto& item : list)
            n += item->title.toLower().contains(text);
        return n;
    };
    // A word of two or more movie titles that no channel title holds: only the movies row shows.
    QString moviesOnly;
    for (const ContentModelPtr& m : state.movies)
        for (const QString& word : m->title.toLower().split(' ', Qt::SkipEmptyParts))
            if (moviesOnly.isEmpty() && word.size() >= 3 && hits(state.movies, word) >= 2 &&
                hits(state.channels, word) == 0)
                moviesOnly = word;
    ASSERT_FALSE(moviesOnly.isEmpty());
    ASSERT_GE(hits(state.channels, "e"), 2);
    ASSERT_GE(hits(state.movies, "e"), 2);

    struct Case {
        QString text;
        bool channels;  // the channel row shows
    } cases[] = {{moviesOnly, false}, {"e", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SearchScreen* screen = openSearch(false, c.text);
        ASSERT_TRUE(waitUntil([&] { return screen->searchView()->lineEdit()->hasFocus(); }));
        ASSERT_EQ(screen->rowShown(ContentsType::channel), c.channels);
        ASSERT_TRUE(screen->rowShown(ContentsType::movie));
        ASSERT_FALSE(screen->rowShown(ContentsType::series));
        kit::LazyListView* movies = screen->rowView(ContentsType::movie);
        kit::LazyListView* channels = screen->rowView(ContentsType::channel);

        // The first Down lands on the first row shown, marked.
        press(Qt::Key_Down);
        const ContentsType top = c.channels ? ContentsType::channel : ContentsType::movie;
        ASSERT_EQ(screen->selectedRow(), top);
        ASSERT_TRUE(waitUntil([&] { return screen->rowView(top)->hasFocus(); }));
        if (c.channels) {
            press(Qt::Key_Right);
            ASSERT_EQ(screen->selectedIndex(), 1);
            press(Qt::Key_Down);
            ASSERT_EQ(screen->selectedRow(), ContentsType::movie);
            EXPECT_EQ(screen->selectedIndex(), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return movies->hasFocus(); }));
        press(Qt::Key_Right);
        ASSERT_EQ(screen->selectedIndex(), 1);
        // No row below: Down keeps the tile and its mark.
        press(Qt::Key_Down);
        EXPECT_EQ(screen->selectedRow(), ContentsType::movie);
        EXPECT_EQ(screen->selectedIndex(), 1);
        EXPECT_EQ(screen->rowModel(ContentsType::movie)->selectedRow(), 1);
        EXPECT_TRUE(movies->hasFocus());
        if (c.channels) {
            // Up: the channel row at the tile it had.
            press(Qt::Key_Up);
            ASSERT_EQ(screen->selectedRow(), ContentsType::channel);
            EXPECT_EQ(screen->selectedIndex(), 1);
            ASSERT_TRUE(waitUntil([&] { return channels->hasFocus(); }));
            press(Qt::Key_Down);
            ASSERT_EQ(screen->selectedRow(), ContentsType::movie);
            EXPECT_EQ(screen->selectedIndex(), 1);
        }
        // Up from the first row shown: the box; Down again comes back to the tile it left.
        if (c.channels)
            press(Qt::Key_Up);
        press(Qt::Key_Up);
        ASSERT_TRUE(waitUntil([&] { return screen->searchView()->lineEdit()->hasFocus(); }));
        EXPECT_EQ(screen->selectedRow(), ContentsType::none);
        press(Qt::Key_Down);
        ASSERT_EQ(screen->selectedRow(), top);
        EXPECT_EQ(screen->selectedIndex(), 1);
        ASSERT_TRUE(waitUntil([&] {
            return screen->rowView(top)->hasFocus() && screen->rowView(top)->currentRow() == 1;
        }));
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    }
}

// The selection of a row whose hits are gone used to stay there, so that every key but Up did
// nothing: it is dropped, the keyboard is in the box, and the first arrow marks the first row
// shown.
TEST_F(SearchE2eTest, ATextThatHidesTheSelectedRowLeavesTheKeysWorking) {
    const ContentState& state = world->content().state();
    auto hits = [](const auto& list, const QString& text) {
        int n = 0;
        for (const auto& item : list)
            n += item->title.toLower().contains(text);
        return n;
    };
    // A word that two or more channel titles hold and no movie title.
    QString channelsOnly;
    for (const ChannelModelPtr& c : state.channels)
        for (const QString& word : c->title.toLower().split(' ', Qt::SkipEmptyParts))
            if (channelsOnly.isEmpty() && word.size() >= 3 && hits(state.channels, word) >= 2 &&
                hits(state.movies, word) == 0)
                channelsOnly = word;
    ASSERT_FALSE(channelsOnly.isEmpty());

    SearchScreen* screen = openSearch(false, "e");
    ASSERT_TRUE(waitUntil([&] { return screen->searchView()->lineEdit()->hasFocus(); }));
    ASSERT_TRUE(screen->rowShown(ContentsType::channel));
    ASSERT_TRUE(screen->rowShown(ContentsType::movie));
    // Down, Down, Right: the second movie tile.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return screen->rowView(ContentsType::movie)->hasFocus(); }));
    press(Qt::Key_Right);
    ASSERT_EQ(screen->selectedRow(), ContentsType::movie);
    ASSERT_EQ(screen->selectedIndex(), 1);

    // The text changes (the pointer puts the keyboard into the box): only the live row has hits.
    QLineEdit* box = screen->searchView()->lineEdit();
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return box->hasFocus(); }));
    box->selectAll();
    QTest::keyClicks(box, channelsOnly);
    ASSERT_TRUE(
        waitUntil([&] { return screen->searchText() == channelsOnly && screen->settled(); }));
    ASSERT_FALSE(screen->rowShown(ContentsType::movie));
    ASSERT_TRUE(screen->rowShown(ContentsType::channel));
    EXPECT_EQ(screen->selectedRow(), ContentsType::none);
    EXPECT_TRUE(box->hasFocus());

    // Down marks the live row's first tile, Right the next, Left back, Enter opens the hub.
    press(Qt::Key_Down);
    ASSERT_EQ(screen->selectedRow(), ContentsType::channel);
    EXPECT_EQ(screen->selectedIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return screen->rowView(ContentsType::channel)->hasFocus(); }));
    press(Qt::Key_Right);
    EXPECT_EQ(screen->selectedIndex(), 1);
    press(Qt::Key_Left);
    EXPECT_EQ(screen->selectedIndex(), 0);
    const ChannelModelPtr hit = screen->rowModel(ContentsType::channel)->channelAt(0);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ContentsScreen*>(stack->top()); }));
    auto* hub = qobject_cast<ContentsScreen*>(stack->top());
    ASSERT_TRUE(waitUntil(
        [&] { return hub->channelsScreen() && hub->channelsScreen()->selectedChannel() == hit; }));
}

// An adult search hit and an adult favourite, on a provider account and on a plain M3U list:
// the PIN given in search used to be lost in the hub, which fell back to another category (and
// asked again for the favourite). One PIN now opens the hub on the hit's own category, or on
// Favorite, with exactly that channel selected and playing, and a click on it opens the full
// window without asking again. The favourite's PIN opens that channel alone: its category
// still asks (it used to stay open while the page stayed). A double click on the locked tile
// leaves the prompt open.
class AdultHitE2eTest : public testing::ProviderWorldTest,
                        public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Options options;
        options.m3u = GetParam();
        options.defaultLocator = true;
        options.screenshotVariable = "SEARCH_SCREENSHOT_DIR";
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
    }

    SearchScreen* openSearch(bool favorites) {
        SearchServices s;
        s.bloc = &world->content();
        s.episods = &world->episods();
        s.storage = world->store.storage.get();
        s.util = util;
        s.makeHub = [this](const live::Unlocked& opened) {
            ContentsServices hub = hubServices();
            hub.live.opened = opened;
            return new ContentsScreen(ContentsType::channel, true, hub);
        };
        auto* screen = new SearchScreen(favorites, std::nullopt, s);
        stack->push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible() && screen->settled(); }));
        return screen;
    }
    PinCodeWidget* pinPrompt() const {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    }
    static QString streamPath(const ChannelModelPtr& channel) {
        return channel->m3uUrl.isEmpty() ? testing::livePath(channel)
                                         : QUrl(channel->m3uUrl).path();
    }
    ChannelModelPtr lateNightOne() const {
        for (const ChannelModelPtr& c : world->content().state().channels)
            if (c->title == "Late Night One")
                return c;
        return nullptr;
    }
    // The tile of `channel` in the live row, marked by keys from the box: Down, then Right.
    int markByKeys(SearchScreen* screen, const ChannelModelPtr& channel) {
        search::SearchRowModel* row = screen->rowModel(ContentsType::channel);
        int at = -1;
        for (int i = 0; i < row->size(); ++i)
            if (row->channelAt(i) == channel)
                at = i;
        EXPECT_GE(at, 0);
        press(Qt::Key_Down);
        for (int i = 0; i < at; ++i)
            press(Qt::Key_Right);
        EXPECT_EQ(screen->selectedRow(), ContentsType::channel);
        EXPECT_EQ(screen->selectedIndex(), at);
        EXPECT_TRUE(waitUntil([&] { return screen->rowView(ContentsType::channel)->hasFocus(); }));
        return at;
    }
    // After the right PIN: the hub on `categoryTitle` with `channel` selected and playing; a click
    // on its row opens the full window, no PIN asked; `then` runs on the page before it is left.
    void expectHubPlays(const ChannelModelPtr& channel, const QString& categoryTitle,
                        const std::function<void(ChannelsScreen*)>& then = {}) {
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ContentsScreen*>(stack->top()); }));
        auto* hub = qobject_cast<ContentsScreen*>(stack->top());
        ASSERT_TRUE(waitUntil([&] {
            return hub->channelsScreen() && hub->channelsScreen()->isVisible() &&
                   hub->channelsScreen()->selectedCategory();
        }));
        ChannelsScreen* page = hub->channelsScreen();
        EXPECT_EQ(page->selectedCategory()->title, categoryTitle);
        ASSERT_EQ(page->selectedChannel(), channel);
        ASSERT_GE(page->channelIndex(), 0);
        EXPECT_EQ(page->shownChannel(page->channelIndex()), channel);
        const QString path = streamPath(channel);
        ASSERT_TRUE(waitUntil([&] { return openedLivePaths().contains(path); }, 15s))
            << openedLivePaths().join(' ').toStdString();
        EXPECT_EQ(openedLivePaths().last(), path);
        EXPECT_EQ(pinPrompt(), nullptr);
        screenshot(QStringLiteral("adult-hub-%1-%2")
                       .arg(GetParam() ? "m3u" : "provider",
                            categoryTitle == "Adult XXX" ? "hit" : "favourite"));

        kit::LazyListView* rows = page->channelView();
        rows->scrollToRow(page->channelIndex());
        spin(100);
        const QRect tile = rows->visualRect(rows->model()->index(page->channelIndex(), 0));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, tile.center());
        ASSERT_TRUE(waitUntil([&] { return page->fullWindow(); }))
            << "the click did not open the full window";
        EXPECT_EQ(pinPrompt(), nullptr) << "the click asked for the PIN again";
        if (then) {
            ASSERT_NO_FATAL_FAILURE(then(page));
        }
        hub->onBack();
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<SearchScreen*>(stack->top()); }));
    }
};

TEST_P(AdultHitE2eTest, OnePinOpensTheHitAndTheFavouriteWhereTheyAreAndPlaysThem) {
    const ChannelModelPtr adult = lateNightOne();
    ASSERT_TRUE(adult);

    // Search "night" by keys; the hit by keys; Enter; the right PIN.
    SearchScreen* screen = openSearch(false);
    ASSERT_TRUE(waitUntil([&] { return screen->searchView()->lineEdit()->hasFocus(); }));
    QTest::keyClicks(screen->searchView()->lineEdit(), "night");
    ASSERT_TRUE(waitUntil([&] { return screen->searchText() == "night" && screen->settled(); }));
    const int tile = markByKeys(screen, adult);

    // A double click on the locked tile: the prompt it opens stays open.
    kit::LazyListView* row = screen->rowView(ContentsType::channel);
    const QPoint at = row->viewport()->mapTo(
        window.get(), row->visualRect(row->model()->index(tile, 0)).center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }));
    spin(200);
    EXPECT_NE(pinPrompt(), nullptr) << "the double click closed the prompt it opened";
    EXPECT_TRUE(pinFieldHasKeyboard())
        << "the double click took the keyboard from the prompt's field";
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() == nullptr; }));
    ASSERT_TRUE(
        waitUntil([&] { return row->hasFocus() || screen->searchView()->lineEdit()->hasFocus(); }));
    if (!row->hasFocus())
        markByKeys(screen, adult);

    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr && pinFieldHasKeyboard(); }));
    typePin(util->getLockCode());
    ASSERT_NO_FATAL_FAILURE(expectHubPlays(adult, "Adult XXX"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));

    // The same channel as a favourite: Favorites, the tile by keys, Enter, one PIN.
    world->content().liked(ContentsType::channel, adult->id, true);
    ASSERT_TRUE(world->settle());
    SearchScreen* favorites = openSearch(true);
    ASSERT_EQ(favorites->rowModel(ContentsType::channel)->size(), 1);
    ASSERT_TRUE(waitUntil([&] { return favorites->searchView()->lineEdit()->hasFocus(); }));
    markByKeys(favorites, adult);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr && pinFieldHasKeyboard(); }));
    typePin(util->getLockCode());
    const CategoryModelPtr favourite = [&] {
        for (const CategoryModelPtr& c : world->content().state().channelCategories)
            if (c->id == live::kFavoritesId)
                return c;
        return CategoryModelPtr();
    }();
    ASSERT_TRUE(favourite);
    // The PIN opened that channel, not its category: the page asks again for the category.
    const auto categoryStaysLocked = [&](ChannelsScreen* page) {
        press(Qt::Key_Escape);
        ASSERT_TRUE(
            waitUntil([&] { return !page->fullWindow() && page->channelView()->hasFocus(); }));
        int own = -1;
        for (int i = 0; i < page->shownCategories().size(); ++i)
            if (page->shownCategories()[i]->id == adult->categoryId)
                own = i;
        ASSERT_GE(own, 0);
        page->requestCategory(own);
        ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }))
            << "the favourite's PIN opened its category";
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return pinPrompt() == nullptr; }));
        EXPECT_EQ(page->selectedCategory()->title, favourite->title);
    };
    ASSERT_NO_FATAL_FAILURE(expectHubPlays(adult, favourite->title, categoryStaysLocked));
}

INSTANTIATE_TEST_SUITE_P(Playlists, AdultHitE2eTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "M3U" : "Provider";
                         });

}  // namespace
}  // namespace vexaro
