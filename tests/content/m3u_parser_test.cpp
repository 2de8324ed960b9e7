/*
 * Tests the M3U playlist parser by flattening each parsed catalogue into plain strings and
 * comparing them with expected strings. dump turns an M3UCatalogue's six lists (movie, series and
 * channel categories, then movies, series and channels) into one Dump, so a mismatch points at the
 * list that differs. Most tests parse the same input twice: once whole through parseM3UText, and
 * once through an M3UReader fed in blocks of several sizes. Both parses must agree, so block edges
 * may fall inside markers, characters or line endings. encoded uses iconv to build legacy and
 * UTF-16 byte forms of a text, which lets the encoding tests check reader.encoding(),
 * m3uTextAsUtf8 and the decoded names against each other.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <iconv.h>
#include <string>
#include <vector>

#include "repositories/content/m3u_parser.h"

namespace vexaro {
namespace {

// Turns each carriage return into a visible backslash and r, so an address that kept its CR
// differs visibly in a failure message from one without. The text is taken by value, so the
// caller's string is left unchanged.
QString shown(QString text) { return text.replace(u'\r', QStringLiteral("\\r")); }

// Prints each category as its id, or as id|title when the two differ, joined with "; ". For
// example, id "all" with title "ALL" prints "all|ALL", while a playlist group whose id and title
// are both "News" prints just "News". That is why the expected strings name user groups bare.
QString dumpCategories(const QList<CategoryModelPtr>& list) {
    QStringList parts;
    // The comparison is done per category, so a category whose title equals its id and one whose
    // title differs print differently even with the same id.
    for (const auto& c : list)
        parts << (c->id == c->title ? c->id : c->id + u'|' + c->title);
    return parts.join(QStringLiteral("; "));
}

// Encodes the liked and watched flags as a suffix of "L", "W", "LW" or nothing. The suffix is
// appended with no separator after an item's address or a series' quoted title.
QString marks(bool liked, bool watched) {
    return QString(liked ? QStringLiteral("L") : QString()) +
           (watched ? QStringLiteral("W") : QString());
}

// One text per list so a failure shows which list differs and how.
struct Dump {
    // One joined text per catalogue list. A default-constructed Dump has all six empty, which the
    // single-line-entry case uses to expect nothing at all, not even the fixed front categories.
    QString movieCategories, seriesCategories, channelCategories, movies, series, channels;
};

// Formats every movie and channel as id, category id in brackets, title, icon in angle brackets,
// address and marks. Every series is formatted with its seasons as number=title and its episodes
// as id:season:title. Ids, grouping and order therefore all take part in the comparison, and items
// are joined with " | " in catalogue order.
Dump dump(const M3UCatalogue& c) {
    Dump d;
    d.movieCategories = dumpCategories(c.movieCategories);
    d.seriesCategories = dumpCategories(c.seriesCategories);
    d.channelCategories = dumpCategories(c.channelCategories);
    QStringList movies, series, channels;
    for (const auto& m : c.movies)
        movies << QStringLiteral("%1 [%2] %3 <%4> %5%6")
                      .arg(m->id, m->categoryId, m->title, m->icon, shown(m->m3uUrl),
                           marks(m->liked, m->watched));
    // Seasons and episodes are listed in the order the series holds them, so that order is
    // compared as well.
    for (const auto& s : c.series) {
        QStringList seasons, episods;
        for (const auto& season : s->seasons)
            seasons << season->seasonNumber + u'=' + season->title;
        for (const auto& e : s->episods)
            episods << QStringLiteral("%1:%2:%3%4")
                           .arg(e->id, e->season, e->title, marks(e->liked, e->watched));
        // The series title is quoted so trailing blanks show, as in the expected 'Show ', which
        // keeps the space before the season tag.
        series << QStringLiteral("%1 [%2] '%3'%4 {%5} (%6)")
                      .arg(s->id, s->categoryId, s->title, marks(s->liked, s->watched),
                           seasons.join(u','), episods.join(u','));
    }
    // Channels use the same layout as movies, so the two can be compared field by field in
    // expected strings.
    for (const auto& ch : c.channels)
        channels << QStringLiteral("%1 [%2] %3 <%4> %5%6")
                        .arg(ch->id, ch->categoryId, ch->title, ch->icon, shown(ch->m3uUrl),
                             marks(ch->liked, ch->watched));
    // " | " joins items of one list; it cannot be confused with the "|" inside a category because
    // categories go to their own fields.
    d.movies = movies.join(QStringLiteral(" | "));
    d.series = series.join(QStringLiteral(" | "));
    d.channels = channels.join(QStringLiteral(" | "));
    return d;
}

// The fixed categories the tests expect at the head of the movie category list, before any group
// from the playlist, written as dumpCategories prints them.
const char* const kMovieFront = "continue-watching|Resume to Watch; all|ALL; favorites|Favorites";
// The fixed head the tests expect for series and channel categories, with recent in place of
// continue-watching.
const char* const kRecentFront = "recent|Recently Viewed; all|ALL; favorites|Favorites";

// One corpus entry: a name for the failure trace, the raw UTF-8 playlist text, and the dump
// expected from it.
struct Case {
    const char* name;
    const char* text;
    Dump expected;
};

// Builds an expected category string from a fixed head plus the playlist's own groups. For
// example, front(kRecentFront, "News; Uncategorized") gives the three fixed entries followed by
// News and then Uncategorized.
QString front(const char* pseudo, const char* rest) {
    return QString::fromUtf8(pseudo) + "; " + rest;
}

// Each case pins one behaviour through the full dump. Ids are the entry's position among all
// #EXTINF entries, counting entries skipped for lacking a usable address. In the first case
// Channel One is 0 and Film is 1, while entries 2 and 3 (no address, and a file address) are
// dropped, so gaps in the ids show which entries went missing.
TEST(ParseM3UText, Corpus) {
    // As expected here, live and series groups keep only the text before their first comma (News,
    // World becomes News), and a group starting with a comma becomes Uncategorized, while movie
    // groups stay whole. Series ids are the title before the season tag with dashes removed
    // (My-Show becomes MyShow), and a series interrupted by other entries appears twice with one
    // id. A whole path segment movie, movies or vod in any case, or movie in the query, makes a
    // movie; series makes an episode; anything else is a channel.
    const Case cases[] = {
        {"no tvg- attribute anywhere: a plain list is read like any other",
         "#EXTM3U\n#EXTINF:-1,Channel "
         "One\nhttp://h/live/1.ts\n#EXTINF:-1,Film\nhttp://h/movie/2.mp4\n"
         "#EXTINF:-1,No address\n#EXTINF:-1,Local\nfile:///tmp/x.ts\n",
         {front(kMovieFront, "Uncategorized"), "", front(kRecentFront, "Uncategorized"),
          "1 [Uncategorized] Film <> http://h/movie/2.mp4", "",
          "0 [Uncategorized] Channel One <> http://h/live/1.ts"}},
        {"without a name or a display name, the line's own title after its first comma outside "
         "quotes",
         "#EXTINF:-1 group-title=\"News\" tvg-id=\"x\",RTP 1\nhttp://h/live/1.ts\n"
         "#EXTINF:-1 tvg-id=\"y\",RTP 2\nhttp://h/live/2.ts\n"
         "#EXTINF:-1 tvg-id=\"a,b\" tvg-logo=\"http://h/l,1.png\" group-title=\"News\" , Canal 3 "
         "\r\nhttp://h/live/3.ts\r\n"
         "#EXTINF:-1 tvg-id=\"\",Show S01 E01\nhttp://h/series/4.mp4\n"
         "#EXTINF:-1 tvg-id=\"z\" group-title=\"News\"\nhttp://h/live/5.ts\n",
         {"", front(kRecentFront, "Uncategorized"), front(kRecentFront, "News; Uncategorized"), "",
          "Show [Uncategorized] 'Show ' {1=Season 1} (3:1:Show S01 E01)",
          "0 [News] RTP 1 <> http://h/live/1.ts | 1 [Uncategorized] RTP 2 <> http://h/live/2.ts | "
          "2 [News] Canal 3 <http://h/l,1.png> http://h/live/3.ts | 4 [News] Unknown <> "
          "http://h/live/5.ts"}},
        {"comma in group title and display name after it, live",
         "#EXTM3U\n#EXTINF:-1 tvg-id=\"c1\" group-title=\"News, World\",Channel "
         "One\nhttp://h/live/u/p/1.ts\n",
         {"", "", front(kRecentFront, "News"), "", "",
          "0 [News] Channel One <> http://h/live/u/p/1.ts"}},
        {"comma in group title, movie keeps the whole group",
         "#EXTINF:-1 tvg-id=\"m\" group-title=\"News, World\",Film\nhttp://h/movie/u/p/2.mp4\n",
         {front(kMovieFront, "News, World"), "", "",
          "0 [News, World] Film <> http://h/movie/u/p/2.mp4", "", ""}},
        {"tvg-name wins over the display name, comma inside the name",
         "#EXTINF:-1 tvg-name=\"Sky, HD\" tvg-logo=\"http://h/l.png\" "
         "group-title=\"\",Other\nhttp://h/live/3.ts\n",
         {"", "", front(kRecentFront, "Uncategorized"), "", "",
          "0 [Uncategorized] Sky, HD <http://h/l.png> http://h/live/3.ts"}},
        {"CR LF: the display name stops before the CR, the address leaves it out",
         "#EXTM3U\r\n#EXTINF:-1 tvg-id=\"\" group-title=\"Kids\",Toons\r\nhttp://h/live/4.ts\r\n",
         {"", "", front(kRecentFront, "Kids"), "", "", "0 [Kids] Toons <> http://h/live/4.ts"}},
        {"entry without an address is skipped but keeps its number",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\"\n#EXTVLCOPT:network-caching=1000\n"
         "#EXTINF:-1 tvg-name=\"B\" group-title=\"G\"\nhttp://h/live/b.ts\n",
         {"", "", front(kRecentFront, "G"), "", "", "1 [G] B <> http://h/live/b.ts"}},
        {"entry of one line is skipped",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\" http://h/live/a.ts",
         {}},
        {"option lines before the address; an option naming an address is not the stream",
         "#EXTINF:-1 tvg-name=\"A\" "
         "group-title=\"G\"\n#EXTVLCOPT:http-referrer=http://ref.example/\n"
         "#EXTVLCOPT:http-user-agent=Box\nhttp://h/live/a.ts\n\n",
         {"", "", front(kRecentFront, "G"), "", "", "0 [G] A <> http://h/live/a.ts"}},
        {"the last address line wins when line 1 is none",
         "#EXTINF:-1 tvg-name=\"A\" "
         "group-title=\"G\"\n\nhttp://h/live/first.ts\nhttps://h/live/second.ts\n",
         {"", "", front(kRecentFront, "G"), "", "", "0 [G] A <> https://h/live/second.ts"}},
        {"only http and https addresses, leading blanks dropped",
         "#EXTINF:-1 tvg-name=\"F\" group-title=\"G\"\nfile:///etc/passwd\n"
         "#EXTINF:-1 tvg-name=\"R\" group-title=\"G\"\nrtmp://h/live/r\n"
         "#EXTINF:-1 tvg-name=\"X\" group-title=\"G\"\nsmb://h/x http://h/hidden\n"
         "#EXTINF:-1 tvg-name=\"B\" group-title=\"G\"\n  \thttp://h/live/b.ts\n",
         {"", "", front(kRecentFront, "G"), "", "", "3 [G] B <> http://h/live/b.ts"}},
        {"titles keep their commas: the first comma outside quotes ends the attributes",
         "#EXTINF:-1,Title, with comma\nhttp://h/live/1.ts\n"
         "#EXTINF:-1 tvg-id=\"a,b\" tvg-logo=\"http://h/l,1.png\",Name, with, "
         "commas\nhttp://h/live/2.ts\n"
         "#EXTINF:-1 tvg-id=\"c\" group-title=\"News, World\",Today, live\r\nhttp://h/live/3.ts\r\n"
         "#EXTINF:0 tvg-id=\"d\",\"Quoted\", and more\nhttp://h/live/4.ts\n",
         {"", "", front(kRecentFront, "Uncategorized; News"), "", "",
          "0 [Uncategorized] Title, with comma <> http://h/live/1.ts | "
          "1 [Uncategorized] Name, with, commas <http://h/l,1.png> http://h/live/2.ts | "
          "2 [News] Today, live <> http://h/live/3.ts | 3 [Uncategorized] \"Quoted\", and more <> "
          "http://h/live/4.ts"}},
        {"markers are whole path segments and query forms: live channels on hosts named vod, or "
         "with the letters inside a "
         "word of the path, stay live; vod beats /series/",
         "#EXTINF:-1 tvg-name=\"TV7\" "
         "group-title=\"G\"\nhttp://vod.tv7.example/live/tv7/index.m3u8\n"
         "#EXTINF:-1 tvg-name=\"MRT1\" "
         "group-title=\"G\"\nhttp://vod-c57.example.mk/channel_abr/mrt1/playlist.m3u8\n"
         "#EXTINF:-1 tvg-name=\"Diario\" "
         "group-title=\"G\"\nhttps://nuevodiario01.example:8443/live/stream.m3u8\n"
         "#EXTINF:-1 tvg-name=\"Host only\" group-title=\"G\"\nhttp://vodafone.example\n"
         "#EXTINF:-1 tvg-name=\"Film\" group-title=\"G\"\nhttp://vod.example/movie/u/p/5.mp4\n"
         "#EXTINF:-1 tvg-name=\"Ep S01E01\" group-title=\"G\"\nhttp://h/vod/series/6.mp4\n"
         "#EXTINF:-1 tvg-name=\"Eq\" group-title=\"G\"\nhttp://h/get.php?type==movie==\n"
         "#EXTINF:-1 tvg-name=\"Query\" group-title=\"G\"\nhttp://h.example?kind=movie\n"
         "#EXTINF:-1 tvg-name=\"Show S01E01\" "
         "group-title=\"G\"\nhttp://vodhost.example/series/u/p/9.mp4\n"
         "#EXTINF:-1 tvg-name=\"Star 4\" group-title=\"G\"\nhttp://h/starvod/star4/star4.m3u8\n"
         "#EXTINF:-1 tvg-name=\"U\" group-title=\"G\"\nhttp://h/u_vod/u/index.m3u8\n"
         "#EXTINF:-1 tvg-name=\"Live 164\" "
         "group-title=\"G\"\nhttp://h/vod164_Live/live/chunklist.m3u8\n"
         "#EXTINF:-1 tvg-name=\"Bangla\" "
         "group-title=\"G\"\nhttp://h/moviebanglatv/8080/index.m3u8\n"
         "#EXTINF:-1 tvg-name=\"Movies\" group-title=\"G\"\nhttp://h/movies/u/p/14.mkv\n"
         "#EXTINF:-1 tvg-name=\"Vod\" group-title=\"G\"\nhttp://h/VOD/15.mp4?t=1\n"
         "#EXTINF:-1 tvg-name=\"File\" group-title=\"G\"\nhttp://h/live/movie.ts\n",
         {front(kMovieFront, "G"), front(kRecentFront, "G"), front(kRecentFront, "G"),
          "4 [G] Film <> http://vod.example/movie/u/p/5.mp4 | 5 [G] Ep S01E01 <> "
          "http://h/vod/series/6.mp4 | "
          "6 [G] Eq <> http://h/get.php?type==movie== | 7 [G] Query <> http://h.example?kind=movie "
          "| "
          "13 [G] Movies <> http://h/movies/u/p/14.mkv | 14 [G] Vod <> http://h/VOD/15.mp4?t=1",
          "Show [G] 'Show ' {1=Season 1} (8:1:Show S01E01)",
          "0 [G] TV7 <> http://vod.tv7.example/live/tv7/index.m3u8 | "
          "1 [G] MRT1 <> http://vod-c57.example.mk/channel_abr/mrt1/playlist.m3u8 | "
          "2 [G] Diario <> https://nuevodiario01.example:8443/live/stream.m3u8 | 3 [G] Host only "
          "<> http://vodafone.example | "
          "9 [G] Star 4 <> http://h/starvod/star4/star4.m3u8 | 10 [G] U <> "
          "http://h/u_vod/u/index.m3u8 | "
          "11 [G] Live 164 <> http://h/vod164_Live/live/chunklist.m3u8 | "
          "12 [G] Bangla <> http://h/moviebanglatv/8080/index.m3u8 | 15 [G] File <> "
          "http://h/live/movie.ts"}},
        {"CR LF list: no address keeps its CR or the blanks around it, channels, movies and "
         "episodes alike",
         "#EXTM3U\r\n"
         "#EXTINF:-1 tvg-name=\"Live\" group-title=\"L\"\r\nhttps://h/hls/live/index.m3u8\r\n"
         "#EXTINF:-1 tvg-name=\"Film\" group-title=\"M\"\r\nhttp://h/movie/u/p/1.mp4 \t\r\n"
         "#EXTINF:-1 tvg-name=\"Show S01 E01\" "
         "group-title=\"S\"\r\n#EXTVLCOPT:http-user-agent=Box\r\n"
         "  http://h/series/u/p/2.mkv\r\n\r\n",
         {front(kMovieFront, "M"), front(kRecentFront, "S"), front(kRecentFront, "L"),
          "1 [M] Film <> http://h/movie/u/p/1.mp4",
          "Show [S] 'Show ' {1=Season 1} (2:1:Show S01 E01)",
          "0 [L] Live <> https://h/hls/live/index.m3u8"}},
        {"a live or series group that starts with its comma is unnamed, as the list's other "
         "unnamed groups are",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\",Leading Comma\"\nhttp://h/live/1.ts\n"
         "#EXTINF:-1 tvg-name=\"B\" group-title=\"\"\nhttp://h/live/2.ts\n"
         "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\",x\"\nhttp://h/series/3.mp4\n"
         "#EXTINF:-1 tvg-name=\"Film\" group-title=\",Kept\"\nhttp://h/movie/4.mp4\n",
         {front(kMovieFront, ",Kept"), front(kRecentFront, "Uncategorized"),
          front(kRecentFront, "Uncategorized"), "3 [,Kept] Film <> http://h/movie/4.mp4",
          "Show [Uncategorized] 'Show ' {1=Season 1} (2:1:Show S01 E01)",
          "0 [Uncategorized] A <> http://h/live/1.ts | 1 [Uncategorized] B <> http://h/live/2.ts"}},
        {"schemes in any case are web addresses, kept in lower case for the engine",
         "#EXTINF:-1 tvg-name=\"Up\" group-title=\"G\"\nHTTP://H.example/live/1.ts\n"
         "#EXTINF:-1 tvg-name=\"Film\" group-title=\"G\"\n  HtTpS://h/MOVIE/movie/2.mp4\n"
         "#EXTINF:-1 tvg-name=\"Not web\" group-title=\"G\"\nHTTPX://h/live/3.ts\n",
         {front(kMovieFront, "G"), "", front(kRecentFront, "G"),
          "1 [G] Film <> https://h/MOVIE/movie/2.mp4", "",
          "0 [G] Up <> http://H.example/live/1.ts"}},
        {"series grouped by adjacency with seasons 1, 2 and 10",
         "#EXTINF:-1 tvg-name=\"Show S01 E01\" tvg-logo=\"i1\" group-title=\"Drama, "
         "US\"\nhttp://h/series/u/p/1.mp4\n"
         "#EXTINF:-1 tvg-name=\"Show S01 E02\" group-title=\"Drama, "
         "US\"\nhttp://h/series/u/p/2.mp4\n"
         "#EXTINF:-1 tvg-name=\"Show S02 E01\" group-title=\"Drama, "
         "US\"\nhttp://h/series/u/p/3.mp4\n"
         "#EXTINF:-1 tvg-name=\"Show S10 E01\" group-title=\"Drama, "
         "US\"\nhttp://h/series/u/p/4.mp4\n",
         {"", front(kRecentFront, "Drama"), "", "",
          "Show [Drama] 'Show ' {1=Season 1,2=Season 2,10=Season 10} "
          "(0:1:Show S01 E01,1:1:Show S01 E02,2:2:Show S02 E01,3:10:Show S10 E01)",
          ""}},
        {"a series broken by another forms two series with one id; S00 and dashes",
         "#EXTINF:-1 tvg-name=\"My-Show S00 E01\" group-title=\"A\"\nhttp://h/series/1.mp4\n"
         "#EXTINF:-1 tvg-name=\"Other S01 E01\" group-title=\"B\"\nhttp://h/series/2.mp4\n"
         "#EXTINF:-1 tvg-name=\"Live\" group-title=\"L\"\nhttp://h/live/3.ts\n"
         "#EXTINF:-1 tvg-name=\"Other S01 E02\" group-title=\"B\"\nhttp://h/series/4.mp4\n"
         "#EXTINF:-1 tvg-name=\"My-Show S01 E02\" group-title=\"A\"\nhttp://h/series/5.mp4\n"
         "#EXTINF:-1 tvg-name=\"No tag E03\" group-title=\"A\"\nhttp://h/series/6.mp4\n",
         {"", front(kRecentFront, "A; B"), front(kRecentFront, "L"), "",
          "MyShow [A] 'My-Show ' {0=Season 0} (0:0:My-Show S00 E01) | "
          "Other [B] 'Other ' {1=Season 1} (1:1:Other S01 E01,3:1:Other S01 E02) | "
          "MyShow [A] 'My-Show ' {1=Season 1} (4:1:My-Show S01 E02)",
          "2 [L] Live <> http://h/live/3.ts"}},
        {"names: '=' removed from channels, empty titles are Unknown, a tag at the start gives an "
         "unnamed series",
         "#EXTINF:-1 tvg-name=\"A=B=\" group-title=\"G\"\nhttp://h/live/1.ts\n"
         "#EXTINF:-1 tvg-logo=\"\" group-title=\"G\"\nhttp://h/live/2.ts\n"
         "#EXTINF:-1 tvg-name=\"S01E01\" group-title=\"G\"\nhttp://h/series/3.mp4\n",
         {"", front(kRecentFront, "G"), front(kRecentFront, "G"), "",
          " [G] 'Unknown' {1=Season 1} (2:1:S01E01)",
          "0 [G] AB <> http://h/live/1.ts | 1 [G] Unknown <> http://h/live/2.ts"}},
        {"text before the first entry is dropped",
         "#EXTM3U "
         "x-tvg-url=\"http://h/epg.xml\"\nhttp://h/not-an-entry.ts\n#EXTINF:-1,Plain\nhttp://h/"
         "live/1.ts\n",
         {"", "", front(kRecentFront, "Uncategorized"), "", "",
          "0 [Uncategorized] Plain <> http://h/live/1.ts"}},
    };
    // SCOPED_TRACE attaches the case's name to every failure below, since all cases run inside one
    // test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Default marks leave every liked and watched flag off, which is why no expected string
        // here carries an L or W suffix.
        const Dump got = dump(parseM3UText(QString::fromUtf8(c.text), {}));
        // Compared as std::string so gtest prints both texts in full and readably when they
        // differ.
        EXPECT_EQ(got.movieCategories.toStdString(), c.expected.movieCategories.toStdString());
        EXPECT_EQ(got.seriesCategories.toStdString(), c.expected.seriesCategories.toStdString());
        EXPECT_EQ(got.channelCategories.toStdString(), c.expected.channelCategories.toStdString());
        EXPECT_EQ(got.movies.toStdString(), c.expected.movies.toStdString());
        EXPECT_EQ(got.series.toStdString(), c.expected.series.toStdString());
        EXPECT_EQ(got.channels.toStdString(), c.expected.channels.toStdString());
        // Given block by block, markers cut anywhere, the parse is the same.
        const QByteArray bytes(c.text);
        // Sizes 1, 3 and 7 cut markers such as #EXTINF, tvg-name and group-title at many different
        // offsets. Size 64 feeds larger chunks that still split most entries.
        for (const qsizetype block : {1, 3, 7, 64}) {
            SCOPED_TRACE(block);
            // A fresh reader for each block size, so no state carries over from the previous run.
            M3UReader reader({});
            for (qsizetype at = 0; at < bytes.size(); at += block)
                reader.feed(QByteArrayView(bytes).sliced(at, std::min(block, bytes.size() - at)));
            // The block-fed dump is compared with the whole-text dump rather than with the
            // expected one, so the two paths must agree exactly even where a case's expectation
            // were to change.
            const Dump blocks = dump(reader.finish());
            EXPECT_EQ(blocks.movieCategories, got.movieCategories);
            EXPECT_EQ(blocks.seriesCategories, got.seriesCategories);
            EXPECT_EQ(blocks.channelCategories, got.channelCategories);
            EXPECT_EQ(blocks.movies, got.movies);
            EXPECT_EQ(blocks.series, got.series);
            EXPECT_EQ(blocks.channels, got.channels);
        }
    }
}

// Editing one field of a parsed item must not touch its other fields or another item. Appending to
// the id "0" must give "09", and the icon must still read exactly as written afterwards.
TEST(ParseM3UText, FieldsOfOneItemChangeApart) {
    // An item's texts share one block: changing one must leave the others and other items be.
    const QByteArray list =
        "#EXTINF:-1 tvg-name=\"One\" tvg-logo=\"http://h/1.png\",x\nhttp://h/live/1.ts\n"
        "#EXTINF:-1 tvg-name=\"Two\" tvg-logo=\"http://h/2.png\",x\nhttp://h/live/2.ts\n";
    // This overload takes the bytes directly, where the corpus passes already decoded text.
    const M3UCatalogue c = parseM3UText(QByteArrayView(list), {});
    ASSERT_EQ(c.channels.size(), 2);
    // A reference to the model the catalogue points at, so the edits below change the catalogue's
    // own first channel.
    ChannelModel& first = *c.channels[0];
    // A copy taken before the edit; it must still read "One" after the title grows.
    const QString kept = first.title;
    first.title += QStringLiteral(" and a much longer title than before");
    // Growing the id as well checks that two fields of one item can both grow without overwriting
    // each other.
    first.id.append(u'9');
    EXPECT_EQ(first.title, "One and a much longer title than before");
    EXPECT_EQ(kept, "One");
    EXPECT_EQ(first.id, "09");
    EXPECT_EQ(first.icon, "http://h/1.png");
    EXPECT_EQ(first.m3uUrl, "http://h/live/1.ts");
    // The second item must keep its own title and id after the first item's fields were
    // lengthened.
    EXPECT_EQ(c.channels[1]->title, "Two");
    EXPECT_EQ(c.channels[1]->id, "1");
    // utf16() gives the string's zero-terminated data, and fromUtf16 without a length reads up to
    // the first zero unit. The result therefore matches only if a zero follows the icon's last
    // character directly.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(first.icon.utf16())),
              "http://h/1.png");  // ends where it should
}

// Marks are matched by id. Favorite movies and watched channels use the item id, favorite series
// use the series id, and watched episodes use the series id joined to the episode id with a dash,
// so Show-3 marks episode 3.
TEST(ParseM3UText, MarksComeFromTheUsersLists) {
    const QString text = QStringLiteral(
        "#EXTINF:-1 tvg-name=\"Film\" group-title=\"M\"\nhttp://h/movie/1.mp4\n"
        "#EXTINF:-1 tvg-name=\"Chan\" group-title=\"L\"\nhttp://h/live/2.ts\n"
        "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"S\"\nhttp://h/series/3.mp4\n"
        "#EXTINF:-1 tvg-name=\"Show S01 E02\" group-title=\"S\"\nhttp://h/series/4.mp4\n");
    // Only the sets filled below hold anything; every other kind of mark stays empty.
    M3UMarks marks;
    marks.favoriteMovies = {QStringLiteral("0")};
    marks.watchedChannels = {QStringLiteral("1")};
    marks.favoriteSeries = {QStringLiteral("Show")};
    marks.watchedEpisods = {QStringLiteral("Show-3")};
    marks.favoriteEpisods = {
        QStringLiteral("3")};  // an episode mark without its series id is not it
    // Expected: movie 0 is liked, channel 1 is watched, series Show is liked and episode 3 is
    // watched. Episode 2 has no mark, and the bare "3" in favoriteEpisods marks nothing.
    const Dump got = dump(parseM3UText(text, marks));
    EXPECT_EQ(got.movies.toStdString(), "0 [M] Film <> http://h/movie/1.mp4L");
    EXPECT_EQ(got.channels.toStdString(), "1 [L] Chan <> http://h/live/2.tsW");
    EXPECT_EQ(got.series.toStdString(),
              "Show [S] 'Show 'L {1=Season 1} (2:1:Show S01 E01,3:1:Show S01 E02W)");
}

// The byte overload must give the same catalogue as decoding the bytes as UTF-8 first, with
// multi-byte letters placed next to quotes, commas, spaces and an equals sign.
TEST(ParseM3UText, BytesGiveWhatTheDecodedTextGives) {
    // Multi-byte letters around every marker.
    const QByteArray lists[] = {
        "#EXTINF:-1 tvg-name=\"\xc3\x9c"
        "ber S02 E01\" tvg-logo=\"http://h/\xe2\x82\xac.png\" group-title=\"D\xc3\xa9j\xc3\xa0, "
        "vu\"\n"
        "http://h/series/\xc3\xa9/1.mp4\n",
        "#EXTINF:-1 tvg-id=\"\" "
        "group-title=\"\xe6\x96\xb0\xe9\x97\xbb\",\xe9\xa2\x91\xe9\x81\x93=\xe4\xb8\x80\r\nhttp://"
        "h/live/1.ts\r\n",
    };
    // Each list is parsed both ways and compared list by list; movie categories are left out of
    // these checks.
    for (const QByteArray& list : lists) {
        SCOPED_TRACE(list.toStdString());
        const Dump fromBytes = dump(parseM3UText(QByteArrayView(list), {}));
        const Dump fromText = dump(parseM3UText(QString::fromUtf8(list), {}));
        EXPECT_EQ(fromBytes.movies, fromText.movies);
        EXPECT_EQ(fromBytes.series, fromText.series);
        EXPECT_EQ(fromBytes.channels, fromText.channels);
        EXPECT_EQ(fromBytes.seriesCategories, fromText.seriesCategories);
        EXPECT_EQ(fromBytes.channelCategories, fromText.channelCategories);
        // Guards against both paths agreeing only because neither found anything.
        EXPECT_FALSE(fromBytes.movies.isEmpty() && fromBytes.series.isEmpty() &&
                     fromBytes.channels.isEmpty());
    }
    // The first list holds one series whose group has a comma. Its expected category is the part
    // before that comma, and its season tag S02 gives season 2.
    const Dump series = dump(parseM3UText(QByteArrayView(lists[0]), {}));
    EXPECT_EQ(series.series.toStdString(),
              "\xc3\x9c"
              "ber [D\xc3\xa9j\xc3\xa0] '\xc3\x9c"
              "ber ' {2=Season 2} (0:2:\xc3\x9c"
              "ber S02 E01)");
    // The second list's title holds an equals sign between multi-byte letters. The expected title
    // has it removed, as for other channel names, and the CR before the address is not kept.
    const Dump channel = dump(parseM3UText(QByteArrayView(lists[1]), {}));
    EXPECT_EQ(
        channel.channels.toStdString(),
        "0 [\xe6\x96\xb0\xe9\x97\xbb] \xe9\xa2\x91\xe9\x81\x93\xe4\xb8\x80 <> http://h/live/1.ts");
}

// The bytes of `text` in `encoding`, after `bom`.
QByteArray encoded(const QString& text, const char* encoding, QByteArray bom = {}) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t converter = iconv_open(encoding, "UTF-8");
    // iconv_open reports failure as (iconv_t)-1. EXPECT is used instead of ASSERT because ASSERT
    // can only return from a function returning void.
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << encoding;
    QByteArray out(utf8.size() * 4 + 16, '\0');
    // iconv takes its input as char** even though it only reads the input bytes, hence the
    // const_cast.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = size_t(utf8.size());
    char* at = out.data();
    size_t outLeft = size_t(out.size());
    // iconv advances in and at and lowers inLeft and outLeft by what it consumed and wrote;
    // size_t(-1) means it stopped on an error.
    EXPECT_NE(iconv(converter, &in, &inLeft, &at, &outLeft), size_t(-1)) << encoding;
    iconv_close(converter);
    // at - out.data() is the count of bytes written, so the buffer's unused zero tail is dropped.
    out.truncate(at - out.data());
    // Forms without a byte-order mark pass an empty bom, and the bytes come back unchanged.
    return bom + out;
}

// A block-fed parse's dump together with the encoding name the reader reported for it.
struct Parsed {
    Dump dump;
    std::string encoding;
};

// Feeds bytes to a fresh reader in slices of block bytes, the last one possibly shorter.
// encoding() is read after finish, once all bytes have been seen.
Parsed parsedInBlocks(const QByteArray& bytes, qsizetype block) {
    M3UReader reader({});
    for (qsizetype at = 0; at < bytes.size(); at += block)
        reader.feed(QByteArrayView(bytes).sliced(at, std::min(block, bytes.size() - at)));
    Parsed p{dump(reader.finish()), reader.encoding()};
    return p;
}

// Makes the six comparisons the corpus makes, as std::string, for use with expectations computed
// elsewhere.
void expectSame(const Dump& got, const Dump& expected) {
    EXPECT_EQ(got.movieCategories.toStdString(), expected.movieCategories.toStdString());
    EXPECT_EQ(got.seriesCategories.toStdString(), expected.seriesCategories.toStdString());
    EXPECT_EQ(got.channelCategories.toStdString(), expected.channelCategories.toStdString());
    EXPECT_EQ(got.movies.toStdString(), expected.movies.toStdString());
    EXPECT_EQ(got.series.toStdString(), expected.series.toStdString());
    EXPECT_EQ(got.channels.toStdString(), expected.channels.toStdString());
}

// Names read as written in every encoding a list comes in; groups and series whose letters
// differ stay apart. Whole and in blocks that cut characters and marks.
TEST(ParseM3UText, ListsReadInTheirOwnEncoding) {
    // A CR LF list with Cyrillic groups and names, a title with a comma, two series with different
    // names in one group, and one movie.
    const QString cyrillic = QStringLiteral(
        "#EXTM3U\r\n"
        "#EXTINF:-1 tvg-id=\"match.ru\" tvg-logo=\"http://h/l/1.png\" group-title=\"Спорт\",Матч "
        "ТВ\r\nhttp://h/live/u/p/1.ts\r\n"
        "#EXTINF:-1 tvg-id=\"karusel.ru\" "
        "group-title=\"Детям\",Карусель\r\nhttp://h/live/u/p/2.ts\r\n"
        "#EXTINF:-1 tvg-id=\"\" group-title=\"Спорт\",Футбол, прямой "
        "эфир\r\nhttp://h/live/u/p/3.ts\r\n"
        "#EXTINF:-1 tvg-name=\"Тьма S01E01\" "
        "group-title=\"Сериалы\"\r\nhttp://h/series/u/p/4.mp4\r\n"
        "#EXTINF:-1 tvg-name=\"Сеть S01E01\" "
        "group-title=\"Сериалы\"\r\nhttp://h/series/u/p/5.mp4\r\n"
        "#EXTINF:-1 tvg-name=\"Сеть S01E02\" "
        "group-title=\"Сериалы\"\r\nhttp://h/series/u/p/6.mp4\r\n"
        "#EXTINF:-1 group-title=\"Кино\",Брат\r\nhttp://h/movie/u/p/7.mp4\r\n");
    // Expected from every byte form of the list. Ids 0 to 2 are channels, 3 to 5 episodes and 6
    // the movie, and the channel groups come in the order the entries first use them.
    const Dump cyrillicDump{front(kMovieFront, "Кино"),
                            front(kRecentFront, "Сериалы"),
                            front(kRecentFront, "Спорт; Детям"),
                            "6 [Кино] Брат <> http://h/movie/u/p/7.mp4",
                            "Тьма [Сериалы] 'Тьма ' {1=Season 1} (3:1:Тьма S01E01) | "
                            "Сеть [Сериалы] 'Сеть ' {1=Season 1} (4:1:Сеть S01E01,5:1:Сеть S01E02)",
                            "0 [Спорт] Матч ТВ <http://h/l/1.png> http://h/live/u/p/1.ts | "
                            "1 [Детям] Карусель <> http://h/live/u/p/2.ts | 2 [Спорт] Футбол, "
                            "прямой эфир <> http://h/live/u/p/3.ts"};
    // Accents that differ only in direction (é against è, É against È). A decode that confused
    // them would merge the two groups and the two series that must stay apart.
    const QString latin = QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"1\" group-title=\"Séries\",Télé Café\nhttp://h/live/1.ts\n"
        "#EXTINF:-1 tvg-id=\"2\" group-title=\"Sèries\",Canal Educació\nhttp://h/live/2.ts\n"
        "#EXTINF:-1 tvg-name=\"Élite S01E01\" group-title=\"Séries\"\nhttp://h/series/3.mp4\n"
        "#EXTINF:-1 tvg-name=\"Èlite S01E01\" group-title=\"Sèries\"\nhttp://h/series/4.mp4\n"
        "#EXTINF:-1 group-title=\"Películas en español\",Año de la peña\nhttp://h/movie/5.mp4\n");
    const Dump latinDump{front(kMovieFront, "Películas en español"),
                         front(kRecentFront, "Séries; Sèries"),
                         front(kRecentFront, "Séries; Sèries"),
                         "4 [Películas en español] Año de la peña <> http://h/movie/5.mp4",
                         "Élite [Séries] 'Élite ' {1=Season 1} (2:1:Élite S01E01) | Èlite [Sèries] "
                         "'Èlite ' {1=Season 1} (3:1:Èlite S01E01)",
                         "0 [Séries] Télé Café <> http://h/live/1.ts | 1 [Sèries] Canal Educació "
                         "<> http://h/live/2.ts"};

    // One byte form of a list: a trace name, the bytes, the encoding names the reader may report,
    // and the dump it must give.
    struct Form {
        const char* name;
        QByteArray bytes;
        std::vector<std::string> reported;  // the detector may name a superset of the encoding
        const Dump* expected;
    };
    // The Unicode forms come with and without a byte-order mark. The unmarked UTF-16 forms include
    // one that starts with blank lines, so detection is checked when #EXTM3U is not at the very
    // start.
    const Form forms[] = {
        {"UTF-8", encoded(cyrillic, "UTF-8"), {"UTF-8"}, &cyrillicDump},
        {"UTF-8 with its mark",
         encoded(cyrillic, "UTF-8", "\xEF\xBB\xBF"),
         {"UTF-8"},
         &cyrillicDump},
        {"UTF-16LE with its mark",
         encoded(cyrillic, "UTF-16LE", "\xFF\xFE"),
         {"UTF-16LE"},
         &cyrillicDump},
        {"UTF-16BE with its mark",
         encoded(cyrillic, "UTF-16BE", "\xFE\xFF"),
         {"UTF-16BE"},
         &cyrillicDump},
        {"Windows-1251", encoded(cyrillic, "WINDOWS-1251"), {"WINDOWS-1251"}, &cyrillicDump},
        {"KOI8-R", encoded(cyrillic, "KOI8-R"), {"KOI8-R"}, &cyrillicDump},
        {"Latin-1",
         encoded(latin, "ISO-8859-1"),
         {"ISO-8859-1", "WINDOWS-1252", "ISO-8859-15"},
         &latinDump},
        {"UTF-16LE with its mark, Latin letters",
         encoded(latin, "UTF-16LE", "\xFF\xFE"),
         {"UTF-16LE"},
         &latinDump},
        // Known by the zero bytes of "#EXTM3U"; Cyrillic in UTF-16 holds no zero byte at all.
        {"UTF-16LE without a mark", encoded(cyrillic, "UTF-16LE"), {"UTF-16LE"}, &cyrillicDump},
        {"UTF-16BE without a mark", encoded(cyrillic, "UTF-16BE"), {"UTF-16BE"}, &cyrillicDump},
        {"UTF-16LE without a mark, blank lines first",
         encoded(QStringLiteral("\r\n\n") + latin, "UTF-16LE"),
         {"UTF-16LE"},
         &latinDump},
        {"UTF-16BE without a mark, Latin letters",
         encoded(latin, "UTF-16BE"),
         {"UTF-16BE"},
         &latinDump},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // The whole bytes, parsed in one call with no marks.
        const M3UCatalogue whole = parseM3UText(QByteArrayView(form.bytes), {});
        expectSame(dump(whole), *form.expected);
        // What is kept of the list reads the same again; UTF-8 is kept as it came.
        const std::optional<std::string> kept =
            m3uTextAsUtf8(std::string_view(form.bytes.data(), size_t(form.bytes.size())));
        // m3uTextAsUtf8 is expected to return nothing for a list that is already UTF-8, including
        // UTF-8 with its mark, and a converted copy for every other form. Having a value must
        // therefore match the first reported name not being UTF-8.
        EXPECT_EQ(kept.has_value(), form.reported.front() != "UTF-8");
        if (kept) {
            // The converted copy must be valid UTF-8 and parse to the same catalogue as the
            // original bytes.
            EXPECT_TRUE(QByteArrayView(*kept).isValidUtf8());
            expectSame(dump(parseM3UText(QByteArrayView(*kept), {})), *form.expected);
        }
        // Sizes 1, 3 and 5 split UTF-16 units and CR LF pairs at shifting offsets, 2 matches the
        // UTF-16 unit size, and the last size feeds the whole list in one block.
        for (const qsizetype block : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5),
                                      qsizetype(64), form.bytes.size()}) {
            SCOPED_TRACE(block);
            const Parsed got = parsedInBlocks(form.bytes, block);
            expectSame(got.dump, *form.expected);
            // The name the reader reports must be one of the names listed for the form, and it is
            // printed on failure.
            EXPECT_NE(std::find(form.reported.begin(), form.reported.end(), got.encoding),
                      form.reported.end())
                << got.encoding;
        }
    }
}

// The encoding is chosen on the text from its first byte that is not ASCII: a long ASCII head
// does not make a legacy list UTF-8, and a UTF-8 character cut by the sample's end is still UTF-8.
TEST(ParseM3UText, EncodingIsChosenWhereTheLettersStart) {
    // Adds numbered ASCII entries until the text reaches 200 KiB, so the first non-ASCII byte lies
    // far from the start of the list.
    QString head = QStringLiteral("#EXTM3U\n");
    for (int i = 0; head.size() < 200 * 1024; ++i)
        head +=
            QStringLiteral(
                "#EXTINF:-1 tvg-id=\"c%1\" group-title=\"World\",Channel %1\nhttp://h/live/%1.ts\n")
                .arg(i);
    // The only Cyrillic entries sit after the long head.
    const QString tail = QStringLiteral(
        "#EXTINF:-1 group-title=\"Спорт\",Матч ТВ\nhttp://h/live/a.ts\n"
        "#EXTINF:-1 group-title=\"Детям\",Карусель\nhttp://h/live/b.ts\n");
    // Encoded as Windows-1251 as a whole. The head's bytes are plain ASCII, the same as in UTF-8,
    // and only the tail holds high bytes.
    const QByteArray legacy = encoded(head + tail, "WINDOWS-1251");
    // Block 7 cuts everywhere, 4096 feeds a common read size and the last size feeds everything at
    // once. Each run must report WINDOWS-1251.
    for (const qsizetype block : {qsizetype(7), qsizetype(4096), legacy.size()}) {
        SCOPED_TRACE(block);
        M3UReader reader({});
        for (qsizetype at = 0; at < legacy.size(); at += block)
            reader.feed(QByteArrayView(legacy).sliced(at, std::min(block, legacy.size() - at)));
        const M3UCatalogue got = reader.finish();
        EXPECT_EQ(reader.encoding(), "WINDOWS-1251");
        ASSERT_GE(got.channels.size(), 2);
        // The second to last channel is the first Cyrillic entry. It and the last entry's group
        // must decode correctly, and the first channel shows the long head was kept.
        EXPECT_EQ(got.channels[got.channels.size() - 2]->title, QStringLiteral("Матч ТВ"));
        EXPECT_EQ(got.channels.last()->categoryId, QStringLiteral("Детям"));
        EXPECT_EQ(got.channels.first()->title, QStringLiteral("Channel 0"));
    }

    // The letters from the first "é" on: 64 KiB of them end inside a two-byte character.
    QString letters = QStringLiteral("#EXTINF:-1,Café x");
    // 40000 two-byte letters make 80000 bytes of UTF-8, far longer than one 1000-byte block and
    // longer than 64 KiB.
    letters += QString(40000, QChar(0xE9));
    letters += QStringLiteral("\nhttp://h/live/1.ts\n#EXTINF:-1,Naïve\nhttp://h/live/2.ts\n");
    const QByteArray utf8 = letters.toUtf8();
    // Blocks of 1000 bytes split many of the two-byte letters; the whole-list run checks the same
    // text in one feed.
    for (const qsizetype block : {qsizetype(1000), utf8.size()}) {
        SCOPED_TRACE(block);
        const Parsed got = parsedInBlocks(utf8, block);
        EXPECT_EQ(got.encoding, "UTF-8");
        // A replacement character would mean some letter was decoded in halves or judged invalid.
        EXPECT_FALSE(got.dump.channels.contains(QChar(0xFFFD)));
        // The entry after the long title must still read correctly, with its ï.
        EXPECT_TRUE(got.dump.channels.endsWith(
            QStringLiteral("1 [Uncategorized] Naïve <> http://h/live/2.ts")));
    }

    // A UTF-8 list with one entry's bytes damaged is still UTF-8: that entry alone loses letters.
    for (const QByteArray& bad :
         {QByteArray("\xff\xfe"), QByteArray("\xc3"), QByteArray("\xed\xa0\x80")}) {
        // Each damaged sequence is traced by its hex form, since its raw bytes would not print
        // readably.
        SCOPED_TRACE(bad.toHex().toStdString());
        // The damaged bytes sit in the middle entry, between two entries of valid UTF-8 Cyrillic.
        const QByteArray list =
            QStringLiteral(
                "#EXTM3U\n#EXTINF:-1 group-title=\"Новости\",Первый канал\nhttp://h/live/1.ts\n")
                .toUtf8() +
            "#EXTINF:-1,Bad " + bad + " one\nhttp://h/live/2.ts\n" +
            QStringLiteral("#EXTINF:-1 group-title=\"Спорт\",Матч ТВ\nhttp://h/live/3.ts\n")
                .toUtf8();
        // Only the reported encoding is taken from the block-fed parse; the entries are checked on
        // a separate whole parse.
        const Parsed got = parsedInBlocks(list, list.size());
        EXPECT_EQ(got.encoding, "UTF-8");
        const M3UCatalogue whole = parseM3UText(QByteArrayView(list), {});
        ASSERT_EQ(whole.channels.size(), 3);
        EXPECT_EQ(whole.channels[0]->title, QStringLiteral("Первый канал"));
        EXPECT_EQ(whole.channels[2]->categoryId, QStringLiteral("Спорт"));
        // The damaged entry's title holds U+FFFD where its bytes were, while its neighbours on
        // both sides keep every letter.
        EXPECT_TRUE(whole.channels[1]->title.contains(QChar(0xFFFD)));
    }
}

// Short lists in legacy encodings, where the list's ASCII syntax far outweighs its few names: every
// name and group reads exactly as written.
TEST(ParseM3UText, ShortLegacyListsReadTheirNames) {
    // The groups and channel names of one language. Groups are cycled through, and names are
    // cycled through when a list is longer than the name set.
    struct Names {
        QStringList groups;
        QStringList names;
    };
    // Russian names for the KOI8-R and Windows-1251 forms below; the same text must decode
    // correctly from either byte form.
    const Names russian{
        {"Эфирные", "Новости", "Спорт", "Детские"},
        {"Первый канал", "Россия 1", "Матч ТВ",  "НТВ",    "Пятый канал", "Россия К", "Россия 24",
         "Карусель",     "ОТР",      "ТВ Центр", "РЕН ТВ", "Спас",        "СТС",      "Домашний",
         "ТВ-3",         "Пятница",  "Звезда",   "Мир",    "ТНТ",         "Муз-ТВ"}};
    // Holds Ukrainian letters such as Ї and і, which KOI8-U encodes and KOI8-R does not.
    const Names ukrainian{
        {"Загальні", "Новини", "Дитячі", "Пізнавальні"},
        {"Перший",          "1+1 Україна", "Інтер",   "Київ",     "ICTV",    "СТБ",  "Новий канал",
         "Суспільне Спорт", "Рада",        "Еспресо", "Прямий",   "5 канал", "Мега", "Піксель",
         "ПлюсПлюс",        "Малятко TV",  "Бігуді",  "Культура", "Їжа ТВ",  "Дім"}};
    const Names french{
        {"Généraliste", "Cinéma", "Jeunesse", "Découverte"},
        {"TF1",      "France 2",       "France 3",      "Télé-Québec",    "Arte",
         "M6",       "Canal+ Cinéma",  "Chérie 25",     "Téva",           "Équidia",
         "Gulli",    "Paris Première", "Télétoon+",     "RMC Découverte", "Franceinfo",
         "Planète+", "Ushuaïa TV",     "Ciné+ Frisson", "viàTéléPaese",   "Séries+"}};
    // Holds characters that Windows-1252 has and ISO-8859-1 lacks, such as the curly apostrophe, Œ
    // and the en dash, so this set can only be written in Windows-1252.
    const Names western{{"Généraliste", "Cinéma", "Sport", "Musique"}, {"L’Équipe",
                                                                        "France 5",
                                                                        "Télé d’ici",
                                                                        "Cœur de Loire",
                                                                        "TV5Monde",
                                                                        "BFM Paris",
                                                                        "Ciné+ Émotion",
                                                                        "Mezzo",
                                                                        "«Histoire TV»",
                                                                        "Nickelodeon",
                                                                        "Trace Urban",
                                                                        "Canal+ Séries",
                                                                        "Chaîne Météo",
                                                                        "W9",
                                                                        "TMC",
                                                                        "6ter",
                                                                        "Gulli",
                                                                        "RTL9",
                                                                        "LCP – Assemblée",
                                                                        "Équipe 21"}};
    // Simplified Chinese names for the GB18030 and GBK forms, and traditional ones below for Big5.
    const Names simplified{
        {"央视", "卫视", "地方"},
        {"CCTV-1 综合", "CCTV-13 新闻", "湖南卫视",   "浙江卫视", "东方卫视",
         "北京卫视",    "江苏卫视",     "广东卫视",   "深圳卫视", "凤凰卫视中文台",
         "天津卫视",    "山东卫视",     "安徽卫视",   "重庆卫视", "四川卫视",
         "湖北卫视",    "辽宁卫视",     "黑龙江卫视", "河南卫视", "东南卫视"}};
    const Names traditional{
        {"無線", "新聞", "綜合"},
        {"台視",       "中視",           "華視",         "民視",       "公視",
         "三立台灣台", "東森新聞",       "緯來體育台",   "八大綜合台", "年代新聞",
         "中天新聞",   "TVBS新聞",       "非凡新聞",     "東森電影台", "緯來日本台",
         "客家電視台", "原住民族電視台", "壹電視新聞台", "寰宇新聞台", "三立都會台"}};
    // Japanese names mixing kana, kanji and Latin letters, for Shift_JIS and ISO-2022-JP.
    const Names japanese{{"地上波", "衛星"},
                         {"NHK総合",
                          "NHK Eテレ",
                          "日本テレビ",
                          "テレビ朝日",
                          "TBSテレビ",
                          "テレビ東京",
                          "フジテレビ",
                          "TOKYO MX",
                          "BS日テレ",
                          "BS朝日",
                          "BS-TBS",
                          "BSテレ東",
                          "BSフジ",
                          "WOWOWプライム",
                          "スターチャンネル",
                          "放送大学",
                          "アニマックス",
                          "キッズステーション",
                          "時代劇専門チャンネル",
                          "日テレNEWS24"}};
    // A list of `count` entries; `named` of them carry the names (the others are plain Latin names).
    const auto list = [](const Names& n, int count, int named) {
        // Builds the list text and, alongside it, the group|name pairs expected from it, joined
        // the same way the check below joins the parse.
        QString text = QStringLiteral("#EXTM3U\n");
        QStringList shown;
        for (int i = 0; i < count; ++i) {
            const QString name =
                i < named ? n.names[i % n.names.size()] : QStringLiteral("World %1 HD").arg(i);
            const QString group =
                i < named ? n.groups[i % n.groups.size()] : QStringLiteral("International");
            // As provider exports write them: most of every entry is ASCII syntax and addresses.
            text += QStringLiteral(
                        "#EXTINF:-1 tvg-id=\"channel%1.tv\" tvg-country=\"INT\" "
                        "tvg-language=\"Original\" "
                        "tvg-logo=\"http://127.0.0.1:8080/images/logos/channel-%1-hd.png\" "
                        "catchup=\"default\" "
                        "catchup-days=\"7\" "
                        "group-title=\"%2\",%3\n#EXTVLCOPT:http-user-agent=Mozilla/5.0\n"
                        "http://127.0.0.1:8080/live/username/password/10%1.m3u8\n")
                        .arg(i)
                        .arg(group, name);
            // Recorded as written before any encoding, so the expectation does not depend on
            // iconv.
            shown << group + u'|' + name;
        }
        // Returned as a pair so the call site can unpack the text and its expectation together.
        return std::pair{text, shown.join(QStringLiteral("; "))};
    };
    // One case: the iconv name of the encoding, the name set, how many entries the list has, and
    // how many of them carry names from the set.
    struct Form {
        const char* encoding;
        const Names* names;
        int count, named;
    };
    // Each encoding is tried with 5, 12 and 20 named entries, and with 20 entries of which only 1
    // or 4 are named, where the non-ASCII bytes are fewest.
    const Form forms[] = {
        {"KOI8-R", &russian, 5, 5},         {"KOI8-R", &russian, 12, 12},
        {"KOI8-R", &russian, 20, 20},       {"KOI8-R", &russian, 20, 4},
        {"WINDOWS-1251", &russian, 5, 5},   {"WINDOWS-1251", &russian, 12, 12},
        {"WINDOWS-1251", &russian, 20, 20}, {"WINDOWS-1251", &russian, 20, 4},
        {"KOI8-U", &ukrainian, 5, 5},       {"KOI8-U", &ukrainian, 12, 12},
        {"KOI8-U", &ukrainian, 20, 20},     {"KOI8-U", &ukrainian, 20, 4},
        {"ISO-8859-1", &french, 5, 5},      {"ISO-8859-1", &french, 12, 12},
        {"ISO-8859-1", &french, 20, 20},    {"ISO-8859-1", &french, 20, 4},
        {"WINDOWS-1252", &western, 5, 5},   {"WINDOWS-1252", &western, 12, 12},
        {"WINDOWS-1252", &western, 20, 20}, {"WINDOWS-1252", &western, 20, 4},
        {"GB18030", &simplified, 5, 5},     {"GB18030", &simplified, 12, 12},
        {"GB18030", &simplified, 20, 20},   {"GB18030", &simplified, 20, 1},
        {"GBK", &simplified, 20, 1},        {"BIG5", &traditional, 5, 5},
        {"BIG5", &traditional, 12, 12},     {"BIG5", &traditional, 20, 20},
        {"BIG5", &traditional, 20, 1},      {"SHIFT_JIS", &japanese, 5, 5},
        {"SHIFT_JIS", &japanese, 12, 12},   {"SHIFT_JIS", &japanese, 20, 20},
        {"SHIFT_JIS", &japanese, 20, 4},    {"ISO-2022-JP", &japanese, 5, 5},
        {"ISO-2022-JP", &japanese, 20, 20},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(QStringLiteral("%1, %2 entries, %3 named")
                         .arg(form.encoding)
                         .arg(form.count)
                         .arg(form.named)
                         .toStdString());
        // The expectation is the group|name pairs in entry order; every entry is expected as a
        // channel, since the addresses are under /live/.
        const auto [text, expected] = list(*form.names, form.count, form.named);
        // An empty result means the conversion failed, and the ASSERT then ends the whole test
        // rather than comparing against nothing.
        const QByteArray bytes = encoded(text, form.encoding);
        ASSERT_FALSE(bytes.isEmpty());
        // Parsed straight from the legacy bytes, so the parser has to choose the encoding itself.
        const M3UCatalogue c = parseM3UText(QByteArrayView(bytes), {});
        QStringList got;
        for (const auto& ch : c.channels)
            got << ch->categoryId + u'|' + ch->title;
        EXPECT_EQ(got.join(QStringLiteral("; ")).toStdString(), expected.toStdString())
            << "short list " << form.encoding;
        // What the store keeps of it is UTF-8 and reads the same.
        const std::optional<std::string> kept =
            m3uTextAsUtf8(std::string_view(bytes.data(), size_t(bytes.size())));
        // No form here is UTF-8, so m3uTextAsUtf8 must return a converted copy for each.
        ASSERT_TRUE(kept.has_value());
        const M3UCatalogue again = parseM3UText(QByteArrayView(*kept), {});
        // The copy must give the same number of channels, with the same title at each index, as
        // the legacy bytes did.
        ASSERT_EQ(again.channels.size(), c.channels.size());
        for (qsizetype i = 0; i < c.channels.size(); ++i)
            EXPECT_EQ(again.channels[i]->title, c.channels[i]->title);
    }
}

// UTF-16 characters outside the basic plane come whole across blocks; a unit the encoding does
// not allow costs only its own character.
TEST(ParseM3UText, Utf16ListsKeepEveryCharacter) {
    // The group and title hold an emoji, which lies outside the basic plane and takes a surrogate
    // pair in UTF-16, so small blocks split the pair.
    QByteArray list = encoded(
        QStringLiteral(
            "#EXTINF:-1 group-title=\"📺 Live\",Канал 📺\nhttp://h/live/1.ts\n#EXTINF:-1,Bad "),
        "UTF-16LE", "\xFF\xFE");
    list += QByteArray("\x00\xD8", 2);  // a high surrogate with no low one after it
    // No mark here, since the encoded text continues the list begun above.
    list += encoded(QStringLiteral(" name\nhttp://h/live/2.ts\n"), "UTF-16LE");
    list += '\n';  // half a unit at the end
    // Block 1 splits every unit, 3 splits units and surrogate pairs at shifting offsets, and the
    // last size feeds everything at once.
    for (const qsizetype block : {qsizetype(1), qsizetype(3), list.size()}) {
        SCOPED_TRACE(block);
        const Parsed got = parsedInBlocks(list, block);
        // Only the lone unit's own character is lost: the words on both sides of it, both entries
        // and the emoji survive, and the half unit at the end adds nothing.
        EXPECT_EQ(got.dump.channels.toStdString(),
                  "0 [📺 Live] Канал 📺 <> http://h/live/1.ts | 1 [Uncategorized] Bad \xEF\xBF\xBD "
                  "name <> http://h/live/2.ts");
    }
}
}  // namespace
}  // namespace vexaro
