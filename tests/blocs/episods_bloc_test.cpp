// EpisodsBloc: both shapes of the series answer, made seasons, marks from the store, the
// first-watched rule and the selections.
#include "bloc_world.h"
#include "loopback_http_server.h"
#include "repositories/content/content_repository.h"
#include "shared/utils/app_constants.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

using S = EpisodsProcessStatus;
using testing::BlocWorld;
using testing::Recorder;

// Parses JSON text into an object. Text that is not a JSON object, or not valid JSON, gives an
// empty object, which is why the bad-items test checks for emptiness before loading.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Series s1 is titled "Dark" with the picture "series.jpg". The title feeds fallback episode
// titles such as "Dark-2", and the picture is used for made seasons and for episodes that find no
// season picture.
ContentModelPtr series() {
    auto s = testing::content("s1", "c1");
    s->title = QStringLiteral("Dark");
    s->icon = QStringLiteral("series.jpg");
    return s;
}

class EpisodsBlocTest : public ::testing::Test {
protected:
    // IS_M3U is a process-wide flag. Resetting it before and after each test keeps the M3U test
    // from changing how the other tests load.
    void SetUp() override { AppConstants::IS_M3U = false; }
    void TearDown() override { AppConstants::IS_M3U = false; }

    // Loads into the shared world and returns a reference to the bloc's state. A later load
    // changes what an earlier returned reference shows.
    const EpisodsState& load(const QJsonObject& info) {
        world.episods().loadEpisods(&world.locator, series(), info);
        EXPECT_TRUE(world.settle());
        return world.episods().state();
    }

    BlocWorld world;
};

// Joins title, number and picture with '|' for each season, so the whole list compares at once. A
// missing picture leaves a trailing '|', as in "First|1|".
QStringList seasonTitles(const EpisodsState& s) {
    QStringList out;
    for (const auto& season : s.seasons)
        out << season->title + u'|' + season->seasonNumber + u'|' + season->icon;
    return out;
}
// Joins id, title, season and picture with '|' for each episode, in the order the state holds
// them.
QStringList episodeRows(const EpisodsState& s) {
    QStringList out;
    for (const auto& e : s.episods)
        out << e->id + u'|' + e->title + u'|' + e->season + u'|' + e->icon;
    return out;
}

// Groups keyed by season number as text and listed out of order ("10" before "1"), with ids and
// seasons given both as text and as numbers. Season 7 is provided but has no group.
const char* kMapShape = R"({
  "seasons": [{"name": "First", "cover": "one.jpg", "season_number": 1},
              {"name": "Unused", "cover": "u.jpg", "season_number": 7}],
  "episodes": {
    "10": [{"id": "100", "title": "Ten", "season": 10}],
    "1": [{"id": "9", "title": "Pilot", "season": "1"}, {"id": 10, "episode_num": 2, "season": 1}],
    "2": [{"id": "20", "title": "Two", "season": 2}]
  }})";

// The same groups as a list of arrays, already in season order, with the same provided seasons.
const char* kListShape = R"({
  "seasons": [{"name": "First", "cover": "one.jpg", "season_number": 1},
              {"name": "Unused", "cover": "u.jpg", "season_number": 7}],
  "episodes": [
    [{"id": "9", "title": "Pilot", "season": "1"}, {"id": 10, "episode_num": 2, "season": 1}],
    [{"id": "20", "title": "Two", "season": 2}],
    [{"id": "100", "title": "Ten", "season": 10}]
  ]})";

TEST_F(EpisodsBlocTest, BothShapesOfTheAnswerGiveTheSameSeasonsAndEpisodes) {
    const EpisodsState& fromMap = load(parse(kMapShape));
    ASSERT_EQ(fromMap.status, S::LOADED);
    const QStringList seasons = seasonTitles(fromMap);
    // Episode 10 has no title and episode_num 2, so its title is made from the series title, a
    // dash and that number: "Dark-2".
    const QStringList episodes = episodeRows(fromMap);
    // Seasons follow the groups in numeric order; a provided season without group is left out,
    // groups without a provided season get one made with the series' picture.
    EXPECT_EQ(seasons,
              QStringList({"First|1|one.jpg", "Season 2|2|series.jpg", "Season 10|10|series.jpg"}));
    // Without "info" the picture is the season's, found only by a "season" given as text.
    EXPECT_EQ(episodes, QStringList({"9|Pilot|1|one.jpg", "10|Dark-2|1|series.jpg",
                                     "20|Two|2|series.jpg", "100|Ten|10|series.jpg"}));

    // A separate world reads the list shape so the two loads cannot mix, and both must give equal
    // season and episode rows.
    BlocWorld other;
    other.episods().loadEpisods(&other.locator, series(), parse(kListShape));
    ASSERT_TRUE(other.settle());
    EXPECT_EQ(seasonTitles(other.episods().state()), seasons);
    EXPECT_EQ(episodeRows(other.episods().state()), episodes);
}

TEST_F(EpisodsBlocTest, LaterGroupOfTheSameSeasonReplacesTheEarlier) {
    const EpisodsState& s =
        load(parse(R"({"episodes": [[{"id": "1", "season": 1}], [{"id": "2", "season": 1}]]})"));
    ASSERT_EQ(s.status, S::LOADED);
    ASSERT_EQ(s.episods.size(), 1);
    EXPECT_EQ(s.episods.first()->id, QStringLiteral("2"));
    EXPECT_EQ(s.seasons.size(), 1);
}

TEST_F(EpisodsBlocTest, MarksComeFromThePlaylistLists) {
    // Favourite and watched entries are series id, dash and episode id; resume entries are series
    // id, colon, episode id, dash and progress.
    world.put("favorite-episods", "s1-9,s2-10");
    world.put("watched-episods", "s1-10");
    world.put("continue-watch-episods", "s1:9-0.75,s1:10-0.20,s1:9-0.10");
    const EpisodsState& s = load(parse(kMapShape));
    ASSERT_EQ(s.status, S::LOADED);
    // Episodes come in season order, so index 0 is "9" and index 1 is "10", both of season 1 in
    // kMapShape.
    const auto e9 = s.episods.at(0);
    const auto e10 = s.episods.at(1);
    EXPECT_TRUE(e9->liked);
    EXPECT_FALSE(e9->watched);
    EXPECT_DOUBLE_EQ(e9->progress, 0.75);  // the first entry of the episode counts
    EXPECT_FALSE(e10->liked);              // "s2-10" belongs to another series
    EXPECT_TRUE(e10->watched);
    EXPECT_DOUBLE_EQ(e10->progress, 0.20);
    EXPECT_EQ(e9->seriesId, QStringLiteral("s1"));
}

TEST_F(EpisodsBlocTest, EpisodeInfoIsReadUpToItsFirstValueThatIsNoText) {
    struct Case {
        const char* info;
        const char* duration;
        const char* icon;
    } cases[] = {
        {R"({"overview": "o", "duration": "00:40:00", "movie_image": "p.jpg"})", "00:40:00",
         "p.jpg"},
        {R"({"duration": "00:40:00"})", "00:40:00", ""},
        {R"([])", "", ""},
        {R"({"overview": "o", "duration": 2400, "movie_image": "p.jpg"})", "", ""},
        {R"({"overview": 5, "duration": "00:40:00"})", "", ""},
    };
    // Each case puts its info on a single episode of group "1". Reading stops at the first value
    // that is not text: a numeric duration loses both duration and picture, a numeric overview
    // loses the duration, and an array info gives neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        BlocWorld w;
        // Builds a JSON value of either kind, so the info can be tried as an array as well as an
        // object.
        const QJsonValue info = QJsonDocument::fromJson(c.info).isArray()
                                    ? QJsonValue(QJsonDocument::fromJson(c.info).array())
                                    : QJsonValue(QJsonDocument::fromJson(c.info).object());
        QJsonObject episode{{QStringLiteral("id"), QStringLiteral("1")},
                            {QStringLiteral("info"), info}};
        w.episods().loadEpisods(
            &w.locator, series(),
            QJsonObject{{QStringLiteral("episodes"),
                         QJsonObject{{QStringLiteral("1"), QJsonArray{episode}}}}});
        ASSERT_TRUE(w.settle());
        ASSERT_EQ(w.episods().state().status, S::LOADED);
        EXPECT_EQ(w.episods().state().episods.first()->duration, QLatin1String(c.duration));
        EXPECT_EQ(w.episods().state().episods.first()->icon, QLatin1String(c.icon));
    }
}

// A bad season, season group or episode costs only itself: the others of its season and the
// other seasons stay. An answer without episodes, or with nothing but bad ones, fails.
TEST_F(EpisodsBlocTest, BadItemsCostOnlyThemselvesAndUnreadableAnswersFail) {
    const struct {
        const char* answer;
        QStringList seasons;
        QStringList episodes;
    } partly[] = {
        {R"({"seasons": [{"name": "First", "season_number": 1}, "x", {"name": ["y"], "season_number": 2}],
             "episodes": {"1": [{"id": "1"}, 5, {"id": "2", "container_extension": ["mkv"]}, {"id": "3"}],
                          "special": [{"id": "4"}], "2": {"id": "x"}, "3": {"0": {"id": "5"}, "1": []}}})",
         {"First|1|", "Season 3|3|series.jpg"},
         {"1", "3", "5"}},
        {R"({"seasons": {"a": 1}, "episodes": [[7, {"id": "1", "season": 1}, {"id": "2", "season": 1, "info": 3,
             "container_extension": ["mkv"]}], "x", [null], [{"id": "3", "season": 2}]]})",
         {"Season 1|1|series.jpg", "Season 2|2|series.jpg"},
         {"1", "3"}},
    };
    // First row: "x" and the season with a list as name are dropped, as are 5, the episode whose
    // container_extension is a list, the key "special", and group "2", whose only value is text.
    // Group "3" keeps "5" and gets a made season. Second row: the seasons object is ignored, and
    // 7, the episode with info 3, "x" and [null] drop out.
    for (const auto& row : partly) {
        SCOPED_TRACE(row.answer);
        const QJsonObject answer = parse(row.answer);
        // An empty object here would mean the test text itself failed to parse.
        ASSERT_FALSE(answer.isEmpty());
        const EpisodsState& s = load(answer);
        ASSERT_EQ(s.status, S::LOADED);
        EXPECT_EQ(seasonTitles(s), row.seasons);
        QStringList ids;
        for (const auto& e : s.episods)
            ids << e->id;
        EXPECT_EQ(ids, row.episodes);
    }

    const char* answers[] = {
        R"({"episodes": {"special": [{"id": "1"}]}})",  // a season must be made from a non-integer key
        R"({"episodes": {"1": {"id": "1"}}})",
        R"({"episodes": "none"})",
        R"({"seasons": {"a": 1}, "episodes": []})",
        R"({"episodes": {"1": [{"id": "1", "container_extension": ["mkv"]}, 2]}})",
        R"({"episodes": [[1, "x"]]})",
        R"({})",  // no episodes: not a series reply
        R"({"seasons": [{"season_number": 1}]})",
        R"({"episodes": null})",
    };
    // Each answer leaves no usable episode. Examples are a non-integer group key, a group that is
    // a bare object, episodes given as text or null, an empty list, a missing episodes key, and
    // groups holding only bad items.
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        // A fresh world for each answer, so a failure cannot show episodes left by an earlier
        // load.
        BlocWorld w;
        w.episods().loadEpisods(&w.locator, series(), parse(answer));
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.episods().state().status, S::FAILED);
        EXPECT_TRUE(w.episods().state().episods.isEmpty());
    }
    // An empty episode map is a series without episodes.
    EXPECT_EQ(load(parse(R"({"episodes": {}})")).status, S::LOADED);
}

// A large reply goes to a worker whatever the season label does with the number; the seasons
// it names are named on this thread.
TEST_F(EpisodsBlocTest, LargeReplyIsReadOffThisThreadWhateverTheLabel) {
    // 5000 groups with one episode each, every one its own season, so the reply is large enough to
    // be read away from the test's thread.
    QJsonArray groups;
    const int count = 5000;
    for (int i = 1; i <= count; ++i)
        groups.append(QJsonArray{QJsonObject{{"id", QString::number(i)}, {"season", i}}});
    const QJsonObject info{{"episodes", groups}};
    // Three labels: one ignoring the number, one using it twice and one using it once. Whichever
    // is used, the last season's title must equal that label applied to "5000".
    const std::pair<const char*, EpisodsBloc::SeasonLabel> labels[] = {
        {"without the number", [](const QString&) { return QStringLiteral("Bonus"); }},
        {"with it twice", [](const QString& n) { return n + QStringLiteral(" / ") + n; }},
        {"with it once", [](const QString& n) { return QStringLiteral("Season ") + n; }},
    };
    for (const auto& [name, label] : labels) {
        SCOPED_TRACE(name);
        QThread* const labelThread = QThread::currentThread();
        bool otherThread = false;
        // The bloc is given a wrapper around the label that records whether the label is ever
        // called off the thread running the test.
        EpisodsBloc bloc(world.player, *world.store.storage, [&, label = label](const QString& n) {
            otherThread |= QThread::currentThread() != labelThread;
            return label(n);
        });
        // Ticks of this thread's event loop while the reply is being read: none when it is read here.
        int ticksWhileLoading = 0;
        // A 1 ms timer counts ticks seen while LOADING. A count above zero shows that this
        // thread's event loop kept running during the read.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { ticksWhileLoading += bloc.state().status == S::LOADING; });
        tick.start(1);
        bloc.loadEpisods(&world.locator, series(), info, 100);
        ASSERT_TRUE(testing::waitUntil([&] { return bloc.state().status == S::LOADED; },
                                       std::chrono::seconds(30)));
        EXPECT_GT(ticksWhileLoading, 0);
        EXPECT_FALSE(otherThread);
        // One season per group, numbered as that group's season.
        ASSERT_EQ(bloc.state().seasons.size(), count);
        EXPECT_EQ(bloc.state().seasons.last()->title, label(QString::number(count)));
        EXPECT_EQ(bloc.state().seasons.last()->seasonNumber, QString::number(count));
    }
}

TEST_F(EpisodsBlocTest, PhpObjectFormOfTheGroupsIsReadAsTheirValues) {
    // PHP writes an array with gaps as an object: episodes, groups and seasons alike.
    const EpisodsState& s = load(parse(R"({
      "seasons": {"0": {"name": "First", "cover": "one.jpg", "season_number": 1}},
      "episodes": {"1": {"0": {"id": "a", "season": 1, "episode_num": 1},
                         "10": {"id": "c", "season": 1, "episode_num": 3},
                         "2": {"id": "b", "season": 1, "episode_num": 2}},
                   "2": [{"id": "d", "season": 2, "episode_num": 1}]}})"));
    ASSERT_EQ(s.status, S::LOADED);
    EXPECT_EQ(seasonTitles(s), QStringList({"First|1|one.jpg", "Season 2|2|series.jpg"}));
    QStringList ids;
    for (const auto& e : s.episods)
        ids << e->id;
    EXPECT_EQ(ids, QStringList({"a", "b", "c", "d"}));
    // The list form's groups too.
    const EpisodsState& list = load(
        parse(R"({"episodes": [{"3": {"id": "x", "season": 4}, "1": {"id": "w", "season": 4}}]})"));
    ASSERT_EQ(list.status, S::LOADED);
    ASSERT_EQ(list.episods.size(), 2);
    // Of the object group keyed "3" and "1", the episode under "1", "w", comes first.
    EXPECT_EQ(list.episods.first()->id, "w");
    // The fallback title is plain text: no isolates in what search, history and the player get.
    EXPECT_EQ(list.episods.first()->title, "Dark-");
    // With episode_num 7 and no title, the made title is "Dark-7"; without episode_num it ends at
    // the dash.
    const EpisodsState& titled =
        load(parse(R"({"episodes": {"1": [{"id": "a", "episode_num": 7}]}})"));
    EXPECT_EQ(titled.episods.first()->title, "Dark-7");
}

TEST_F(EpisodsBlocTest, PlainM3UPlaylistUsesTheSeriesOwnLists) {
    AppConstants::IS_M3U = true;
    auto s = series();
    auto season = std::make_shared<SeasonModel>();
    season->seasonNumber = QStringLiteral("1");
    auto episode = std::make_shared<EpisodModel>();
    episode->id = QStringLiteral("e1");
    s->seasons = {season};
    s->episods = {episode};
    // The episodes value here is plain text. With IS_M3U set it is not read, and the series' own
    // seasons and episodes are published as the same shared objects.
    world.episods().loadEpisods(&world.locator, s, parse(R"({"episodes": "not read"})"));
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.episods().state().status, S::LOADED);
    EXPECT_EQ(world.episods().state().seasons, s->seasons);
    EXPECT_EQ(world.episods().state().episods, s->episods);
}

TEST_F(EpisodsBlocTest, FirstWatchedEpisodeMarksTheSeriesOnce) {
    load(parse(kMapShape));
    // Records the content bloc's states, so the test can count the WATCH events sent for a watched
    // episode.
    Recorder<ContentBloc> content(world.content());
    // The first watched episode of s1 adds s1 to watched-series and sends a single WATCH to the
    // content bloc.
    world.episods().watched(&world.locator, QStringLiteral("s1-9"));
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.stored("watched-series"), QStringLiteral("s1"));
    EXPECT_EQ(world.stored("watched-episods"), QStringLiteral("s1-9"));
    EXPECT_TRUE(world.episods().state().episods.at(0)->watched);
    EXPECT_EQ(world.episods().state().status, S::WATCHED);
    const auto watchesAfterFirst = content.statuses().count(ContentProcessStatus::WATCH);
    EXPECT_EQ(watchesAfterFirst, 1);

    // A second episode of the same series goes to the front of the history, "s1-10,s1-9", and
    // sends no further WATCH.
    world.episods().watched(&world.locator, QStringLiteral("s1-10"));
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(content.statuses().count(ContentProcessStatus::WATCH), 1);
    EXPECT_EQ(world.stored("watched-episods"), QStringLiteral("s1-10,s1-9"));

    // A series whose episode is already in the history is not marked again.
    BlocWorld w;
    // An earlier episode of s2 already in the history means s2 counts as watched, so the content
    // bloc gets no state at all.
    w.put("watched-episods", "s2-1");
    Recorder<ContentBloc> other(w.content());
    w.episods().watched(&w.locator, QStringLiteral("s2-2"));
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(other.states.isEmpty());
    EXPECT_EQ(w.stored("watched-series"), QString());
}

TEST_F(EpisodsBlocTest, ContinueWatchingMarksTheEpisode) {
    load(parse(kMapShape));
    // "s1:20" is episode 20, at index 2 of the loaded list. Entries are kept newest first, with
    // two decimals: 0.5 becomes "0.50".
    world.episods().addToContinueEpisods(QStringLiteral("s1:20"), 0.5);
    world.episods().addToContinueEpisods(QStringLiteral("s1:9"), 0.25);
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.stored("continue-watch-episods"), QStringLiteral("s1:9-0.25,s1:20-0.50"));
    EXPECT_DOUBLE_EQ(world.episods().state().episods.at(2)->progress, 0.5);

    // Removing one entry leaves the other and resets the episode's strip.
    world.episods().removeFromContinueEpisods(QStringLiteral("s1:20"));
    ASSERT_TRUE(world.settle());
    // After a removal the status is WATCHED, not a status of its own.
    EXPECT_EQ(world.episods().state().status, S::WATCHED);
    EXPECT_EQ(world.stored("continue-watch-episods"), QStringLiteral("s1:9-0.25"));
    EXPECT_DOUBLE_EQ(world.episods().state().episods.at(2)->progress, 0);
}

// With the indexes outside equality, a second quick episode choice was dropped and the player
// opened the first one.
TEST_F(EpisodsBlocTest, QuickSelectionsKeepTheLastChoice) {
    load(parse(kMapShape));
    // Two episode choices are sent without settling; the later index 0 must be the one kept.
    world.episods().selectEpisod(false, 1);
    world.episods().selectEpisod(false, 0);
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.episods().state().selectedEpisodIndex, 0);

    // Choosing season index 2 resets the episode choice to -1.
    world.episods().selectEpisod(true, 2);
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.episods().state().selectedSeasonIndex, 2);
    EXPECT_EQ(world.episods().state().selectedEpisodIndex, -1);
}

TEST_F(EpisodsBlocTest, SelectedEpisodIndexCountsInTheSelectedSeason) {
    load(parse(kMapShape));
    // Season index 1 is season 2, which holds only episode "20". Episode index 0 counts within
    // that season, not in the whole list, where "20" is at index 2.
    world.episods().selectEpisod(true, 1);
    world.episods().selectEpisod(false, 0);
    ASSERT_TRUE(world.settle());
    const EpisodsState& s = world.episods().state();
    const auto inSeason = s.selectedSeasonEpisods();
    ASSERT_EQ(inSeason.size(), 1);
    EXPECT_EQ(inSeason.at(s.selectedEpisodIndex)->id, QStringLiteral("20"));
}

TEST_F(EpisodsBlocTest, ClearRestoresTheInitialState) {
    load(parse(kMapShape));
    world.episods().searchTitle(QStringLiteral("pi"));
    world.episods().selectEpisod(true, 1);
    ASSERT_TRUE(world.settle());
    world.episods().clear();
    ASSERT_TRUE(world.settle());
    // After clear the state equals a default-built one, search text and selections included.
    EXPECT_EQ(world.episods().state(), EpisodsState{});
}

// Series information with 20,000 episode groups, served by a provider and read through the
// content repository: every group becomes a season, read off the UI thread; a series opened
// while it is read wins over it.
TEST_F(EpisodsBlocTest, LargeAnswerFromTheProviderReadsWhole) {
    const int groups = 20000;
    // Each group holds two episodes of season i: id i with an info, and "x" followed by i without
    // one. Season 1 is also provided by name, so it stays "First".
    QByteArray body = R"({"seasons":[{"name":"First","season_number":1}],"episodes":[)";
    for (int i = 1; i <= groups; ++i)
        body += (i > 1 ? "," : "") + QByteArray(R"([{"id":")") + QByteArray::number(i) +
                R"(","season":)" + QByteArray::number(i) +
                R"(,"info":{"overview":"o","duration":"00:40:00"}},{"id":"x)" +
                QByteArray::number(i) + R"(","season":)" + QByteArray::number(i) + "}]";
    body += "]}";
    // Marks for episode 777 let the test check they are applied after a large read.
    world.put("favorite-episods", "s1-777");
    world.put("continue-watch-episods", "s1:777-0.5");
    // A loopback server answers player_api.php with the body, and PLAYER_API_URL points the
    // repository at it.
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/player_api.php"),
                 [&](const loopback::HttpRequest&) { return loopback::HttpResponse::json(body); });
    AppConstants::PLAYER_API_URL =
        server.baseUrl() + QStringLiteral("/player_api.php?username=u&password=p");
    ContentRepository repo(*world.store.storage);
    // runTask waits up to 30 s for the repository's details; an empty optional means no result
    // came.
    const std::optional<QJsonObject> info =
        testing::runTask(repo.getDetails(ContentsType::series, "s1"), std::chrono::seconds(30));
    ASSERT_TRUE(info.has_value());

    const EpisodsState& s = load(*info);
    ASSERT_EQ(s.status, S::LOADED);
    // First plus the made seasons 2 to 20000 give one season per group, and two episodes per group
    // give 40000.
    ASSERT_EQ(s.seasons.size(), groups);
    ASSERT_EQ(s.episods.size(), 2 * groups);
    EXPECT_EQ(s.seasons.first()->title, QStringLiteral("First"));
    EXPECT_EQ(s.seasons.last()->title, QStringLiteral("Season 20000"));
    // Every earlier group adds two episodes, so episode 777 sits at index 2 × 776 = 1552, followed
    // by "x777".
    const auto e777 = s.episods.at(2 * 776);
    EXPECT_EQ(e777->id, QStringLiteral("777"));
    EXPECT_TRUE(e777->liked);
    EXPECT_DOUBLE_EQ(e777->progress, 0.5);
    EXPECT_EQ(s.episods.at(2 * 776 + 1)->id, QStringLiteral("x777"));

    // A small series asked for while the large one is read: the small one stays.
    world.episods().loadEpisods(&world.locator, series(), *info);
    auto other = series();
    other->id = QStringLiteral("s2");
    world.episods().loadEpisods(&world.locator, other, parse(kListShape));
    ASSERT_TRUE(world.settle());
    EXPECT_EQ(world.episods().state().status, S::LOADED);
    EXPECT_EQ(world.episods().state().seasons.size(), 3);
    EXPECT_EQ(world.episods().state().episods.first()->seriesId, QStringLiteral("s2"));
}

// An answer the document reader refuses for bad episodes, read through the content repository:
// the info, the seasons and the other episodes of both seasons stay.
TEST_F(EpisodsBlocTest, AnswerRefusedForBadEpisodesKeepsTheOthers) {
    // The body carries NaN, a byte that is not valid UTF-8 and a number with a leading zero, each
    // inside a single episode, which makes the whole body invalid JSON.
    const QByteArray body =
        "{\"info\":{\"name\":\"Dark\",\"rating\":7.0},"
        "\"seasons\":[{\"name\":\"First\",\"season_number\":1}],"
        "\"episodes\":{\"1\":[{\"id\":\"1\",\"season\":1},{\"id\":\"2\",\"title\":NaN},"
        "{\"id\":\"3\",\"season\":1}],"
        "\"2\":{\"0\":{\"id\":\"4\",\"season\":2},\"1\":{\"id\":\"5\",\"title\":\"\xff\"},"
        "\"2\":{\"id\":\"6\",\"season\":2,\"duration_secs\":01}}}}";
    // Shows that Qt's reader refuses the body, so anything read comes from the repository's own
    // handling.
    ASSERT_TRUE(QJsonDocument::fromJson(body).isNull());
    loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/player_api.php"),
                 [&](const loopback::HttpRequest&) { return loopback::HttpResponse::json(body); });
    AppConstants::PLAYER_API_URL =
        server.baseUrl() + QStringLiteral("/player_api.php?username=u&password=p");
    ContentRepository repo(*world.store.storage);
    const std::optional<DetailsReply> reply = testing::runTask(
        repo.getDetailsReply(ContentsType::series, "s1"), std::chrono::seconds(30));
    ASSERT_TRUE(reply.has_value());
    // The reply is not refused: the repository read around the bad episodes, and the rating 7.0
    // comes back as the text "7.0".
    EXPECT_FALSE(reply->refused);
    EXPECT_EQ(reply->object.value("info").toObject().value("rating").toString(),
              QStringLiteral("7.0"));

    // Episodes 2, 5 and 6 hold the faults and are left out. Season 1 keeps its provided name, and
    // season 2 is made with the series picture.
    const EpisodsState& s = load(reply->object);
    ASSERT_EQ(s.status, S::LOADED);
    EXPECT_EQ(seasonTitles(s), QStringList({"First|1|", "Season 2|2|series.jpg"}));
    QStringList ids;
    for (const auto& e : s.episods)
        ids << e->id;
    EXPECT_EQ(ids, QStringList({"1", "3", "4"}));

    // A movie's details answer is not read around its faults: it stays refused.
    const std::optional<DetailsReply> movie =
        testing::runTask(repo.getDetailsReply(ContentsType::movie, "m1"), std::chrono::seconds(30));
    ASSERT_TRUE(movie.has_value());
    EXPECT_TRUE(movie->refused);
}

}  // namespace
}  // namespace vexaro
