// Every event of every holder: the statuses it publishes, their order, the pauses between them,
// and what it does not publish.
#include "bloc_world.h"
#include "shared/utils/app_constants.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vexaro {
namespace {

using testing::BlocWorld;
using testing::Recorder;

// One table row holds a trace name, an action run on a new world, and the statuses expected in
// order. It can also give the minimum time the recorder must span, a setup step that is settled
// before recording starts, and whether the world selects a playlist; false leaves it without a
// per-playlist box.
template <typename Status>
struct Row {
    const char* name;
    std::function<void(BlocWorld&)> act;
    std::vector<Status> expected;
    int pauseMs = 0;  // the done state comes at least this long after the progress state
    std::function<void(BlocWorld&)> setup = {};
    bool selectPlaylist = true;
};

// Each row gets its own world. The setup runs and settles before the recorder is attached, so its
// states are not counted. Statuses are converted to int so that any status enum compares through
// one vector type, and an empty expected list means the action must publish nothing.
template <typename B, typename Status>
void runRows(const std::vector<Row<Status>>& rows, B& (BlocWorld::*holder)()) {
    for (const Row<Status>& row : rows) {
        SCOPED_TRACE(row.name);
        BlocWorld world(row.selectPlaylist);
        B& bloc = (world.*holder)();
        if (row.setup) {
            row.setup(world);
            ASSERT_TRUE(world.settle());
        }
        Recorder<B> recorder(bloc);
        row.act(world);
        ASSERT_TRUE(world.settle());
        std::vector<int> got, want;
        for (auto s : recorder.statuses())
            got.push_back(int(s));
        for (auto s : row.expected)
            want.push_back(int(s));
        EXPECT_EQ(got, want);
        // Only rows with a positive pauseMs check timing.
        if (row.pauseMs > 0) {
            EXPECT_GE(recorder.span(), row.pauseMs);
        }
    }
}

// Setup for the like, watch and continue rows. One queued source answer loads movie m1 in c1 and
// channel ch1 in c2, so those rows act on a known item.
void loadCatalogue(BlocWorld& w) {
    testing::FakeContentSource::Answer answer;
    answer.lists.movies = {testing::content("m1", "c1")};
    answer.lists.channels = {testing::channel("ch1", "c2")};
    w.source.answers = {answer};
    w.content().loadContents();
}

// Most events publish a progress status and then a done status. The search and clear-search rows
// need at least 10 ms between them. Liking or watching an unknown id, or liking a programme, still
// ends LIKED or WATCHED; only the rows with no playlist box end FAILED.
TEST(StatusSequenceTest, ContentBloc) {
    using S = ContentProcessStatus;
    const std::vector<Row<S>> rows = {
        {"load", [](BlocWorld& w) { w.content().loadContents(); }, {S::LOADING, S::LOADED}},
        {"load of a plain M3U list",
         [](BlocWorld& w) {
             // Giving loadContents a list URL follows the same LOADING-then-LOADED path as the
             // default load.
             w.content().loadContents(QStringLiteral("http://127.0.0.1/list.m3u"));
         },
         {S::LOADING, S::LOADED}},
        {"load that faults",
         [](BlocWorld& w) {
             // A single answer with its last field set makes the load end FAILED after LOADING.
             w.source.answers = {{{}, 0, true}};
             w.content().loadContents();
         },
         {S::LOADING, S::FAILED}},
        {"main search",
         [](BlocWorld& w) { w.content().searchTitle(true, QStringLiteral("news")); },
         {S::SEARCH, S::SEARCHED},
         10},
        {"second search",
         [](BlocWorld& w) { w.content().searchTitle(false, QStringLiteral("news")); },
         {S::SEARCH, S::SEARCHED},
         10},
        {"clear main search",
         [](BlocWorld& w) { w.content().clearSearch(true); },
         {S::SEARCH, S::SEARCHED},
         10},
        {"clear second search",
         [](BlocWorld& w) { w.content().clearSearch(false); },
         {S::SEARCH, S::SEARCHED},
         10},
        {"like a movie",
         [](BlocWorld& w) { w.content().liked(ContentsType::movie, QStringLiteral("m1"), true); },
         {S::LIKE, S::LIKED},
         0,
         loadCatalogue},
        {"like an unknown movie",
         [](BlocWorld& w) { w.content().liked(ContentsType::movie, QStringLiteral("zz"), true); },
         {S::LIKE, S::LIKED}},
        {"like an episode",
         [](BlocWorld& w) { w.content().liked(ContentsType::episod, QStringLiteral("3-9"), true); },
         {S::LIKE, S::LIKED}},
        {"like a programme (no list)",
         [](BlocWorld& w) { w.content().liked(ContentsType::program, QStringLiteral("1"), true); },
         {S::LIKE, S::LIKED}},
        {"like without a playlist box",
         [](BlocWorld& w) { w.content().liked(ContentsType::movie, QStringLiteral("m1"), true); },
         {S::LIKE, S::FAILED},
         0,
         {},
         false},
        {"watch a channel",
         [](BlocWorld& w) { w.content().watched(ContentsType::channel, QStringLiteral("ch1")); },
         {S::WATCH, S::WATCHED},
         0,
         loadCatalogue},
        {"watch an unknown movie",
         [](BlocWorld& w) { w.content().watched(ContentsType::movie, QStringLiteral("zz")); },
         {S::WATCH, S::WATCHED}},
        {"watch without a playlist box",
         [](BlocWorld& w) { w.content().watched(ContentsType::movie, QStringLiteral("m1")); },
         {S::WATCH, S::FAILED},
         0,
         {},
         false},
        {"continue a movie",
         [](BlocWorld& w) { w.content().addToContinueMovies(QStringLiteral("m1"), 0.4); },
         {S::WATCH, S::WATCHED},
         0,
         loadCatalogue},
        {"stop continuing a movie",
         [](BlocWorld& w) { w.content().removeFromContinueMovies(QStringLiteral("m1")); },
         {S::WATCH, S::WATCHED}},
        {"continue without a playlist box",
         [](BlocWorld& w) { w.content().addToContinueMovies(QStringLiteral("m1"), 0.4); },
         {S::WATCH, S::FAILED},
         0,
         {},
         false},
        {"clear movie history",
         [](BlocWorld& w) {
             w.content().clearLocalContent(&w.locator, ContentsType::movie, {QStringLiteral("m1")});
         },
         {S::CLEAR, S::CLEARED}},
        {"clear everything",
         [](BlocWorld& w) { w.content().clearLocalContent(&w.locator, ContentsType::none, {}); },
         {S::CLEAR, S::CLEARED}},
        {"clear history without a playlist box",
         [](BlocWorld& w) {
             w.content().clearLocalContent(&w.locator, ContentsType::channel,
                                           {QStringLiteral("1")});
         },
         {S::CLEAR, S::FAILED},
         0,
         {},
         false},
        {"select a category",
         [](BlocWorld& w) { w.content().selectChannel(true, 2); },
         {S::SELECTED_CATEGORY}},
        {"select a channel",
         [](BlocWorld& w) { w.content().selectChannel(false, 3); },
         {S::SELECTED_CONTENT}},
        {"select the selected category",
         [](BlocWorld& w) {
             // Selecting the category that is already selected publishes nothing the second time,
             // so only one SELECTED_CATEGORY appears.
             w.content().selectChannel(true, 2);
             w.content().selectChannel(true, 2);
         },
         {S::SELECTED_CATEGORY}},
        {"select no channel while none is selected",
         [](BlocWorld& w) { w.content().selectChannel(false, -1); },
         {}},
        {"update programmes",
         [](BlocWorld& w) { w.content().updatePrograms({}); },
         {S::UPDATE_PROGRAMS, S::UPDATED_PROGRAMS}},
        {"select the same programme twice",
         [](BlocWorld& w) {
             // Unlike categories, selecting the same programme twice publishes the full pair both
             // times.
             w.content().selectProgram(1);
             w.content().selectProgram(1);
         },
         {S::SELECT_PROGRAM, S::SELECTED_PROGRAM, S::SELECT_PROGRAM, S::SELECTED_PROGRAM}},
        {"clear contents", [](BlocWorld& w) { w.content().clear(); }, {S::INIT}, 0, loadCatalogue},
    };
    runRows(rows, &BlocWorld::content);
}

// The smallest series info that loads: "episodes" maps season "1" to an array holding one episode
// with id "9" and season 1. If "episodes" is a number instead, the load fails.
QJsonObject seriesInfo() {
    return QJsonObject{
        {QStringLiteral("episodes"),
         QJsonObject{{QStringLiteral("1"),
                      QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("9")},
                                             {QStringLiteral("season"), 1}}}}}}};
}

// Episode search and clear search publish only SEARCH, with no done state. The season and episode
// rows need at least 10 ms between their two statuses. In a new holder, season 0 counts as already
// selected and index -1 as no episode, so those rows publish nothing.
TEST(StatusSequenceTest, EpisodsBloc) {
    using S = EpisodsProcessStatus;
    const auto series = testing::content("s1", "c1");
    const std::vector<Row<S>> rows = {
        {"load",
         [&](BlocWorld& w) { w.episods().loadEpisods(&w.locator, series, seriesInfo()); },
         {S::LOADING, S::LOADED}},
        {"load of a reply of another shape",
         [&](BlocWorld& w) {
             w.episods().loadEpisods(&w.locator, series,
                                     QJsonObject{{QStringLiteral("episodes"), 5}});
         },
         {S::LOADING, S::FAILED}},
        {"search",
         [](BlocWorld& w) { w.episods().searchTitle(QStringLiteral("pilot")); },
         {S::SEARCH}},
        {"clear search", [](BlocWorld& w) { w.episods().clearSearch(); }, {S::SEARCH}},
        {"clear", [](BlocWorld& w) { w.episods().clear(); }, {S::INIT}},
        {"like",
         [](BlocWorld& w) { w.episods().liked(&w.locator, QStringLiteral("s1-9"), true); },
         {S::LIKE, S::LIKED}},
        {"watch",
         [](BlocWorld& w) { w.episods().watched(&w.locator, QStringLiteral("s1-9")); },
         {S::WATCH, S::WATCHED}},
        {"watch without a playlist box",
         [](BlocWorld& w) { w.episods().watched(&w.locator, QStringLiteral("s1-9")); },
         {S::WATCH, S::FAILED},
         0,
         {},
         false},
        {"continue",
         [](BlocWorld& w) { w.episods().addToContinueEpisods(QStringLiteral("s1:9"), 0.5); },
         {S::WATCH, S::WATCHED}},
        {"select a season",
         [](BlocWorld& w) { w.episods().selectEpisod(true, 1); },
         {S::SELECT_SEASON, S::SELECTED_SEASON},
         10},
        {"select an episode",
         [](BlocWorld& w) { w.episods().selectEpisod(false, 2); },
         {S::SELECT_EPISOD, S::SELECTED_EPISOD},
         10},
        {"select the selected season", [](BlocWorld& w) { w.episods().selectEpisod(true, 0); }, {}},
        {"select no episode while none is",
         [](BlocWorld& w) { w.episods().selectEpisod(false, -1); },
         {}},
    };
    runRows(rows, &BlocWorld::episods);
}

TEST(StatusSequenceTest, PlayListBloc) {
    using S = PlayListProcessStatus;
    const std::vector<Row<S>> rows = {
        {"update",
         [](BlocWorld& w) { w.playlists().updatePlayLists({testing::playlist("a")}); },
         {S::UPDATED}},
        {"select, already done",
         [](BlocWorld& w) { w.playlists().selectPlayList(&w.locator, QStringLiteral("a"), true); },
         {S::SELECTED}},
        {"select through the portal client",
         [](BlocWorld& w) {
             w.selector = [](BlocLocator*, QString) -> QCoro::Task<bool> { co_return true; };
             w.playlists().selectPlayList(&w.locator, QStringLiteral("a"), false);
         },
         {S::SELECTED}},
        {"select that fails",
         [](BlocWorld& w) {
             // When the selector fails, nothing is published: no progress status and no failure
             // status.
             w.selector = [](BlocLocator*, QString) -> QCoro::Task<bool> { co_return false; };
             w.playlists().selectPlayList(&w.locator, QStringLiteral("a"), false);
         },
         {}},
    };
    runRows(rows, &BlocWorld::playlists);
}

TEST(StatusSequenceTest, SmallHolders) {
    {
        using S = UserProcessStatus;
        // The user rows need at least 50 ms between the progress and done states.
        runRows(
            std::vector<Row<S>>{
                {"expiry",
                 [](BlocWorld& w) { w.user().updateExpired(QStringLiteral("1700000000")); },
                 {S::EXPIRE_UPDATE, S::EXPIRE_UPDATED},
                 50},
                {"same expiry twice",
                 [](BlocWorld& w) {
                     // With two calls in a row and no settle between them, the second progress
                     // state equals the first and is dropped.
                     w.user().updateExpired(QString());
                     w.user().updateExpired(QString());
                 },
                 // The second progress state equals the first one and is dropped.
                 {S::EXPIRE_UPDATE, S::EXPIRE_UPDATED},
                 50}},
            &BlocWorld::user);
    }
    {
        using S = ThemeProcessStatus;
        auto theme = std::make_shared<ThemeModel>();
        theme->id = QStringLiteral("t1");
        // The theme rows need at least 10 ms between their statuses; an empty theme list ends
        // FAILED.
        runRows(std::vector<Row<S>>{{"load",
                                     [=](BlocWorld& w) { w.theme().loadThemes({theme}); },
                                     {S::LOADING, S::LOADED},
                                     10},
                                    {"load of no themes",
                                     [](BlocWorld& w) { w.theme().loadThemes({}); },
                                     {S::LOADING, S::FAILED},
                                     10}},
                &BlocWorld::theme);
    }
    {
        using S = LocalizationProcessStatus;
        // LANGUAGE_CODE is set inside each action, because it is global and the world is created
        // anew per row. "EN" lower-cases to "en", so it is a change from "de" but not from "en".
        runRows(std::vector<Row<S>>{{"another language",
                                     [](BlocWorld& w) {
                                         AppConstants::LANGUAGE_CODE = QStringLiteral("de");
                                         w.localization().selectLanguage(QStringLiteral("EN"));
                                     },
                                     {S::SELECT, S::SELECTED}},
                                    {"the current language",
                                     [](BlocWorld& w) {
                                         AppConstants::LANGUAGE_CODE = QStringLiteral("en");
                                         w.localization().selectLanguage(QStringLiteral("EN"));
                                     },
                                     {}}},
                &BlocWorld::localization);
    }
    {
        using S = NotiProcessStatus;
        // Even an empty notification list publishes UPDATED.
        runRows(std::vector<Row<S>>{{"update",
                                     [](BlocWorld& w) { w.notification().updateNotifications({}); },
                                     {S::UPDATED}}},
                &BlocWorld::notification);
    }
}

}  // namespace
}  // namespace vexaro
