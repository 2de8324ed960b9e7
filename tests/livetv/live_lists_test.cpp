// The live page's lists without widgets: order, recent list, hidden and searched categories, the
// guide window, the parental test and how the selection follows ids.

#include "repositories/content/content_repository.h"
#include "views/channels/widgets/channel_list_logic.h"

#include <gtest/gtest.h>

namespace vexaro::live {
namespace {

// Builds a category whose title falls back to its id when none is given, so cat("10") is titled
// "10".
CategoryModelPtr cat(const QString& id, const QString& title = {}) {
    auto c = std::make_shared<CategoryModel>();
    c->id = id;
    c->title = title.isEmpty() ? id : title;
    return c;
}

// Builds a channel with only the fields these tests give the list logic: id, title, own category
// id and the liked flag.
ChannelModelPtr chan(const QString& id, const QString& title, const QString& categoryId,
                     bool liked = false) {
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->categoryId = categoryId;
    c->liked = liked;
    return c;
}

// Maps the positions the list logic returns back to titles, so expectations read as names; every
// position must be a valid index into channels.
QStringList titles(const QList<ChannelModelPtr>& channels, const std::vector<int>& positions) {
    QStringList out;
    for (int p : positions)
        out << channels[p]->title;
    return out;
}

QStringList ids(const QList<CategoryModelPtr>& categories) {
    QStringList out;
    for (const auto& c : categories)
        out << c->id;
    return out;
}

// Six categories and six channels: channels 2 and 6 are liked, so favorites holds Alpha and XXX
// Late; echo sits in "Adult Zone" and XXX Late carries "XXX" in its title, which the parental
// cases below rely on.
class LiveListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        categories = {cat("recent", "Recently Viewed"),
                      cat("all", "ALL"),
                      cat("favorites", "Favorites"),
                      cat("10", "News"),
                      cat("20", "Sports"),
                      cat("30", "Adult Zone")};
        channels = {chan("1", "beta", "10"),    chan("2", "Alpha", "20", true),
                    chan("3", "charlie", "10"), chan("4", "Delta News", "20"),
                    chan("5", "echo", "30"),    chan("6", "XXX Late", "10", true)};
        // The index is built once from this exact list; tests that hand deriveLists another list
        // build or sync their own index.
        index.sync(channels);
    }

    QList<CategoryModelPtr> categories;
    QList<ChannelModelPtr> channels;
    ChannelIndex index;
};

TEST_F(LiveListsTest, ChannelOrderBySortSetting) {
    struct Case {
        const char* setting;
        const char* category;
        QStringList expected;
    } cases[] = {
        {"", "all", {"beta", "Alpha", "charlie", "Delta News", "echo", "XXX Late"}},
        {"default", "10", {"beta", "charlie", "XXX Late"}},
        {"a-z", "all", {"Alpha", "beta", "charlie", "Delta News", "echo", "XXX Late"}},
        {"z-a", "all", {"XXX Late", "echo", "Delta News", "charlie", "beta", "Alpha"}},
        {"z-a", "favorites", {"XXX Late", "Alpha"}},
        {"A-Z",
         "10",
         {"beta", "charlie", "XXX Late"}},  // an unknown value keeps the provider's order
    };
    // channelSortOf turns each setting into a sort; "a-z" orders Alpha, beta, charlie, Delta News,
    // so titles compare without regard to case, and the empty and "default" settings keep the
    // provider's order.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + c.category);
        EXPECT_EQ(titles(channels, shownChannels(channels, index, c.category, {}, {},
                                                 channelSortOf(c.setting))),
                  c.expected);
    }
}

// The recent list follows the watched ids, even with aToZ asked for, and the search still narrows
// it.
TEST_F(LiveListsTest, RecentListKeepsWatchedOrderAndIgnoresSort) {
    struct Case {
        QStringList watched;
        QString search;
        QStringList expected;
    } cases[] = {
        {{"3", "1", "2"}, "", {"charlie", "beta", "Alpha"}},
        {{"9", "4", "404", "1"}, "", {"Delta News", "beta"}},  // unknown ids are skipped
        {{"3", "1", "2"}, "A", {"charlie", "beta", "Alpha"}},  // every title holds an "a"
        {{"3", "1", "2"}, "ET", {"beta"}},
        {{}, "", {}},
    };
    // In the "ET" case only "beta" contains "et" in any case, so charlie and Alpha drop out while
    // the watched order stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watched.join(',').toStdString() + " / " + c.search.toStdString());
        EXPECT_EQ(titles(channels, shownChannels(channels, index, "recent", c.watched, c.search,
                                                 ChannelSort::aToZ)),
                  c.expected);
    }
}

// Search works inside the chosen category: "NEWS" finds "Delta News" in all, "alp" finds Alpha
// among the favorites, and a search with no match leaves an empty list.
TEST_F(LiveListsTest, SearchNarrowsEveryCategoryIgnoringCase) {
    EXPECT_EQ(
        titles(channels, shownChannels(channels, index, "all", {}, "NEWS", ChannelSort::provider)),
        QStringList{"Delta News"});
    EXPECT_EQ(titles(channels,
                     shownChannels(channels, index, "favorites", {}, "alp", ChannelSort::provider)),
              QStringList{"Alpha"});
    EXPECT_TRUE(shownChannels(channels, index, "10", {}, "zzz", ChannelSort::provider).empty());
}

// The search matches category titles, not ids: "S" keeps Favorites, News and Sports (no "s" in
// "Recently Viewed", "ALL" or "Adult Zone"), and hiding 20 then leaves favorites and 10. On first
// load "all" at 1 is chosen over "recent" at 0.
TEST_F(LiveListsTest, HiddenAndSearchedCategoriesAndTheFirstIndex) {
    struct Case {
        QString search;
        QStringList hidden;
        int blocIndex;
        QStringList shown;
        int expectedIndex;
    } cases[] = {
        {"", {}, -1, {"recent", "all", "favorites", "10", "20", "30"}, 1},  // "all"
        {"", {"recent"}, -1, {"all", "favorites", "10", "20", "30"}, 1},    // then "favorites"
        {"spo", {}, -1, {"20"}, 0},                                         // first match
        {"S", {"20"}, -1, {"favorites", "10"}, 0},  // search first, hidden after
        {"", {}, 17, {"recent", "all", "favorites", "10", "20", "30"}, 0},   // past the end
        {"", {"recent", "all", "favorites", "10", "20", "30"}, -1, {}, -1},  // everything hidden
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.toStdString() + " hidden " + c.hidden.join(',').toStdString());
        DeriveInput in;
        in.categories = categories;
        in.channels = channels;
        in.categorySearch = c.search;
        in.hiddenIds = c.hidden;
        in.blocCategoryIndex = c.blocIndex;
        in.firstLoad = true;
        const DeriveResult out = deriveLists(in, index);
        EXPECT_EQ(ids(out.categories), c.shown);
        EXPECT_EQ(out.categoryIndex, c.expectedIndex);
        // With every category hidden there is no category index, so no channels and no first
        // channel follow.
        if (c.expectedIndex < 0) {
            EXPECT_TRUE(out.channels.empty());
            EXPECT_EQ(out.firstChannel, nullptr);
        }
    }
}

// With no saved indexes the first load selects "all" and its first channel in provider order, beta
// with id 1.
TEST_F(LiveListsTest, FirstLoadPicksTheIndexedChannelOrTheFirst) {
    DeriveInput in;
    in.categories = categories;
    in.channels = channels;
    in.firstLoad = true;
    DeriveResult out = deriveLists(in, index);
    EXPECT_EQ(out.categoryIndex, 1);
    EXPECT_EQ(out.channelIndex, 0);
    ASSERT_TRUE(out.firstChannel);
    EXPECT_EQ(out.firstChannel->id, "1");

    // Opened with a selection already made (another tab before, or search).
    in.blocCategoryIndex = 3;
    in.blocChannelIndex = 1;
    out = deriveLists(in, index);
    EXPECT_EQ(out.selectedCategory->id, "10");
    EXPECT_EQ(out.channelIndex, 1);
    EXPECT_EQ(out.firstChannel->id, "3");
}

// Each program lasts 600 s, and program onAirAt runs from now-300 to now+300, so only it contains
// now; with onAirAt 4, program 5 starts at now+300.
TEST(GuideWindow, OnAirRowAndTheNextOnes) {
    const qint64 now = 1'000'000;
    auto guideOf = [&](int count, int onAirAt) {
        ProgramGuide g;
        g.listed = true;
        for (int i = 0; i < count; ++i) {
            auto p = std::make_shared<ProgramModel>();
            p->id = QString::number(i);
            const qint64 start = now + (i - onAirAt) * 600 - 300;
            p->start = QString::number(start);
            p->stop = QString::number(start + 600);
            g.programs.append(p);
            if (i == onAirAt)
                g.currentProgram = p;
        }
        return g;
    };
    struct Case {
        int count, onAirAt;
        QStringList expected;
    } cases[] = {
        {30, 4, {"4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}},
        {30, 27, {"27", "28", "29"}},
        {1, 0, {"0"}},
        {5, -1, {}},  // nothing on air
    };
    // With 30 programs on air at 4 the rows run 4 to 13, ten in all; at 27 only 27 to 29 remain,
    // so the window is the on-air row and up to nine after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count * 100 + c.onAirAt);
        const GuideRows rows = guideRows(guideOf(c.count, c.onAirAt));
        QStringList got;
        for (const auto& p : rows.rows)
            got << p->id;
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(rows.current != nullptr, c.onAirAt >= 0);
        if (rows.current) {
            EXPECT_EQ(rows.rows.first(), rows.current);
        }
    }
    ProgramGuide none;  // no guide at all
    EXPECT_TRUE(guideRows(none).rows.isEmpty());

    // Back from the full window: the rows start at what is on air now, four at most.
    const ProgramGuide g = guideOf(10, 2);
    // At now+1200 program 4 is on air: it starts at now+(4-2)*600-300 = now+900 and stops at
    // now+1500. The last program stops at now+4500, so now+100000 finds nothing on air.
    const GuideRows later = rowsOnAir(g.programs, now + 1200);
    ASSERT_TRUE(later.current);
    EXPECT_EQ(later.current->id, "4");
    EXPECT_EQ(later.rows.size(), 4);
    EXPECT_FALSE(rowsOnAir(g.programs, now + 100'000).current);
}

// The cases show the adult test reads both the channel title and the own category title, and that
// a selected adult category lets its channels through without any unlock.
TEST(ParentalTest, SelectedCategoryOwnCategoryAndName) {
    const CategoryModelPtr news = cat("10", "News"), adultCat = cat("30", "For ADULTS"),
                           all = cat("all", "ALL");
    struct Case {
        const char* trace;
        CategoryModelPtr selected, own;
        QString title;
        bool unlockChannel, unlockSelected;
        bool allowed;
    } cases[] = {
        {"plain", all, news, "Channel", false, false, true},
        {"adult name", all, news, "Hot PORN tv", false, false, false},
        {"adult own category", all, adultCat, "Channel", false, false, false},
        // Selecting an adult category takes its PIN, which covers its channels.
        {"adult selected category", adultCat, news, "Channel", false, false, true},
        {"adult selected category, adult channel", adultCat, adultCat, "xxx", false, false, true},
        {"unlocked channel", all, adultCat, "Channel", true, false, true},
        {"unlocked category does not cover other selections", news, adultCat, "Channel", false,
         true, false},
        {"no own category", all, nullptr, "Channel", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        // A channel with no own category gets the id "zzz", which no category here carries.
        auto channel = chan("c", c.title, c.own ? c.own->id : "zzz");
        Unlocked unlocked;
        if (c.unlockChannel)
            unlocked.channels.insert("c");
        // Only the selected category's id is unlocked; in the News case that leaves the channel's
        // own adult category locked, so it is refused.
        if (c.unlockSelected)
            unlocked.categories.insert(c.selected->id);
        EXPECT_EQ(channelAllowed(c.selected.get(), c.own.get(), *channel, unlocked), c.allowed);
    }
    // An adult category needs its id in the unlocked set; News needs nothing.
    Unlocked none, adultOpen;
    adultOpen.categories.insert("30");
    EXPECT_FALSE(categoryAllowed(adultCat.get(), none));
    EXPECT_TRUE(categoryAllowed(adultCat.get(), adultOpen));
    EXPECT_TRUE(categoryAllowed(news.get(), none));
}

// A channel is recorded as recent only if the selected category, its own category and its title
// are all free of adult words, and its own category is among the shown ones; "99" is not, so it is
// not recorded.
TEST(RecentRule, NamesAndTheShownCategories) {
    const QList<CategoryModelPtr> shown = {cat("all", "ALL"), cat("10", "News"),
                                           cat("30", "Adult")};
    struct Case {
        const char* trace;
        CategoryModelPtr selected;
        const char* categoryId;
        QString title;
        bool records;
    } cases[] = {
        {"plain", shown[0], "10", "One", true},
        {"adult selected", shown[2], "10", "One", false},
        {"adult own", shown[0], "30", "One", false},
        {"adult title", shown[0], "10", "xxx One", false},
        {"own category hidden or filtered out", shown[0], "99", "One", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(recordsAsRecent(c.selected.get(), shown, *chan("c", c.title, c.categoryId)),
                  c.records);
    }
}

// A category search used to leave the category index where it was, so the selection moved to
// whatever row took that place, an adult one included. The selection now follows the ids.
TEST_F(LiveListsTest, SelectionFollowsIdsThroughSearchAndSort) {
    // The followed ids "10" and "3" agree with the given indexes 3 and 1 before anything changes.
    DeriveInput in;
    in.categories = categories;
    in.channels = channels;
    in.followCategoryId = "10";
    in.followChannelId = "3";
    in.blocCategoryIndex = 3;
    in.blocChannelIndex = 1;

    DeriveResult out = deriveLists(in, index);
    EXPECT_EQ(out.categoryIndex, 3);
    EXPECT_EQ(out.channelIndex, 1);

    in.sort = ChannelSort::zToA;  // XXX Late, charlie, beta
    // charlie stays at index 1 after sorting, which here matches both the id and the old index;
    // the search below separates them.
    out = deriveLists(in, index);
    EXPECT_EQ(out.channelIndex, 1);
    in.channelSearch = "char";
    // Only charlie matches "char", so the selection follows its id to index 0.
    out = deriveLists(in, index);
    EXPECT_EQ(out.channelIndex, 0);
    in.channelSearch = "beta";  // the selected channel is filtered out: no row is selected
    out = deriveLists(in, index);
    EXPECT_EQ(out.channelIndex, -1);

    // "e" keeps News, Recently Viewed, Favorites and Adult Zone: News moves from 3 to 2.
    in.channelSearch.clear();
    in.categorySearch = "e";
    // Matching "e" against titles drops ALL and Sports, and the selected category is found by id
    // at its new place.
    out = deriveLists(in, index);
    EXPECT_EQ(ids(out.categories), (QStringList{"recent", "favorites", "10", "30"}));
    EXPECT_EQ(out.selectedCategory->id, "10");

    // Searching the selected category away falls back, but never onto a locked adult category.
    in.categorySearch = "zone";
    // "zone" keeps only the adult category, which stays unselected while locked; unlocking "30"
    // lets the fallback take it.
    out = deriveLists(in, index);
    EXPECT_EQ(out.categoryIndex, -1);
    EXPECT_EQ(out.selectedCategory, nullptr);
    EXPECT_TRUE(out.channels.empty());
    in.unlocked.categories.insert("30");
    out = deriveLists(in, index);
    EXPECT_EQ(out.selectedCategory->id, "30");
}

TEST_F(LiveListsTest, FirstAutomaticSelectionSkipsLockedChannels) {
    DeriveInput in;
    in.categories = categories;
    in.channels = channels;
    in.firstLoad = true;
    // Index 2 in News would be XXX Late, whose title marks it adult, so the first selection falls
    // back to beta at index 0.
    in.blocCategoryIndex = 3;  // News: beta, charlie, XXX Late
    in.blocChannelIndex = 2;
    DeriveResult out = deriveLists(in, index);
    ASSERT_TRUE(out.firstChannel);
    EXPECT_EQ(out.firstChannel->id, "1");
    EXPECT_EQ(out.channelIndex, 0);

    // A category whose every channel sits in an adult category offers nothing to play.
    in.categories = {cat("all", "ALL"), cat("30", "Adult Zone")};
    in.channels = {chan("5", "echo", "30")};
    // A separate index is built because the fixture's index fits only the fixture's list.
    ChannelIndex small;
    small.sync(in.channels);
    in.blocCategoryIndex = 0;
    in.blocChannelIndex = -1;
    out = deriveLists(in, small);
    EXPECT_EQ(out.firstChannel, nullptr);
    EXPECT_EQ(out.channelIndex, -1);
}

// fits compares the channel objects themselves: a detached copy still holds the same pointers and
// fits, while an equal-looking new object in place of the first one does not.
TEST_F(LiveListsTest, IndexNoticesAReloadButNotACopy) {
    QList<ChannelModelPtr> copy = channels;
    copy.detach();
    EXPECT_TRUE(index.fits(copy));
    QList<ChannelModelPtr> reloaded = channels;
    reloaded[0] = chan("1", "beta", "10");
    EXPECT_FALSE(index.fits(reloaded));
    index.sync(reloaded);
    // After the sync, positions follow the new list, where id 4 is the fourth channel; an unknown
    // id gives -1.
    EXPECT_EQ(index.positionOf("4"), 3);
    EXPECT_EQ(index.positionOf("nope"), -1);
}

// What is made off the UI thread equals what the index makes itself: the search texts and
// counts first, then an order from the texts already in; an answer for a list replaced since
// is dropped.
TEST_F(LiveListsTest, IndexMadeInTheBackgroundEqualsTheOneMadeHere) {
    ChannelIndex made;
    made.sync(channels);
    // Sync alone answers readyFor(false, provider); the searched variant waits for precomputed
    // data to be adopted.
    EXPECT_TRUE(made.readyFor(false, ChannelSort::provider));
    EXPECT_FALSE(made.readyFor(true, ChannelSort::provider));
    // source describes the work for a sort, precompute does it as a static function, and adopt
    // installs the result when the generation still matches.
    made.adopt(made.generation(), ChannelIndex::precompute(made.source(ChannelSort::zToA)));
    EXPECT_TRUE(made.ready());
    EXPECT_TRUE(made.readyFor(true, ChannelSort::zToA));
    // Each order is adopted on its own: zToA being ready says nothing of aToZ.
    EXPECT_FALSE(made.readyFor(false, ChannelSort::aToZ));
    const ChannelIndex::Source second = made.source(ChannelSort::aToZ);
    EXPECT_TRUE(second.channels.isEmpty());  // the texts are in: only the order is made
    made.adopt(made.generation(), ChannelIndex::precompute(second));
    EXPECT_TRUE(made.readyFor(true, ChannelSort::aToZ));
    // The background-built index must give the same positions as the synced one for every sort and
    // search tried, counts included.
    for (ChannelSort sort : {ChannelSort::provider, ChannelSort::aToZ, ChannelSort::zToA})
        for (const char* search : {"", "a", "ELT"})
            EXPECT_EQ(shownChannels(channels, made, "all", {}, search, sort),
                      shownChannels(channels, index, "all", {}, search, sort))
                << int(sort) << search;
    EXPECT_EQ(made.categoryCounts(), index.categoryCounts());

    ChannelIndex replaced;
    replaced.sync(channels);
    // The generation is taken before a resync, so the late result is refused and the index stays
    // not ready.
    const quint64 before = replaced.generation();
    const ChannelIndex::Precomputed late =
        ChannelIndex::precompute(replaced.source(ChannelSort::aToZ));
    replaced.sync(QList<ChannelModelPtr>{chan("9", "zulu", "10")});
    replaced.adopt(before, late);
    EXPECT_FALSE(replaced.ready());
    EXPECT_FALSE(replaced.readyFor(false, ChannelSort::aToZ));
}

}  // namespace
}  // namespace vexaro::live
