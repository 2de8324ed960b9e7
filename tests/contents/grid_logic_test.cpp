// The movie and series pages' derivation without widgets: orders with equal keys, hidden and
// searched categories, which category row is chosen, the last watched item first (ids holding
// ":" or ","), the series resume label and point, and the reading of detail replies.

#include "views/contents/widgets/content_grid_logic.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vexaro::grid {
namespace {

// Builds a shared category whose title falls back to its id when no title is given, so cat("all")
// is titled "all" and cat("99") is titled "99".
CategoryModelPtr cat(const char* id, const char* title = nullptr) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QString::fromUtf8(id);
    c->title = QString::fromUtf8(title ? title : id);
    return c;
}

// Builds a shared item. The added date and rating default to empty text, which the order tests
// treat as a key of 0, the same as text that does not parse.
ContentModelPtr item(const char* id, const char* title, const char* category,
                     const char* added = "", const char* rating = "") {
    auto c = std::make_shared<ContentModel>();
    c->id = QString::fromUtf8(id);
    c->title = QString::fromUtf8(title);
    c->categoryId = QString::fromUtf8(category);
    c->added = QString::fromUtf8(added);
    c->rating = QString::fromUtf8(rating);
    return c;
}

// Lists the pseudo-categories at fixed places: the resume row (continue-watching for movies,
// recent for series) at 0, "all" at 1 and favorites at 2. The tests set categoryIndex to these
// numbers.
QList<CategoryModelPtr> pseudo(bool movies = true) {
    return {cat(movies ? "continue-watching" : "recent",
                movies ? "Resume to Watch" : "Recently Viewed"),
            cat("all", "ALL"), cat("favorites", "Favorites")};
}

// Turns a result's positions, which index into the input item list, back into ids, so expectations
// can be written as id lists.
QStringList ids(const GridResult& r, const QList<ContentModelPtr>& items) {
    QStringList out;
    for (int p : r.positions)
        out << items[p]->id;
    return out;
}

// Collects titles in their order, for comparing which rows shownCategories kept.
QStringList titles(const QList<CategoryModelPtr>& categories) {
    QStringList out;
    for (const auto& c : categories)
        out << c->title;
    return out;
}

// Parses text into a JSON object. Text that is not an object yields an empty object, as for a
// reply with nothing in it.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Traced keys: by added date, a (300) comes before c (100), and b and d tie at 0. By rating, b (9)
// comes before a (7.5), and c and d tie at 0. aToZ compares lower-cased titles alpha, beta, delta
// and gamma, giving b, a, d, c. number keeps the input order.
TEST(GridOrderTest, EachOrderAndItsKeys) {
    // "b" and "d" have no usable added date (0) and "c" and "d" no usable rating.
    const QList<ContentModelPtr> items = {
        item("a", "beta", "1", "300", "7.5"), item("b", "Alpha", "1", "", "9"),
        item("c", "gamma", "1", "100", "N/A"), item("d", "delta", "1", "x", "")};
    // The index is synced with the same list later passed as in.items, because deriveGrid takes
    // both and positions refer to that list.
    GridIndex index;
    index.sync(items);
    // Each row pairs an order with the ids expected at each place.
    struct Row {
        Order order;
        QStringList expected;  // "?" marks items whose places may swap (equal keys)
    } rows[] = {
        {Order::added, {"a", "c", "?", "?"}},  {Order::number, {"a", "b", "c", "d"}},
        {Order::rating, {"b", "a", "?", "?"}}, {Order::aToZ, {"b", "a", "d", "c"}},
        {Order::zToA, {"c", "d", "a", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.order));
        GridInput in;
        in.categories = pseudo();
        in.items = items;
        in.order = row.order;
        const GridResult r = deriveGrid(in, index);
        const QStringList got = ids(r, items);
        // Stops this row before got[i] could read past the end if fewer than four ids came back.
        ASSERT_EQ(got.size(), 4);
        for (int i = 0; i < 4; ++i) {
            if (row.expected[i] != "?") {
                EXPECT_EQ(got[i], row.expected[i]);
            }
        }
        // Equal keys still show every item once.
        QStringList sorted = got;
        // Sorting and comparing with a to d proves that no item was lost or repeated at the "?"
        // places, which the place-by-place check skips.
        sorted.sort();
        EXPECT_EQ(sorted, (QStringList{"a", "b", "c", "d"}));
    }
}

// A pseudo-category must show exactly the items of "all" that qualify, in the same order, under
// every order and with and without a search. This holds only if ties break the same way in both
// rows.
TEST(GridOrderTest, PseudoCategoriesKeepTheWholeListsOrder) {
    // Equal added dates, ratings and titles, so that the ties' order shows too.
    QList<ContentModelPtr> items;
    const char* titles[] = {"beta", "Alpha", "beta", "gamma", "alpha", "Delta", "beta", "alpha"};
    const char* added[] = {"300", "100", "300", "", "100", "300", "x", "100"};
    const char* ratings[] = {"7", "9", "7", "", "9", "N/A", "7", "5"};
    // Item i gets the id i, so id.toInt() finds it again in items. Items 0, 2, 4, 6 and 7 are
    // liked, and items 0, 3 and 6 get progress 0.5.
    for (int i = 0; i < 8; ++i) {
        const QByteArray id = QByteArray::number(i);
        items << item(id.constData(), titles[i], "1", added[i], ratings[i]);
        items.last()->liked = i % 2 == 0 || i == 7;
        items.last()->progress = i % 3 == 0 ? 0.5 : 0.0;
    }
    GridIndex index;
    index.sync(items);
    for (Order order : {Order::added, Order::number, Order::rating, Order::aToZ, Order::zToA}) {
        for (const char* search : {"", "a"}) {
            SCOPED_TRACE(QStringLiteral("order %1, search \"%2\"")
                             .arg(int(order))
                             .arg(QLatin1String(search))
                             .toStdString());
            GridInput in;
            in.categories = pseudo();
            in.items = items;
            in.order = order;
            in.searchTitle = QString::fromLatin1(search);
            in.categoryIndex = 1;  // all
            const QStringList all = ids(deriveGrid(in, index), items);
            // Row 0 is expected to hold the items with progress above zero, and row 2 the liked
            // items. Each keeps the place it had in "all".
            for (int pseudoRow : {0, 2}) {  // continue watching, favourites
                in.categoryIndex = pseudoRow;
                QStringList expected;
                for (const QString& id : all) {
                    // Valid because the ids 0 to 7 are also the items' positions in the list.
                    const ContentModel& m = *items[id.toInt()];
                    if (pseudoRow == 0 ? m.progress > 0 : m.liked)
                        expected << id;
                }
                EXPECT_EQ(ids(deriveGrid(in, index), items), expected) << pseudoRow;
            }
        }
    }
}

// aToZ compares lower-cased titles by UTF-16 code unit, not by locale. "zed" comes before "zorro"
// because 'e' is below 'o', so 3 precedes 2. "émile" comes last.
TEST(GridOrderTest, TitlesCompareByLowerCasedCodeUnits) {
    // "Émile" lower-cases to "é", which sorts after every ASCII letter by code unit.
    const QList<ContentModelPtr> items = {item("1", "Émile", "1"), item("2", "zorro", "1"),
                                          item("3", "Zed", "1")};
    GridIndex index;
    index.sync(items);
    GridInput in;
    in.categories = pseudo();
    in.items = items;
    in.order = Order::aToZ;
    EXPECT_EQ(ids(deriveGrid(in, index), items), (QStringList{"3", "2", "1"}));
}

TEST(GridCategoryTest, SearchHiddenAndTheRowChosen) {
    const QList<CategoryModelPtr> categories =
        pseudo() +
        QList<CategoryModelPtr>{cat("10", "Action"), cat("11", "Adult XXX"), cat("12", "Drama")};
    // Each row gives the search, the hidden ids, the current index (-1 for none) and the id to
    // follow, then the titles expected to show and the row expected to be chosen (-1 for none).
    struct Row {
        const char* search;
        QStringList hidden;
        int index;
        const char* follow;
        QStringList shown;
        int chosen;
    } rows[] = {
        // A fresh page starts at "all"; with a category search at the first match.
        {"",
         {},
         -1,
         "",
         {"Resume to Watch", "ALL", "Favorites", "Action", "Adult XXX", "Drama"},
         1},
        {"a",
         {},
         -1,
         "",
         {"Resume to Watch", "ALL", "Favorites", "Action", "Adult XXX", "Drama"},
         0},
        // The search matches the stored pseudo-category titles.
        {"resume", {}, -1, "", {"Resume to Watch"}, 0},
        // A hidden category never shows, also when the search matches it.
        {"dra", {"12"}, -1, "", {}, -1},
        {"", {"12", "10"}, -1, "", {"Resume to Watch", "ALL", "Favorites", "Adult XXX"}, 1},
        // The selection follows its id through a search ...
        {"ma", {}, 5, "12", {"Drama"}, 0},
        // ... and falls back to "all" when it is gone, or to the first row without "all".
        {"", {"12"}, 5, "12", {"Resume to Watch", "ALL", "Favorites", "Action", "Adult XXX"}, 1},
        {"ac", {}, 3, "12", {"Action"}, 0},
        // A fallback never lands on an adult category that was not unlocked.
        {"xxx", {}, -1, "", {"Adult XXX"}, -1},
        {"ult", {}, -1, "", {"Adult XXX"}, -1},
        {"d", {}, 3, "10", {"Adult XXX", "Drama"}, 1},
        // An index past the end becomes 0.
        {"", {}, 9, "", {"Resume to Watch", "ALL", "Favorites", "Action", "Adult XXX", "Drama"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.search) + " follow " + row.follow);
        const QList<CategoryModelPtr> shown =
            shownCategories(categories, QString::fromUtf8(row.search), row.hidden);
        EXPECT_EQ(titles(shown), row.shown);
        // The fourth argument is true only for an empty search, and the last is the unlocked set,
        // empty here. Traced for "d" following "10": Action is gone, and the only rows left are
        // Adult XXX (locked) and Drama, so index 1 is chosen.
        EXPECT_EQ(chooseCategory(shown, row.index, QString::fromUtf8(row.follow),
                                 QString(row.search).isEmpty(), {}),
                  row.chosen);
    }
    // Unlocking category 11 makes the only row that "xxx" shows choosable, so 0 replaces the -1
    // from the table.
    Unlocked unlocked;
    unlocked.categories.insert("11");
    EXPECT_EQ(chooseCategory(shownCategories(categories, "xxx", {}), -1, "", false, unlocked), 0);
}

// continue-watching takes items with progress, favorites takes liked items, recent takes watched
// items, and a real id takes its own items. The search ignores case ("RUN" finds Night Runner) and
// applies inside the category ("iron" under 12 finds nothing).
TEST(GridCategoryTest, MembersOfEachCategoryAndTheTitleSearch) {
    QList<ContentModelPtr> items = {item("1", "Iron Harbor", "10"), item("2", "Quiet River", "12"),
                                    item("3", "Night Runner", "10")};
    items[0]->liked = true;
    items[1]->progress = 0.3;
    items[2]->watched = true;
    GridIndex index;
    index.sync(items);
    struct Row {
        const char* category;
        const char* search;
        QStringList expected;
    } rows[] = {
        {"all", "", {"1", "2", "3"}},  {"continue-watching", "", {"2"}},
        {"favorites", "", {"1"}},      {"recent", "", {"3"}},
        {"10", "", {"1", "3"}},        {"10", "RUN", {"3"}},
        {"all", "r", {"1", "2", "3"}}, {"12", "iron", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.category) + "/" + row.search);
        QStringList got;
        for (int p : categoryItems(index, items, *cat(row.category), QString::fromUtf8(row.search),
                                   Order::number))
            got << items[p]->id;
        EXPECT_EQ(got, row.expected);
    }
    // Items of a hidden category still count under "all".
    GridInput in;
    in.categories = pseudo() + QList<CategoryModelPtr>{cat("10", "Action"), cat("12", "Drama")};
    in.items = items;
    // With hiddenIds set, category 10 leaves the rows, but items 1 and 3 must still appear in the
    // derived list. Order::number keeps them in input order.
    in.hiddenIds = {"10"};
    in.order = Order::number;
    EXPECT_EQ(ids(deriveGrid(in, index), items), (QStringList{"1", "2", "3"}));
}

// Typing narrows the last shown list instead of the whole catalogue; each step must show what a
// fresh derivation shows, also when the text shrinks, the category or the order changes, an
// unknown category id comes, or a pseudo-category's flags changed meanwhile.
TEST(GridCategoryTest, NarrowingTheLastListShowsWhatAFreshDerivationShows) {
    // Distinct added dates (5, 9, 7, 1, 3) give a strict order. The titles nest: "night runner 1"
    // matches items 1 and 4 but not 2, "...12" still keeps both, and "...120" keeps only 4.
    // Shrinking the text back must therefore bring items back.
    QList<ContentModelPtr> items = {
        item("1", "Night Runner 12", "10", "5"), item("2", "Night Runner 21", "10", "9"),
        item("3", "Quiet Night 1", "12", "7"), item("4", "Night Runner 120", "12", "1"),
        item("5", "Red Night", "10", "3")};
    GridIndex index;
    index.sync(items);
    GridInput in;
    in.categories = pseudo() + QList<CategoryModelPtr>{cat("10", "Action"), cat("12", "Drama")};
    in.items = items;
    // Each step gives a row index into in.categories (1 is all, 2 is favorites, 3 is Action), an
    // order, the search text, and an optional change made before deriving.
    struct Step {
        int category;
        Order order;
        const char* search;
        std::function<void()> meanwhile = {};
    } steps[] = {
        {1, Order::added, "n"},
        {1, Order::added, "ni"},
        {1, Order::added, "night r"},
        {1, Order::added, "night runner 1"},
        {1, Order::added, "night runner 12"},
        {1, Order::added, "night runner 1"},
        {3, Order::added, "night runner 12"},
        {3, Order::aToZ, "night runner 120"},
        {1, Order::aToZ, "e"},
        {2, Order::aToZ, "e", [&] { items[4]->liked = true; }},
        {2, Order::aToZ, "ed", [&] { items[0]->liked = true; }},
    };
    // Holds the previous step's category id, order, search text and positions, so deriveGrid may
    // narrow from it instead of scanning every item.
    GridInput::Earlier earlier;
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.category) + "/" + step.search);
        if (step.meanwhile)
            step.meanwhile();
        in.categoryIndex = step.category;
        in.order = step.order;
        in.searchTitle = QString::fromUtf8(step.search);
        // The fresh derivation, run without an earlier list, is the reference. The first step has
        // no previous list, so both of its runs are fresh.
        in.earlier = nullptr;
        const GridResult fresh = deriveGrid(in, index);
        in.earlier = first ? nullptr : &earlier;
        const GridResult narrowed = deriveGrid(in, index);
        // Only the ids are compared, so any narrowing that reaches the same list in the same order
        // passes.
        EXPECT_EQ(ids(narrowed, items), ids(fresh, items));
        // Stores the narrowed result rather than the fresh one, so an error made while narrowing
        // feeds into the later steps. This assumes every step ends with a category chosen.
        earlier = {narrowed.selectedCategory->id, step.order, in.searchTitle, narrowed.positions};
        first = false;
    }
    // A category no item belongs to shows nothing.
    EXPECT_TRUE(categoryItems(index, items, *cat("99"), QString(), Order::added).empty());
}

// Entries in the continue list are separated by commas. Movie entries are an id, a "-" and a
// trailing part. Series entries put ":" and an episode part after the series id. Matching against
// the known ids resolves "a-1-0.30" to a-1, not a, and "x,y-0.25" to x,y. A list with no known id
// leaves lastWatchedId empty.
TEST(GridContinueTest, TheNewestEntryComesFirstWhateverTheOrder) {
    struct Row {
        ContentsType type;
        QList<const char*> ids;
        const char* list;
        const char* first;
    } rows[] = {
        {ContentsType::movie, {"1", "2", "3"}, "3-0.40,1-0.20", "3"},
        // Ids that hold "-", ":" or ",": the list's head is matched against the ids themselves.
        {ContentsType::movie, {"a-1", "a", "b"}, "a-1-0.30,a-0.50", "a-1"},
        {ContentsType::movie, {"x,y", "y"}, "x,y-0.25,y-0.10", "x,y"},
        {ContentsType::movie, {"7", "8"}, "9-0.40", ""},
        {ContentsType::movie, {"7", "8"}, "garbage", ""},
        {ContentsType::series, {"s:1", "s"}, "s:1:e5-0.20,s:e1-0.50", "s:1"},
        {ContentsType::series, {"501", "502"}, "502:50010-0.33,501:1-0.1", "502"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        QList<ContentModelPtr> items;
        for (const char* id : row.ids) {
            // Each item has progress and watched set, so it belongs to either resume row, whatever
            // the type.
            items << item(id, id, "1", "0");
            items.last()->progress = 0.5;
            items.last()->watched = true;
        }
        GridIndex index;
        index.sync(items);
        GridInput in;
        in.type = row.type;
        // Only the resume pseudo-category is given, so that row is the one derived.
        in.categories = {cat(row.type == ContentsType::movie ? "continue-watching" : "recent")};
        in.items = items;
        in.continueList = QString::fromUtf8(row.list);
        in.order = Order::aToZ;
        const GridResult r = deriveGrid(in, index);
        EXPECT_EQ(r.lastWatchedId, QString::fromUtf8(row.first));
        // A non-empty expectation must lead the list even under aToZ. Otherwise the list must stay
        // in plain lower-cased title order.
        if (*row.first) {
            EXPECT_EQ(items[r.positions.front()]->id, QString::fromUtf8(row.first));
        } else {
            EXPECT_TRUE(std::is_sorted(r.positions.begin(), r.positions.end(), [&](int a, int b) {
                return items[a]->title.toLower() < items[b]->title.toLower();
            }));
        }
    }
}

// "Adult XXX" counts as an adult category and "Action" does not. An adult category needs its id
// unlocked. An adult-titled item needs its own id unlocked, unless it is reached through an adult
// category, whose PIN already covers it.
TEST(GridParentalTest, WhatAsksForThePin) {
    const auto adultCategory = cat("11", "Adult XXX");
    const auto plain = cat("10", "Action");
    const auto adultTitle = item("9", "Porn Star", "10");
    const auto title = item("8", "Iron", "10");
    Unlocked none, unlocked;
    unlocked.items.insert("9");
    unlocked.categories.insert("11");
    EXPECT_FALSE(categoryAllowed(*adultCategory, none));
    EXPECT_TRUE(categoryAllowed(*adultCategory, unlocked));
    EXPECT_TRUE(categoryAllowed(*plain, none));
    EXPECT_FALSE(itemAllowed(plain.get(), *adultTitle, none));
    EXPECT_TRUE(
        itemAllowed(adultCategory.get(), *adultTitle, none));  // the category's PIN covers it
    EXPECT_TRUE(itemAllowed(plain.get(), *adultTitle, unlocked));
    EXPECT_TRUE(itemAllowed(plain.get(), *title, none));
    // An item of an adult category with a plain title, seen in "all" or a pseudo-category.
    const QSet<QString> adultIds = adultCategoryIds({cat("all", "ALL"), plain, adultCategory});
    EXPECT_EQ(adultIds, QSet<QString>{"11"});
    const auto velvet = item("21", "Velvet", "11");
    const auto all = cat("all", "ALL");
    EXPECT_FALSE(itemAllowed(all.get(), *velvet, none, adultIds));
    EXPECT_FALSE(itemAllowed(nullptr, *velvet, none, adultIds));
    EXPECT_TRUE(itemAllowed(adultCategory.get(), *velvet, none, adultIds));
    EXPECT_TRUE(itemAllowed(all.get(), *title, none, adultIds));
    Unlocked velvetOpen;
    velvetOpen.items.insert("21");
    EXPECT_TRUE(itemAllowed(all.get(), *velvet, velvetOpen, adultIds));
}

// A valid selection gives the resume text, then "S" and the season number between first-strong
// isolate marks (U+2068 and U+2069), then "E" and the one-based episode number. Indices are
// zero-based: season 1 is "2", shown as 02, and episode 4 is E05. Episode 109 of 110 gives E110 in
// full.
TEST(SeriesResumeTest, LabelOfTheSelection) {
    auto season = [](const char* number) {
        auto s = std::make_shared<SeasonModel>();
        s->seasonNumber = number;
        s->title = QStringLiteral("Season ") + number;
        return s;
    };
    // The provider's season text is isolated where it joins the label; a right-to-left override
    // in it cannot reach the episode number.
    const QList<SeasonModelPtr> seasons = {season("1"), season("2"), season("12"),
                                           season("\u202E3")};
    // Every entry shares one episode object, and the rows differ only in the list's length.
    const QList<EpisodModelPtr> five(5, std::make_shared<EpisodModel>());
    const QList<EpisodModelPtr> many(110, std::make_shared<EpisodModel>());
    struct Row {
        // Negative indices, an empty episode list, or a season index past the list's end all fall
        // back to the play label with S01E01.
        int season, episod;
        QList<EpisodModelPtr> episods;
        const char* expected;
    } rows[] = {
        {1, 4, five, "Resume - S\u206802\u2069E05"},
        {2, 109, many, "Resume - S\u206812\u2069E110"},
        {3, 0, five, "Resume - S\u2068\u202E3\u2069E01"},
        {1, -1, five, "Play - S01E01"},
        {-1, 2, five, "Play - S01E01"},
        {1, 2, {}, "Play - S01E01"},
        {7, 2, five, "Play - S01E01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(resumeLabel(seasons, row.episods, row.season, row.episod, "Play", "Resume"),
                  QString::fromUtf8(row.expected));
    }
    // With no seasons at all the label also falls back to play, even for a valid episode index.
    EXPECT_EQ(resumeLabel({}, five, 0, 1, "Play", "Resume"), "Play - S01E01");
}

// Episode ids here are the season digit followed by the episode digit. The point gives the
// season's index and the episode's index within that season, not within the whole list. So "25"
// gives 1 and 4, "13" gives 0 and 2, and "21" gives 1 and 0.
TEST(SeriesResumeTest, PointOfTheNewestEntryOfTheSeries) {
    QList<SeasonModelPtr> seasons;
    QList<EpisodModelPtr> episods;
    for (int s = 1; s <= 2; ++s) {
        auto season = std::make_shared<SeasonModel>();
        season->seasonNumber = QString::number(s);
        seasons << season;
        for (int e = 1; e <= 5; ++e) {
            auto episod = std::make_shared<EpisodModel>();
            episod->id = QStringLiteral("%1%2").arg(s).arg(e);
            episod->season = QString::number(s);
            episods << episod;
        }
    }
    struct Row {
        const char* list;
        // Entries from other series, unknown episodes, an entry without the "-" part and an empty
        // list all give no point.
        int season, episod;  // -1: no point
    } rows[] = {
        {"s1:25-0.40", 1, 4},
        // Another series' newer entry first: this series' older one decides.
        {"s2:11-0.9,s1:13-0.40", 0, 2},
        // A series id that merely starts like this one's is another series.
        {"s11:12-0.5,s1:21-0.1", 1, 0},
        {"s1:99-0.40", -1, -1},
        {"s2:11-0.40", -1, -1},
        {"s1:15", -1, -1},
        {"", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        const auto point = resumePoint(QString::fromUtf8(row.list), "s1", seasons, episods);
        if (row.season < 0) {
            EXPECT_FALSE(point.has_value());
            continue;
        }
        ASSERT_TRUE(point.has_value());
        EXPECT_EQ(point->seasonIndex, row.season);
        EXPECT_EQ(point->episodIndex, row.episod);
    }
    // An episode whose season is not listed gives no point.
    episods[0]->season = "7";
    EXPECT_FALSE(resumePoint("s1:11-0.2", "s1", seasons, episods).has_value());
}

TEST(DetailsTest, MovieReplies) {
    MovieDetails start;
    start.trailer = "own";
    start.cover = "http://127.0.0.1/poster.png";
    // Each row gives a reply, then the expected description, trailer, cover and genre, and whether
    // reading failed.
    struct Row {
        const char* reply;
        const char* description;
        const char* trailer;
        const char* cover;
        const char* genre;
        bool failed;
    } rows[] = {
        {R"({"info":{"description":"D","plot":"P","youtube_trailer":"k","cover_big":"http://c","genre":"G"}})",
         "D", "k", "http://c", "G", false},
        // An empty description does not fall back to the plot; a null one does.
        {R"({"info":{"description":"","plot":"P"}})", "", "", "http://127.0.0.1/poster.png", "",
         false},
        {R"({"info":{"description":null,"plot":"P"}})", "P", "", "http://127.0.0.1/poster.png", "",
         false},
        // No reply or no "info": the item's own values stay.
        {"{}", "", "own", "http://127.0.0.1/poster.png", "", false},
        {R"({"movie_data":{}})", "", "own", "http://127.0.0.1/poster.png", "", false},
        // Wrong kinds stop the reading where they stand.
        {R"({"info":[]})", "", "own", "http://127.0.0.1/poster.png", "", true},
        {R"({"info":{"description":"D","youtube_trailer":5,"genre":"G"}})", "D", "own",
         "http://127.0.0.1/poster.png", "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        // When "info" is an object, a missing trailer clears the starting one, while a missing
        // cover keeps it. Fields read before a wrong-typed one stay: in the last row, description
        // D is kept but genre G is never reached.
        const MovieDetails d = readMovieDetails(json(row.reply), start);
        EXPECT_EQ(d.description, row.description);
        EXPECT_EQ(d.trailer, row.trailer);
        EXPECT_EQ(d.cover, row.cover);
        EXPECT_EQ(d.genre, row.genre);
        EXPECT_EQ(d.failed, row.failed);
    }
}

TEST(DetailsTest, SeriesReplies) {
    SeriesDetails start;
    start.backdrop = "icon";
    // The reply's cover becomes the backdrop, replacing the starting value.
    const SeriesDetails d = readSeriesDetails(
        json(
            R"({"info":{"plot":"P","cover":"http://b","releaseDate":"2001","genre":"G","director":"X"}})"),
        start);
    EXPECT_EQ(d.plot, "P");
    EXPECT_EQ(d.backdrop, "http://b");
    EXPECT_EQ(d.releaseDate, "2001");
    EXPECT_EQ(d.director, "X");
    EXPECT_FALSE(d.failed);
    // The object under releasedate stops the reading. plot and trailer, read before it, keep their
    // values, and the backdrop stays at the starting icon.
    const SeriesDetails bad = readSeriesDetails(
        json(R"({"info":{"plot":"P","youtube_trailer":"t","releasedate":{}}})"), start);
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(bad.plot, "P");
    EXPECT_EQ(bad.trailer, "t");
    EXPECT_EQ(bad.backdrop, "icon");
}

TEST(DetailsTest, RatingsAndTrailerLinks) {
    // Halves a ten-point rating text: "7.4" gives 3.7 and "8" gives 4. Empty or non-numeric text
    // gives 0.
    EXPECT_DOUBLE_EQ(ratingOutOfFive("7.4"), 3.7);
    EXPECT_DOUBLE_EQ(ratingOutOfFive(""), 0);
    EXPECT_DOUBLE_EQ(ratingOutOfFive("N/A"), 0);
    EXPECT_DOUBLE_EQ(ratingOutOfFive("8"), 4);
    EXPECT_EQ(trailerUrl("vx000000101").toString(), "https://www.youtube.com/watch?v=vx000000101");
    // A key cannot add query items or a fragment.
    const QUrl odd = trailerUrl("a&b=c#d e");
    EXPECT_EQ(odd.query(QUrl::FullyEncoded), "v=a%26b%3Dc%23d%20e");
    EXPECT_TRUE(odd.fragment().isEmpty());
}

}  // namespace
}  // namespace vexaro::grid
