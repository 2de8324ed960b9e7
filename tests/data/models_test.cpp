/*
 * Table-driven tests of each model's fromJson. Each row's JSON object is parsed, and then either
 * fromJson must refuse it with a null pointer or a chosen field, rendered as text by a lambda,
 * must equal the expected string. The rows pin down which JSON types each field accepts and turns
 * into text, and which missing values fall back to defaults such as "null", "Unknown", "ts", "mp4"
 * or 0. They also show which wrong types make the whole item unreadable. Later tests cover
 * ThemeModel::toJson, modelsFromJson dropping only the bad entries of a list, and list entries
 * that point at one shared model.
 */
#include "models/cast_model.h"
#include "models/cast_movie_model.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/episod_model.h"
#include "models/model_list.h"
#include "models/notification_model.h"
#include "models/play_list_model.h"
#include "models/program_model.h"
#include "models/season_model.h"
#include "models/theme_model.h"
#include "shared/config/env_config.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// gtest finds this overload for QString and uses it to show readable text in failure messages
// instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace vexaro {
namespace {

// A malformed literal fails the current test here and then yields an empty object, which fromJson
// would still be given as input.
QJsonObject obj(const char* json) {
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

// Unlike obj(), parse errors are not checked: a bad literal quietly becomes an empty array.
QJsonArray arr(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }

// One row: the input map, and the field rendered as text (empty optional: the item is unreadable).
struct Row {
    const char* json;
    const char* expected;  // nullptr: fromJson gives nothing
};

// Runs every row through Model::fromJson. A null expected means the row must be rejected;
// otherwise field() renders the parsed model for comparison. ASSERT_NE stops the row before a null
// model could be dereferenced.
template <typename Model>
void checkTable(const std::vector<Row>& rows, const std::function<QString(const Model&)>& field) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const auto model = Model::fromJson(obj(row.json));
        if (!row.expected) {
            EXPECT_EQ(model, nullptr);
            continue;
        }
        ASSERT_NE(model, nullptr);
        // expected is decoded as UTF-8, so non-ASCII model text compares correctly.
        EXPECT_EQ(field(*model), QString::fromUtf8(row.expected));
    }
}

// Booleans become words so that several flags can be joined into one compared string.
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

TEST(PlayListModelTest, FieldRules) {
    const char* base = R"({"url":"http://h/x"})";
    // A url alone is enough for a readable playlist, which the rows below rely on.
    ASSERT_NE(PlayListModel::fromJson(obj(base)), nullptr);
    // A missing or null _id reads as the text "null", and a number becomes its digits.
    checkTable<PlayListModel>({{R"({"url":"u"})", "null"},
                               {R"({"url":"u","_id":null})", "null"},
                               {R"({"url":"u","_id":42})", "42"},
                               {R"({"url":"u","_id":"a1"})", "a1"}},
                              [](const PlayListModel& m) { return m.id; });
    // url is required: missing, null or an object rejects the item, while a number is kept as its
    // text.
    checkTable<PlayListModel>({{R"({"url":"http://a"})", "http://a"},
                               {R"({"url":17})", "17"},
                               {R"({})", nullptr},
                               {R"({"url":null})", nullptr},
                               {R"({"url":{"a":1}})", nullptr}},
                              [](const PlayListModel& m) { return m.url; });
    // A missing or empty playlist_name falls back to Unknown, and a number is rendered as its
    // digits.
    checkTable<PlayListModel>({{R"({"url":"u"})", "Unknown"},
                               {R"({"url":"u","playlist_name":""})", "Unknown"},
                               {R"({"url":"u","playlist_name":5})", "5"},
                               {R"({"url":"u","playlist_name":"Home"})", "Home"}},
                              [](const PlayListModel& m) { return m.title; });
    // Both flags default to false and accept null, but a string such as "yes" rejects the whole
    // item.
    checkTable<PlayListModel>(
        {{R"({"url":"u"})", "false/false"},
         {R"({"url":"u","is_protect":true,"is_demo":null})", "true/false"},
         {R"({"url":"u","is_demo":true})", "false/true"},
         {R"({"url":"u","is_protect":"yes"})", nullptr}},
        [](const PlayListModel& m) { return flag(m.isProtect) + "/" + flag(m.isDemo); });
}

TEST(CategoryModelTest, FieldRules) {
    // id takes text or a number, so 2.5 stays 2.5 and "7" stays 7, but an array rejects the item;
    // an empty title reads Unknown.
    checkTable<CategoryModel>({{R"({})", "null|Unknown"},
                               {R"({"id":3,"title":""})", "3|Unknown"},
                               {R"({"id":"7","title":"News"})", "7|News"},
                               {R"({"id":2.5,"title":1})", "2.5|1"},
                               {R"({"id":[1]})", nullptr}},
                              [](const CategoryModel& m) { return m.id + "|" + m.title; });
}

TEST(ChannelModelTest, FieldRules) {
    // The first row shows that name loses every '=': "=A=B =" becomes "AB ". extension defaults to
    // ts. A numeric icon is kept as text, but a boolean icon or a string liked value rejects the
    // item.
    checkTable<ChannelModel>(
        {{R"({"stream_id":101,"name":"=A=B ="})", "101|AB |||ts|"},
         {R"({})", "null|Unknown|||ts|"},
         {R"({"name":""})", "null|Unknown|||ts|"},
         {R"({"stream_id":"9","stream_icon":"i.png","container_extension":"m3u8",
                                  "category_id":12,"m3u_url":"http://s/1"})",
          "9|Unknown|i.png|12|m3u8|http://s/1"},
         {R"({"stream_icon":5})", "null|Unknown|5||ts|"},
         {R"({"stream_icon":true})", nullptr},
         {R"({"liked":"1"})", nullptr}},
        [](const ChannelModel& m) {
            return m.id + "|" + m.title + "|" + m.icon + "|" + m.categoryId + "|" + m.extension +
                   "|" + m.m3uUrl;
        });
    // tv_archive is true for 1, 1.0 or the text "1", and false for 0, non-numeric text and even a
    // JSON true.
    checkTable<ChannelModel>({{R"({})", "false"},
                              {R"({"tv_archive":1})", "true"},
                              {R"({"tv_archive":1.0})", "true"},
                              {R"({"tv_archive":0})", "false"},
                              {R"({"tv_archive":"1"})", "true"},  // numeric text read as its number
                              {R"({"tv_archive":"x"})", "false"},
                              {R"({"tv_archive":true})", "false"}},
                             [](const ChannelModel& m) { return flag(m.tvArchive); });
    // liked and watched take JSON booleans; a fresh channel has no programs and no current
    // program.
    const auto m = ChannelModel::fromJson(obj(R"({"liked":true,"watched":true})"));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->liked);
    EXPECT_TRUE(m->watched);
    EXPECT_TRUE(m->programs.isEmpty());
    EXPECT_EQ(m->currentProgram, nullptr);
}

TEST(ProgramModelTest, FieldRules) {
    // description is required and may not be null, though it may be empty. Title and description
    // are kept exactly as given, and timestamps take a number or numeric text. has_archive is true
    // for 1 or "1" but false for the text "true".
    checkTable<ProgramModel>(
        {{R"({"description":"ZA=="})", "null|Unknown|null|null|ZA==|false"},
         {R"({"id":1,"title":"VA==","start_timestamp":1700000000,
                                  "stop_timestamp":"1700003600","description":"","has_archive":1})",
          "1|VA==|1700000000|1700003600||true"},
         {R"({"description":"d","has_archive":"1"})", "null|Unknown|null|null|d|true"},
         {R"({"description":"d","has_archive":0})", "null|Unknown|null|null|d|false"},
         {R"({"description":"d","has_archive":"true"})", "null|Unknown|null|null|d|false"},
         {R"({"title":"x"})", nullptr},
         {R"({"description":null})", nullptr}},
        [](const ProgramModel& m) {
            return m.id + "|" + m.title + "|" + m.start + "|" + m.stop + "|" + m.description + "|" +
                   flag(m.hasArchive);
        });
}

TEST(ContentModelTest, FieldRules) {
    // Eleven fields joined with '|'; progress goes through QString::number, so 0.25 prints as 0.25
    // and a whole 1 as 1.
    const auto text = [](const ContentModel& m) {
        return QStringList{m.id,
                           m.categoryId,
                           m.title,
                           m.icon,
                           m.rating,
                           m.extension,
                           m.added,
                           m.m3uUrl,
                           m.trailer,
                           m.tmdb,
                           QString::number(m.progress)}
            .join('|');
    };
    // The defaults are id null, rating 0.0, added 0 and progress 0, and an empty added also gives
    // 0. Numeric rating, tmdb and category_id become text, and progress takes a number or numeric
    // text. Progress "half" or a numeric watched value rejects the item.
    checkTable<ContentModel>({{R"({})", "null||Unknown||0.0||0||||0"},
                              {R"({"added":""})", "null||Unknown||0.0||0||||0"},
                              {R"({"added":1700000000,"rating":7.5,"tmdb":550,"category_id":3})",
                               "null|3|Unknown||7.5||1700000000|||550|0"},
                              {R"({"id":5,"title":"M","icon":"p","rating":"8","extension":"mkv",
                                  "m3u_url":"u","trailer":"t","progress":0.25})",
                               "5||M|p|8|mkv|0|u|t||0.25"},
                              {R"({"progress":1})", "null||Unknown||0.0||0||||1"},
                              {R"({"progress":"0.5"})", "null||Unknown||0.0||0||||0.5"},
                              {R"({"progress":"half"})", nullptr},
                              {R"({"watched":0})", nullptr}},
                             text);
}

TEST(EpisodModelTest, FieldRules) {
    // Nine fields in order: id, series, title, image, season, extension, URL, duration and
    // progress.
    const auto text = [](const EpisodModel& m) {
        return QStringList{m.id,     m.seriesId, m.title,
                           m.icon,   m.season,   m.extension,
                           m.m3uUrl, m.duration, QString::number(m.progress)}
            .join('|');
    };
    // season defaults to 1 and extension to mp4. duration keeps text as given and turns a number
    // into its digits, and an array image rejects the item.
    checkTable<EpisodModel>({{R"({})", "null|null|Unknown||1|mp4|||0"},
                             {R"({"id":11,"series_id":4,"title":"E1","movie_image":"i","season":2,
                                 "container_extension":"mkv","m3u_url":"u","duration":"00:42:00","progress":0.5})",
                              "11|4|E1|i|2|mkv|u|00:42:00|0.5"},
                             {R"({"duration":2520})", "null|null|Unknown||1|mp4||2520|0"},
                             {R"({"movie_image":[]})", nullptr}},
                            text);
}

TEST(SeasonModelTest, FieldRules) {
    // An empty or missing name reads Unknown, season_number takes text, and with no number it
    // reads as null.
    checkTable<SeasonModel>(
        {{R"({})", "Unknown||null"},
         {R"({"name":"Season 1","cover":"c","season_number":1})", "Season 1|c|1"},
         {R"({"name":"","season_number":"2"})", "Unknown||2"}},
        [](const SeasonModel& m) { return m.title + "|" + m.icon + "|" + m.seasonNumber; });
}

TEST(CastModelsTest, PicturePathsAndDefaults) {
    // The image base comes from the global EnvConfig, so it is set before parsing and reset to an
    // empty config at the end so later tests do not inherit it.
    EnvConfig::setInstance(EnvConfig::parse(QStringLiteral("TMDB_IMAGE_URL=https://img.test")));
    // A profile path is appended to the base plus a fixed size segment; a null or missing path
    // leaves icon empty instead of building a URL from nothing.
    checkTable<CastModel>({{R"({"id":7,"name":"Ann","profile_path":"/a.jpg"})",
                            "7|Ann|https://img.test/t/p/w220_and_h330_face/a.jpg"},
                           {R"({"profile_path":null})", "null||"},
                           {R"({})", "null||"}},
                          [](const CastModel& m) { return m.id + "|" + m.name + "|" + m.icon; });
    // vote_average renders 7.25 as is, 8 as 8, and a missing value as 0.0; poster_path gets the
    // same base and segment as profile_path.
    checkTable<CastMovieModel>(
        {{R"({})", "null||||||0.0"},
         {R"({"id":1,"title":"F","poster_path":"/p.jpg","overview":"o","release_date":"2020-01-01",
                                    "key":"k","vote_average":7.25})",
          "1|F|https://img.test/t/p/w220_and_h330_face/p.jpg|o|2020-01-01|k|7.25"},
         {R"({"vote_average":8})", "null||||||8"}},
        [](const CastMovieModel& m) {
            return QStringList{m.id,          m.title, m.icon,       m.overview,
                               m.releaseDate, m.key,   m.voteAverage}
                .join('|');
        });
    EnvConfig::setInstance(EnvConfig());
}

TEST(NotificationModelTest, FieldRules) {
    // device_types must be an array or null, so a lone string rejects the item. An empty title
    // stays empty, while a missing one reads Unknown.
    checkTable<NotificationModel>(
        {{R"({})", "null|Unknown|"},
         {R"({"_id":"n1","title":"","device_types":["Windows","android"]})", "n1||Windows,android"},
         {R"({"_id":3,"title":"Hi","device_types":null})", "3|Hi|"},
         {R"({"device_types":"Windows"})", nullptr}},
        [](const NotificationModel& m) {
            return m.id + "|" + m.title + "|" + m.deviceTypes.join(',');
        });
}

TEST(ThemeModelTest, FieldRulesAndToJson) {
    // theme_id and url are both required; modal_color is optional and defaults to empty.
    checkTable<ThemeModel>(
        {{R"({"theme_id":"t1","url":"http://i/bg.png","modal_color":"#112233"})",
          "t1|http://i/bg.png|#112233"},
         {R"({"theme_id":4,"url":"x"})", "4|x|"},
         {R"({"url":"x"})", nullptr},
         {R"({"theme_id":"t"})", nullptr}},
        [](const ThemeModel& m) { return m.id + "|" + m.image + "|" + m.modalColor; });
    const auto theme =
        ThemeModel::fromJson(obj(R"({"theme_id":"t1","url":"u","modal_color":"ff0000"})"));
    ASSERT_NE(theme, nullptr);
    // toJson writes the fields back under other names, id and image instead of theme_id and url,
    // with modal_color unchanged.
    EXPECT_EQ(theme->toJson(), obj(R"({"id":"t1","image":"u","modal_color":"ff0000"})"));
}

// One bad item used to cost the whole list; now only that item is lost.
TEST(ModelListTest, UnreadableItemIsDroppedAlone) {
    // Of five entries only the two readable objects remain, in their order. The second has an
    // object icon, and the string and number are not objects at all.
    const auto channels = modelsFromJson<ChannelModel>(arr(
        R"([{"stream_id":1,"name":"A"},{"stream_id":2,"stream_icon":{}},"junk",7,{"stream_id":3,"name":"C"}])"));
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0]->id, "1");
    EXPECT_EQ(channels[1]->id, "3");
}

TEST(ModelListTest, ModelsAreSharedByReference) {
    // Entries point at one model each, so a change made through the favourites list is seen
    // through the original list.
    const auto list = modelsFromJson<ContentModel>(arr(R"([{"id":1}])"));
    QList<ContentModelPtr> favourites{list.front()};
    favourites.front()->liked = true;
    favourites.front()->progress = 0.4;
    EXPECT_TRUE(list.front()->liked);
    EXPECT_DOUBLE_EQ(list.front()->progress, 0.4);
}

}  // namespace
}  // namespace vexaro
