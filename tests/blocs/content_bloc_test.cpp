// ContentBloc over a real store: catalogue loading and filtering, the newest load winning,
// favourites and history, and clearing per type and of everything.
#include "bloc_world.h"

#include <gtest/gtest.h>

namespace vexaro {
namespace {

using S = ContentProcessStatus;
using testing::BlocWorld;
using testing::category;
using testing::channel;
using testing::content;
using testing::FakeContentSource;
using testing::Recorder;

// Collects the id of each item in list order, so whole lists of categories or contents compare as
// one string list. It works for any list whose elements are pointers with an id member.
template <typename T>
QStringList ids(const QList<T>& items) {
    QStringList out;
    for (const auto& item : items)
        out << item->id;
    return out;
}

// The "empty" and "unused" categories hold no item, "sport" holds no channel, and the series list
// is empty. The special ids ("continue-watching", "all", "favorites", "recent") hold no items
// either, so the load test can show they are kept while the other empty categories go.
M3UCatalogue sampleCatalogue() {
    M3UCatalogue c;
    c.movieCategories = {category("continue-watching"),
                         category("all"),
                         category("favorites"),
                         category("action"),
                         category("empty"),
                         category("drama")};
    c.seriesCategories = {category("recent"), category("all"), category("favorites"),
                          category("unused")};
    c.channelCategories = {category("recent"), category("all"), category("favorites"),
                           category("news"), category("sport")};
    c.movies = {content("m1", "drama"), content("m2", "action"), content("m3", "action")};
    c.channels = {channel("ch1", "news"), channel("ch2", "news")};
    return c;
}

class ContentBlocTest : public ::testing::Test {
protected:
    // Queues one answer on the fake source, starts a default load and waits for the world to
    // settle. ASSERT_TRUE inside this void helper only returns from the helper, so a test that
    // calls load() goes on running after a failed settle.
    void load(M3UCatalogue lists = sampleCatalogue(), int delayMs = 0) {
        world.source.answers = {{std::move(lists), delayMs, false}};
        world.content().loadContents();
        ASSERT_TRUE(world.settle());
    }
    // Returns a reference to the bloc's current state, so each call reads whatever the bloc has
    // published by then.
    const ContentState& state() { return world.content().state(); }

    // A fresh world for each test, so one test's store contents and bloc states never reach the
    // next.
    BlocWorld world;
};

TEST_F(ContentBlocTest, LoadDropsCategoriesWithoutItemsAndKeepsTheSpecialOnes) {
    load();
    // "empty" has no movie and is left out; the remaining categories keep their given order.
    EXPECT_EQ(ids(state().movieCategories),
              QStringList({"continue-watching", "all", "favorites", "action", "drama"}));
    // With no series at all, only the three special series categories remain and "unused" goes.
    EXPECT_EQ(ids(state().seriesCategories), QStringList({"recent", "all", "favorites"}));
    // "sport" has no channel and goes, while "news" holds ch1 and ch2.
    EXPECT_EQ(ids(state().channelCategories), QStringList({"recent", "all", "favorites", "news"}));
    EXPECT_EQ(ids(state().movies), QStringList({"m1", "m2", "m3"}));
    EXPECT_TRUE(state().series.isEmpty());
    // Movie categories first, alone (they decide the shared refresh stamp), then the other five
    // started together in their order: the large lists pass one at a time, the movies last.
    EXPECT_EQ(world.source.calls, QStringList({"categories:0", "categories:2", "categories:3",
                                               "contents:2", "channels", "contents:0"}));
}

TEST_F(ContentBlocTest, PlainM3UListIsParsedInOneCall) {
    world.source.answers = {{sampleCatalogue(), 0, false}};
    // Passing a URL takes the plain M3U path: the source gets a single "m3u:" call with that URL
    // and none of the category or content calls of the default load.
    world.content().loadContents(QStringLiteral("http://127.0.0.1/a.m3u"));
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.source.calls, QStringList({"m3u:http://127.0.0.1/a.m3u"}));
    EXPECT_EQ(state().status, S::LOADED);
    // The M3U result goes through the same dropping of empty categories.
    EXPECT_EQ(ids(state().channelCategories), QStringList({"recent", "all", "favorites", "news"}));
}

// An error page or a cut-off answer used to load as an empty catalogue, which the pages showed
// as a playlist without contents; the state now says the provider could not be read.
TEST_F(ContentBlocTest, UnreadableProviderMarksTheLoadAndTheNextGoodLoadClearsIt) {
    // The fourth field marks the first answer unreadable. Answers are used in queue order, so the
    // second load gets the good catalogue.
    world.source.answers = {{M3UCatalogue{}, 0, false, true}, {sampleCatalogue(), 0, false, false}};
    world.content().loadContents();
    ASSERT_TRUE(world.settle());
    // An unreadable provider still ends in LOADED, with the flag set and empty lists, rather than
    // in FAILED.
    EXPECT_EQ(state().status, S::LOADED);
    EXPECT_TRUE(state().catalogueFailed);
    EXPECT_TRUE(state().channels.isEmpty());
    world.content().loadContents();
    ASSERT_TRUE(world.settle());
    EXPECT_FALSE(state().catalogueFailed);
    EXPECT_FALSE(state().channels.isEmpty());
}

TEST_F(ContentBlocTest, LoadEmptiesListsAndSearchesButKeepsSelections) {
    load();
    world.content().searchTitle(true, QStringLiteral("a"));
    world.content().searchTitle(false, QStringLiteral("b"));
    world.content().selectChannel(true, 4);
    world.content().selectChannel(false, 1);
    ASSERT_TRUE(world.settle());
    // An empty catalogue with the third field set makes the next load end in FAILED.
    world.source.answers = {{{}, 0, true}};
    world.content().loadContents();
    ASSERT_TRUE(world.settle());
    // Even a failed load empties the lists and both search texts, while the category index 4 and
    // the channel index 1 chosen before stay.
    EXPECT_EQ(state().status, S::FAILED);
    EXPECT_TRUE(state().movies.isEmpty());
    EXPECT_TRUE(state().movieCategories.isEmpty());
    EXPECT_EQ(state().searchTitle, QString());
    EXPECT_EQ(state().secondSearchTitle, QString());
    EXPECT_EQ(state().selectedChannelCategoryIndex, 4);
    EXPECT_EQ(state().selectedChannelIndex, 1);
}

// A load for the previous playlist that answered late used to publish its catalogue over the
// newly selected playlist's one.
TEST_F(ContentBlocTest, NewestLoadWins) {
    M3UCatalogue older;
    older.movies = {content("old", "x")};
    M3UCatalogue newer;
    newer.movies = {content("new", "x")};
    // The older answer waits 50 ms and the newer one comes at once, so the older one arrives after
    // the newer catalogue is out.
    world.source.answers = {{older, 50, false}, {newer, 0, false}};
    Recorder<ContentBloc> recorder(world.content());
    world.content().loadContents();
    world.content().loadContents();
    ASSERT_TRUE(world.settle());
    // Keeps the event loop running a little after settling, so a late older answer has the chance
    // to arrive and be published.
    testing::spin(20);
    // Each status the recorder saw is turned into an int so the vectors can be compared and
    // printed.
    std::vector<int> statuses;
    for (auto s : recorder.statuses())
        statuses.push_back(int(s));
    // The second LOADING equals the first and is dropped.
    EXPECT_EQ(statuses, (std::vector<int>{int(S::LOADING), int(S::LOADED)}));
    // Only the newest load's catalogue remains, even after the older answer has come in.
    EXPECT_EQ(ids(state().movies), QStringList({"new"}));
}

TEST_F(ContentBlocTest, ClearingStopsALoadUnderWay) {
    M3UCatalogue lists;
    lists.movies = {content("late", "x")};
    // The 80 ms delay leaves the M3U load still pending when clear() runs straight after it.
    world.source.answers = {{lists, 80, false}};
    world.content().loadContents(QStringLiteral("http://h/list.m3u"));
    world.content().clear();
    ASSERT_TRUE(world.settle());
    // Runs the loop past the 80 ms delay, so the pending answer has had time to land.
    testing::spin(120);
    // The pending load publishes nothing after clear: the status stays INIT and no movie appears.
    EXPECT_EQ(state().status, S::INIT);
    EXPECT_TRUE(state().movies.isEmpty());
}

TEST_F(ContentBlocTest, LikeDuringABlockedLoad) {
    // The 50 ms delay keeps the bloc in LOADING while the like is handled.
    world.source.answers = {{sampleCatalogue(), 50, false}};
    Recorder<ContentBloc> recorder(world.content());
    world.content().loadContents();
    world.content().liked(ContentsType::movie, QStringLiteral("m2"), true);
    ASSERT_TRUE(world.settle());
    std::vector<int> statuses;
    for (auto s : recorder.statuses())
        statuses.push_back(int(s));
    // The like works on the empty lists of LOADING, finds no item and still ends.
    EXPECT_EQ(statuses,
              (std::vector<int>{int(S::LOADING), int(S::LIKE), int(S::LIKED), int(S::LOADED)}));
    // The favourite is stored even though no loaded movie matched it at the time.
    EXPECT_EQ(world.stored("favorite-movies"), QStringLiteral("m2"));
    // The catalogue published after the like still holds all three movies.
    EXPECT_EQ(ids(state().movies), QStringList({"m1", "m2", "m3"}));
}

TEST_F(ContentBlocTest, FavouriteFollowsTheEventHoweverOftenItIsSent) {
    load();
    // Holds on to m2's model to show that each like event changes that same model, which the state
    // still shares.
    const ContentModelPtr m2 = state().movies.at(1);
    // Two trues and two falses in a row show that the event sets the mark rather than toggling it,
    // and that the stored list never holds m2 twice.
    for (bool liked : {true, true, false, false, true}) {
        SCOPED_TRACE(liked);
        world.content().liked(ContentsType::movie, QStringLiteral("m2"), liked);
        ASSERT_TRUE(world.settle());
        EXPECT_EQ(state().status, S::LIKED);
        EXPECT_EQ(m2->liked, liked);
        // Once the only favourite is removed, the stored value is an empty string.
        EXPECT_EQ(world.stored("favorite-movies"), liked ? QStringLiteral("m2") : QString());
    }
    // A channel like marks only the channel whose id is given; ch1 stays unliked.
    world.content().liked(ContentsType::channel, QStringLiteral("ch2"), true);
    ASSERT_TRUE(world.settle());
    EXPECT_TRUE(state().channels.at(1)->liked);
    EXPECT_FALSE(state().channels.at(0)->liked);
}

TEST_F(ContentBlocTest, WatchAndContinueMarkTheModels) {
    load();
    world.content().watched(ContentsType::movie, QStringLiteral("m3"));
    // Progress is stored as id, dash and value with two decimals: m1 at 0.25 becomes "m1-0.25".
    world.content().addToContinueMovies(QStringLiteral("m1"), 0.25);
    ASSERT_TRUE(world.settle());
    EXPECT_TRUE(state().movies.at(2)->watched);
    EXPECT_EQ(state().movies.at(0)->progress, 0.25);
    EXPECT_EQ(world.stored("watched-movies"), QStringLiteral("m3"));
    EXPECT_EQ(world.stored("continue-watch-movies"), QStringLiteral("m1-0.25"));
    // Removing the only resume point puts progress back to 0.0 and leaves the stored list empty.
    world.content().removeFromContinueMovies(QStringLiteral("m1"));
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().movies.at(0)->progress, 0.0);
    EXPECT_EQ(world.stored("continue-watch-movies"), QString());
}

TEST_F(ContentBlocTest, HistoryClearsPerType) {
    // Each case seeds one key in a fresh world, clears the history of one type for m1, s1 and ch1,
    // and checks what remains under that key.
    struct Case {
        ContentsType type;
        const char* key;
        const char* before;
        const char* after;
    } cases[] = {
        {ContentsType::movie, "continue-watch-movies", "m1-0.50,m2-0.20,m1-0.10", "m2-0.20"},
        {ContentsType::movie, "watched-movies", "m2,m1", "m2"},
        {ContentsType::series, "watched-episods", "s1-9,s2-3,s1-10", "s2-3"},
        {ContentsType::series, "watched-series", "s1,s2", "s2"},
        {ContentsType::channel, "watched-channels", "ch1,ch2", "ch2"},
        // Only clearing everything empties the favourites and the episodes' resume points.
        {ContentsType::movie, "favorite-movies", "m1", "m1"},
        {ContentsType::series, "continue-watch-episods", "s1:9-0.50", "s1:9-0.50"},
    };
    // Every entry for a cleared id goes, duplicates included: "m1-0.50,m2-0.20,m1-0.10" keeps only
    // "m2-0.20", and "s1-9,s2-3,s1-10" drops both s1 episodes and keeps "s2-3".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A separate world per case keeps each key's clearing apart from the others.
        BlocWorld w;
        w.put(c.key, c.before);
        w.content().clearLocalContent(
            &w.locator, c.type,
            {QStringLiteral("m1"), QStringLiteral("s1"), QStringLiteral("ch1")});
        ASSERT_TRUE(w.settle());
        // CLEARED is reached even when nothing under the key is removed, as in the favourites
        // cases.
        EXPECT_EQ(w.content().state().status, S::CLEARED);
        EXPECT_EQ(w.stored(c.key), QLatin1String(c.after));
    }
}

TEST_F(ContentBlocTest, HistoryClearResetsTheClearedModelsOnly) {
    load();
    // Sets every mark on every loaded movie, so the test can see which marks and which models the
    // clear resets.
    for (const auto& m : state().movies) {
        m->watched = true;
        m->progress = 0.5;
        m->liked = true;
    }
    world.content().clearLocalContent(&world.locator, ContentsType::movie, {QStringLiteral("m1")});
    ASSERT_TRUE(world.settle());
    // m1 loses its watched mark and its progress but keeps its like, and m2 keeps its marks.
    EXPECT_FALSE(state().movies.at(0)->watched);
    EXPECT_EQ(state().movies.at(0)->progress, 0.0);
    EXPECT_TRUE(state().movies.at(0)->liked);
    EXPECT_TRUE(state().movies.at(1)->watched);
}

TEST_F(ContentBlocTest, ClearAllEmptiesTheCoreAndEveryPlaylistBoxBeforeCleared) {
    // world.put writes into the playlist box opened last, so m9 goes into p2's lists and ch1 into
    // p1's. The core value is read back at the end to show the core data is emptied too.
    auto& storage = *world.store.storage;
    // Playlist p2 has its own lists; p1 is the selected one.
    ASSERT_TRUE(storage.openDataStorage(QStringLiteral("p2")));
    world.put("favorite-movies", "m9");
    ASSERT_TRUE(storage.openDataStorage(QStringLiteral("p1")));
    world.put("watched-channels", "ch1");
    storage.saveCoreData(QStringLiteral("language-code"), QStringLiteral("de"));
    // Registers both playlists so that the clear of everything reaches both boxes.
    world.playlists().updatePlayLists({testing::playlist("p1"), testing::playlist("p2")});
    load();
    state().channels.at(0)->liked = true;
    state().movies.at(0)->progress = 0.3;

    // Counts a box's entries through the engine. 99 is returned when the box cannot be opened or
    // measured, so such a box never matches the expected 0.
    auto boxLength = [&](const char* name) {
        auto box = world.store.engine->box(name);
        return box.ok() ? box.value()->length().valueOr(99) : size_t(99);
    };
    std::vector<size_t> lengthsAtCleared;
    // The listener samples the three box lengths when CLEARED is emitted, so the test shows the
    // boxes are already empty by then, not emptied afterwards.
    world.content().listen(&world.content(), [&](const ContentState& s) {
        if (s.status == S::CLEARED)
            lengthsAtCleared = {boxLength("arka-vexaro-box"), boxLength("kiv-p1"),
                                boxLength("kiv-p2")};
    });
    // ContentsType::none with an empty id list clears everything.
    world.content().clearLocalContent(&world.locator, ContentsType::none, {});
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(lengthsAtCleared, (std::vector<size_t>{0, 0, 0}));
    // The loaded models lose their marks as well: the like on ch1 and m1's progress.
    EXPECT_FALSE(state().channels.at(0)->liked);
    EXPECT_EQ(state().movies.at(0)->progress, 0.0);
    EXPECT_EQ(storage.getCoreData(QStringLiteral("language-code")), QString());
}

// A playlist box held by another instance cannot be emptied: the clear used to report CLEARED
// with that playlist's history still stored.
TEST_F(ContentBlocTest, ClearAllFailsWhenAPlaylistBoxCannotBeEmptied) {
    // A second store instance opens p3's box in the same directory and keeps it open for the whole
    // test, so the bloc cannot empty it.
    arka::ArkaImpl otherInstance;
    otherInstance.init(world.store.dir.path().toStdString());
    ASSERT_TRUE(otherInstance.openBox("kiv-p3", world.store.dir.path().toStdString()).ok());
    world.playlists().updatePlayLists({testing::playlist("p1"), testing::playlist("p3")});
    load();
    // A like set before the clear shows that the models stay as they were when the clear fails.
    state().movies.at(0)->liked = true;
    world.content().clearLocalContent(&world.locator, ContentsType::none, {});
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().status, S::FAILED);
    EXPECT_TRUE(state().movies.at(0)->liked);
}

TEST_F(ContentBlocTest, ClearAllWithoutPlaylistsClearsTheCoreOnly) {
    world.store.storage->saveCoreData(QStringLiteral("time-format"), QStringLiteral("24-hour"));
    world.put("favorite-movies", "m1");
    // Without a locator no playlist box is reached, so only the core data is cleared.
    world.content().clearLocalContent(nullptr, ContentsType::none, {});
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().status, S::CLEARED);
    EXPECT_EQ(world.store.storage->getCoreData(QStringLiteral("time-format")), QString());
    // The favourite in the playlist box stays while the core value goes.
    EXPECT_EQ(world.stored("favorite-movies"), QStringLiteral("m1"));
}

// Two quick second-search texts: with the text outside equality the second SEARCHED was dropped
// and the box kept the first text.
TEST_F(ContentBlocTest, QuickSearchesKeepTheLastText) {
    // Both texts are sent without settling in between; the state must end with the later text for
    // the main search and for the second search alike.
    for (bool isMain : {true, false}) {
        SCOPED_TRACE(isMain);
        world.content().searchTitle(isMain, QStringLiteral("n"));
        world.content().searchTitle(isMain, QStringLiteral("ne"));
        ASSERT_TRUE(world.settle());
        EXPECT_EQ(isMain ? state().searchTitle : state().secondSearchTitle, QStringLiteral("ne"));
    }
}

TEST_F(ContentBlocTest, SearchClearingAndSelections) {
    world.content().searchTitle(true, QStringLiteral("a"));
    world.content().searchTitle(false, QStringLiteral("b"));
    world.content().selectChannel(true, 3);
    world.content().selectChannel(false, 5);
    ASSERT_TRUE(world.settle());
    // Clearing the second search leaves the main text and the selected channel as they were.
    world.content().clearSearch(false);
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().searchTitle, QStringLiteral("a"));
    EXPECT_EQ(state().secondSearchTitle, QString());
    EXPECT_EQ(state().selectedChannelIndex, 5);
    // Clearing the main search also resets both channel selections to -1.
    world.content().clearSearch(true);
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().searchTitle, QString());
    EXPECT_EQ(state().selectedChannelCategoryIndex, -1);
    EXPECT_EQ(state().selectedChannelIndex, -1);

    world.content().selectChannel(false, 2);
    world.content().selectChannel(true, 1);  // another category resets the channel
    ASSERT_TRUE(world.settle());
    // The channel chosen before the category is lost: a later category choice sets the channel
    // index back to -1.
    EXPECT_EQ(state().selectedChannelCategoryIndex, 1);
    EXPECT_EQ(state().selectedChannelIndex, -1);
}

TEST_F(ContentBlocTest, ProgrammesAndTheirSelection) {
    // Before any update, programs is an empty optional, not an empty list.
    EXPECT_FALSE(state().programs.has_value());
    // A program chosen before updatePrograms is reset to -1 by the update, even when the new list
    // is empty.
    world.content().selectProgram(4);
    world.content().updatePrograms({});
    ASSERT_TRUE(world.settle());
    ASSERT_TRUE(state().programs.has_value());
    EXPECT_TRUE(state().programs->isEmpty());
    EXPECT_EQ(state().selectedProgramIndex, -1);
    world.content().selectProgram(2);
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().selectedProgramIndex, 2);
}

TEST_F(ContentBlocTest, ClearKeepsSearchAndSelections) {
    load();
    world.content().searchTitle(true, QStringLiteral("a"));
    world.content().selectChannel(true, 2);
    ASSERT_TRUE(world.settle());
    // clear() empties the lists and returns to INIT but keeps the search text and the category
    // selection, unlike a load, which empties the search texts.
    world.content().clear();
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(state().status, S::INIT);
    EXPECT_TRUE(state().movies.isEmpty());
    EXPECT_TRUE(state().channelCategories.isEmpty());
    EXPECT_EQ(state().searchTitle, QStringLiteral("a"));
    EXPECT_EQ(state().selectedChannelCategoryIndex, 2);
}

}  // namespace
}  // namespace vexaro
