// Search and favourites without widgets: the filter of each row, favourites mode, the hand-off of a
// channel hit to the live page by id whatever its order and hidden categories, and the runner that
// matches off the UI thread with the newest text winning.

#include "support/test_support.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/search/search_logic.h"
#include "views/search/search_runner.h"

#include <QCoreApplication>

#include <map>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

using testing::waitUntil;

ChannelModelPtr chan(const char* id, const char* title, const char* category, bool liked = false) {
    auto c = std::make_shared<ChannelModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->categoryId = QLatin1String(category);
    c->liked = liked;
    return c;
}

ContentModelPtr item(const char* id, const char* title, bool liked = false) {
    auto c = std::make_shared<ContentModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->liked = liked;
    return c;
}

CategoryModelPtr cat(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

TEST(SearchFilter, RowsBySearchTextAndFavourites) {
    const QList<ChannelModelPtr> channels = {chan("1", "BBC News", "10", true),
                                             chan("2", "Sport One", "20"),
                                             chan("3", "news 24", "10")};
    const QList<ContentModelPtr> movies = {item("m1", "The Newsroom"), item("m2", "Alien", true),
                                           item("m3", "Breaking NEWS", true)};
    const QList<ContentModelPtr> series = {item("s1", "Friends")};
    const auto index = search::SearchIndex::make(channels, movies, series);
    const search::LikedMasks liked = search::LikedMasks::of(channels, movies, series);
    struct Row {
        const char* text;
        bool favorites;
        std::vector<int> channels, movies, series;
    } rows[] = {
        {"", false, {}, {}, {}},              // search mode with an empty text: nothing
        {"NEWS", false, {0, 2}, {0, 2}, {}},  // any case, anywhere
        {"s 2", false, {2}, {}, {}},          // spaces count
        {" news", false, {0}, {0, 2}, {}},
        {"", true, {0}, {1, 2}, {}},   // favourites: every liked item
        {"news", true, {0}, {2}, {}},  // narrowed, never widened
        {"zzz", true, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << '"' << row.text << "\" favourites " << row.favorites);
        const search::Hits hits =
            search::match(*index, QLatin1String(row.text), row.favorites, &liked);
        EXPECT_EQ(hits.channels, row.channels);
        EXPECT_EQ(hits.movies, row.movies);
        EXPECT_EQ(hits.series, row.series);
    }
}

// A channel hit used to be handed over by its position in the catalogue, so with the a-z order or
// a hidden category the hub selected another channel; it is now placed by its id in the page's own
// lists, and the live derivation given those indexes selects exactly that channel.
TEST(SearchHandOff, TheLivePageSelectsExactlyTheHitWhateverOrderAndHiddenCategories) {
    live::ListsView page;
    page.categories = {cat("recent", "Recently Viewed"),
                       cat("all", "ALL"),
                       cat("favorites", "Favorites"),
                       cat("10", "News"),
                       cat("20", "Sports"),
                       cat("30", "Music")};
    page.channels = {chan("1", "Zeta News", "10"), chan("2", "Alpha News", "10", true),
                     chan("3", "Mid Sport", "20"), chan("4", "Beta News", "10"),
                     chan("5", "Rock", "30", true)};
    struct Row {
        const char* name;
        live::ChannelSort sort;
        QStringList hidden;
        const char* id;
        bool favorites;
        const char* categoryId;  // where the page lands
    } rows[] = {
        {"provider order", live::ChannelSort::provider, {}, "4", false, "10"},
        {"a-z", live::ChannelSort::aToZ, {}, "1", false, "10"},
        {"z-a", live::ChannelSort::zToA, {}, "2", false, "10"},
        {"own category hidden", live::ChannelSort::aToZ, {"20"}, "3", false, "all"},
        {"favourite", live::ChannelSort::aToZ, {}, "5", true, "favorites"},
        {"favourite, favourites hidden",
         live::ChannelSort::provider,
         {"favorites"},
         "2",
         true,
         "10"},
        {"everything hidden but all",
         live::ChannelSort::zToA,
         {"recent", "favorites", "10", "20", "30"},
         "4",
         false,
         "all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page.sort = row.sort;
        page.hiddenIds = row.hidden;
        const search::LiveTarget target =
            search::liveTargetOf(page, QLatin1String(row.id), row.favorites);
        ASSERT_GE(target.categoryIndex, 0);
        ASSERT_GE(target.channelIndex, 0);

        live::DeriveInput in;
        static_cast<live::ListsView&>(in) = page;
        in.blocCategoryIndex = target.categoryIndex;
        in.blocChannelIndex = target.channelIndex;
        in.firstLoad = true;
        in.unlocked.categories = {"10", "20", "30", "all", "favorites", "recent"};
        live::ChannelIndex index;
        index.sync(page.channels);
        const live::DeriveResult out = live::deriveLists(in, index);
        ASSERT_TRUE(out.selectedCategory);
        EXPECT_EQ(out.selectedCategory->id, QLatin1String(row.categoryId));
        ASSERT_TRUE(out.firstChannel);
        EXPECT_EQ(out.firstChannel->id, QLatin1String(row.id));
    }
    EXPECT_EQ(search::liveTargetOf(page, "missing", false).categoryIndex, -1);
}

TEST(SearchRunner, TheNewestTextWinsAndRowsArriveOneByOne) {
    QList<ChannelModelPtr> channels;
    QList<ContentModelPtr> movies;
    for (int i = 0; i < 20000; ++i) {
        channels << chan("c", i % 2 ? "News Channel" : "Sport Channel", "1");
        movies << item("m", i % 3 ? "A News Film" : "Other");
    }
    search::SearchRunner runner;
    QList<std::pair<ContentsType, std::size_t>> rows;
    int done = 0;
    runner.setRowHandler([&](ContentsType type, search::Positions hits) {
        rows.append({type, hits->size()});
    });
    runner.setDoneHandler([&] { ++done; });
    runner.setCatalogue(channels, movies, {});
    // Typed before the index is ready and letter by letter: only the last text is answered.
    for (const char* text : {"n", "ne", "new", "news", "news ", "news c"})
        runner.search(QLatin1String(text), false);
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    testing::spin(50);
    EXPECT_EQ(done, 1);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (std::pair<ContentsType, std::size_t>{ContentsType::channel, 10000}));
    EXPECT_EQ(rows[1], (std::pair<ContentsType, std::size_t>{ContentsType::movie, 0}));
    EXPECT_EQ(rows[2], (std::pair<ContentsType, std::size_t>{ContentsType::series, 0}));

    // With the index ready, quick texts still end with the last one only.
    rows.clear();
    runner.search("sport", false);
    runner.search("film", false);
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    testing::spin(50);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].second, std::size_t(13333));
    EXPECT_EQ(rows[0].second, std::size_t(0));
}

// Typing on looks only among the last answer's hits; every answer must still be the full
// match of its text, also after deleting letters, after a text that does not hold the last one,
// and on a new catalogue.
TEST(SearchRunner, NarrowedAnswersEqualTheFullMatch) {
    QList<ChannelModelPtr> channels;
    QList<ContentModelPtr> movies, series;
    const char* words[] = {"News", "Newport", "Sport", "Nexus", "Snews"};
    for (int i = 0; i < 5000; ++i) {
        channels << chan("c", words[i % 5], "1");
        movies << item("m", words[(i + 1) % 5]);
        series << item("s", words[(i + 3) % 5]);
    }
    search::SearchRunner runner;
    std::map<ContentsType, std::vector<int>> got;
    int done = 0;
    runner.setRowHandler([&](ContentsType type, search::Positions hits) { got[type] = *hits; });
    runner.setDoneHandler([&] { ++done; });
    auto check = [&](const char* text) {
        SCOPED_TRACE(text);
        const int before = done;
        got.clear();
        runner.search(QLatin1String(text), false);
        ASSERT_TRUE(waitUntil([&] { return done == before + 1; }));
        const auto index =
            search::SearchIndex::make(runner.channels(), runner.movies(), runner.series());
        const search::Hits full = search::match(*index, QLatin1String(text), false, nullptr);
        EXPECT_EQ(got[ContentsType::channel], full.channels);
        EXPECT_EQ(got[ContentsType::movie], full.movies);
        EXPECT_EQ(got[ContentsType::series], full.series);
    };
    runner.setCatalogue(channels, movies, series);
    for (const char* text :
         {"n", "ne", "new", "news", "new", "nex", "x", "NEWS", "s", "sp", "", "port"})
        check(text);
    // Another catalogue: the last answer names positions of the old lists and must not be used.
    QList<ChannelModelPtr> other;
    for (int i = 0; i < 300; ++i)
        other << chan("c", i % 2 ? "Portal" : "Port News", "1");
    runner.setCatalogue(other, {}, {});
    check("port");
    check("port n");
}

}  // namespace
}  // namespace vexaro
