// Movies and series against the local provider on a real window with the media engine, driven
// from the home screen by keys: Movies, the sort dialog, a movie's details and Play (the
// provider sees the stream request); a movie left at about 30 % heads "Resume to Watch" and
// opens the player at once; a series' resume label after a partly watched episode; favourite
// toasts; the trailer through the desktop's link handler; the PIN on an adult category; a
// hidden category; screenshots of the grid, both details pages and the season picker.

#include "playerscreens/playerscreens_fixture.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/normal_btn.h"
#include "support/keyboard.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/detail_screen.h"
#include "views/contents/player_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

// Receives the links the pages hand to the desktop.
class UrlStub : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

class ContentsE2eTest : public testing::PlayerScreensTest {
protected:
    void SetUp() override {
        PlayerScreensTest::SetUp();
        testing::setUpLook();
        testing::useProvider(*provider);
        repositories = std::make_unique<testing::ProviderRepositories>(*world);
        util = repositories->util.get();
        content = repositories->content.get();
        QDesktopServices::setUrlHandler("https", &stub, "open");
        // The pointer off the window: a tile under it would be selected by hover.
        QCursor::setPos(1910, 1070);
        ASSERT_TRUE(repositories->loadCatalogue({ContentsType::movie, ContentsType::series}));
        ASSERT_GE(repositories->catalogue.movies.size(), 10);
        ASSERT_GE(repositories->catalogue.series.size(), 2);

        ContentsServices hubServices;
        hubServices.bloc = &world->content();
        hubServices.storage = world->store.storage.get();
        hubServices.makePlayer = [this] {
            return std::make_unique<media::Player>(playerConfiguration(67108864));
        };
        hubServices.catalog = repositories->catalogServices();
        hubServices.catalog.playback = services();
        views::HomeRoutes::screen(views::kTileMovies) = [hubServices] {
            return new ContentsScreen(ContentsType::movie, false, hubServices);
        };
        views::HomeRoutes::screen(views::kTileSeries) = [hubServices] {
            return new ContentsScreen(ContentsType::series, false, hubServices);
        };
    }

    void TearDown() override {
        views::HomeRoutes::screen(views::kTileMovies) = {};
        views::HomeRoutes::screen(views::kTileSeries) = {};
        QDesktopServices::unsetUrlHandler("https");
        window.reset();
        spin(50);
        util = nullptr;
        content = nullptr;
        repositories.reset();
        PlayerScreensTest::TearDown();
    }

    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        // The selection moves the focus 50 ms later; the next key waits for it.
        spin(70);
    }
    // Types `pin` and Enter on whatever holds the keyboard, as a user does at a PIN prompt.
    void typePin(const QString& pin) {
        testing::typeOn(window.get(), pin);
        press(Qt::Key_Return);
    }
    // The keyboard is in the field of the PIN prompt on screen.
    bool pinFieldHasKeyboard() const {
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        for (QWidget* w = field; w; w = w->parentWidget())
            if (qobject_cast<PinCodeWidget*>(w))
                return w->isVisible();
        return false;
    }

    // The first shown item whose title asks for no PIN, or -1.
    static int firstRowWithNeutralTitle(ContentScreen* page) {
        for (int i = 0; i < page->shownItemCount(); ++i)
            if (!UtilRepository::isAdult(page->shownItem(i)->title))
                return i;
        return -1;
    }

    // From home by keys: the first arrow marks tile 0, then the tile of `type`, then Enter.
    ContentScreen* openFromHome(ContentsType type) {
        auto* home = new views::HomeScreen;
        stack->push(home);
        if (!waitUntil([&] { return home->isVisible(); }))
            return nullptr;
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        if (type == ContentsType::series)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
        ContentScreen* page = nullptr;
        waitUntil(
            [&] {
                auto* hub = qobject_cast<ContentsScreen*>(stack->top());
                page = hub ? hub->findChild<ContentScreen*>() : nullptr;
                return page && page->isVisible() && page->shownItemCount() > 0 &&
                       page->categoryView()->hasFocus();
            },
            15s);
        return page;
    }

    QList<loopback::HttpRequest> movieStreams(const ContentModelPtr& movie) const {
        return streamRequests(QStringLiteral("/movie/vexaro/demo1234/%1.").arg(movie->id));
    }

    UrlStub stub;
    std::unique_ptr<testing::ProviderRepositories> repositories;
    UtilRepository* util = nullptr;
    ContentRepository* content = nullptr;
};

TEST_F(ContentsE2eTest, KeysFromHomeSortOpenAndPlayThenResumeToWatch) {
    ContentScreen* page = openFromHome(ContentsType::movie);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->selectedCategory()->id, "all");
    // The posters of the tiles on screen come from the provider; none of the others.
    ASSERT_TRUE(waitUntil(
        [&] { return page->pictures()->keptCount() >= 10 && page->pictures()->running() == 0; },
        15s));
    EXPECT_LE(page->pictures()->keptCount(), 20);
    spin(100);
    screenshot("contents_grid");

    // Up from the first category row reaches the sort button; Enter opens the dialog.
    while (page->categoryIndex() > 0)
        press(Qt::Key_Up);
    press(Qt::Key_Up);
    ASSERT_TRUE(page->sortButton()->hasFocus());
    press(Qt::Key_Return);
    OrderTypeSelectWidget* sort = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (sort = window->findChild<OrderTypeSelectWidget*>()) != nullptr; }));
    screenshot("contents_sort_dialog");
    // It opens on the ticked order, marked; each Down moves the mark one row.
    ASSERT_TRUE(waitUntil([&] { return sort->rows()[0]->hasFocus(); }));
    for (int row = 1; row <= 3; ++row) {
        press(Qt::Key_Down);
        ASSERT_TRUE(sort->rows()[row]->hasFocus()) << row;
    }
    press(Qt::Key_Return);
    EXPECT_EQ(sort->tickedIndex(), 3);
    for (int i = 0; i < 10 && !sort->yesButton()->hasFocus(); ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<OrderTypeSelectWidget*>(); }));
    EXPECT_EQ(page->orderIndex(), 3);

    // Back at the sort button; into the grid, open the first movie, Play.
    ASSERT_TRUE(waitUntil([&] { return page->sortButton()->hasFocus(); }));
    press(Qt::Key_Down);
    ASSERT_TRUE(page->categoryView()->hasFocus());
    // Row 0 (continue-watching) is empty; "all" is the next one down.
    press(Qt::Key_Down);
    ASSERT_EQ(page->selectedCategory()->id, "all");
    for (int i = 1; i < page->shownItemCount(); ++i)
        ASSERT_LE(page->shownItem(i - 1)->title.toLower(), page->shownItem(i)->title.toLower());
    press(Qt::Key_Right);
    ASSERT_EQ(page->tileIndex(), 0);
    const ContentModelPtr movie = page->shownItem(0);
    press(Qt::Key_Return);
    ContentDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<ContentDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    EXPECT_EQ(details->content(), movie);
    // Play, which Enter starts, holds the keyboard and shows it.
    ASSERT_TRUE(waitUntil([&] { return details->playButton()->hasFocus(); }));
    EXPECT_TRUE(details->playButton()->highlightedByUser());
    spin(300);
    screenshot("contents_movie_details");
    press(Qt::Key_Return);
    PlayerScreen* player = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (player = qobject_cast<PlayerScreen*>(stack->top())) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !movieStreams(movie).isEmpty(); }, 15s));
    EXPECT_EQ(movieStreams(movie).first().header("user-agent"), kUserAgent.toUtf8());

    // About 30 % in, then leave: the movie heads "Resume to Watch".
    ASSERT_TRUE(seekTo(player->player(), 36s));
    // The player's keys are its bar's: Escape leaves it.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() == details; }, 15s));
    ASSERT_TRUE(world->settle());
    EXPECT_GT(movie->progress, 0.2);
    EXPECT_TRUE(world->stored(storage_keys::kContinueWatchMovies).startsWith(movie->id + "-"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() != details && page->canNavigate(); }));
    // The continue-watching row is the first; the movie leads it and opens straight in the player.
    page->selectCategory(0);
    ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() >= 1; }));
    EXPECT_EQ(page->shownItem(0), movie);
    const int before = int(movieStreams(movie).size());
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PlayerScreen*>(stack->top()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return int(movieStreams(movie).size()) > before; }, 15s));
}

TEST_F(ContentsE2eTest, AdultCategoryAsksThePinAndAHiddenCategoryGoes) {
    // Hide the first provider category; its movies stay under "all".
    const QList<CategoryModelPtr>& categories = world->content().state().movieCategories;
    ASSERT_GE(categories.size(), 5);
    const CategoryModelPtr hidden = categories[3];
    world->store.storage->saveStringData(QLatin1String(storage_keys::kLockedMovies), hidden->id);
    ContentScreen* page = openFromHome(ContentsType::movie);
    ASSERT_NE(page, nullptr);
    for (const CategoryModelPtr& c : page->shownCategories())
        EXPECT_NE(c->id, hidden->id);
    bool hiddenMovieShown = false;
    for (int i = 0; i < page->shownItemCount(); ++i)
        hiddenMovieShown |= page->shownItem(i)->categoryId == hidden->id;
    EXPECT_TRUE(hiddenMovieShown);

    // Down to the adult category asks for the PIN; the right one selects it.
    int adult = -1;
    for (int i = 0; i < page->shownCategories().size(); ++i)
        if (UtilRepository::isAdult(page->shownCategories()[i]->title))
            adult = i;
    ASSERT_GT(adult, 1);
    while (page->categoryIndex() < adult - 1)
        press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil(
        [&] { return window->findChild<PinCodeWidget*>() != nullptr && pinFieldHasKeyboard(); }));
    EXPECT_EQ(page->categoryIndex(), adult - 1);
    // By keys only: a wrong PIN leaves the keyboard in the field, Escape leaves the prompt.
    typePin("1234");
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        for (PinCodeWidget* pin : window->findChildren<PinCodeWidget*>())
            if (pin->isVisible())
                return false;
        return true;
    }));
    EXPECT_EQ(page->categoryIndex(), adult - 1);
    // Asked again: a wrong PIN, then the right one.
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    typePin("1234");
    ASSERT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }));
    EXPECT_EQ(page->categoryIndex(), adult - 1);
    typePin(util->getLockCode());
    ASSERT_TRUE(waitUntil([&] { return page->categoryIndex() == adult; }));
    EXPECT_GT(page->shownItemCount(), 0);
}

// A double click on the locked adult category: the prompt it opens holds the keyboard (the second
// press landed on its barrier), and the PIN typed at once opens the category.
TEST_F(ContentsE2eTest, ADoubleClickOnTheAdultCategoryThenThePinOpensIt) {
    if (QGuiApplication::platformName() != "xcb" ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs the X display and xdotool";
    ContentScreen* page = openFromHome(ContentsType::movie);
    ASSERT_NE(page, nullptr);
    int adult = -1;
    for (int i = 0; i < page->shownCategories().size(); ++i)
        if (UtilRepository::isAdult(page->shownCategories()[i]->title))
            adult = i;
    ASSERT_GT(adult, 0);
    kit::LazyListView* rows = page->categoryView();
    rows->scrollToRow(adult);
    ASSERT_TRUE(waitUntil([&] {
        return rows->viewport()->rect().contains(rows->visualRect(rows->model()->index(adult, 0)));
    }));
    const QPoint at =
        rows->viewport()->mapToGlobal(rows->visualRect(rows->model()->index(adult, 0)).center());
    // Run beside the event loop, as a user clicks: the first click's release is handled (the
    // prompt opens and its field takes the keyboard) before the second press arrives.
    QProcess click;
    click.start("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                            "--repeat", "2", "--delay", "150", "1"});
    ASSERT_TRUE(waitUntil([&] { return click.state() == QProcess::NotRunning; }));
    ASSERT_EQ(click.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<PinCodeWidget*>() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return pinFieldHasKeyboard(); }))
        << "the prompt's field lost the keyboard";
    // The PIN from the display, as a user types it.
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "30", util->getLockCode()}), 0);
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Return"}), 0);
    ASSERT_TRUE(waitUntil([&] { return page->categoryIndex() == adult; }));
    EXPECT_GT(page->shownItemCount(), 0);
}

// Two Enters 30 ms apart from the display on a movie tile: the first opens the details; the second
// was pressed before they showed and starts nothing. A later key still reaches them.
TEST_F(ContentsE2eTest, TwoQuickEntersOnAMovieOpenItsDetailsOnly) {
    if (QGuiApplication::platformName() != "xcb" ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs the X display and xdotool";
    ContentScreen* page = openFromHome(ContentsType::movie);
    ASSERT_NE(page, nullptr);
    press(Qt::Key_Right);
    ASSERT_EQ(page->tileIndex(), 0);
    const ContentModelPtr movie = page->shownItem(0);
    bool playerOpened = false;
    QObject::connect(stack, &kit::RouteStack::routesChanged, window.get(), [&] {
        playerOpened = playerOpened || qobject_cast<PlayerScreen*>(stack->top()) != nullptr;
    });

    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--delay", "30", "Return", "Return"}), 0);
    ContentDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<ContentDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    ASSERT_TRUE(waitUntil([&] { return details->playButton()->hasFocus(); }));
    // Escape from the display, pressed after the details showed: it leaves them, so every key
    // before it has been handled by then.
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
    ASSERT_TRUE(waitUntil([&] { return stack->top() != details; }, 15s));
    EXPECT_FALSE(playerOpened);
    EXPECT_TRUE(movieStreams(movie).isEmpty());
    EXPECT_NE(qobject_cast<ContentsScreen*>(stack->top()), nullptr);
}

TEST_F(ContentsE2eTest, SeriesResumeLabelSeasonPickerFavouriteAndTrailer) {
    // A partly watched second episode of the series' second season.
    const ContentModelPtr series = firstSeries();
    ASSERT_TRUE(series);
    const QJsonObject info = seriesInfo(series->id);
    const QJsonArray secondSeason = info.value("episodes").toObject().value("2").toArray();
    ASSERT_GE(secondSeason.size(), 2);
    const QString episodId = secondSeason[1].toObject().value("id").toVariant().toString();
    world->store.storage->saveStringData(QLatin1String(storage_keys::kContinueWatchEpisods),
                                         series->id + ":" + episodId + "-0.40");

    ContentScreen* page = openFromHome(ContentsType::series);
    ASSERT_NE(page, nullptr);
    int row = -1;
    for (int i = 0; i < page->shownItemCount(); ++i)
        if (page->shownItem(i)->id == series->id)
            row = i;
    ASSERT_GE(row, 0);
    page->selectContent(row);
    press(Qt::Key_Return);
    SeriesDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<SeriesDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    ASSERT_TRUE(waitUntil([&] { return details->selectedEpisodIndex() == 1; }));
    EXPECT_EQ(details->playText(),
              AppLocalizations::of()->resume() + " - S" + isolated("02") + "E02");
    spin(300);
    screenshot("contents_series_details");

    // The trailer reaches the desktop's link handler.
    if (!details->trailerKey().isEmpty()) {
        details->trailerButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !stub.urls.isEmpty(); }));
        EXPECT_EQ(stub.urls.last().host(), "www.youtube.com");
        EXPECT_EQ(stub.urls.last().query(), "v=" + details->trailerKey());
    }
    details->favoriteButton()->click();
    EXPECT_EQ(UtilRepository::lastToastText(), "Added to favorite");
    ASSERT_TRUE(world->settle());
    EXPECT_TRUE(world->stored(storage_keys::kFavoriteSeries).split(',').contains(series->id));
    details->favoriteButton()->click();
    EXPECT_EQ(UtilRepository::lastToastText(), "Removed from favorite");

    // Play, which Enter starts, holds the keyboard and shows it.
    ASSERT_TRUE(waitUntil([&] { return details->playButton()->hasFocus(); }));
    EXPECT_TRUE(details->playButton()->highlightedByUser());

    // The season picker opens on the chosen season, marked; the first Down moves on from it.
    press(Qt::Key_Tab);
    SeasonSelectWidget* picker = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (picker = window->findChild<SeasonSelectWidget*>()) != nullptr; }));
    ASSERT_GE(picker->rows().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return picker->rows()[1]->hasFocus(); }));
    press(Qt::Key_Up);
    EXPECT_TRUE(picker->rows()[0]->hasFocus());
    spin(200);
    screenshot("contents_season_picker");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<SeasonSelectWidget*>(); }));
    EXPECT_EQ(details->selectedEpisodIndex(), 1);
    // Enter plays the resumed episode from Play, marked again.
    ASSERT_TRUE(waitUntil([&] { return details->playButton()->hasFocus(); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PlayerScreen*>(stack->top()) != nullptr; }));
    ASSERT_TRUE(
        waitForStreamRequests(QStringLiteral("/series/vexaro/demo1234/%1.").arg(episodId), 1, 15s));
}

// A details request carries the id as one encoded value: an id holding "&" cannot add query items.
TEST_F(ContentsE2eTest, DetailsRequestEncodesTheId) {
    provider->server().clearRequests();
    (void)testing::runTask(content->getDetails(ContentsType::movie, "101&action=get_live_streams"));
    const QList<loopback::HttpRequest> requests = provider->server().requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].queryValue("action"), "get_vod_info");
    EXPECT_EQ(requests[0].queryValue("vod_id"), "101&action=get_live_streams");
    int actions = 0;
    for (const auto& [name, value] : requests[0].queryItems())
        actions += name == "action";
    EXPECT_EQ(actions, 1);
}

TEST_F(ContentsE2eTest, MovieTrailerAndFavouriteFromTheDetailsPage) {
    ContentScreen* page = openFromHome(ContentsType::movie);
    ASSERT_NE(page, nullptr);
    int row = -1;
    for (int i = 0; i < page->shownItemCount() && row < 0; ++i)
        if (!page->shownItem(i)->trailer.isEmpty() &&
            !UtilRepository::isAdult(page->shownItem(i)->title))
            row = i;
    ASSERT_GE(row, 0);
    page->onClickContent(row);
    ContentDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<ContentDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    ASSERT_FALSE(details->trailerKey().isEmpty());
    details->trailerButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !stub.urls.isEmpty(); }));
    EXPECT_EQ(stub.urls.last().toString(),
              "https://www.youtube.com/watch?v=" + details->trailerKey());
    details->favoriteButton()->click();
    EXPECT_EQ(UtilRepository::lastToastText(), "Added to favorite");
    ASSERT_TRUE(world->settle());
    EXPECT_TRUE(details->content()->liked);
    details->favoriteButton()->click();
    EXPECT_EQ(UtilRepository::lastToastText(), "Removed from favorite");
}

// Unliking an item while its category is Favorites takes it off the grid at once, for movies and
// series (the count was right, the tiles stayed until the category was chosen again).
TEST_F(ContentsE2eTest, UnlikedItemLeavesTheFavoritesGridAtOnce) {
    for (const ContentsType type : {ContentsType::movie, ContentsType::series}) {
        SCOPED_TRACE(type == ContentsType::movie ? "movies" : "series");
        ContentScreen* page = openFromHome(type);
        ASSERT_NE(page, nullptr);
        const int row = firstRowWithNeutralTitle(page);
        ASSERT_GE(row, 0);
        const ContentModelPtr item = page->shownItem(row);
        const auto openDetails = [&](int at) -> DetailScreen* {
            page->onClickContent(at);
            DetailScreen* details = nullptr;
            waitUntil(
                [&] {
                    return (details = qobject_cast<DetailScreen*>(stack->top())) &&
                           !details->loading();
                },
                15s);
            return details;
        };
        DetailScreen* details = openDetails(row);
        ASSERT_NE(details, nullptr);
        details->favoriteButton()->click();
        ASSERT_TRUE(world->settle());
        ASSERT_TRUE(item->liked);
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != details && page->isVisible(); }));

        int favorites = -1;
        for (int i = 0; i < page->shownCategories().size(); ++i)
            if (page->shownCategories()[i]->id == QLatin1String("favorites"))
                favorites = i;
        ASSERT_GE(favorites, 0);
        page->requestCategory(favorites);
        ASSERT_TRUE(waitUntil([&] { return page->shownItemCount() == 1; }))
            << page->shownItemCount();
        EXPECT_EQ(page->shownItem(0)->id, item->id);

        details = openDetails(0);
        ASSERT_NE(details, nullptr);
        details->favoriteButton()->click();
        ASSERT_TRUE(world->settle());
        EXPECT_FALSE(item->liked);
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != details && page->isVisible(); }));
        EXPECT_TRUE(waitUntil([&] { return page->shownItemCount() == 0; }, 3s))
            << page->shownItemCount();
        EXPECT_EQ(page->selectedCategory()->id, QLatin1String("favorites"));
        // The keys go on: Up leaves the empty category.
        page->categoryView()->setFocus();
        press(Qt::Key_Up);
        EXPECT_TRUE(waitUntil([&] { return page->categoryIndex() == favorites - 1; }));
        press(Qt::Key_Escape);  // the hub
        ASSERT_TRUE(
            waitUntil([&] { return qobject_cast<views::HomeScreen*>(stack->top()) != nullptr; }));
        stack->pop();
        spin(100);
    }
}

// A provider that writes the seasons and each season's episodes in PHP's object form (an array
// with gaps in its indexes, "10" before "2" in the text): the page shows every season and every
// episode in order, with the titles as the provider wrote them.
// The first season also holds an episode no JSON reader takes (its title NaN): it alone is left
// out, without the failure toast.
TEST_F(ContentsE2eTest, SeriesInPhpObjectFormShowsEverySeasonAndEpisodeInOrder) {
    provider->setScenario(services::Scenario::OddValues);
    const ContentModelPtr series = firstSeries();
    ASSERT_TRUE(series);
    const QJsonObject info = seriesInfo(series->id);  // as the normal scenario writes it
    const QJsonArray firstSeason = info.value("episodes").toObject().value("1").toArray();
    ASSERT_GE(firstSeason.size(), 2);

    ContentScreen* page = openFromHome(ContentsType::series);
    ASSERT_NE(page, nullptr);
    int row = -1;
    for (int i = 0; i < page->shownItemCount(); ++i)
        if (page->shownItem(i)->id == series->id)
            row = i;
    ASSERT_GE(row, 0);
    page->selectContent(row);
    UtilRepository::showToast(page, QStringLiteral("before"));
    press(Qt::Key_Return);
    SeriesDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<SeriesDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    ASSERT_TRUE(
        waitUntil([&] { return details->seasonEpisods().size() == firstSeason.size(); }, 15s));
    EXPECT_EQ(UtilRepository::lastToastText(), QStringLiteral("before"));
    EXPECT_EQ(details->seasons().size(), info.value("seasons").toArray().size());
    for (qsizetype i = 0; i < firstSeason.size(); ++i) {
        EXPECT_EQ(details->seasonEpisods()[i]->id,
                  firstSeason[i].toObject().value("id").toString());
        EXPECT_EQ(details->seasonEpisods()[i]->title,
                  firstSeason[i].toObject().value("title").toString());
    }
    EXPECT_TRUE(details->playAllowed());
    spin(300);
    screenshot("contents_series_php_object_form");
    // Enter plays the first episode.
    ASSERT_TRUE(waitUntil([&] { return details->playButton()->hasFocus(); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<PlayerScreen*>(stack->top()) != nullptr; }));
    ASSERT_TRUE(waitForStreamRequests(QStringLiteral("/series/vexaro/demo1234/%1.")
                                          .arg(firstSeason[0].toObject().value("id").toString()),
                                      1, 15s));
}

// A series whose details list no episodes offers no play button, and Enter opens no player.
TEST_F(ContentsE2eTest, SeriesWithoutEpisodesOffersNoPlay) {
    provider->setScenario(services::Scenario::SeriesNoEpisodes);
    ContentScreen* page = openFromHome(ContentsType::series);
    ASSERT_NE(page, nullptr);
    const int row = firstRowWithNeutralTitle(page);
    ASSERT_GE(row, 0);
    page->onClickContent(row);
    SeriesDetailScreen* details = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (details = qobject_cast<SeriesDetailScreen*>(stack->top())) &&
                   !details->loading();
        },
        15s));
    spin(300);
    EXPECT_FALSE(details->playButton()->isVisible());
    screenshot("contents_series_without_episodes");
    press(Qt::Key_Return);
    spin(300);
    EXPECT_EQ(stack->top(), details);
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return stack->top() != details; }));
}

// Details answers the reader refuses (nested far too deep, a malformed literal) end the page's
// loading with its failure toast; a provider out of reach stays silent. Escape leaves each page.
TEST_F(ContentsE2eTest, RefusedDetailsAnswerShowsTheFailureToast) {
    const QByteArray deep = "{\"info\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    const struct {
        ContentsType type;
        QByteArray body;  // empty: the connection is closed unanswered
        bool toast;
    } rows[] = {
        {ContentsType::movie, deep, true},
        {ContentsType::series, deep, true},
        {ContentsType::movie, R"({"info":{"plot":nuli}})", true},
        {ContentsType::series, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.left(20).toStdString());
        ContentScreen* page = openFromHome(row.type);
        ASSERT_NE(page, nullptr);
        UtilRepository::showToast(page, QStringLiteral("before"));
        const QByteArray body = row.body;
        provider->server().setOverride([body](const loopback::HttpRequest&) {
            return body.isEmpty() ? loopback::HttpResponse::closeConnection()
                                  : loopback::HttpResponse::json(body);
        });
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        DetailScreen* details = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                return (details = qobject_cast<DetailScreen*>(stack->top())) && !details->loading();
            },
            15s));
        provider->server().setOverride(nullptr);
        EXPECT_EQ(UtilRepository::lastToastText(),
                  row.toast ? DetailScreen::failedToast(details) : QStringLiteral("before"));
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != details; }, 15s));
        while (stack->depth() > 1)
            stack->pop();
        ASSERT_TRUE(world->settle());
    }
}

}  // namespace
}  // namespace vexaro

#include "contents_e2e_test.moc"
