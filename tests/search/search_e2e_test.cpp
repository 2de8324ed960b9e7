// Search against the local provider on a real window with the media engine: typing "news" into
// the box and opening a channel hit plays exactly that channel in the hub (a-z order and a hidden
// category on); a movie hit opens its details and plays; favourites list what was favoured on the
// live page and from the movie grid; an adult hit asks for the PIN; a cast card of the movie's
// details leads to the actor's films from the local TMDB service, and Find movie to search with
// the film's title. Screenshots under SEARCH_SCREENSHOT_DIR.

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
#include "shared/widgets/normal_btn.h"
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
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::runTask;
using testing::spin;
using testing::waitUntil;

constexpr char kTmdbKey[] = "e2e-tmdb-key";

class SearchE2eTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString error;
        ASSERT_TRUE(media::startMediaEngine(&error)) << error.toStdString();
    }

    void SetUp() override {
        AppFonts::registerFonts();
        Assets::ensureLoaded();
        router = std::make_unique<kit::KeyRouter>();
        services::ServicesOptions options;
        options.mediaDir = qEnvironmentVariable("VEXARO_TEST_MEDIA_DIR");
        options.tmdbKey = kTmdbKey;
        provider = std::make_unique<services::LocalServices>(options);
        ASSERT_TRUE(provider->start(0, loopback::LoopbackHttpServer::Threading::OwnThread));
        EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("DEFAULT_LOCK_CODE=0000\nTMDB_API_URL=%1\nTMDB_IMAGE_URL=%1\n")
                                                    .arg(provider->baseUrl())));
        AppConstants::SERVER_URL = provider->baseUrl();
        AppConstants::USERNAME = "vexaro";
        AppConstants::PASSWORD = "demo1234";
        AppConstants::PLAYER_API_URL = provider->baseUrl() + "/player_api.php?username=vexaro&password=demo1234";
        AppConstants::IS_M3U = false;
        AppConstants::TMDB_KEY = kTmdbKey;
        AppConstants::CHANNEL_AUTO_PLAY = true;

        world = std::make_unique<testing::BlocWorld>();
        util = std::make_unique<UtilRepository>(*world->store.storage);
        UtilRepository::setInstance(util.get());
        views::installParentalLock();
        content = std::make_unique<ContentRepository>(*world->store.storage);
        testing::FakeContentSource::Answer answer;
        answer.lists.channelCategories =
            runTask(content->getCategories(ContentsType::channel)).value_or(QList<CategoryModelPtr>{});
        answer.lists.channels = runTask(content->getChannels()).value_or(QList<ChannelModelPtr>{});
        answer.lists.movieCategories =
            runTask(content->getCategories(ContentsType::movie)).value_or(QList<CategoryModelPtr>{});
        answer.lists.movies = runTask(content->getContents(ContentsType::movie)).value_or(QList<ContentModelPtr>{});
        ASSERT_GE(answer.lists.channels.size(), 8);
        ASSERT_FALSE(answer.lists.movies.isEmpty());
        world->source.answers = {answer};
        world->content().loadContents();
        ASSERT_TRUE(world->settle());
        // The screens made without a window find the holders here.
        BlocLocator::setDefault(&world->locator);

        window = std::make_unique<QWidget>();
        window->setWindowTitle("Vexaro");
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new kit::RouteStack(window.get());
        layout->addWidget(stack);
        world->locator.install(window.get());
        stack->push(new kit::Screen);
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QDir().mkpath(qEnvironmentVariable("SEARCH_SCREENSHOT_DIR"));

        // The application's registrations, with this world's services.
        SearchScreen::movieDetails() = [this](ContentModelPtr movie) -> kit::Screen* {
            return new ContentDetailScreen(ContentsType::movie, std::move(movie), catalog());
        };
        ContentDetailScreen::castMoviesScreen() = [this](CastModelPtr cast) -> kit::Screen* {
            CastMoviesServices s;
            s.moviesOfCast = [this](QString id) { return content->getMoviesOfCast(std::move(id)); };
            s.openUrl = [](const QUrl&) {};
            return new CastMoviesScreen(std::move(cast), s);
        };
    }

    void TearDown() override {
        SearchScreen::movieDetails() = {};
        ContentDetailScreen::castMoviesScreen() = {};
        window.reset();
        spin(50);
        BlocLocator::setDefault(nullptr);
        UtilRepository::setInstance(nullptr);
        util.reset();
        content.reset();
        world.reset();
        provider.reset();
        router.reset();
    }

    CatalogServices catalog() {
        CatalogServices s;
        s.bloc = &world->content();
        s.episods = &world->episods();
        s.locator = &world->locator;
        s.storage = world->store.storage.get();
        s.util = util.get();
        ContentRepository* repository = content.get();
        s.details = [repository](ContentsType type, QString id) { return repository->getDetails(type, std::move(id)); };
        s.casts = [repository](QString id) { return repository->getCasts(std::move(id)); };
        s.openUrl = [](const QUrl&) {};
        s.playback.playerRepository = &world->player;
        s.playback.storage = world->store.storage.get();
        s.playback.playerConfiguration.audioOutput = "null";
        s.playback.askYesNo = [this](QWidget*, const QString& title, const QString&, qreal, std::function<void()>) {
            questions << title;
        };
        s.playback.toast = [](QWidget*, const QString&) {};
        // Leaving the player asks whether to stop; the answer here is yes.
        s.playback.barServices.confirmStop = [this](QWidget*, std::function<void()> yes) {
            questions << "stop";
            yes();
        };
        return s;
    }

    ContentsScreen* makeHub(ContentsType tab = ContentsType::channel) {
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
        s.catalog = catalog();
        return new ContentsScreen(tab, tab == ContentsType::channel, s);
    }

    SearchScreen* openSearch(bool favorites, std::optional<QString> text = std::nullopt) {
        SearchServices s;
        s.bloc = &world->content();
        s.episods = &world->episods();
        s.storage = world->store.storage.get();
        s.util = util.get();
        s.makeHub = [this] { return makeHub(); };
        auto* screen = new SearchScreen(favorites, std::move(text), s);
        stack->push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible() && screen->settled(); }));
        return screen;
    }

    void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("SEARCH_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(window->grab().save(dir + "/" + name + ".png"));
        }
    }
    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        ASSERT_TRUE(world->settle());
    }
    QStringList livePaths() const {
        QStringList out;
        for (const loopback::HttpRequest& r : provider->server().requests())
            if (r.path.startsWith("/live/") && (out.isEmpty() || out.last() != r.path))
                out << r.path;
        return out;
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
                if (k->id == m->categoryId && !UtilRepository::isAdult(k->title) && !UtilRepository::isAdult(m->title) &&
                    !m->tmdb.isEmpty())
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
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Return);
        ContentDetailScreen* details = nullptr;
        waitUntil([&] { return (details = qobject_cast<ContentDetailScreen*>(stack->top())) && !details->loading(); },
                  15s);
        return details;
    }
    PinCodeWidget* pinPrompt() const {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return pin;
        return nullptr;
    }

    std::unique_ptr<kit::KeyRouter> router;
    std::unique_ptr<services::LocalServices> provider;
    std::unique_ptr<testing::BlocWorld> world;
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<ContentRepository> content;
    LocalizationService localization;
    std::unique_ptr<QWidget> window;
    kit::RouteStack* stack = nullptr;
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
    ASSERT_TRUE(waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->isVisible(); }));
    ChannelsScreen* page = hub->channelsScreen();
    EXPECT_EQ(page->selectedChannel(), hit);
    ASSERT_TRUE(page->selectedCategory());
    EXPECT_EQ(page->selectedCategory()->id, "all");
    const QString path = QStringLiteral("/live/vexaro/demo1234/%1.ts").arg(hit->id);
    ASSERT_TRUE(waitUntil([&] { return livePaths().contains(path); }, 15s)) << livePaths().join(' ').toStdString();
    EXPECT_EQ(livePaths().first(), path);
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
    ASSERT_TRUE(waitUntil([&] { return hub->channelsScreen() && hub->channelsScreen()->selectedChannel(); }));
    const ChannelModelPtr liked = hub->channelsScreen()->selectedChannel();
    hub->channelsScreen()->favoriteButton()->click();
    ASSERT_TRUE(world->settle());
    hub->onBack();
    ASSERT_TRUE(waitUntil([&] { return stack->depth() == 1; }));
    // And a movie from the movie grid, through its details page.
    auto* movies = makeHub(ContentsType::movie);
    stack->push(movies);
    ContentScreen* grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        grid = movies->findChild<ContentScreen*>();
        return grid && grid->isVisible() && grid->shownItemCount() > 0 && grid->canNavigate();
    }, 15s));
    int tile = 0;
    while (tile < grid->shownItemCount() && UtilRepository::isAdult(grid->shownItem(tile)->title))
        ++tile;
    const ContentModelPtr movie = grid->shownItem(tile);
    grid->onClickContent(tile);
    ContentDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (details = qobject_cast<ContentDetailScreen*>(stack->top())) && !details->loading(); }, 15s));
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
    ASSERT_TRUE(waitUntil([&] { return pinPrompt() != nullptr; }));
    spin(300);
    EXPECT_EQ(stack->top(), screen);
    pinPrompt()->submit(util->getLockCode());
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
    ASSERT_TRUE(waitUntil([&] { return (player = qobject_cast<PlayerScreen*>(stack->top())) != nullptr; }));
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
    ASSERT_TRUE(waitUntil([&] { return !details->cast().isEmpty() && details->castView()->isVisible(); }, 15s));
    const CastModelPtr person = details->cast().first();
    press(Qt::Key_Down);
    ASSERT_TRUE(details->inCastRow());
    ASSERT_EQ(details->selectedCast(), 0);
    press(Qt::Key_Return);
    CastMoviesScreen* cast = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cast = qobject_cast<CastMoviesScreen*>(stack->top())) && !cast->loading(); }, 15s));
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
        EXPECT_TRUE(hits->titleAt(i).contains(title, Qt::CaseInsensitive)) << hits->titleAt(i).toStdString();
    spin(300);
    screenshot("search-from-cast");
    search->goBack();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == cast && cast->canNavigate(); }));
    EXPECT_EQ(cast->selectedMovie()->title, title);
}

}  // namespace
}  // namespace vexaro
