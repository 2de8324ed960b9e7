// Every browsing grid against the local provider, driven by keys at 1920x1080 and 1280x720, with
// item counts that fit the grid and counts that need its scroll bar: the columns drawn are the
// columns the keys count (Down selects the tile drawn below, Left from the first drawn column
// returns to the category list), and the grid keeps the keyboard's tile in view. The hub's
// search box answers Escape and Down; the named buttons give their label the whole content room,
// so it shows whole in English (the language where each is longest is checked for the room and
// reported when its text is wider still). The sort dialog and the season picker sit in the
// middle, an actor's films tell a failure from no films, and the favourites are walked by keys.
// Screenshots under GRIDS_SCREENSHOT_DIR.
//
// "Copies" enlarges the provider's lists: each item listed that many times over under fresh ids
// (in the same categories), so that one catalogue gives both short and long grids.

#include "l10n/app_localizations.h"
#include "l10n/localization_service.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/normal_btn.h"
#include "shared/utils/bidi.h"
#include "support/provider_world.h"
#include "support/test_support.h"
#include "views/contents/cast_movies_screen.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/channels/channels_screen.h"
#include "views/contents_screen/contents_screen.h"
#include "views/home_screen/home_screen.h"
#include "views/reply/reply_items.h"
#include "views/reply/reply_logic.h"
#include "views/reply/reply_screen.h"
#include "views/search/search_items.h"
#include "views/search/search_screen.h"
#include "views/setting/widgets/pin_code_widget.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QLabel>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;

namespace vexaro {
namespace {

using testing::spin;
using testing::waitUntil;

// Runs end-to-end checks, driven by keys, of the app's grids, buttons, dialogs and favourites on a
// ProviderWorldTest fixture, which starts a provider world for each test. SetUp sets up channel,
// movie and series lists and names the screenshot variable. loadCopies replaces the content
// source's answer with an enlarged catalogue and reloads it, so each case starts from a known item
// count. Each test pushes a screen onto the stack, polls with waitUntil for the state it needs,
// presses keys, checks geometry through the static helpers, and leaves with Escape so the next
// case finds the stack as it was. The TMDB key below is handed to the world in SetUp.
constexpr char kTmdbKey[] = "grids-tmdb-key";

// A window size to resize to; name labels the trace messages and the screenshot files.
struct WindowSize {
    int width, height;
    const char* name;
};
// The grid test expects 6 columns at the 1920 width and 5 at 1280.
constexpr WindowSize kSizes[] = {{1920, 1080, "1920x1080"}, {1280, 720, "1280x720"}};

// Returns the list followed by copies - 1 further rounds of copies. Round k appends "-k" to each
// id, and also to categoryId when newCategories is set. Example: items a, b, c with copies 2 give
// a, b, c, a-1, b-1, c-1. With copies of 1 or less the loop never runs and the input list comes
// back as it is, holding the same pointers.
template <typename T>
QList<std::shared_ptr<T>> copiesOf(const QList<std::shared_ptr<T>>& list, int copies,
                                   bool newCategories = false) {
    QList<std::shared_ptr<T>> out = list;
    for (int k = 1; k < copies; ++k)
        for (const auto& item : list) {
            // A new object built from *item, so renaming it leaves the original, which out still
            // holds, unchanged.
            auto copy = std::make_shared<T>(*item);
            // The round number as suffix keeps every round's ids apart from the originals and from
            // each other.
            copy->id += QStringLiteral("-%1").arg(k);
            if (newCategories)
                copy->categoryId += QStringLiteral("-%1").arg(k);
            out << copy;
        }
    return out;
}

// Adds window sizing, catalogue enlargement and grid geometry helpers to the provider world
// fixture.
class GridsE2eTest : public testing::ProviderWorldTest {
protected:
    // startWorld runs under ASSERT_NO_FATAL_FAILURE, so a world that fails to start ends the test
    // before any screen is pushed.
    void SetUp() override {
        Options options;
        options.tmdbKey = kTmdbKey;
        options.lists = {ContentsType::channel, ContentsType::movie, ContentsType::series};
        options.defaultLocator = true;
        options.screenshotVariable = "GRIDS_SCREENSHOT_DIR";
        ASSERT_NO_FATAL_FAILURE(startWorld(options));
        // A process-wide flag that TearDown does not reset, so it stays on for every later test in
        // the process.
        AppConstants::VISIBLE_ARCHIVE_ICON = true;
        // The pointer off the window: a tile under it would be selected by hover.
        QCursor::setPos(1919, 1079);
    }

    // Back to English before the base teardown, so a test that switched language, even one that
    // failed midway, does not hand its language to the next test.
    void TearDown() override {
        localization.setLanguageCode("en");
        ProviderWorldTest::TearDown();
    }

    // The provider's catalogue with each list `copies` times over; channels of a copy go into
    // copies of their categories, movies and series stay in theirs.
    void loadCopies(int copies) {
        // A copy of the repository's catalogue; only this copy's lists are replaced, and the
        // repository's own lists stay as they are.
        M3UCatalogue lists = repositories->catalogue;
        lists.movies = copiesOf(lists.movies, copies);
        lists.series = copiesOf(lists.series, copies);
        // Only channel copies move into new category ids, so matching categories are added below;
        // movie and series copies keep their categories.
        lists.channels = copiesOf(lists.channels, copies, true);
        // A snapshot of the original categories: iterating lists.channelCategories while appending
        // to it would also copy the copies.
        const QList<CategoryModelPtr> own = lists.channelCategories;
        // Category copy k gets the id suffix "-k", matching what copiesOf gave the channels'
        // categoryId, and the title suffix " k". rowOfId matches titles exactly, so it still finds
        // the original by title. With copies 6, each channel category appears six times.
        for (int k = 1; k < copies; ++k)
            for (const CategoryModelPtr& c : own) {
                auto copy = std::make_shared<CategoryModel>(*c);
                copy->id += QStringLiteral("-%1").arg(k);
                copy->title += QStringLiteral(" %1").arg(k);
                lists.channelCategories << copy;
            }
        // The fake source gets this single answer in place of any earlier ones. loadContents
        // reloads the content state from it, and settle waits for that load to finish.
        testing::FakeContentSource::Answer answer;
        answer.lists = lists;
        world->source.answers = {answer};
        world->content().loadContents();
        // An ASSERT in a void helper only returns from the helper, so callers wrap loadCopies in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_TRUE(world->settle());
    }

    // The window may take the new size only after events have run, so the size is polled. On
    // failure the message gives the size actually reached.
    void resizeTo(const WindowSize& size) {
        window->resize(size.width, size.height);
        ASSERT_TRUE(waitUntil([&] { return window->size() == QSize(size.width, size.height); }))
            << size.name << " became " << window->width() << "x" << window->height();
    }

    // Builds the hub with the repository's catalogue services. openUrl does nothing, so no link is
    // opened from a test.
    ContentsScreen* openHub(ContentsType type) {
        ContentsServices s = hubServices();
        s.catalog = repositories->catalogServices();
        s.catalog.openUrl = [](const QUrl&) {};
        auto* hub = new ContentsScreen(type, false, s);
        stack->push(hub);
        // Returns nullptr unless, within 15 s, the page is visible, shows items and holds the
        // keyboard in its category list; callers ASSERT_NE on the result.
        if (!waitUntil(
                [&] {
                    auto* page = hub->findChild<ContentScreen*>();
                    return page && page->isVisible() && page->shownItemCount() > 0 &&
                           page->categoryView()->hasFocus();
                },
                15s))
            return nullptr;
        return hub;
    }

    // The first category whose id or title equals the string, or -1 if none does. The cases pass
    // both an id ("all") and a title ("Action").
    static int rowOfId(const QList<CategoryModelPtr>& categories, const QString& idOrTitle) {
        for (int i = 0; i < categories.size(); ++i)
            if (categories[i]->id == idOrTitle || categories[i]->title == idOrTitle)
                return i;
        return -1;
    }

    // The tiles of the drawing's first line: the columns drawn.
    static int drawnColumns(kit::LazyListView* view) {
        // Counts the leading rows whose visual rect shares row 0's top and stops at the first row
        // on a lower line. Example: 30 items in 6 columns give rows 0 to 5 on one line and row 6
        // lower, so the result is 6. An empty model gives 0, and fewer items than columns give the
        // item count.
        const int n = view->model()->rowCount();
        if (n == 0)
            return 0;
        const int top = view->visualRect(view->model()->index(0, 0)).top();
        int columns = 0;
        while (columns < n && view->visualRect(view->model()->index(columns, 0)).top() == top)
            ++columns;
        return columns;
    }

    // The tile's rectangle in viewport coordinates, which moves as the view scrolls.
    static QRect rectOf(kit::LazyListView* view, int row) {
        return view->visualRect(view->model()->index(row, 0));
    }

    // `below` is drawn right under `above`, one grid line down.
    static void expectBelow(kit::LazyListView* view, int above, int below,
                            const std::string& where) {
        // Same left edge, and exactly one grid cell height lower. Example: tiles 0 and 6 in a
        // 6-column grid.
        const QRect a = rectOf(view, above), b = rectOf(view, below);
        EXPECT_EQ(b.left(), a.left()) << where;
        EXPECT_EQ(b.top(), a.top() + view->gridSize().height()) << where;
    }

    // The whole rectangle must lie inside the viewport, so a partly clipped tile counts as out of
    // view.
    static bool inView(kit::LazyListView* view, int row) {
        return view->viewport()->rect().contains(rectOf(view, row));
    }

    // The application-wide focus widget, which may be null.
    QWidget* focused() const { return QApplication::focusWidget(); }

    LocalizationService& languages() { return localization; }
};

// ----- movies and series ----------------------------------------------------------------------

TEST_F(GridsE2eTest, CatalogueGridsDrawTheColumnsTheKeysUse) {
    // The scrollBar expectation has to hold at 6 and at 5 columns alike. Each case reloads the
    // catalogue with its own copies before the hub opens, so counts do not carry over from case to
    // case.
    struct Case {
        ContentsType type;
        int copies;
        const char* category;  // id or title
        bool scrollBar;        // at both sizes
    } cases[] = {
        {ContentsType::movie, 1, "all", true},      // 30 movies
        {ContentsType::movie, 2, "Action", false},  // 10 movies, two lines
        {ContentsType::series, 1, "all", false},    // 8 series
        {ContentsType::series, 5, "all", true},     // 40 series
    };
    // The window is resized once per size, and the catalogue is reloaded for each case within it.
    for (const WindowSize& size : kSizes) {
        ASSERT_NO_FATAL_FAILURE(resizeTo(size));
        for (const Case& c : cases) {
            // For example "1280x720 movies Action x2"; SCOPED_TRACE adds it to every failure in
            // the case.
            const std::string where = std::string(size.name) +
                                      (c.type == ContentsType::movie ? " movies " : " series ") +
                                      c.category + " x" + std::to_string(c.copies);
            SCOPED_TRACE(where);
            ASSERT_NO_FATAL_FAILURE(loadCopies(c.copies));
            ContentsScreen* hub = openHub(c.type);
            ASSERT_NE(hub, nullptr);
            auto* page = hub->findChild<ContentScreen*>();
            const int row = rowOfId(page->shownCategories(), QString::fromLatin1(c.category));
            ASSERT_GE(row, 0);
            // Selects only when the hub did not open on that category already.
            if (row != page->categoryIndex())
                page->selectCategory(row);
            kit::LazyListView* grid = page->gridView();
            // The columns the page must report for this window width.
            const int columns = size.width == 1920 ? 6 : 5;
            // Waits until no search is running, the keyboard is back in the category list, the
            // page reports the expected columns and the tile width equals the view's column width
            // for that count. Only then has the layout caught up with the resize and the category
            // change.
            ASSERT_TRUE(waitUntil([&] {
                return !page->findsItems() && page->categoryView()->hasFocus() &&
                       page->columns() == columns &&
                       grid->itemSize().width() == grid->columnWidth(columns);
            }));
            const int n = page->shownItemCount();
            // At least one tile beyond the first line, so Down has somewhere to go.
            ASSERT_GT(n, columns);
            EXPECT_EQ(drawnColumns(grid), columns);
            // The scroll bar may show or hide only after a later layout pass, so it is polled for
            // up to 3 s; n is printed on failure.
            EXPECT_TRUE(waitUntil(
                [&] { return grid->verticalScrollBar()->isVisible() == c.scrollBar; }, 3s))
                << n;

            // Into the grid, Down: the tile drawn below; Left from there: the category list.
            press(Qt::Key_Right);
            // Right from the category list enters the grid on tile 0.
            ASSERT_TRUE(waitUntil([&] { return page->tileIndex() == 0 && grid->hasFocus(); }));
            // Down from tile 0 must select tile `columns`, for example 6 at 1920, the first tile
            // of the second line.
            press(Qt::Key_Down);
            ASSERT_TRUE(
                waitUntil([&] { return page->tileIndex() == columns && grid->hasFocus(); }));
            expectBelow(grid, 0, columns, where);
            // Scrolling may take several event rounds, so the check is polled.
            ASSERT_TRUE(waitUntil([&] { return inView(grid, columns); }));
            // The two-argument arg fills %1 and %2, then n and the size fill %3 and %4, for
            // example grid_movies_all_30_1920x1080.
            screenshot(QStringLiteral("grid_%1_%2_%3_%4")
                           .arg(c.type == ContentsType::movie ? "movies" : "series",
                                QLatin1String(c.category))
                           .arg(n)
                           .arg(QLatin1String(size.name)));
            // Left from the first column returns to the category list, which must still be on the
            // same category.
            press(Qt::Key_Left);
            ASSERT_TRUE(waitUntil(
                [&] { return page->inCategories() && page->categoryView()->hasFocus(); }));
            EXPECT_EQ(page->categoryIndex(), row);

            // Down to the last line keeps the tile in view; a tile of an adult category would ask
            // for the PIN first, so the walk ends above it.
            const auto asksThePin = [&](int tile) {
                const ContentModelPtr item = page->shownItem(tile);
                if (UtilRepository::isAdult(item->title))
                    return true;
                for (const CategoryModelPtr& category : page->shownCategories())
                    if (category->id == item->categoryId)
                        return UtilRepository::isAdult(category->title);
                return false;
            };
            // Back into the grid on tile 0 for the walk down.
            press(Qt::Key_Right);
            ASSERT_TRUE(waitUntil([&] { return page->tileIndex() == 0 && grid->hasFocus(); }));
            // Steps one line down while a tile exists there, and at most n / columns + 1 times.
            // Example: n 30 with 6 columns goes 0, 6, 12, 18, 24 and stops, since 24 + 6 is not
            // below 30. With n 10 and 5 columns it goes 0, 5 and stops.
            for (int i = 0; i < n / columns + 1 && page->tileIndex() + columns < n; ++i) {
                const int next = page->tileIndex() + columns;
                // The walk stops above an adult tile, since a PIN prompt would take the keyboard
                // away from the grid.
                if (asksThePin(next))
                    break;
                press(Qt::Key_Down);
                // Each step must both select the next tile and bring it wholly into view.
                ASSERT_TRUE(
                    waitUntil([&] { return page->tileIndex() == next && inView(grid, next); }));
            }
            // Escape from the grid closes the hub; spin then lets the pop finish before the next
            // case builds a new one.
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return stack->top() != hub; }));
            spin(50);
        }
    }
}

// ----- the catch-up browser -------------------------------------------------------------------

TEST_F(GridsE2eTest, CatchUpGridsDrawTheColumnsTheKeysUseAndFollowTheKeys) {
    for (const WindowSize& size : kSizes) {
        ASSERT_NO_FATAL_FAILURE(resizeTo(size));
        // With one copy both grids fit; with six the scroll bar must appear, as the checks below
        // expect.
        for (int copies : {1, 6}) {
            const std::string where = std::string(size.name) + " x" + std::to_string(copies);
            SCOPED_TRACE(where);
            ASSERT_NO_FATAL_FAILURE(loadCopies(copies));
            // The catch-up screens get the world's content, storage and util directly.
            ReplyServices services;
            services.bloc = &world->content();
            services.storage = world->store.storage.get();
            services.util = util;

            // Categories, two columns.
            auto* categories = new ReplyScreen(services);
            // Waits until the screen is shown and has stopped loading.
            stack->push(categories);
            ASSERT_TRUE(
                waitUntil([&] { return categories->isVisible() && !categories->showsLoading(); }));
            kit::LazyListView* grid = categories->grid();
            // The tile width must equal the column width for kCategoryColumns before column counts
            // mean anything.
            ASSERT_TRUE(waitUntil([&] {
                return grid->itemSize().width() == grid->columnWidth(reply::kCategoryColumns);
            }));
            const int n = int(categories->shownCategories().size());
            // At least two lines, so the first Down has a target.
            ASSERT_GT(n, reply::kCategoryColumns);
            EXPECT_EQ(drawnColumns(grid), reply::kCategoryColumns);
            EXPECT_TRUE(waitUntil(
                [&] { return grid->verticalScrollBar()->isVisible() == (copies > 1); }, 3s));
            // It opens with the first tile marked; the first Down moves one line from it.
            ASSERT_EQ(categories->selectedIndex(), 0);
            // The selection is checked right after the key press, with no polling, so the screen
            // must update it during the key event.
            press(Qt::Key_Down);
            ASSERT_EQ(categories->selectedIndex(), reply::kCategoryColumns);
            expectBelow(grid, 0, reply::kCategoryColumns, where);
            // By keys to the last tile: it is scrolled into view.
            while (categories->selectedIndex() < n - 1) {
                // Each Right moves exactly one tile and runs past line ends, so the walk passes
                // every tile up to n - 1.
                const int before = categories->selectedIndex();
                press(Qt::Key_Right);
                ASSERT_EQ(categories->selectedIndex(), before + 1);
            }
            // The last tile must end up wholly inside the viewport.
            ASSERT_TRUE(waitUntil([&] { return inView(grid, n - 1); }));
            screenshot(
                QStringLiteral("catchup_categories_%1_%2").arg(n).arg(QLatin1String(size.name)));

            // Channels, three columns: every archived channel of the catalogue.
            QList<ChannelModelPtr> archived;
            // Taken from the content state, which after loadCopies holds the enlarged channel
            // list.
            for (const ChannelModelPtr& channel : world->content().state().channels)
                if (channel->tvArchive)
                    archived << channel;
            // A category built here for the channel screen's title.
            auto all = std::make_shared<CategoryModel>();
            all->id = "all";
            all->title = "All";
            // Built with that category, the archived channels and an empty third argument.
            auto* channels = new ReplyChannelScreen(all, archived, {}, services);
            stack->push(channels);
            ASSERT_TRUE(
                waitUntil([&] { return channels->isVisible() && !channels->showsLoading(); }));
            // The same grid variable now points at the channel screen's grid.
            grid = channels->grid();
            ASSERT_TRUE(waitUntil([&] {
                return grid->itemSize().width() == grid->columnWidth(reply::kChannelColumns);
            }));
            const int m = int(channels->shownChannels().size());
            ASSERT_GT(m, reply::kChannelColumns);
            EXPECT_EQ(drawnColumns(grid), reply::kChannelColumns);
            EXPECT_TRUE(waitUntil(
                [&] { return grid->verticalScrollBar()->isVisible() == (copies > 1); }, 3s));
            ASSERT_EQ(channels->selectedIndex(), 0);
            press(Qt::Key_Down);
            ASSERT_EQ(channels->selectedIndex(), reply::kChannelColumns);
            expectBelow(grid, 0, reply::kChannelColumns, where);
            // Down while a tile exists one line below, then Right to the end. Example: m 7 with 3
            // columns goes from 3 (after the first Down) to 6, then stops since 9 is not below 7.
            // The Right loop then has nothing to do, because 6 is already m - 1.
            while (channels->selectedIndex() + reply::kChannelColumns < m)
                press(Qt::Key_Down);
            while (channels->selectedIndex() < m - 1)
                press(Qt::Key_Right);
            ASSERT_TRUE(waitUntil([&] { return inView(grid, m - 1); }));
            screenshot(
                QStringLiteral("catchup_channels_%1_%2").arg(m).arg(QLatin1String(size.name)));

            // The first Escape pops the channel screen back to the categories, and the second
            // leaves the categories.
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return stack->top() == categories; }));
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return stack->top() != categories; }));
            spin(50);
        }
    }
}

// ----- search rows ----------------------------------------------------------------------------

TEST_F(GridsE2eTest, SearchRowsDownSelectsTheFirstTileDrawnBelow) {
    for (const WindowSize& size : kSizes) {
        ASSERT_NO_FATAL_FAILURE(resizeTo(size));
        for (int copies : {1, 6}) {
            const std::string where = std::string(size.name) + " x" + std::to_string(copies);
            SCOPED_TRACE(where);
            ASSERT_NO_FATAL_FAILURE(loadCopies(copies));
            // Searches for "e"; the test relies on the catalogue having matches of each type,
            // since all three rows must show within 15 s.
            auto* search = new SearchScreen(false, QStringLiteral("e"));
            stack->push(search);
            ASSERT_TRUE(waitUntil(
                [&] {
                    return search->isVisible() && search->settled() &&
                           search->rowShown(ContentsType::channel) &&
                           search->rowShown(ContentsType::movie) &&
                           search->rowShown(ContentsType::series);
                },
                15s));
            // The rows in the order Down walks them, top to bottom.
            const ContentsType rows[] = {ContentsType::channel, ContentsType::movie,
                                         ContentsType::series};
            press(Qt::Key_Right);  // nothing selected: the first channel
            ASSERT_TRUE(waitUntil([&] {
                return search->selectedRow() == ContentsType::channel &&
                       search->rowView(ContentsType::channel)->hasFocus();
            }));
            // Along the first row, then Down: the first tile of the next row, drawn at its start.
            for (int i = 0; i < 4; ++i)
                press(Qt::Key_Right);
            // r runs over 1 and 2: channel to movie, then movie to series.
            for (int r = 1; r < 3; ++r) {
                kit::LazyListView* above = search->rowView(rows[r - 1]);
                kit::LazyListView* below = search->rowView(rows[r]);
                // After four Rights along the row above, Down must still select tile 0 of the next
                // row.
                press(Qt::Key_Down);
                ASSERT_TRUE(waitUntil(
                    [&] { return search->selectedRow() == rows[r] && below->hasFocus(); }));
                EXPECT_EQ(search->selectedIndex(), 0);
                // Tile 0 must start at the viewport's left edge and end inside it, so a row left
                // scrolled sideways fails. The failure message gives both rows' left edges, the
                // scroll value, inView, the tile width and the viewport width.
                ASSERT_TRUE(waitUntil([&] {
                    const QRect r = rectOf(below, 0);
                    return r.left() == 0 && r.right() < below->viewport()->width();
                })) << rectOf(below, 0).left()
                    << " " << rectOf(above, 0).left() << " "
                    << below->horizontalScrollBar()->value() << " " << inView(below, 0) << " "
                    << rectOf(below, 0).width() << " in " << below->viewport()->width();
                // The next row's view lies lower in the search screen than the row above it.
                EXPECT_GT(below->mapTo(search, QPoint(0, 0)).y(),
                          above->mapTo(search, QPoint(0, 0)).y());
            }
            screenshot(
                QStringLiteral("search_rows_%1_%2").arg(copies).arg(QLatin1String(size.name)));
            // Escape closes the search screen; spin lets the pop finish before the next case.
            press(Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return stack->top() != search; }));
            spin(50);
        }
    }
}

// ----- the hub's app bar ------------------------------------------------------------------------

TEST_F(GridsE2eTest, HubSearchBoxEscapeAndDownByKeys) {
    // Uses the catalogue as SetUp left it, without copies.
    ContentsScreen* hub = openHub(ContentsType::movie);
    ASSERT_NE(hub, nullptr);
    auto* page = hub->findChild<ContentScreen*>();
    QLineEdit* box = hub->searchView()->lineEdit();
    // Up to six Tabs until the box has the keyboard. After a Tab, it waits up to 2 s for the box
    // only when the hub reports focus position 4, and otherwise goes on at once. Returns whether
    // the box got the keyboard.
    auto toSearchBox = [&] {
        for (int i = 0; i < 6 && !box->hasFocus(); ++i) {
            press(Qt::Key_Tab);
            waitUntil([&] { return hub->focusPosition() == 4 ? box->hasFocus() : true; }, 2s);
        }
        return box->hasFocus();
    };
    // Down from the search box: into the page, on the page's tab.
    ASSERT_TRUE(toSearchBox());
    // Down from the box must put the keyboard in the page's category list, at hub focus position
    // 2.
    press(Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    EXPECT_EQ(hub->focusPosition(), 2);
    // Typing then Escape: out of the box into the page, the hub stays; a second Escape leaves it.
    ASSERT_TRUE(toSearchBox());
    // Typing "o" into the box must reach the content state's search title once the world has
    // settled.
    QTest::keyClicks(box, "o");
    ASSERT_TRUE(world->settle());
    EXPECT_EQ(world->content().state().searchTitle, "o");
    // Escape from the box goes into the page, and the hub must stay on top.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return page->categoryView()->hasFocus(); }));
    EXPECT_EQ(stack->top(), hub);
    // A tab holding the keyboard is marked, and Enter opens that tab: from the movies page Tab
    // goes on to the series tab.
    press(Qt::Key_Tab);
    // Tab from the category list goes to tab 2, at focus position 3. Only that tab may carry the
    // focus mark; tab 1 must not.
    ASSERT_TRUE(waitUntil([&] { return hub->tab(2)->hasFocus(); }));
    EXPECT_EQ(hub->focusPosition(), 3);
    EXPECT_TRUE(hub->tab(2)->focusMarked());
    EXPECT_FALSE(hub->tab(1)->focusMarked());
    screenshot("hub_series_tab_marked");
    // Return on the marked tab switches the hub to series.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return hub->contentType() == ContentsType::series; }));
    // Escape from a tab leaves the hub.
    press(Qt::Key_Escape);
    // The hub must leave the stack after that Escape.
    ASSERT_TRUE(waitUntil([&] { return stack->top() != hub; }));
}

// ----- button labels ----------------------------------------------------------------------------

// The language (of the 20) in which `message` is widest in `font`.
QString longestLanguage(const std::function<QString(const AppLocalizations&)>& message,
                        const QFont& font) {
    // Starts at "en" with widest -1, so the first locale measured takes over. A strict > keeps the
    // earlier locale on ties, and with no locales "en" comes back.
    QString best = "en";
    int widest = -1;
    for (const SupportedLocale& locale : LocalizationService::supportedLocales()) {
        // A separate AppLocalizations for each locale, so measuring does not change the app's
        // language.
        const std::unique_ptr<AppLocalizations> l =
            AppLocalizations::delegate().load(locale.toLocale());
        // Measured in the given font, as a single line of text.
        const int w = QFontMetrics(font).horizontalAdvance(message(*l));
        if (w > widest) {
            widest = w;
            // The locale's language string, which the caller passes to setLanguageCode.
            best = locale.language;
        }
    }
    return best;
}

// The label has the button's whole content room (the button less its margins, gaps and icons)
// and scrolls exactly when its text is wider than that room. With `whole` the text must fit.
void expectLabelRoom(NormalBtn* button, bool whole, const std::string& where) {
    // An ASSERT here only returns from this function; later checks in the caller still run.
    ASSERT_NE(button, nullptr) << where;
    // The room expected: the button width less 10 and less every visible direct child other than
    // the label. Example: 200 px with one visible 24 px icon gives 166.
    int content = button->width() - 10;  // the row's margins
    for (QWidget* child : button->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != button->labelView() && child->isVisible())
            content -= child->width();
    // Waits until the button has worked out a positive room and the label has been sized to
    // exactly that.
    ASSERT_TRUE(waitUntil([&] {
        return button->labelRoom() > 0 && button->labelView()->width() == button->labelRoom();
    })) << where;
    // With the example above, the room must be at least 146.
    EXPECT_GE(button->labelRoom(), content - 20) << where;  // the icons' paddings
    const int text = button->labelView()->textWidth();
    const std::string said = where + ": \"" + button->labelView()->text().toStdString() + "\" " +
                             std::to_string(text) + " in " + std::to_string(button->labelRoom());
    // Only with whole must the text fit; otherwise it may be wider and has to scroll.
    if (whole) {
        EXPECT_LE(text, button->labelRoom()) << said;
    }
    // Scrolling must match the overflow exactly, so text that fits must not scroll.
    EXPECT_EQ(button->labelView()->isScrolling(), text > button->labelRoom()) << said;
    // Overflow is printed to stdout even when whole already failed above, so the report names the
    // text and both widths.
    if (text > button->labelRoom())
        std::cout << "[ too long ] " << said << std::endl;
}

// The settings screen pushed from the hub's gear; done when it is popped.
QCoro::Task<> pushAndWait(kit::Screen* from, kit::Screen* next) { co_await from->push(next); }

// A language chosen in the settings over the hub relabels the screens under them at once: the
// hub's title, and on the movies page the sort button (grown to the new language's longest order
// name), the category search hint and the header; back on the page the keys open the sort
// dialog in the new language.
TEST_F(GridsE2eTest, ALanguageChosenFromTheGearRelabelsTheMoviesPageAtOnce) {
    // As the application does: the stack follows the language.
    QObject::connect(&localization, &LocalizationService::languageChanged, stack,
                     &kit::RouteStack::retranslateAll);
    // QPointer turns null if the settings screen is deleted, so the wait below checks both that it
    // exists and that it is on top.
    QPointer<kit::Screen> settings;
    ContentsServices s = hubServices();
    s.catalog = repositories->catalogServices();
    s.catalog.openUrl = [](const QUrl&) {};
    // Pushes an empty kit::Screen and returns the task that completes when it is popped; the
    // pointer is kept for the checks below.
    s.openSettings = [&settings](kit::Screen* from) {
        settings = new kit::Screen;
        return pushAndWait(from, settings);
    };
    auto* hub = new ContentsScreen(ContentsType::movie, false, s);
    stack->push(hub);
    ContentScreen* page = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            page = hub->findChild<ContentScreen*>();
            return page && page->isVisible() && page->shownItemCount() > 0 &&
                   page->categoryView()->hasFocus();
        },
        15s));
    NormalBtn* sort = page->sortButton();
    // The English width, taken before the switch, as the lower bound for the width after it.
    const qreal englishWidth = sort->params().width;

    hub->tab(3)->click();  // the gear
    // The language changes while the settings screen is on top, so the hub and page beneath must
    // relabel without being shown.
    ASSERT_TRUE(waitUntil([&] { return settings && stack->top() == settings; }));
    // The rest of the test, and TearDown, assume this change; TearDown sets English back.
    languages().setLanguageCode("id");
    // Localizations as the page sees them, which must already be "id".
    const AppLocalizations* l = AppLocalizations::of(page);
    ASSERT_EQ(QString(l->languageCode()), "id");
    // The order names in the new language; names[orderIndex] is what the sort button must show.
    const QStringList names = OrderTypeSelectWidget::orderNames(page);
    EXPECT_EQ(hub->titleLabel()->text(), l->movies());
    EXPECT_EQ(sort->labelView()->text(), names[page->orderIndex()]);
    EXPECT_EQ(page->searchView()->lineEdit()->placeholderText(), l->search_category());
    // The header must begin with the selected category's label wrapped by isolated, so any text
    // after it does not change the label's direction.
    EXPECT_TRUE(page->headerText().startsWith(
        isolated(CategoryItem::labelFor(*page->selectedCategory(), page))))
        << page->headerText().toStdString();
    // The widest order name by the button's own widthFor. The width must be the larger of that and
    // the English width, so it never shrinks below English, and here it must also have grown.
    qreal widest = 0;
    for (const QString& name : names)
        widest = std::max(widest, sort->widthFor(name));
    EXPECT_EQ(sort->params().width, std::max(englishWidth, widest));
    EXPECT_GT(sort->params().width, englishWidth);

    // Back on the page the keyboard is in its lists; the sort dialog speaks the new language.
    ASSERT_TRUE(settings->leave());
    // Leaving settings must return the keyboard to the page's category list.
    ASSERT_TRUE(waitUntil([&] { return stack->top() == hub && page->categoryView()->hasFocus(); }));
    // With the text room checked after the switch, the label must fit whole.
    expectLabelRoom(sort, true, "sort button in id");
    // Up to the first category, then one more Up leaves the list for the sort button.
    while (page->categoryIndex() > 0)
        press(Qt::Key_Up);
    press(Qt::Key_Up);
    ASSERT_TRUE(sort->hasFocus());
    // Return on the sort button opens the dialog, whose rows must carry the new names in the same
    // order.
    press(Qt::Key_Return);
    OrderTypeSelectWidget* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (dialog = window->findChild<OrderTypeSelectWidget*>()) && dialog->isVisible();
    }));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(dialog->rows()[i]->labelView()->text(), names[i]);
    screenshot("sort_dialog_after_language_change");
    // Escape closes the dialog and nothing else.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<OrderTypeSelectWidget*>(); }));
}

TEST_F(GridsE2eTest, NamedButtonsShowTheirLabelsWhole) {
    // Used only by longestLanguage to rank the languages.
    const QFont font = AppFonts::textDarkTheme().titleMedium.withSize(15).font();
    // A partly watched episode, so the series' button reads Resume and names it.
    const ContentModelPtr series = repositories->catalogue.series.value(0);
    ASSERT_TRUE(series);
    // Details fetched by running the task to its end. The first season's episode array is taken,
    // and its last episode is the one stored below.
    const std::optional<QJsonObject> info =
        testing::runTask(content->getDetails(ContentsType::series, series->id));
    ASSERT_TRUE(info);
    const QJsonObject seasons = info->value("episodes").toObject();
    ASSERT_FALSE(seasons.isEmpty());
    const QJsonArray episodes = seasons.constBegin().value().toArray();
    ASSERT_FALSE(episodes.isEmpty());
    // Stored as series id, a colon, the episode id and "-0.40", the entry the series screen reads
    // to offer Resume.
    world->store.storage->saveStringData(
        QLatin1String(storage_keys::kContinueWatchEpisods),
        series->id + ":" + episodes.last().toObject().value("id").toVariant().toString() + "-0.40");
    // The first cast member of the first movie with a TMDB id whose cast list is not empty; null
    // if there is none, which the ASSERT stops.
    const CastModelPtr person = [&] {
        for (const ContentModelPtr& m : repositories->catalogue.movies) {
            if (m->tmdb.isEmpty())
                continue;
            const auto casts = testing::runTask(content->getCasts(m->tmdb));
            if (casts && !casts->isEmpty())
                return casts->first();
        }
        return CastModelPtr{};
    }();
    ASSERT_TRUE(person);

    // name picks the screen to open; message is the text ranked by width across languages. Two
    // checks are named "sort", so the sort branch runs for the languages where each of those two
    // names is widest.
    struct Check {
        const char* name;
        std::function<QString(const AppLocalizations&)> message;
    } checks[] = {
        {"sort", [](const AppLocalizations& l) { return l.order_by_added(); }},
        {"sort", [](const AppLocalizations& l) { return l.order_by_rating(); }},
        {"find", [](const AppLocalizations& l) { return l.find_movie(); }},
        {"resume", [](const AppLocalizations& l) { return l.resume() + " - S01E03"; }},
    };
    for (const Check& check : checks) {
        // English and the widest language. When the widest is English, the same checks run twice.
        for (const QString& language : {QString("en"), longestLanguage(check.message, font)}) {
            const std::string where = std::string(check.name) + " in " + language.toStdString();
            SCOPED_TRACE(where);
            // Set before the screen is built, so the screen starts in that language.
            languages().setLanguageCode(language);
            if (std::string(check.name) == "sort") {
                ContentsScreen* hub = openHub(ContentsType::movie);
                ASSERT_NE(hub, nullptr);
                auto* page = hub->findChild<ContentScreen*>();
                const QStringList names = OrderTypeSelectWidget::orderNames(page);
                // Every order in turn, each label checked whole.
                for (int order = 0; order < names.size(); ++order) {
                    page->setOrder(order);
                    expectLabelRoom(page->sortButton(), true,
                                    where + " order " + std::to_string(order));
                }
                screenshot(QStringLiteral("button_sort_%1").arg(language));
                // The sort dialog, centred, shows all five rows.
                page->selectOrderType();
                OrderTypeSelectWidget* dialog = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    return (dialog = window->findChild<OrderTypeSelectWidget*>()) &&
                           dialog->isVisible();
                }));
                // Lets the dialog finish its layout before its position is measured.
                spin(50);
                // The origin is mapped into the window when the dialog lives there, and is (0, 0)
                // when it has a window of its own. The centre must lie within 80 px of the
                // window's middle, for example between 280 and 440 at 720 high.
                const QRect box(dialog->window() == window.get()
                                    ? dialog->mapTo(window.get(), QPoint(0, 0))
                                    : QPoint(),
                                dialog->size());
                EXPECT_NEAR(box.center().y(), window->height() / 2, 80);
                // Each row must be fully visible, with its visible region as large as the row
                // itself.
                for (CheckItem* row : dialog->rows())
                    EXPECT_TRUE(row->visibleRegion().boundingRect().size() == row->size())
                        << row->objectName().toStdString();
                screenshot(QStringLiteral("sort_dialog_%1").arg(language));
                // The first Escape closes the dialog and the second leaves the hub.
                press(Qt::Key_Escape);
                ASSERT_TRUE(
                    waitUntil([&] { return !window->findChild<OrderTypeSelectWidget*>(); }));
                press(Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return stack->top() != hub; }));
            } else if (std::string(check.name) == "find") {
                // The find button is looked up by object name, so renaming it breaks this lookup.
                CastMoviesServices s;
                s.moviesOfCast = [this](QString id) {
                    return content->findMoviesOfCast(std::move(id));
                };
                s.openUrl = [](const QUrl&) {};
                auto* screen = new CastMoviesScreen(person, s);
                stack->push(screen);
                ASSERT_TRUE(
                    waitUntil([&] { return screen->isVisible() && !screen->loading(); }, 15s));
                expectLabelRoom(screen->findChild<NormalBtn*>("findMovieButton"), true, where);
                screenshot(QStringLiteral("button_find_movie_%1").arg(language));
                press(Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return stack->top() != screen; }));
            } else {
                // Waits until the play text begins with Resume in the current language, which
                // shows the stored entry was read; the text is printed on failure.
                auto* screen = new SeriesDetailScreen(ContentsType::series, series,
                                                      repositories->catalogServices());
                stack->push(screen);
                ASSERT_TRUE(waitUntil(
                    [&] {
                        return screen->isVisible() && !screen->loading() &&
                               screen->playText().startsWith(AppLocalizations::of()->resume());
                    },
                    15s))
                    << screen->playText().toStdString();
                // Both the play button and the season button must show their labels whole.
                expectLabelRoom(screen->playButton(), true, where);
                expectLabelRoom(screen->findChild<NormalBtn*>("seasonButton"), true,
                                where + " season");
                // The details lines sit together under the title.
                auto* genre = screen->findChild<QWidget*>("genre");
                auto* director = screen->findChild<QWidget*>("director");
                ASSERT_TRUE(genre && director);
                // The gap from the genre line's bottom to the director line's top may be at most
                // twice the genre height plus 40, for example 80 px for a 20 px line.
                EXPECT_LE(director->geometry().top() - genre->geometry().bottom(),
                          2 * genre->height() + 40);
                screenshot(QStringLiteral("button_resume_%1").arg(language));
                // The season picker sits in the middle of the window.
                press(Qt::Key_Tab);
                SeasonSelectWidget* picker = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    return (picker = window->findChild<SeasonSelectWidget*>()) &&
                           picker->isVisible();
                }));
                spin(50);
                EXPECT_NEAR(picker->mapTo(window.get(), picker->rect().center()).y(),
                            window->height() / 2, 80);
                press(Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return !window->findChild<SeasonSelectWidget*>(); }));
                // Escape closes the picker, then a second one leaves the details screen.
                press(Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return stack->top() != screen; }));
            }
            // Lets the pops finish before the next language or check.
            spin(50);
        }
    }
}

// Greek has the longest words for the live pane's buttons and the home's account tile, English
// the longest favourite label that used to scroll: each stands whole, the buttons grown to their
// words and the tile's label on two lines. Without seasons the season button and a failed
// details page speak the interface language.
TEST_F(GridsE2eTest, PaneTileAndDetailsTextsWholeAndTranslated) {
    // Greek first, then English, with every step below repeated for each.
    for (const QString& language : {QStringLiteral("el"), QStringLiteral("en")}) {
        const std::string where = language.toStdString();
        SCOPED_TRACE(where);
        languages().setLanguageCode(language);
        // The localizations with no widget given, which the texts below are compared against.
        const AppLocalizations* l = AppLocalizations::of();
        ASSERT_NE(l, nullptr);

        // Home at 1280 x 720: the account tile's label is shown whole, without scrolling.
        auto* home = new views::HomeScreen;
        stack->push(home);
        ASSERT_TRUE(
            waitUntil([&] { return home->isVisible() && home->tile(views::kTileAccount); }));
        // qobject_cast gives null when the tile is not an IconBtn, and the ASSERT catches that.
        auto* account = qobject_cast<IconBtn*>(home->tile(views::kTileAccount));
        ASSERT_NE(account, nullptr);
        ASSERT_TRUE(waitUntil([&] { return account->labelView()->width() > 0; }));
        spin(200);  // the tiles' size animation
        EXPECT_EQ(account->labelView()->text(), l->user_account());
        // The label must show its whole text without scrolling and must end within the tile's
        // height.
        EXPECT_TRUE(account->labelView()->showsWhole())
            << account->labelView()->textWidth() << " in " << account->labelView()->width();
        EXPECT_FALSE(account->labelView()->isScrolling());
        EXPECT_LE(account->labelView()->geometry().bottom(), account->height());
        screenshot(QStringLiteral("home_account_tile_%1").arg(language));
        // The home screen is popped directly, not by key.
        stack->pop();
        spin(50);

        // The live pane: the favourite button in both its states and the catch-up button.
        auto* hub = new ContentsScreen(ContentsType::channel, false, hubServices());
        // The channel hub with the fixture's default services.
        stack->push(hub);
        ChannelsScreen* page = nullptr;
        // Waits until the live page is shown with a channel selected.
        ASSERT_TRUE(waitUntil(
            [&] {
                return (page = hub->channelsScreen()) && page->isVisible() &&
                       page->selectedChannel();
            },
            15s));
        // Waits for the expected text and a positive room, then requires that the text fits, does
        // not scroll, and that the button lies wholly inside the page.
        const auto whole = [&](NormalBtn* button, const QString& text, const char* name) {
            ASSERT_TRUE(waitUntil([&] {
                return button->labelView()->text() == text && button->labelRoom() > 0;
            })) << name
                << ": " << button->labelView()->text().toStdString();
            EXPECT_LE(button->labelView()->textWidth(), button->labelRoom()) << name;
            EXPECT_FALSE(button->labelView()->isScrolling()) << name;
            EXPECT_TRUE(
                page->rect().contains(QRect(button->mapTo(page, QPoint(0, 0)), button->size())))
                << name;
        };
        // The liked state before any click decides which text comes first; after the click it must
        // flip.
        const bool liked = page->selectedChannel()->liked;
        whole(page->favoriteButton(), liked ? l->remove_favorites() : l->add_to_favorite(),
              "favourite");
        whole(page->catchUpButton(), l->catch_up(), "catch up");
        // The first click toggles the favourite and the second at the end puts it back, so the
        // next language starts from the same state.
        page->favoriteButton()->click();
        ASSERT_TRUE(world->settle());
        whole(page->favoriteButton(), liked ? l->add_to_favorite() : l->remove_favorites(),
              "favourite toggled");
        screenshot(QStringLiteral("live_pane_buttons_%1").arg(language));
        page->favoriteButton()->click();
        ASSERT_TRUE(world->settle());
        // One Escape must close the hub.
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != hub; }));

        // A series without seasons: the season button names the catalogue's word.
        provider->setScenario(services::Scenario::SeriesNoEpisodes);
        const ContentModelPtr series = repositories->catalogue.series.value(0);
        ASSERT_TRUE(series);
        auto* details =
            new SeriesDetailScreen(ContentsType::series, series, repositories->catalogServices());
        stack->push(details);
        ASSERT_TRUE(waitUntil([&] { return details->isVisible() && !details->loading(); }, 15s));
        // Without seasons the button shows the localized word for season.
        EXPECT_EQ(details->seasonButton()->labelView()->text(), l->season());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != details; }));
        provider->setScenario(services::Scenario::Normal);

        // A malformed details answer: the failure toast in the interface language.
        provider->server().setOverride([](const loopback::HttpRequest&) {
            return loopback::HttpResponse::json(QByteArray(R"({"info":{"plot":nuli}})"));
        });
        auto* movie =
            new ContentDetailScreen(ContentsType::movie, repositories->catalogue.movies.value(0),
                                    repositories->catalogServices());
        stack->push(movie);
        ASSERT_TRUE(waitUntil([&] { return movie->isVisible() && !movie->loading(); }, 15s));
        provider->server().setOverride(nullptr);
        // The failure toast must be in the current language.
        EXPECT_EQ(UtilRepository::lastToastText(), l->details_failed());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != movie; }));
        // Pops anything left above the root screen and settles before the next language.
        while (stack->depth() > 1)
            stack->pop();
        ASSERT_TRUE(world->settle());
    }
}

// ----- the favourites screen by keys ---------------------------------------------------------------

TEST_F(GridsE2eTest, FavouritesWalkedByKeysAfterARestart) {
    // categoryTitle returns the title for an id, or an empty string when no category has it.
    const M3UCatalogue& lists = repositories->catalogue;
    auto categoryTitle = [](const QList<CategoryModelPtr>& categories, const QString& id) {
        for (const CategoryModelPtr& c : categories)
            if (c->id == id)
                return c->title;
        return QString();
    };
    ChannelModelPtr channel;
    // The first channel outside an adult category, the first movie outside and the first movie
    // inside one, and the first series.
    for (const ChannelModelPtr& c : lists.channels)
        if (!channel &&
            !UtilRepository::isAdult(categoryTitle(lists.channelCategories, c->categoryId)))
            channel = c;
    ContentModelPtr movie, adultMovie;
    for (const ContentModelPtr& m : lists.movies) {
        const bool adult =
            UtilRepository::isAdult(categoryTitle(lists.movieCategories, m->categoryId));
        if (!adult && !movie)
            movie = m;
        if (adult && !adultMovie)
            adultMovie = m;
    }
    const ContentModelPtr series = lists.series.value(0);
    ASSERT_TRUE(channel && movie && adultMovie && series);
    // Four likes, with settle so they are stored before the catalogue is read again.
    world->content().liked(ContentsType::channel, channel->id, true);
    world->content().liked(ContentsType::movie, movie->id, true);
    world->content().liked(ContentsType::movie, adultMovie->id, true);
    world->content().liked(ContentsType::series, series->id, true);
    ASSERT_TRUE(world->settle());
    // A restart: the catalogue read again, fresh items; the liked marks come from the store.
    ASSERT_TRUE(repositories->loadCatalogue(
        {ContentsType::channel, ContentsType::movie, ContentsType::series}));

    // Search services wired to the world; makeHub builds a channel hub with the second argument
    // true.
    SearchServices services;
    services.bloc = &world->content();
    services.episods = &world->episods();
    services.storage = world->store.storage.get();
    services.util = util;
    services.makeHub = [this](const live::Unlocked&) {
        ContentsServices s = hubServices();
        s.catalog = repositories->catalogServices();
        return new ContentsScreen(ContentsType::channel, true, s);
    };
    // Static hooks for the details screens a selection opens. The scope guard empties both when
    // the test ends, including on an early return from a failed ASSERT.
    SearchScreen::movieDetails() = [this](ContentModelPtr m) -> kit::Screen* {
        CatalogServices s = repositories->catalogServices();
        s.openUrl = [](const QUrl&) {};
        return new ContentDetailScreen(ContentsType::movie, std::move(m), s);
    };
    SearchScreen::seriesDetails() = [this](ContentModelPtr m) -> kit::Screen* {
        return new SeriesDetailScreen(ContentsType::series, std::move(m),
                                      repositories->catalogServices());
    };
    auto restore = qScopeGuard([] {
        SearchScreen::movieDetails() = {};
        SearchScreen::seriesDetails() = {};
    });
    // Built with true and no search text, the favourites screen.
    auto* favorites = new SearchScreen(true, std::nullopt, services);
    stack->push(favorites);
    ASSERT_TRUE(waitUntil([&] { return favorites->isVisible() && favorites->settled(); }));
    // Expected rows: the one channel, two movies with the adult one second, and one series.
    ASSERT_EQ(favorites->rowModel(ContentsType::channel)->size(), 1);
    EXPECT_EQ(favorites->rowModel(ContentsType::channel)->channelAt(0)->id, channel->id);
    ASSERT_EQ(favorites->rowModel(ContentsType::movie)->size(), 2);
    EXPECT_EQ(favorites->rowModel(ContentsType::movie)->contentAt(1)->id, adultMovie->id);
    ASSERT_EQ(favorites->rowModel(ContentsType::series)->size(), 1);
    // The keyboard stays on the favourites screen, on a visible row.
    auto keysHere = [&] {
        QWidget* f = focused();
        return f && f->isVisible() && (f == favorites || favorites->isAncestorOf(f));
    };
    // Waits for the favourites screen on top with the keys in it. On failure it records the focus
    // widget's class and name, the top screen, whether the window is active and the focus window,
    // then returns false.
    auto backHere = [&] {
        const bool ok = waitUntil([&] { return stack->top() == favorites && keysHere(); });
        if (!ok)
            ADD_FAILURE() << "keys at "
                          << (focused() ? focused()->metaObject()->className() : "nothing") << " "
                          << (focused() ? focused()->objectName().toStdString() : "") << ", top "
                          << stack->top()->metaObject()->className() << ", window active "
                          << window->isActiveWindow() << ", app focus window "
                          << (QApplication::focusWindow()
                                  ? QApplication::focusWindow()->objectName().toStdString()
                                  : "none");
        return ok;
    };

    // The liked channel: the hub on the favourites category, that channel selected.
    press(Qt::Key_Right);
    // Right selects the channel row with the keyboard still on the favourites screen.
    ASSERT_TRUE(
        waitUntil([&] { return favorites->selectedRow() == ContentsType::channel && keysHere(); }));
    // Return must open a hub on top with the liked channel selected.
    press(Qt::Key_Return);
    ContentsScreen* hub = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (hub = qobject_cast<ContentsScreen*>(stack->top())) && hub->channelsScreen() &&
                   hub->channelsScreen()->selectedChannel();
        },
        15s));
    EXPECT_EQ(hub->channelsScreen()->selectedChannel()->id, channel->id);
    screenshot("favourites_channel_in_hub");
    // The live page takes its own Escapes first (from its lists), then leaves.
    for (int i = 0; i < 3 && stack->top() != favorites; ++i) {
        // Up to three Escapes, each followed by up to 2 s of waiting. The loop asserts nothing;
        // backHere decides.
        press(Qt::Key_Escape);
        waitUntil([&] { return stack->top() == favorites; }, 2s);
    }
    ASSERT_TRUE(backHere());

    // The series.
    press(Qt::Key_Down);
    // Two Downs from the channel row: the movie row, then the series row.
    press(Qt::Key_Down);
    ASSERT_TRUE(
        waitUntil([&] { return favorites->selectedRow() == ContentsType::series && keysHere(); }));
    // The adult movie asks for the PIN; Escape closes the prompt and the keys come back.
    press(Qt::Key_Up);
    // Up to the movie row, then Right to its second tile, the adult movie at index 1.
    press(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] {
        return favorites->selectedRow() == ContentsType::movie && favorites->selectedIndex() == 1 &&
               keysHere();
    }));
    screenshot("favourites_adult_selected");
    // Return on the adult movie raises the PIN prompt, and Escape must remove it with the
    // selection still at index 1.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window->findChild<PinCodeWidget*>() != nullptr; }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window->findChild<PinCodeWidget*>(); }));
    ASSERT_TRUE(backHere());
    EXPECT_EQ(favorites->selectedIndex(), 1);
    // Escape closes the favourites screen.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() != favorites; }));
}

// ----- an actor's films -------------------------------------------------------------------------

TEST_F(GridsE2eTest, ActorsFilmsFailureToastAndEmptyPage) {
    // Cast screen services wired to the content repository; links do nothing.
    CastMoviesServices s;
    s.moviesOfCast = [this](QString id) { return content->findMoviesOfCast(std::move(id)); };
    s.openUrl = [](const QUrl&) {};
    // Builds a person with only an id and a name. The wait uses EXPECT, so a timeout is recorded
    // and the screen is still returned for the checks.
    auto open = [&](const QString& id) {
        auto person = std::make_shared<CastModel>();
        person->id = id;
        person->name = "Someone";
        auto* screen = new CastMoviesScreen(person, s);
        stack->push(screen);
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible() && !screen->loading(); }, 15s));
        return screen;
    };
    // A person without films: the empty page, no toast.
    UtilRepository::showToast(window.get(), QStringLiteral("-"));
    // The toast was set to "-" beforehand, so lastToastText still being "-" shows that no toast
    // came.
    CastMoviesScreen* empty = open(QString::number(services::Catalogue::kPersonWithoutFilms));
    EXPECT_TRUE(empty->movies().isEmpty());
    EXPECT_EQ(UtilRepository::lastToastText(), "-");
    screenshot("actor_without_films");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return stack->top() != empty; }));

    // A person TMDB does not know, then the service failing: the toast says so.
    for (bool down : {false, true}) {
        // First the Normal scenario with id "0", then Html403 with id "1001". Both must end with
        // the failure toast and no films.
        provider->setScenario(down ? services::Scenario::Html403 : services::Scenario::Normal);
        UtilRepository::showToast(window.get(), QStringLiteral("-"));
        CastMoviesScreen* failed = open(down ? QStringLiteral("1001") : QStringLiteral("0"));
        // Compared with the literal English text.
        EXPECT_EQ(UtilRepository::lastToastText(), "Failed to load the details") << down;
        EXPECT_TRUE(failed->movies().isEmpty());
        press(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return stack->top() != failed; }));
    }
    // Back to Normal before the last case.
    provider->setScenario(services::Scenario::Normal);

    // A person with films: the films, no toast.
    UtilRepository::showToast(window.get(), QStringLiteral("-"));
    // The same id "1001" that failed under Html403 now yields films, so the difference comes from
    // the scenario alone.
    CastMoviesScreen* films = open("1001");
    EXPECT_FALSE(films->movies().isEmpty());
    EXPECT_EQ(UtilRepository::lastToastText(), "-");
}

}  // namespace
}  // namespace vexaro
