/*
 * Produces synthetic IPTV provider responses as JSON or playlist bytes, computed from item indices
 * with no stored data: category lists, live, movie and series lists, movie and series details, a
 * programme guide, M3U playlists and TMDB-style credits. Each item is an index i from which its
 * id, category, name and other fields are derived. The *Index methods turn an id back into i, so a
 * detail or guide request agrees with the lists. Large deals a big set round-robin over numbered
 * categories; any other flavor uses the small named tables grouped by category, and Loose also
 * varies field types by index. JSON is streamed into a QByteArray by the Obj writer, and full
 * lists, the M3U playlist and long cast lists are memoized in a mutex-guarded cache keyed by
 * string.
 */
#include "catalogue.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace vexaro::services {

namespace {

// ---- a minimal JSON writer: the large lists are ~100 MB, QJsonDocument would triple that ----

void writeString(QByteArray& out, const QString& text) {
    // Escapes over the UTF-8 bytes, so multi-byte characters pass through unchanged: their bytes
    // are 0x80 or above and fall to the final append. Only quote, backslash and bytes below 0x20
    // are escaped.
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Writes one JSON object into a shared buffer. The constructor appends '{' and the destructor '}',
// so the object's scope is its extent. Members must be written while it lives, and a nested Obj on
// the same buffer must be destroyed before its parent writes the next key. That is why callers
// wrap nested objects in their own blocks and return the buffer only after the root's block ends.
// Keys are appended without escaping.
class Obj {
public:
    explicit Obj(QByteArray& out) : m_out(out) { m_out += '{'; }
    ~Obj() { m_out += '}'; }
    Obj& s(const char* key, const QString& value) {
        name(key);
        writeString(m_out, value);
        return *this;
    }
    Obj& n(const char* key, qint64 value) {
        name(key);
        m_out += QByteArray::number(value);
        return *this;
    }
    // A real as the providers' PHP writes it: a whole one keeps its ".0" (7.0, not 7).
    Obj& d(const char* key, double value) {
        name(key);
        // For example, 7.0 gives "7.0", 3.95 gives "3.95", and 2.5e15 lies outside the bound and
        // gives "2.5e+15" in 'g' form. The bound keeps the cast to qint64 well inside its range.
        if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
            m_out += QByteArray::number(qint64(value)) + ".0";
        else
            m_out += QByteArray::number(value, 'g', 6);
        return *this;
    }
    Obj& b(const char* key, bool value) {
        name(key);
        m_out += value ? "true" : "false";
        return *this;
    }
    Obj& null(const char* key) {
        name(key);
        m_out += "null";
        return *this;
    }
    // Appends json verbatim as the value. It must already be a complete JSON value, such as "[]"
    // or "[12]".
    Obj& raw(const char* key, const QByteArray& json) {
        name(key);
        m_out += json;
        return *this;
    }
    // Starts a nested value; the caller writes it right after.
    QByteArray& open(const char* key) {
        name(key);
        // The returned buffer is the one this Obj writes to, so the caller's value lands between
        // this key and the next member's comma.
        return m_out;
    }

private:
    // Puts a comma before every key but the first, so members can be chained without tracking
    // separators at the call site.
    void name(const char* key) {
        if (!m_first)
            m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += key;
        m_out += "\":";
    }
    QByteArray& m_out;
    bool m_first = true;
};

// Base64 of the UTF-8 text; used for the guide's title and description fields.
QString b64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// ---- the normal catalogue's names ----

const char* const kLiveCategories[] = {"News",  "Sports",      "Movies & Cinema", "Kids",
                                       "Music", "Documentary", "Adult XXX"};
// Row c holds the four channels of kLiveCategories[c], and channelName reads kChannels[i / 4][i %
// 4], so the row order must follow the category order. kMovies and kSeries below pair with their
// category tables the same way.
const char* const kChannels[][4] = {
    {"Vexaro News 24", "World Report", "Business Today", "Weather Now"},
    {"Sport One", "Football Live", "Tennis Channel", "Motor Racing TV"},
    {"Cinema Classic", "Action Max", "Family Movies", "Drama Gold"},
    {"Kids Cartoon", "Junior Stories", "Toon Planet", "Little Learners"},
    {"Hits Music TV", "Rock Arena", "Jazz Lounge", "Classic Vision"},
    {"Nature World", "History Lens", "Science Lab", "Travel Atlas"},
    {"Late Night One", "Late Night Two", "Midnight Blue", "After Dark"},
};
const char* const kVodCategories[] = {"Action",          "Comedy",      "Drama",
                                      "Science Fiction", "Documentary", "Adult XXX"};
// Besides the normal names, the Large movie names and the film titles in tmdbPersonCredits are
// drawn from these six rows of five.
const char* const kMovies[][5] = {
    {"Iron Harbor", "The Last Convoy", "Skyline Chase", "Night Runner", "Steel Horizon"},
    {"Weekend at Grandma's", "The Wrong Wedding", "Office Party", "Lucky Socks", "Two Left Feet"},
    {"Quiet River", "Letters from Lisbon", "The Long Winter", "Paper Crowns", "A House by the Sea"},
    {"Orbit Zero", "The Glass Planet", "Signal from Vega", "Time Harvest", "Neon Frontier"},
    {"Deep Blue Life", "Mountains of Fire", "The Honey Makers", "City of Bridges", "Wild Tundra"},
    {"Private Session", "Velvet Room", "Red Curtain", "Secret Hotel", "Desire Island"},
};
const char* const kSeriesCategories[] = {"Drama Series", "Comedy Series", "Crime", "Kids Series"};
const char* const kSeries[][2] = {
    {"The Crown Estate", "Harbor Lights"},
    {"Flat Share", "The Neighbours Next Door"},
    {"Cold Case Unit", "Shadow Precinct"},
    {"Space Pups", "Dino Friends"},
};
const char* const kShows[] = {
    "Morning Update",   "Headlines",      "Live Report",  "Evening Magazine", "Talk Tonight",
    "Match Highlights", "Studio Session", "Feature Film", "Documentary Hour", "Late Edition"};
const char* const kFirstNames[] = {"Alex", "Maria", "John", "Sofia",  "David",
                                   "Lena", "Omar",  "Nina", "Victor", "Clara"};
const char* const kLastNames[] = {"Stone",  "Rivera", "Hart",  "Novak", "Keller",
                                  "Moreau", "Adams",  "Silva", "Berg",  "Costa"};

// Each per-category count equals the column count of its name table. The normal totals are
// categories times these: 7 x 4 = 28 channels, 6 x 5 = 30 movies and 4 x 2 = 8 series.
constexpr int kNormalPerLiveCategory = 4;
constexpr int kNormalPerVodCategory = 5;
constexpr int kNormalPerSeriesCategory = 2;
// Large totals need not be multiples of the category counts, because Large items are dealt
// round-robin. For example, 200000 channels over 100 categories gives 2000 each.
constexpr int kLargeLive = 200000, kLargeMovies = 300000, kLargeSeries = 50000;
constexpr int kLargeLiveCategories = 100, kLargeVodCategories = 200, kLargeSeriesCategories = 60;
// Epoch seconds from which each item subtracts its own offset. This gives distinct "added" and
// "last_modified" values that fall as the index rises.
constexpr qint64 kAddedBase = 1700000000;

// Element count of a built-in array, as an int usable in constant expressions.
template <typename T, std::size_t N>
constexpr int count(const T (&)[N]) {
    return int(N);
}

// Accepts only a whole non-negative number with no surrounding whitespace. "101" gives 101, while
// "-5", "abc" and " 101" give nullopt. The trimmed comparison rejects padded ids whatever toInt
// makes of them.
std::optional<int> parseId(const QString& id) {
    bool ok = false;
    const int value = id.toInt(&ok);
    if (!ok || value < 0 || id.trimmed() != id)
        return std::nullopt;
    return value;
}

// Adds the provider's clock offset, then formats the result as UTC, giving the provider's local
// wall time with no zone. With offset 3600, an epoch at a whole UTC midnight prints with the time
// 01:00:00.
QString wallClock(qint64 epoch, qint64 offset) {
    return QDateTime::fromSecsSinceEpoch(epoch + offset, QTimeZone::utc())
        .toString("yyyy-MM-dd HH:mm:ss");
}

}  // namespace

Catalogue::Catalogue(Flavor flavor, QString baseUrl)
    : m_flavor(flavor), m_base(std::move(baseUrl)) {}

// Relative path only; callers prepend m_base. ("logo", "101") gives "/images/logo/101.png".
QString Catalogue::picturePath(const QString& kind, const QString& id) {
    return QStringLiteral("/images/%1/%2.png").arg(kind, id);
}

// ---- shape of the catalogue ----

int Catalogue::liveCategoryCount() const {
    // Normal counts come from the table sizes, so kLiveCategories and kChannels must grow
    // together.
    return m_flavor == Flavor::Large ? kLargeLiveCategories : count(kLiveCategories);
}
int Catalogue::vodCategoryCount() const {
    return m_flavor == Flavor::Large ? kLargeVodCategories : count(kVodCategories);
}
int Catalogue::seriesCategoryCount() const {
    return m_flavor == Flavor::Large ? kLargeSeriesCategories : count(kSeriesCategories);
}
int Catalogue::liveCount() const {
    // A normal total is categories times per-category. This is what lets liveCategoryOf and
    // channelName divide by kNormalPerLiveCategory.
    return m_flavor == Flavor::Large ? kLargeLive : liveCategoryCount() * kNormalPerLiveCategory;
}
int Catalogue::movieCount() const {
    return m_flavor == Flavor::Large ? kLargeMovies : vodCategoryCount() * kNormalPerVodCategory;
}
int Catalogue::seriesCount() const {
    return m_flavor == Flavor::Large ? kLargeSeries
                                     : seriesCategoryCount() * kNormalPerSeriesCategory;
}

// The normal catalogue lists each category's items together; the large one deals them round.
int Catalogue::liveCategoryOf(int i) const {
    // Large deals items round-robin: item 205 goes to live category 205 % 100 = 5. Normal groups
    // them: item 9 goes to 9 / 4 = 2, "Movies & Cinema". When filtering by category, list() walks
    // the same layouts.
    return m_flavor == Flavor::Large ? i % kLargeLiveCategories : i / kNormalPerLiveCategory;
}
int Catalogue::movieCategoryOf(int i) const {
    return m_flavor == Flavor::Large ? i % kLargeVodCategories : i / kNormalPerVodCategory;
}
int Catalogue::seriesCategoryOf(int i) const {
    return m_flavor == Flavor::Large ? i % kLargeSeriesCategories : i / kNormalPerSeriesCategory;
}

// Category ids are 1-based and offset by kind, so kinds never share an id. Normal ids are live
// 1..7, VOD 10..15 and series 20..23. Large ids are live 1..100, VOD 1001..1200 and series
// 2001..2060. categoryIndex reverses them by subtracting the first id.
QString Catalogue::liveCategoryId(int c) const { return QString::number(1 + c); }
QString Catalogue::vodCategoryId(int c) const {
    return QString::number((m_flavor == Flavor::Large ? 1001 : 10) + c);
}
QString Catalogue::seriesCategoryId(int c) const {
    return QString::number((m_flavor == Flavor::Large ? 2001 : 20) + c);
}

// The last category of each kind in the large catalogue is an adult one, as in the normal one.
QString Catalogue::liveCategoryName(int c) const {
    // Large names are zero-padded to three digits: c = 4 gives "Live Group 005", and c = 99 gives
    // "Adult XXX". writeChannel and writeMovie mark an item adult when its category name contains
    // "XXX".
    if (m_flavor != Flavor::Large)
        return kLiveCategories[c];
    return c == kLargeLiveCategories - 1
               ? QStringLiteral("Adult XXX")
               : QStringLiteral("Live Group %1").arg(c + 1, 3, 10, QChar('0'));
}
QString Catalogue::vodCategoryName(int c) const {
    if (m_flavor != Flavor::Large)
        return kVodCategories[c];
    return c == kLargeVodCategories - 1
               ? QStringLiteral("Adult XXX")
               : QStringLiteral("Movie Genre %1").arg(c + 1, 3, 10, QChar('0'));
}
QString Catalogue::seriesCategoryName(int c) const {
    if (m_flavor != Flavor::Large)
        return kSeriesCategories[c];
    // Series have no adult category in either flavor. c = 4 gives "Series Genre 05".
    return QStringLiteral("Series Genre %1").arg(c + 1, 2, 10, QChar('0'));
}

QString Catalogue::channelName(int i) const {
    // Large names number from 1, so item 0 is "Channel 1".
    if (m_flavor == Flavor::Large)
        return QStringLiteral("Channel %1").arg(i + 1);
    return kChannels[i / kNormalPerLiveCategory][i % kNormalPerLiveCategory];
}
QString Catalogue::movieName(int i) const {
    // Large names cycle through the table and append the 1-based number. For i = 7 this picks
    // kMovies[7 % 6][(7 / 6) % 5] = kMovies[1][1], giving "The Wrong Wedding 8".
    if (m_flavor == Flavor::Large)
        return QStringLiteral("%1 %2").arg(kMovies[i % 6][(i / 6) % 5]).arg(i + 1);
    return kMovies[i / kNormalPerVodCategory][i % kNormalPerVodCategory];
}
QString Catalogue::seriesName(int i) const {
    // For i = 5 this picks kSeries[5 % 4][(5 / 4) % 2] = kSeries[1][1], giving "The Neighbours
    // Next Door 6".
    if (m_flavor == Flavor::Large)
        return QStringLiteral("%1 %2").arg(kSeries[i % 4][(i / 4) % 2]).arg(i + 1);
    return kSeries[i / kNormalPerSeriesCategory][i % kNormalPerSeriesCategory];
}

// Ids are a base plus the index. Normal: channels 101..128, movies 1001..1030, series 501..508.
// Large: channels 1..200000, movies 1000001..1300000, series 2000001..2050000. The *Index methods
// subtract the same base.
int Catalogue::channelId(int i) const { return (m_flavor == Flavor::Large ? 1 : 101) + i; }
int Catalogue::movieId(int i) const { return (m_flavor == Flavor::Large ? 1000001 : 1001) + i; }
int Catalogue::seriesId(int i) const { return (m_flavor == Flavor::Large ? 2000001 : 501) + i; }
// Keyed on the index, not the id: even-indexed channels have an archive in every flavor.
bool Catalogue::hasArchive(int i) const { return i % 2 == 0; }

// Normal series have 1 to 3 seasons and 3 to 5 episodes per season. Large ones always have 2
// seasons of 3.
int Catalogue::seasonsOf(int series) const {
    return m_flavor == Flavor::Large ? 2 : 1 + series % 3;
}
int Catalogue::episodesOf(int series, int season) const {
    return m_flavor == Flavor::Large ? 3 : 3 + (series + season) % 3;
}
// Packs the three numbers into decimal digits. Series 1, season 1, episode 3 in the normal flavor
// gives 50000 + 100 + 10 + 3 = 50113. Decoding in hasEpisode relies on season and episode staying
// single digits; seasonsOf and episodesOf keep them at most 3 and 5.
int Catalogue::episodeId(int series, int season, int episode) const {
    return (m_flavor == Flavor::Large ? 10000000 : 50000) + series * 100 + season * 10 + episode;
}

// Inverts channelId and bounds the result. Normal id "101" gives index 0, "128" gives 27, and
// "129" gives nullopt.
std::optional<int> Catalogue::channelIndex(const QString& id) const {
    auto v = parseId(id);
    if (!v)
        return std::nullopt;
    const int i = *v - channelId(0);
    return i >= 0 && i < liveCount() ? std::optional<int>(i) : std::nullopt;
}
std::optional<int> Catalogue::movieIndex(const QString& id) const {
    auto v = parseId(id);
    if (!v)
        return std::nullopt;
    const int i = *v - movieId(0);
    return i >= 0 && i < movieCount() ? std::optional<int>(i) : std::nullopt;
}
std::optional<int> Catalogue::seriesIndex(const QString& id) const {
    auto v = parseId(id);
    if (!v)
        return std::nullopt;
    const int i = *v - seriesId(0);
    return i >= 0 && i < seriesCount() ? std::optional<int>(i) : std::nullopt;
}

bool Catalogue::hasChannel(const QString& id) const { return channelIndex(id).has_value(); }

// Uses the same rule as the lists and the M3U: a movie with index % 5 == 4 is mkv. An unknown id
// gives an empty string.
QString Catalogue::movieExtension(const QString& id) const {
    const auto index = movieIndex(id);
    if (!index)
        return {};
    return *index % 5 == 4 ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

bool Catalogue::catchUpFits(const QString& streamId, const QString& start, int minutes,
                            qint64 nowUtc, qint64 clockOffset) const {
    const auto index = channelIndex(streamId);
    // The start must read "yyyy-MM-dd:HH-mm": sixteen characters with a colon at position 10, on a
    // channel that has an archive.
    if (!index || !hasArchive(*index) || start.size() != 16 || start[10] != ':')
        return false;
    // The text is the provider's wall time. It is read as if UTC, then shifted back by clockOffset
    // below.
    const QDateTime wall(QDate::fromString(start.left(10), "yyyy-MM-dd"),
                         QTime::fromString(start.mid(11), "HH-mm"), QTimeZone::utc());
    if (!wall.isValid())
        return false;
    // The guide's programmes are whole UTC hours from two days back (see guide()).
    const qint64 begins = wall.toSecsSinceEpoch() - clockOffset;
    // Example: now 1700003000 lies in hour 472223, so oldest is 472174 * 3600 = 1699826400.
    const qint64 oldest = (nowUtc / 3600 - 49) * 3600;
    // Four conditions must hold: the start is a whole hour, it is no earlier than oldest, its hour
    // has ended by now, and the length is exactly 60 minutes. With clockOffset 3600, a wall time
    // reading as 1699999200 gives begins 1699995600. That is a whole hour ending at 1699999200,
    // before now 1700003000, so it fits.
    return begins % 3600 == 0 && begins >= oldest && begins + 3600 <= nowUtc && minutes == 60;
}
bool Catalogue::hasMovie(const QString& id) const { return movieIndex(id).has_value(); }
bool Catalogue::hasEpisode(const QString& id) const {
    auto v = parseId(id);
    if (!v)
        return false;
    // Reverses episodeId. "50113" gives rest 113, so series 1, season 1, episode 3; seasonsOf(1)
    // is 2 and episodesOf(1, 1) is 5, so it exists. "50214" decodes to episode 4 of season 1 of
    // series 2, which has only 3, so it does not.
    const int rest = *v - episodeId(0, 0, 0);
    const int series = rest / 100, season = (rest / 10) % 10, episode = rest % 10;
    return rest >= 0 && series < seriesCount() && season >= 1 && season <= seasonsOf(series) &&
           episode >= 1 && episode <= episodesOf(series, season);
}

// ---- lists ----

QByteArray Catalogue::cached(const QString& key, const std::function<QByteArray()>& build) const {
    {
        // Looks up under the lock but builds outside it, so a slow build does not hold the mutex.
        // Two callers missing the same key at once will both build. The builders are
        // deterministic, so either result is the same bytes.
        QMutexLocker lock(&m_mutex);
        if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
            return *it;
    }
    QByteArray built = build();
    QMutexLocker lock(&m_mutex);
    m_cache.insert(key, built);
    return built;
}

// The three category lists share this writer, passing member-function pointers for the id and the
// name.
QByteArray Catalogue::categories(int n, QString (Catalogue::*id)(int) const,
                                 QString (Catalogue::*name)(int) const) const {
    QByteArray out = "[";
    for (int c = 0; c < n; ++c) {
        if (c)
            out += ',';
        Obj o(out);
        // Loose turns every odd category's id into a number ("2" becomes 2) and writes parent_id
        // as text. The other flavors write text ids and a numeric parent_id.
        if (m_flavor == Flavor::Loose && c % 2 == 1)
            o.n("category_id", (this->*id)(c).toLongLong());  // a number where text is usual
        else
            o.s("category_id", (this->*id)(c));
        o.s("category_name", (this->*name)(c));
        if (m_flavor == Flavor::Loose)
            o.s("parent_id", "0");
        else
            o.n("parent_id", 0);
    }
    out += ']';
    return out;
}

QByteArray Catalogue::liveCategories() const {
    // Categories take no arguments, so one fixed key per kind suffices.
    return cached("live-categories", [this] {
        return categories(liveCategoryCount(), &Catalogue::liveCategoryId,
                          &Catalogue::liveCategoryName);
    });
}
QByteArray Catalogue::vodCategories() const {
    return cached("vod-categories", [this] {
        return categories(vodCategoryCount(), &Catalogue::vodCategoryId,
                          &Catalogue::vodCategoryName);
    });
}
QByteArray Catalogue::seriesCategories() const {
    return cached("series-categories", [this] {
        return categories(seriesCategoryCount(), &Catalogue::seriesCategoryId,
                          &Catalogue::seriesCategoryName);
    });
}

// Normal item 0 gives id 101 in category "1", added 1700000000, tv_archive 1 and duration 3. Loose
// item 3 gets the numeric name 2003, numeric stream_id 104, added "N/A", category_id 1 as a
// number, and tv_archive 0.
void Catalogue::writeChannel(QByteArray& out, int i) const {
    const int id = channelId(i);
    const int c = liveCategoryOf(i);
    const bool loose = m_flavor == Flavor::Loose;
    // Adult status follows the category. In the normal tables, channels 24 to 27, under "Adult
    // XXX", are adult.
    const bool adult = liveCategoryName(c).contains("XXX");
    Obj o(out);
    o.n("num", i + 1);
    if (loose && i % 7 == 3)
        o.n("name", 2000 + i);  // a number as the name
    else
        o.s("name", channelName(i));
    o.s("stream_type", "live");
    if (loose && i % 2 == 0)
        o.s("stream_id", QString::number(id));
    else
        o.n("stream_id", id);
    if (loose && i % 5 == 1)
        o.null("stream_icon");
    else
        o.s("stream_icon", m_base + picturePath("logo", QString::number(id)));
    o.s("epg_channel_id", QStringLiteral("ch%1.local").arg(id));
    o.s("added",
        loose && i % 3 == 0 ? QStringLiteral("N/A") : QString::number(kAddedBase - i * 3600LL));
    o.s("is_adult", adult ? "1" : "0");
    if (loose && i % 2 == 1)
        o.n("category_id", liveCategoryId(c).toLongLong());
    else
        o.s("category_id", liveCategoryId(c));
    // category_ids is always a one-element numeric array, whatever type category_id took above.
    o.raw("category_ids", "[" + liveCategoryId(c).toLatin1() + "]");
    o.s("custom_sid", "");
    if (loose && hasArchive(i))
        o.s("tv_archive", "1");  // text: readers that want the number see no archive
    else
        o.n("tv_archive", hasArchive(i) ? 1 : 0);
    o.s("direct_source", "");
    o.n("tv_archive_duration", hasArchive(i) ? 3 : 0);
}

void Catalogue::writeMovie(QByteArray& out, int i) const {
    const int id = movieId(i);
    const int c = movieCategoryOf(i);
    const bool loose = m_flavor == Flavor::Loose;
    // Ratings run from 5.0 to 9.4 in steps of 0.1. For i = 2, 74 % 45 = 29 gives 7.9, and
    // rating_5based 3.95. Loose writes the rating as "N/A" when i % 4 == 1 and as a number when i
    // % 4 == 2. Elsewhere it is text with one decimal.
    const double rating = 5.0 + (i * 37 % 45) / 10.0;
    Obj o(out);
    o.n("num", i + 1);
    if (loose && i % 9 == 4)
        o.n("name", 1984);
    else
        o.s("name", movieName(i));
    o.s("stream_type", "movie");
    if (loose && i % 2 == 0)
        o.s("stream_id", QString::number(id));
    else
        o.n("stream_id", id);
    o.s("stream_icon", m_base + picturePath("poster", "movie-" + QString::number(id)));
    if (loose && i % 4 == 1)
        o.s("rating", "N/A");
    else if (loose && i % 4 == 2)
        o.d("rating", rating);
    else
        o.s("rating", QString::number(rating, 'f', 1));
    // Always a number written via d(), so 2.5 prints as "2.5" and 4.0 as "4.0".
    o.d("rating_5based", rating / 2);
    if (loose && i % 3 == 0)
        o.s("added", "");
    else
        o.s("added", QString::number(kAddedBase - i * 7200LL));
    o.s("is_adult", vodCategoryName(c).contains("XXX") ? "1" : "0");
    if (loose && i % 2 == 1)
        o.n("category_id", vodCategoryId(c).toLongLong());
    else
        o.s("category_id", vodCategoryId(c));
    o.raw("category_ids", "[" + vodCategoryId(c).toLatin1() + "]");
    // Loose sends null for every sixth movie. Otherwise the extension follows the same index % 5
    // == 4 rule as movieExtension.
    if (loose && i % 6 == 5)
        o.null("container_extension");
    else
        o.s("container_extension", i % 5 == 4 ? "mkv" : "mp4");
    o.s("custom_sid", "");
    o.s("direct_source", "");
    // Normal tmdb ids are 550 + 11 i, the same numbers tmdbPersonCredits produces, and vodInfo
    // repeats the formula. Loose writes even items' tmdb as a number. Others get text, empty when
    // i % 8 == 7.
    const int tmdb = (m_flavor == Flavor::Large ? 100000 : 550) + i * 11;
    if (loose && i % 2 == 0)
        o.n("tmdb", tmdb);
    else
        o.s("tmdb", i % 8 == 7 ? QString() : QString::number(tmdb));
    // The trailer key is "vx" plus the id padded to nine digits: id 1001 gives "vx000001001". It
    // is empty when i % 3 == 2, matching vodInfo.
    o.s("trailer", i % 3 == 2 ? QString() : QStringLiteral("vx%1").arg(id, 9, 10, QChar('0')));
}

void Catalogue::writeSeries(QByteArray& out, int i) const {
    const int id = seriesId(i);
    const int c = seriesCategoryOf(i);
    const bool loose = m_flavor == Flavor::Loose;
    // Ratings run from 6.0 to 9.4; i = 1 gives 6.0 + 23 / 10 = 8.3. seriesInfo repeats this and
    // the plot, cast, director and date formulas, so list and details agree.
    const double rating = 6.0 + (i * 23 % 35) / 10.0;
    Obj o(out);
    o.n("num", i + 1);
    o.s("name", seriesName(i));
    // In Loose, even items send series_id as text, last_modified is "N/A" when i % 3 == 1, and odd
    // items send rating as a number.
    if (loose && i % 2 == 0)
        o.s("series_id", QString::number(id));
    else
        o.n("series_id", id);
    o.s("cover", m_base + picturePath("poster", "series-" + QString::number(id)));
    o.s("plot", QStringLiteral("%1 follows its characters through %2 seasons.")
                    .arg(seriesName(i))
                    .arg(seasonsOf(i)));
    o.s("cast", QStringLiteral("%1 %2, %3 %4")
                    .arg(kFirstNames[i % 10], kLastNames[(i + 3) % 10], kFirstNames[(i + 5) % 10],
                         kLastNames[(i + 7) % 10]));
    o.s("director",
        QStringLiteral("%1 %2").arg(kFirstNames[(i + 2) % 10], kLastNames[(i + 1) % 10]));
    o.s("genre", seriesCategoryName(c));
    // The month is 1 + i % 9 after a literal 0, so it always has two digits. The year is 2010 + i
    // % 14.
    o.s("releaseDate", QStringLiteral("%1-0%2-15").arg(2010 + i % 14).arg(1 + i % 9));
    o.s("last_modified",
        loose && i % 3 == 1 ? QStringLiteral("N/A") : QString::number(kAddedBase - i * 5400LL));
    if (loose && i % 2 == 1)
        o.d("rating", rating);
    else
        o.s("rating", QString::number(rating, 'f', 1));
    o.d("rating_5based", rating / 2);
    // Loose sends an empty string where the others send a one-element array of URLs.
    if (loose)
        o.s("backdrop_path", "");
    else
        o.raw("backdrop_path",
              "[\"" + (m_base + picturePath("backdrop", "series-" + QString::number(id))).toUtf8() +
                  "\"]");
    o.s("youtube_trailer", i % 2 ? QString() : QStringLiteral("vs%1").arg(id, 9, 10, QChar('0')));
    o.s("tmdb", QString::number((m_flavor == Flavor::Large ? 500000 : 1400) + i * 13));
    o.s("episode_run_time", "45");
    // Unlike the other lists, series always carry category_id as text, even in Loose.
    o.s("category_id", seriesCategoryId(c));
    o.raw("category_ids", "[" + seriesCategoryId(c).toLatin1() + "]");
}

namespace {

// Writes "[item,item,...]" for the indices of one category or of all.
template <typename Write>
QByteArray list(int total, int categories, bool roundRobin, int perCategory, const QString& wanted,
                int wantedIndex, Write write) {
    QByteArray out = "[";
    bool first = true;
    auto add = [&](int i) {
        if (!first)
            out += ',';
        first = false;
        write(out, i);
    };
    // An empty filter means all items, reserving about 360 bytes each. A filter that is not a
    // number, or names no known category, gives "[]".
    if (wanted.isEmpty()) {
        out.reserve(qsizetype(total) * 360);
        for (int i = 0; i < total; ++i)
            add(i);
    } else if (wantedIndex >= 0 && wantedIndex < categories) {
        // Round-robin walks every categories-th item from the category index: Large live category
        // id "6" is index 5 and yields items 5, 105, 205 and so on. Grouped layouts take the
        // contiguous run, clipped to total: normal movie category index 2 yields items 10 to 14.
        if (roundRobin)
            for (int i = wantedIndex; i < total; i += categories)
                add(i);
        else
            for (int i = wantedIndex * perCategory;
                 i < (wantedIndex + 1) * perCategory && i < total; ++i)
                add(i);
    }
    out += ']';
    return out;
}

// Turns a category id into its index, so "12" with first id 10 gives 2. A non-number gives -1,
// which list() treats as no category.
int categoryIndex(const QString& wanted, int firstId) {
    bool ok = false;
    const int v = wanted.toInt(&ok);
    return ok ? v - firstId : -1;
}

}  // namespace

QByteArray Catalogue::liveStreams(const QString& categoryId) const {
    auto build = [this, categoryId] {
        return list(liveCount(), liveCategoryCount(), m_flavor == Flavor::Large,
                    kNormalPerLiveCategory, categoryId,
                    categoryIndex(categoryId, liveCategoryId(0).toInt()),
                    [this](QByteArray& out, int i) { writeChannel(out, i); });
    };
    // Only the unfiltered list is cached. A filtered one is rebuilt on every call.
    return categoryId.isEmpty() ? cached("live-streams", build) : build();
}

QByteArray Catalogue::vodStreams(const QString& categoryId) const {
    auto build = [this, categoryId] {
        return list(movieCount(), vodCategoryCount(), m_flavor == Flavor::Large,
                    kNormalPerVodCategory, categoryId,
                    categoryIndex(categoryId, vodCategoryId(0).toInt()),
                    [this](QByteArray& out, int i) { writeMovie(out, i); });
    };
    return categoryId.isEmpty() ? cached("vod-streams", build) : build();
}

QByteArray Catalogue::seriesList(const QString& categoryId) const {
    auto build = [this, categoryId] {
        return list(seriesCount(), seriesCategoryCount(), m_flavor == Flavor::Large,
                    kNormalPerSeriesCategory, categoryId,
                    categoryIndex(categoryId, seriesCategoryId(0).toInt()),
                    [this](QByteArray& out, int i) { writeSeries(out, i); });
    };
    return categoryId.isEmpty() ? cached("series", build) : build();
}

// ---- details ----

std::optional<QByteArray> Catalogue::vodInfo(const QString& id) const {
    // An unknown id gives nullopt rather than an empty object.
    const auto index = movieIndex(id);
    if (!index)
        return std::nullopt;
    const int i = *index;
    const int mid = movieId(i);
    const bool loose = m_flavor == Flavor::Loose;
    QByteArray out;
    {
        // This block closes the root object's brace before out is returned.
        Obj root(out);
        // Loose gives every even-indexed movie an empty-array info, while still sending
        // movie_data.
        if (loose && i % 2 == 0) {
            root.raw("info", "[]");  // what some providers send for a title without details
        } else {
            // The nested Obj is destroyed at the end of this branch, which closes info before
            // movie_data is opened.
            QByteArray& info = root.open("info");
            Obj o(info);
            o.s("tmdb_id", QString::number((m_flavor == Flavor::Large ? 100000 : 550) + i * 11));
            o.s("name", movieName(i));
            o.s("o_name", movieName(i));
            o.s("cover_big", m_base + picturePath("poster", "movie-" + QString::number(mid)));
            o.s("movie_image", m_base + picturePath("poster", "movie-" + QString::number(mid)));
            o.s("releasedate", QStringLiteral("%1-0%2-01").arg(1995 + i % 29).arg(1 + i % 9));
            o.s("youtube_trailer",
                i % 3 == 2 ? QString() : QStringLiteral("vx%1").arg(mid, 9, 10, QChar('0')));
            o.s("director",
                QStringLiteral("%1 %2").arg(kFirstNames[i % 10], kLastNames[(i + 4) % 10]));
            o.s("actors", QStringLiteral("%1 %2, %3 %4")
                              .arg(kFirstNames[(i + 1) % 10], kLastNames[(i + 2) % 10],
                                   kFirstNames[(i + 6) % 10], kLastNames[(i + 8) % 10]));
            o.s("cast",
                QStringLiteral("%1 %2").arg(kFirstNames[(i + 1) % 10], kLastNames[(i + 2) % 10]));
            o.s("description",
                QStringLiteral("%1: a story told in a hundred minutes.").arg(movieName(i)));
            o.s("plot", QStringLiteral("%1: a story told in a hundred minutes.").arg(movieName(i)));
            o.s("age", "12");
            o.s("country", "Nowhere");
            o.s("genre", vodCategoryName(movieCategoryOf(i)));
            o.raw("backdrop_path",
                  "[\"" +
                      (m_base + picturePath("backdrop", "movie-" + QString::number(mid))).toUtf8() +
                      "\"]");
            // Loose sends duration_secs as "N/A" text. The duration text stays "01:40:00", which
            // matches 6000 seconds.
            if (loose)
                o.s("duration_secs", "N/A");
            else
                o.n("duration_secs", 6000);
            o.s("duration", "01:40:00");
            // Info always carries the rating as one-decimal text, even in Loose, using the same
            // formula as writeMovie.
            o.s("rating", QString::number(5.0 + (i * 37 % 45) / 10.0, 'f', 1));
        }
        // movie_data repeats the list's id, added time, category and extension for the same index.
        QByteArray& data = root.open("movie_data");
        Obj m(data);
        m.n("stream_id", mid);
        m.s("name", movieName(i));
        m.s("added", QString::number(kAddedBase - i * 7200LL));
        m.s("category_id", vodCategoryId(movieCategoryOf(i)));
        m.s("container_extension", i % 5 == 4 ? "mkv" : "mp4");
        m.s("custom_sid", "");
        m.s("direct_source", "");
    }
    return out;
}

std::optional<QByteArray> Catalogue::seriesInfo(const QString& id, bool withEpisodes) const {
    // An unknown id gives nullopt. withEpisodes adds an episodes member after seasons and info.
    const auto index = seriesIndex(id);
    if (!index)
        return std::nullopt;
    const int i = *index;
    const int sid = seriesId(i);
    const bool loose = m_flavor == Flavor::Loose;
    const QString cover = m_base + picturePath("poster", "series-" + QString::number(sid));
    QByteArray out;
    {
        Obj root(out);
        QByteArray& seasons = root.open("seasons");
        seasons += '[';
        for (int k = 1; k <= seasonsOf(i); ++k) {
            if (k > 1)
                seasons += ',';
            Obj s(seasons);
            // The air year is 2010 + i % 10 + k, so later seasons air a year apart.
            s.s("air_date", QStringLiteral("%1-09-01").arg(2010 + i % 10 + k));
            s.n("episode_count", episodesOf(i, k));
            // Season ids are the series id times ten plus the season number: series 501, season 2
            // gives 5012.
            s.n("id", sid * 10 + k);
            s.s("name", QStringLiteral("Season %1").arg(k));
            s.s("overview", "");
            if (loose)
                s.s("season_number", QString::number(k));
            else
                s.n("season_number", k);
            s.s("cover", cover);
            s.s("cover_big", cover);
        }
        seasons += ']';

        QByteArray& info = root.open("info");
        {
            // This block must close info before the episodes key is written. Without it, episodes
            // would land inside the info object.
            Obj o(info);
            o.s("name", seriesName(i));
            o.s("cover", cover);
            o.s("plot", QStringLiteral("%1 follows its characters through %2 seasons.")
                            .arg(seriesName(i))
                            .arg(seasonsOf(i)));
            o.s("cast", QStringLiteral("%1 %2, %3 %4")
                            .arg(kFirstNames[i % 10], kLastNames[(i + 3) % 10],
                                 kFirstNames[(i + 5) % 10], kLastNames[(i + 7) % 10]));
            o.s("director",
                QStringLiteral("%1 %2").arg(kFirstNames[(i + 2) % 10], kLastNames[(i + 1) % 10]));
            o.s("genre", seriesCategoryName(seriesCategoryOf(i)));
            o.s("releaseDate", QStringLiteral("%1-0%2-15").arg(2010 + i % 14).arg(1 + i % 9));
            o.s("last_modified", QString::number(kAddedBase - i * 5400LL));
            o.s("rating", QString::number(6.0 + (i * 23 % 35) / 10.0, 'f', 1));
            o.raw(
                "backdrop_path",
                "[\"" +
                    (m_base + picturePath("backdrop", "series-" + QString::number(sid))).toUtf8() +
                    "\"]");
            o.s("youtube_trailer",
                i % 2 ? QString() : QStringLiteral("vs%1").arg(sid, 9, 10, QChar('0')));
            o.s("episode_run_time", "45");
            o.s("category_id", seriesCategoryId(seriesCategoryOf(i)));
        }

        if (withEpisodes) {
            // Loose providers send the episodes as a list of lists instead of a map by season.
            const bool asLists = loose && i % 2 == 1;
            QByteArray& episodes = root.open("episodes");
            // Map keys are season numbers as text ("1", "2" and so on). In the list-of-lists form,
            // the position alone carries the season.
            episodes += asLists ? '[' : '{';
            for (int k = 1; k <= seasonsOf(i); ++k) {
                if (k > 1)
                    episodes += ',';
                if (!asLists)
                    episodes += "\"" + QByteArray::number(k) + "\":";
                episodes += '[';
                for (int e = 1; e <= episodesOf(i, k); ++e) {
                    if (e > 1)
                        episodes += ',';
                    const int eid = episodeId(i, k, e);
                    Obj ep(episodes);
                    ep.s("id", QString::number(eid));
                    ep.n("episode_num", e);
                    ep.s("title", QStringLiteral("%1 - S%2E%3 - Chapter %4")
                                      .arg(seriesName(i))
                                      .arg(k, 2, 10, QChar('0'))
                                      .arg(e, 2, 10, QChar('0'))
                                      .arg(e));
                    ep.s("container_extension", "mp4");
                    // In Loose, the second episode of each season has an empty-array info.
                    if (loose && e == 2) {
                        ep.raw("info", "[]");
                    } else {
                        QByteArray& epInfo = ep.open("info");
                        Obj in(epInfo);
                        in.s("movie_image",
                             m_base + picturePath("poster", "episode-" + QString::number(eid)));
                        in.s("overview", QStringLiteral("Chapter %1 of season %2.").arg(e).arg(k));
                        in.s("plot", QStringLiteral("Chapter %1 of season %2.").arg(e).arg(k));
                        in.n("duration_secs", 2700);
                        in.s("duration", "00:45:00");
                        in.s("releasedate", QStringLiteral("%1-09-%2")
                                                .arg(2010 + i % 10 + k)
                                                .arg(e, 2, 10, QChar('0')));
                        in.d("rating", 7.5);
                    }
                    ep.s("custom_sid", "");
                    // The added time falls by the episode id: id 50113 gives 1700000000 - 50113 =
                    // 1699949887.
                    ep.s("added", QString::number(kAddedBase - eid));
                    if (loose)
                        ep.s("season", QString::number(k));
                    else
                        ep.n("season", k);
                    ep.s("direct_source", "");
                }
                episodes += ']';
            }
            episodes += asLists ? ']' : '}';
        }
    }
    return out;
}

// ---- programme guide ----

std::optional<QByteArray> Catalogue::guide(const QString& streamId, qint64 nowUtc,
                                           qint64 clockOffset) const {
    const auto index = channelIndex(streamId);
    if (!index)
        return std::nullopt;
    const int i = *index;
    const bool loose = m_flavor == Flavor::Loose;
    // Hour-long programmes from two days back to a day ahead, aligned to whole hours.
    const qint64 firstStart = (nowUtc / 3600 - 48) * 3600;
    QByteArray out;
    {
        Obj root(out);
        QByteArray& listings = root.open("epg_listings");
        listings += '[';
        // Covers 72 hours from firstStart: 48 past hours, the current one and 23 ahead. With now
        // 1700003000 the current hour is 472223, so the first slot starts at 472175 * 3600 =
        // 1699830000.
        for (int h = 0; h < 72; ++h) {
            if (h)
                listings += ',';
            const qint64 start = firstStart + h * 3600LL;
            const qint64 stop = start + 3600;
            const qint64 slot = start / 3600;
            // The show rotates with the UTC hour and the channel. Slot 472223 on index 0 gives
            // 472223 % 10 = 3, "Evening Magazine", and the next channel index is one show ahead.
            const QString show = kShows[(slot + i) % count(kShows)];
            Obj o(listings);
            if (loose)
                o.n("id", slot * 1000 + i);
            else
                o.s("id", QString::number(slot * 1000 + i));
            // epg_id is the channel's stream id, and channel_id matches epg_channel_id in
            // writeChannel.
            o.s("epg_id", QString::number(channelId(i)));
            o.s("title", b64(QStringLiteral("%1 on %2").arg(show, channelName(i))));
            o.s("lang", "en");
            // start and end are wall times shifted by clockOffset, while the timestamps below stay
            // in UTC epoch seconds. catchUpFits undoes the same offset.
            o.s("start", wallClock(start, clockOffset));
            o.s("end", wallClock(stop, clockOffset));
            // The programme number (slot % 24) + 1 counts UTC hours, so it runs from 1 to 24.
            o.s("description",
                b64(QStringLiteral("%1: programme %2 of the day.").arg(show).arg((slot % 24) + 1)));
            o.s("channel_id", QStringLiteral("ch%1.local").arg(channelId(i)));
            o.s("start_timestamp", QString::number(start));
            o.s("stop_timestamp", QString::number(stop));
            // Only the listing whose hour holds now is marked as playing.
            o.n("now_playing", start <= nowUtc && nowUtc < stop ? 1 : 0);
            // Only ended programmes on archive channels are marked archived. Loose writes the flag
            // as text.
            const bool archived = hasArchive(i) && stop <= nowUtc;
            if (loose)
                o.s("has_archive", archived ? "1" : "0");
            else
                o.n("has_archive", archived ? 1 : 0);
        }
        listings += ']';
    }
    return out;
}

// ---- M3U ----

QByteArray Catalogue::m3u(const Account& account, bool extended) const {
    // The key holds the mode and the credentials because both appear in the bytes, so each account
    // and mode gets its own entry.
    const QString key =
        QStringLiteral("m3u:%1:%2:%3").arg(extended).arg(account.username, account.password);
    return cached(key, [this, account, extended] {
        // Percent-encoding keeps a '/' or other reserved character in the credentials from
        // changing the URL path.
        const QByteArray user = QUrl::toPercentEncoding(account.username);
        const QByteArray pass = QUrl::toPercentEncoding(account.password);
        const QByteArray base = m_base.toUtf8();
        QByteArray out = "#EXTM3U\n";
        // Large playlists reserve 200 MiB up front and normal ones 16 KiB.
        out.reserve(m_flavor == Flavor::Large ? 200 << 20 : 16 << 10);
        auto entry = [&](const QString& tvgId, const QString& name, const QString& logo,
                         const QString& group, const QByteArray& url) {
            // The plain form is just the name after "#EXTINF:-1," followed by the URL. The
            // extended form adds tvg-id, tvg-name, tvg-logo and group-title.
            if (!extended) {
                out += "#EXTINF:-1," + name.toUtf8() + "\n" + url + "\n";
                return;
            }
            out += "#EXTINF:-1 tvg-id=\"" + tvgId.toUtf8() + "\" tvg-name=\"" + name.toUtf8() +
                   "\" tvg-logo=\"" + logo.toUtf8() + "\" group-title=\"" + group.toUtf8() + "\"," +
                   name.toUtf8() + "\n" + url + "\n";
        };
        // Channel URLs take the form base/live/user/pass/id.ts, and tvg-id matches the guide's
        // channel_id.
        for (int i = 0; i < liveCount(); ++i) {
            const QString id = QString::number(channelId(i));
            entry("ch" + id + ".local", channelName(i), m_base + picturePath("logo", id),
                  liveCategoryName(liveCategoryOf(i)),
                  base + "/live/" + user + "/" + pass + "/" + id.toUtf8() + ".ts");
        }
        // Movies carry no tvg-id, and their extension follows the index % 5 == 4 rule.
        for (int i = 0; i < movieCount(); ++i) {
            const QString id = QString::number(movieId(i));
            entry("", movieName(i), m_base + picturePath("poster", "movie-" + id),
                  vodCategoryName(movieCategoryOf(i)),
                  base + "/movie/" + user + "/" + pass + "/" + id.toUtf8() +
                      (i % 5 == 4 ? ".mkv" : ".mp4"));
        }
        // Episodes of a series stand together, season by season, as the parser groups by adjacency.
        for (int i = 0; i < seriesCount(); ++i) {
            for (int k = 1; k <= seasonsOf(i); ++k) {
                for (int e = 1; e <= episodesOf(i, k); ++e) {
                    // Episode titles read like "Name S01 E02", with two-digit season and episode
                    // numbers, and URLs use the packed episode id.
                    const QString id = QString::number(episodeId(i, k, e));
                    const QString title = QStringLiteral("%1 S%2 E%3")
                                              .arg(seriesName(i))
                                              .arg(k, 2, 10, QChar('0'))
                                              .arg(e, 2, 10, QChar('0'));
                    entry("", title, m_base + picturePath("poster", "episode-" + id),
                          seriesCategoryName(seriesCategoryOf(i)),
                          base + "/series/" + user + "/" + pass + "/" + id.toUtf8() + ".mp4");
                }
            }
        }
        return out;
    });
}

// ---- TMDB ----

namespace {

// Windows-1251 for the Russian alphabet; other characters are taken as Latin-1.
QByteArray toCp1251(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Code points U+0410..U+044F map in order onto bytes 0xC0..0xFF, so U+0430 becomes 0xC0 +
        // 0x20 = 0xE0. Any other code unit keeps only its low byte, so ASCII passes through
        // unchanged.
        if (u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            out += char(0xA8);
        else if (u == 0x0451)
            out += char(0xB8);
        else
            out += char(u & 0xFF);
    }
    return out;
}

}  // namespace

QByteArray Catalogue::m3uCp1251(const Account& account) const {
    // Builds a small fixed playlist in Windows-1251 bytes rather than UTF-8, and does not cache
    // it. Its ids come from the current flavor's channelId, episodeId and movieId.
    const QByteArray user = QUrl::toPercentEncoding(account.username);
    const QByteArray pass = QUrl::toPercentEncoding(account.password);
    const QByteArray base = m_base.toUtf8();
    QByteArray out = "#EXTM3U\n";
    auto entry = [&](const QByteArray& id, const QString& name, const QString& group,
                     const QByteArray& url) {
        out += "#EXTINF:-1 tvg-id=\"" + id + "\" tvg-name=\"" + toCp1251(name) +
               "\" group-title=\"" + toCp1251(group) + "\"," + toCp1251(name) + "\n" + url + "\n";
    };
    auto live = [&](int i, const char* scheme) {
        return scheme + base.mid(base.indexOf(':')) + "/live/" + user + "/" + pass + "/" +
               QByteArray::number(channelId(i)) + ".ts";
    };
    // Real names, which differ only in letters that are not ASCII.
    entry("ch1", QStringLiteral("Матч ТВ"), QStringLiteral("Спорт"), live(0, "http"));
    entry("ch2", QStringLiteral("Карусель"), QStringLiteral("Детям"), live(1, "http"));
    // A title of its own line only, holding a comma; its address spells the scheme in capitals.
    out += "#EXTINF:-1 tvg-id=\"ch3\" tvg-logo=\"\"," +
           toCp1251(QStringLiteral("Футбол, прямой эфир")) + "\n" + live(2, "HTTP") + "\n";
    entry("ch4", QStringLiteral("Мульт"), QStringLiteral("Детям"), live(3, "http"));
    // Two adjacent series whose titles differ only in their letters.
    const QStringList series = {QStringLiteral("Тьма"), QStringLiteral("Сеть")};
    // The two series entries use series indices 0 and 1, season 1 episode 1, so their URLs point
    // at episodes the flavor lists.
    for (int k = 0; k < 2; ++k) {
        entry(QByteArray(), series[k] + QStringLiteral(" S01 E01"), QStringLiteral("Сериалы"),
              base + "/series/" + user + "/" + pass + "/" + QByteArray::number(episodeId(k, 1, 1)) +
                  ".mp4");
    }
    entry(QByteArray(), QStringLiteral("Брат"), QStringLiteral("Кино"),
          base + "/movie/" + user + "/" + pass + "/" + QByteArray::number(movieId(0)) + ".mp4");
    return out;
}

std::optional<QByteArray> Catalogue::tmdbMovieCredits(const QString& movieId, int castSize) const {
    // An invalid id or 0 gives nullopt. Any other non-negative number yields credits, whether or
    // not it is a catalogue movie.
    const auto v = parseId(movieId);
    if (!v || *v == 0)
        return std::nullopt;
    const int id = *v;
    const auto build = [id, castSize] {
        QByteArray out;
        {
            Obj root(out);
            root.n("id", id);
            QByteArray& cast = root.open("cast");
            cast += '[';
            if (castSize > 6)
                cast.reserve(castSize * 300);
            for (int j = 0; j < castSize; ++j) {
                if (j)
                    cast += ',';
                // People are numbered 1000..1499. Id 550 with j = 0 gives 3850 % 500 = 350, so
                // person 1350, named kFirstNames[0] kLastNames[135 % 10], "Alex Moreau", with
                // gender 1 and popularity 10.0.
                const int person = 1000 + (id * 7 + j * 13) % 500;
                // From the seventh entry on, entries are formatted with snprintf. The field order
                // and values match the Obj path below, including popularity as a whole number with
                // ".0" as d() writes it, so both parts of the list read alike.
                if (j >= 6) {
                    // A long list is written plainly, the same fields as below: it must come fast.
                    char entry[512];
                    const char* first = kFirstNames[person % 10];
                    const char* last = kLastNames[(person / 10) % 10];
                    // Holds the JSON value for profile_path: a bare null, or the quoted path when
                    // j % 6 != 5.
                    char picture[40] = "null";
                    if (j % 6 != 5)
                        std::snprintf(picture, sizeof picture, "\"/profile-%d.png\"", person);
                    const int n = std::snprintf(
                        entry, sizeof entry,
                        "{\"adult\":false,\"gender\":%d,\"id\":%d,\"known_for_department\":"
                        "\"Acting\",\"name\":\"%s %s\","
                        "\"original_name\":\"%s "
                        "%s\",\"popularity\":%d.0,\"profile_path\":%s,\"cast_id\":%d,"
                        "\"character\":\"Role %d\",\"credit_id\":\"c%dx%d\",\"order\":%d}",
                        1 + person % 2, person, first, last, first, last, 10 + person % 50, picture,
                        j + 1, j + 1, id, j, j);
                    // Appends the length snprintf reports. The fields here stay well under the
                    // 512-byte buffer.
                    cast.append(entry, n);
                    continue;
                }
                Obj o(cast);
                o.b("adult", false);
                o.n("gender", 1 + person % 2);
                o.n("id", person);
                o.s("known_for_department", "Acting");
                o.s("name", QStringLiteral("%1 %2").arg(kFirstNames[person % 10],
                                                        kLastNames[(person / 10) % 10]));
                o.s("original_name", QStringLiteral("%1 %2").arg(kFirstNames[person % 10],
                                                                 kLastNames[(person / 10) % 10]));
                // A whole-number popularity prints as "10.0" through d(), matching the snprintf
                // path.
                o.d("popularity", 10.0 + person % 50);
                if (j % 6 == 5)
                    o.null("profile_path");  // TMDB sends null for people without a picture
                else
                    o.s("profile_path", QStringLiteral("/profile-%1.png").arg(person));
                o.n("cast_id", j + 1);
                o.s("character", QStringLiteral("Role %1").arg(j + 1));
                o.s("credit_id", QStringLiteral("c%1x%2").arg(id).arg(j));
                o.n("order", j);
            }
            cast += ']';
            root.raw("crew", "[]");
        }
        return out;
    };
    // A long list is built once and kept: it takes a while.
    if (castSize > 6)
        return cached(QStringLiteral("credits:%1:%2").arg(id).arg(castSize), build);
    // A cast of six or fewer is rebuilt on every call. Longer ones are cached by id and size.
    return build();
}

std::optional<QByteArray> Catalogue::tmdbPersonCredits(const QString& personId,
                                                       const QString& language) const {
    // Other languages are marked rather than translated: enough to tell which one was asked for.
    const bool english = language.startsWith(QLatin1String("en"));
    // A language starting with "en" keeps the text as it is; "de" turns "Iron Harbor" into "[de]
    // Iron Harbor".
    auto translated = [&](const QString& text) {
        return english ? text : QStringLiteral("[%1] %2").arg(language, text);
    };
    // An invalid id or 0 gives nullopt, and kPersonWithoutFilms gives an empty cast.
    const auto v = parseId(personId);
    if (!v || *v == 0)
        return std::nullopt;
    const int person = *v;
    QByteArray out;
    {
        Obj root(out);
        QByteArray& cast = root.open("cast");
        cast += '[';
        const int films = person == kPersonWithoutFilms ? 0 : 6;
        for (int j = 0; j < films; ++j) {
            if (j)
                cast += ',';
            // Films get tmdb ids 550 + 11 k for k in 0..29, the normal catalogue's movie tmdb ids.
            // Titles are looked up exactly as the normal movieName does, so credits name catalogue
            // films. Person 1350 at j = 0 gives 4050 % 30 = 0, film 550, "Iron Harbor". At j = 1,
            // 4055 % 30 = 5 gives film 605, "Weekend at Grandma's".
            const int film = 550 + ((person * 3 + j * 5) % 30) * 11;
            const int index = (film - 550) / 11;
            const QString title = kMovies[index / 5 % 6][index % 5];
            Obj o(cast);
            o.b("adult", false);
            o.s("backdrop_path", QStringLiteral("/backdrop-%1.png").arg(film));
            o.raw("genre_ids", "[18]");
            o.n("id", film);
            o.s("original_language", "en");
            o.s("original_title", title);
            o.s("overview",
                translated(QStringLiteral("%1, with a memorable part for this actor.").arg(title)));
            o.d("popularity", 20.5);
            o.s("poster_path", QStringLiteral("/poster-%1.png").arg(film));
            // The release day is 10 + j and the year is 1995 + film % 29.
            o.s("release_date", QStringLiteral("%1-05-1%2").arg(1995 + film % 29).arg(j));
            o.s("title", translated(title));
            o.b("video", false);
            // The vote average is 5.5 + (film % 40) / 10, so film 550 gives 8.5, with a vote count
            // of 100 + 550 = 650.
            o.d("vote_average", 5.5 + (film % 40) / 10.0);
            o.n("vote_count", 100 + film % 900);
            o.s("character", QStringLiteral("Role %1").arg(j + 1));
            o.s("credit_id", QStringLiteral("p%1x%2").arg(person).arg(j));
        }
        cast += ']';
        root.raw("crew", "[]");
        // The id is written after cast and crew; key order carries no meaning in JSON.
        root.n("id", person);
    }
    return out;
}

}  // namespace vexaro::services
