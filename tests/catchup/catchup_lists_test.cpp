// What the catch-up screen and browser list, without widgets: the days of a guide in several
// zones and with the provider's clock offset, the programmes of a day, the browser's categories
// after the hidden list and the filter, and its grid moves.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/program_guide.h"
#include "shared/kit/hid_usage.h"
#include "views/channels/widgets/catch_up_logic.h"
#include "views/reply/reply_logic.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vexaro {
namespace {

qint64 utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toSecsSinceEpoch();
}

ProgramModelPtr program(const QString& id, const QString& start, const QString& stop,
                        bool archive = true) {
    auto p = std::make_shared<ProgramModel>();
    p->id = id;
    p->start = start;
    p->stop = stop;
    p->hasArchive = archive;
    return p;
}

ProgramModelPtr at(const char* id, const char* startUtc, int minutes = 60) {
    const qint64 start = utc(startUtc);
    return program(QLatin1String(id), QString::number(start),
                   QString::number(start + minutes * 60));
}

QStringList ids(const QList<ProgramModelPtr>& list) {
    QStringList out;
    for (const auto& p : list)
        out << p->id;
    return out;
}

TEST(CatchUpDays, LocalDatesOfTheStartsInGuideOrderAcrossMidnightAndZones) {
    // Out of order on purpose: days come in the order they first occur; a start that is no
    // number adds no day.
    const QList<ProgramModelPtr> guide = {
        at("a", "2026-03-10T22:00:00Z"), at("b", "2026-03-11T00:30:00Z"),
        program("bad", "soon", "later"), at("c", "2026-03-09T23:30:00Z"),
        at("d", "2026-03-11T05:00:00Z")};
    struct Row {
        const char* zone;
        QStringList days;
    } rows[] = {
        {"UTC", {"2026-03-10", "2026-03-11", "2026-03-09"}},
        {"Asia/Tokyo",
         {"2026-03-11", "2026-03-10"}},  // +9: everything after 15:00 UTC is the next day
        {"America/Los_Angeles", {"2026-03-10", "2026-03-09"}},  // -7 after the spring change
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        const QTimeZone zone(row.zone);
        ASSERT_TRUE(zone.isValid());
        EXPECT_EQ(catchup::guideDays(guide, zone), row.days);
    }
}

TEST(CatchUpDays, TodayIsChosenWhenTheGuideCoversItElseTheFirstDay) {
    const QTimeZone zone("UTC");
    const QStringList days = {"2026-03-08", "2026-03-09", "2026-03-10", "2026-03-11"};
    EXPECT_EQ(catchup::todayIndex(days, utc("2026-03-10T23:59:00Z"), zone), 2);
    EXPECT_EQ(catchup::todayIndex(days, utc("2026-03-11T00:00:00Z"), zone), 3);
    EXPECT_EQ(catchup::todayIndex(days, utc("2026-03-14T12:00:00Z"), zone), 0);
    EXPECT_EQ(catchup::todayIndex({}, utc("2026-03-14T12:00:00Z"), zone), 0);
    // Tokyo is a day ahead of UTC at 20:00 UTC.
    EXPECT_EQ(catchup::todayIndex(days, utc("2026-03-10T20:00:00Z"), QTimeZone("Asia/Tokyo")), 3);
}

TEST(CatchUpDays, TheProgrammeOnAirIsListedUnderEveryDayAtItsPlace) {
    const QTimeZone zone("UTC");
    // "late" started at 23:30 yesterday and runs for two hours: on air at 00:45.
    const QList<ProgramModelPtr> guide = {
        at("y1", "2026-03-10T21:00:00Z"), at("late", "2026-03-10T23:30:00Z", 120),
        at("t1", "2026-03-11T01:30:00Z"), at("t2", "2026-03-11T02:30:00Z"),
        program("broken", "x", "y"),      nullptr};
    const qint64 now = utc("2026-03-11T00:45:00Z");
    struct Row {
        const char* day;
        QStringList ids;
    } rows[] = {
        {"2026-03-10", {"y1", "late"}},
        {"2026-03-11", {"late", "t1", "t2"}},
        {"2026-03-12", {"late"}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.day);
        EXPECT_EQ(ids(catchup::dayPrograms(guide, QLatin1String(row.day), now, zone)), row.ids);
    }
    EXPECT_TRUE(catchup::onAir(*guide[1], now));
    EXPECT_FALSE(catchup::onAir(*guide[1], utc("2026-03-10T23:30:00Z")));  // start < now, strictly
}

// The provider's clock runs an hour behind: the data layer adds TIME_OFFSET to every time, which
// moves a programme at 23:30 on the provider's clock to the next day here.
TEST(CatchUpDays, TheClockOffsetMovesAProgrammeAcrossMidnight) {
    const QByteArray json = R"({"epg_listings":[
        {"id":"1","title":"VA==","description":"","start":"2026-03-10 23:30:00","end":"2026-03-11 00:30:00","has_archive":1},
        {"id":"2","title":"VA==","description":"","start":"2026-03-11 00:30:00","end":"2026-03-11 01:30:00","has_archive":0}]})";
    struct Row {
        qint64 offset;
        QStringList days;
    } rows[] = {
        {0, {"2026-03-10", "2026-03-11"}},
        {3600, {"2026-03-11"}},
        {-3 * 3600, {"2026-03-10"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        const ProgramGuide guide =
            programGuideFromJson(json, row.offset, utc("2026-03-12T00:00:00Z"));
        ASSERT_EQ(guide.programs.size(), 2);
        EXPECT_EQ(catchup::guideDays(guide.programs), row.days);  // this binary runs in UTC
    }
}

// ----- browser -------------------------------------------------------------------------------

CategoryModelPtr cat(const char* id, const char* title) {
    auto c = std::make_shared<CategoryModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    return c;
}

ChannelModelPtr chan(const char* id, const char* title, const char* category, bool archive) {
    auto c = std::make_shared<ChannelModel>();
    c->id = QLatin1String(id);
    c->title = QLatin1String(title);
    c->categoryId = QLatin1String(category);
    c->tvArchive = archive;
    return c;
}

TEST(ReplyBrowser, CategoriesWithArchivedChannelsNotHiddenAndMatchingTheFilter) {
    const QList<CategoryModelPtr> categories = {cat("recent", "Recently Viewed"),
                                                cat("all", "ALL"),
                                                cat("favorites", "Favorites"),
                                                cat("1", "News"),
                                                cat("2", "Sports"),
                                                cat("3", "Kids"),
                                                cat("4", "Business News")};
    const QList<ChannelModelPtr> channels = {chan("a", "A", "1", true), chan("b", "B", "1", true),
                                             chan("c", "C", "2", true), chan("d", "D", "3", false),
                                             chan("e", "E", "4", true), chan("f", "F", "1", false)};
    const QHash<QString, int> counts = reply::archiveCounts(channels);
    auto titles = [](const QList<CategoryModelPtr>& list) {
        QStringList out;
        for (const auto& c : list)
            out << c->title;
        return out;
    };
    struct Row {
        QStringList hidden;
        const char* filter;
        QStringList titles;
    } rows[] = {
        {{},
         "",
         {"News", "Sports", "Business News"}},  // no pseudo-categories, none without archive
        {{"2"}, "", {"News", "Business News"}},
        {{}, "NEWS", {"News", "Business News"}},
        {{}, "ws n", {}},
        {{"1", "4"}, "news", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.filter);
        EXPECT_EQ(titles(reply::shownCategories(categories, counts, row.hidden,
                                                QLatin1String(row.filter))),
                  row.titles);
    }
    EXPECT_EQ(counts.value("1"), 2);
    EXPECT_EQ(counts.value("3"), 0);
    const auto archived = reply::archivedChannelsOf(channels, "1");
    ASSERT_EQ(archived.size(), 2);
    EXPECT_EQ(archived[0]->id, "a");
    EXPECT_EQ(reply::filterChannels(archived, "b").size(), 1);
    EXPECT_EQ(reply::filterChannels(archived, "").size(), 2);
}

TEST(ReplyBrowser, ArrowMovesInTwoAndThreeColumnGrids) {
    namespace hid = kit::hid;
    struct Row {
        int columns;
        int count;
        int selected;
        quint32 key;
        int target;  // -1: nothing selected
    } rows[] = {
        // Five tiles in two columns.
        {2, 5, 2, hid::kDown, 4},
        {2, 5, 4, hid::kDown, -1},
        {2, 5, 4, hid::kUp, 2},
        {2, 5, 3, hid::kDown, -1},
        {2, 5, 1, hid::kRight, 2},  // the end of a line goes on to the next line
        {2, 5, 2, hid::kLeft, 1},
        {2, 5, 4, hid::kRight, -1},
        {2, 5, 0, hid::kLeft, -1},
        {2, 5, 0, hid::kUp, -1},
        {2, 5, -1, hid::kUp, 0},  // with nothing selected every arrow selects the first tile
        {2, 5, -1, hid::kLeft, 0},
        {2, 5, 9, hid::kDown, 0},  // a selection past the end counts as none
        {2, 0, -1, hid::kDown, -1},
        {2, 5, 1, hid::kEnter, -1},
        // Seven tiles in three columns.
        {3, 7, 1, hid::kDown, 4},
        {3, 7, 4, hid::kDown, -1},
        {3, 7, 3, hid::kDown, 6},
        {3, 7, 6, hid::kUp, 3},
        {3, 7, 2, hid::kRight, 3},
        {3, 7, 3, hid::kLeft, 2},
        {3, 7, -1, hid::kRight, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message()
                     << row.columns << " columns, " << row.count << " tiles, from " << row.selected
                     << " key " << std::hex << row.key);
        EXPECT_EQ(reply::gridMove(row.key, row.selected, row.count, row.columns), row.target);
    }
}

}  // namespace
}  // namespace vexaro
