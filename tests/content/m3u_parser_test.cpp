#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

#include "repositories/content/m3u_parser.h"

namespace vexaro {
namespace {

QString shown(QString text) { return text.replace(u'\r', QStringLiteral("\\r")); }

QString dumpCategories(const QList<CategoryModelPtr>& list) {
    QStringList parts;
    for (const auto& c : list)
        parts << (c->id == c->title ? c->id : c->id + u'|' + c->title);
    return parts.join(QStringLiteral("; "));
}

QString marks(bool liked, bool watched) {
    return QString(liked ? QStringLiteral("L") : QString()) + (watched ? QStringLiteral("W") : QString());
}

// One text per list so a failure shows which list differs and how.
struct Dump {
    QString movieCategories, seriesCategories, channelCategories, movies, series, channels;
};

Dump dump(const M3UCatalogue& c) {
    Dump d;
    d.movieCategories = dumpCategories(c.movieCategories);
    d.seriesCategories = dumpCategories(c.seriesCategories);
    d.channelCategories = dumpCategories(c.channelCategories);
    QStringList movies, series, channels;
    for (const auto& m : c.movies)
        movies << QStringLiteral("%1 [%2] %3 <%4> %5%6")
                      .arg(m->id, m->categoryId, m->title, m->icon, shown(m->m3uUrl), marks(m->liked, m->watched));
    for (const auto& s : c.series) {
        QStringList seasons, episods;
        for (const auto& season : s->seasons)
            seasons << season->seasonNumber + u'=' + season->title;
        for (const auto& e : s->episods)
            episods << QStringLiteral("%1:%2:%3%4").arg(e->id, e->season, e->title, marks(e->liked, e->watched));
        series << QStringLiteral("%1 [%2] '%3'%4 {%5} (%6)")
                      .arg(s->id, s->categoryId, s->title, marks(s->liked, s->watched), seasons.join(u','),
                           episods.join(u','));
    }
    for (const auto& ch : c.channels)
        channels << QStringLiteral("%1 [%2] %3 <%4> %5%6")
                        .arg(ch->id, ch->categoryId, ch->title, ch->icon, shown(ch->m3uUrl), marks(ch->liked, ch->watched));
    d.movies = movies.join(QStringLiteral(" | "));
    d.series = series.join(QStringLiteral(" | "));
    d.channels = channels.join(QStringLiteral(" | "));
    return d;
}

const char* const kMovieFront = "continue-watching|Resume to Watch; all|ALL; favorites|Favorites";
const char* const kRecentFront = "recent|Recently Viewed; all|ALL; favorites|Favorites";

struct Case {
    const char* name;
    const char* text;
    Dump expected;
};

QString front(const char* pseudo, const char* rest) { return QString::fromUtf8(pseudo) + "; " + rest; }

TEST(ParseM3UText, Corpus) {
    const Case cases[] = {
        {"no tvg- attribute anywhere: a plain list is read like any other",
         "#EXTM3U\n#EXTINF:-1,Channel One\nhttp://h/live/1.ts\n#EXTINF:-1,Film\nhttp://h/movie/2.mp4\n"
         "#EXTINF:-1,No address\n#EXTINF:-1,Local\nfile:///tmp/x.ts\n",
         {front(kMovieFront, "Uncategorized"), "", front(kRecentFront, "Uncategorized"),
          "1 [Uncategorized] Film <> http://h/movie/2.mp4", "", "0 [Uncategorized] Channel One <> http://h/live/1.ts"}},
        {"without a name or a display name, the line's own title after its last comma outside quotes",
         "#EXTINF:-1 group-title=\"News\" tvg-id=\"x\",RTP 1\nhttp://h/live/1.ts\n"
         "#EXTINF:-1 tvg-id=\"y\",RTP 2\nhttp://h/live/2.ts\n"
         "#EXTINF:-1 tvg-id=\"a,b\" tvg-logo=\"http://h/l,1.png\" group-title=\"News\" , Canal 3 \r\nhttp://h/live/3.ts\r\n"
         "#EXTINF:-1 tvg-id=\"\",Show S01 E01\nhttp://h/series/4.mp4\n"
         "#EXTINF:-1 tvg-id=\"z\" group-title=\"News\"\nhttp://h/live/5.ts\n",
         {"", front(kRecentFront, "Uncategorized"), front(kRecentFront, "News; Uncategorized"), "",
          "Show [Uncategorized] 'Show ' {1=Season 1} (3:1:Show S01 E01)",
          "0 [News] RTP 1 <> http://h/live/1.ts | 1 [Uncategorized] RTP 2 <> http://h/live/2.ts | "
          "2 [News] Canal 3 <http://h/l,1.png> http://h/live/3.ts\\r | 4 [News] Unknown <> http://h/live/5.ts"}},
        {"comma in group title and display name after it, live",
         "#EXTM3U\n#EXTINF:-1 tvg-id=\"c1\" group-title=\"News, World\",Channel One\nhttp://h/live/u/p/1.ts\n",
         {"", "", front(kRecentFront, "News"), "", "", "0 [News] Channel One <> http://h/live/u/p/1.ts"}},
        {"comma in group title, movie keeps the whole group",
         "#EXTINF:-1 tvg-id=\"m\" group-title=\"News, World\",Film\nhttp://h/movie/u/p/2.mp4\n",
         {front(kMovieFront, "News, World"), "", "", "0 [News, World] Film <> http://h/movie/u/p/2.mp4", "", ""}},
        {"tvg-name wins over the display name, comma inside the name",
         "#EXTINF:-1 tvg-name=\"Sky, HD\" tvg-logo=\"http://h/l.png\" group-title=\"\",Other\nhttp://h/live/3.ts\n",
         {"", "", front(kRecentFront, "Uncategorized"), "", "", "0 [Uncategorized] Sky, HD <http://h/l.png> http://h/live/3.ts"}},
        {"CR LF: lines keep their CR, the display name stops before it",
         "#EXTM3U\r\n#EXTINF:-1 tvg-id=\"\" group-title=\"Kids\",Toons\r\nhttp://h/live/4.ts\r\n",
         {"", "", front(kRecentFront, "Kids"), "", "", "0 [Kids] Toons <> http://h/live/4.ts\\r"}},
        {"entry without an address is skipped but keeps its number",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\"\n#EXTVLCOPT:network-caching=1000\n"
         "#EXTINF:-1 tvg-name=\"B\" group-title=\"G\"\nhttp://h/live/b.ts\n",
         {"", "", front(kRecentFront, "G"), "", "", "1 [G] B <> http://h/live/b.ts"}},
        {"entry of one line is skipped",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\" http://h/live/a.ts",
         {}},
        {"option lines before the address; an option naming an address is not the stream",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\"\n#EXTVLCOPT:http-referrer=http://ref.example/\n"
         "#EXTVLCOPT:http-user-agent=Box\nhttp://h/live/a.ts\n\n",
         {"", "", front(kRecentFront, "G"), "", "", "0 [G] A <> http://h/live/a.ts"}},
        {"the last address line wins when line 1 is none",
         "#EXTINF:-1 tvg-name=\"A\" group-title=\"G\"\n\nhttp://h/live/first.ts\nhttps://h/live/second.ts\n",
         {"", "", front(kRecentFront, "G"), "", "", "0 [G] A <> https://h/live/second.ts"}},
        {"only http and https addresses, leading blanks dropped",
         "#EXTINF:-1 tvg-name=\"F\" group-title=\"G\"\nfile:///etc/passwd\n"
         "#EXTINF:-1 tvg-name=\"R\" group-title=\"G\"\nrtmp://h/live/r\n"
         "#EXTINF:-1 tvg-name=\"X\" group-title=\"G\"\nsmb://h/x http://h/hidden\n"
         "#EXTINF:-1 tvg-name=\"B\" group-title=\"G\"\n  \thttp://h/live/b.ts\n",
         {"", "", front(kRecentFront, "G"), "", "", "3 [G] B <> http://h/live/b.ts"}},
        {"vod anywhere in the address, also the host, is a movie; vod beats /series/",
         "#EXTINF:-1 tvg-name=\"Live\" group-title=\"G\"\nhttp://vodafone.example/live/1.ts\n"
         "#EXTINF:-1 tvg-name=\"Ep S01E01\" group-title=\"G\"\nhttp://h/vod/series/2.mp4\n"
         "#EXTINF:-1 tvg-name=\"Eq\" group-title=\"G\"\nhttp://h/get.php?type==movie==\n",
         {front(kMovieFront, "G"), "", "",
          "0 [G] Live <> http://vodafone.example/live/1.ts | 1 [G] Ep S01E01 <> http://h/vod/series/2.mp4 | "
          "2 [G] Eq <> http://h/get.php?type==movie==",
          "", ""}},
        {"series grouped by adjacency with seasons 1, 2 and 10",
         "#EXTINF:-1 tvg-name=\"Show S01 E01\" tvg-logo=\"i1\" group-title=\"Drama, US\"\nhttp://h/series/u/p/1.mp4\n"
         "#EXTINF:-1 tvg-name=\"Show S01 E02\" group-title=\"Drama, US\"\nhttp://h/series/u/p/2.mp4\n"
         "#EXTINF:-1 tvg-name=\"Show S02 E01\" group-title=\"Drama, US\"\nhttp://h/series/u/p/3.mp4\n"
         "#EXTINF:-1 tvg-name=\"Show S10 E01\" group-title=\"Drama, US\"\nhttp://h/series/u/p/4.mp4\n",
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
        {"names: '=' removed from channels, empty titles are Unknown, a tag at the start gives an unnamed series",
         "#EXTINF:-1 tvg-name=\"A=B=\" group-title=\"G\"\nhttp://h/live/1.ts\n"
         "#EXTINF:-1 tvg-logo=\"\" group-title=\"G\"\nhttp://h/live/2.ts\n"
         "#EXTINF:-1 tvg-name=\"S01E01\" group-title=\"G\"\nhttp://h/series/3.mp4\n",
         {"", front(kRecentFront, "G"), front(kRecentFront, "G"), "",
          " [G] 'Unknown' {1=Season 1} (2:1:S01E01)",
          "0 [G] AB <> http://h/live/1.ts | 1 [G] Unknown <> http://h/live/2.ts"}},
        {"text before the first entry is dropped",
         "#EXTM3U x-tvg-url=\"http://h/epg.xml\"\nhttp://h/not-an-entry.ts\n#EXTINF:-1,Plain\nhttp://h/live/1.ts\n",
         {"", "", front(kRecentFront, "Uncategorized"), "", "", "0 [Uncategorized] Plain <> http://h/live/1.ts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Dump got = dump(parseM3UText(QString::fromUtf8(c.text), {}));
        EXPECT_EQ(got.movieCategories.toStdString(), c.expected.movieCategories.toStdString());
        EXPECT_EQ(got.seriesCategories.toStdString(), c.expected.seriesCategories.toStdString());
        EXPECT_EQ(got.channelCategories.toStdString(), c.expected.channelCategories.toStdString());
        EXPECT_EQ(got.movies.toStdString(), c.expected.movies.toStdString());
        EXPECT_EQ(got.series.toStdString(), c.expected.series.toStdString());
        EXPECT_EQ(got.channels.toStdString(), c.expected.channels.toStdString());
        // Given block by block, markers cut anywhere, the parse is the same.
        const QByteArray bytes(c.text);
        for (const qsizetype block : {1, 3, 7, 64}) {
            SCOPED_TRACE(block);
            M3UReader reader({});
            for (qsizetype at = 0; at < bytes.size(); at += block)
                reader.feed(QByteArrayView(bytes).sliced(at, std::min(block, bytes.size() - at)));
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

TEST(ParseM3UText, FieldsOfOneItemChangeApart) {
    // An item's texts share one block: changing one must leave the others and other items be.
    const QByteArray list = "#EXTINF:-1 tvg-name=\"One\" tvg-logo=\"http://h/1.png\",x\nhttp://h/live/1.ts\n"
                            "#EXTINF:-1 tvg-name=\"Two\" tvg-logo=\"http://h/2.png\",x\nhttp://h/live/2.ts\n";
    const M3UCatalogue c = parseM3UText(QByteArrayView(list), {});
    ASSERT_EQ(c.channels.size(), 2);
    ChannelModel& first = *c.channels[0];
    const QString kept = first.title;
    first.title += QStringLiteral(" and a much longer title than before");
    first.id.append(u'9');
    EXPECT_EQ(first.title, "One and a much longer title than before");
    EXPECT_EQ(kept, "One");
    EXPECT_EQ(first.id, "09");
    EXPECT_EQ(first.icon, "http://h/1.png");
    EXPECT_EQ(first.m3uUrl, "http://h/live/1.ts");
    EXPECT_EQ(c.channels[1]->title, "Two");
    EXPECT_EQ(c.channels[1]->id, "1");
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(first.icon.utf16())), "http://h/1.png");  // ends where it should
}

TEST(ParseM3UText, MarksComeFromTheUsersLists) {
    const QString text = QStringLiteral(
        "#EXTINF:-1 tvg-name=\"Film\" group-title=\"M\"\nhttp://h/movie/1.mp4\n"
        "#EXTINF:-1 tvg-name=\"Chan\" group-title=\"L\"\nhttp://h/live/2.ts\n"
        "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"S\"\nhttp://h/series/3.mp4\n"
        "#EXTINF:-1 tvg-name=\"Show S01 E02\" group-title=\"S\"\nhttp://h/series/4.mp4\n");
    M3UMarks marks;
    marks.favoriteMovies = {QStringLiteral("0")};
    marks.watchedChannels = {QStringLiteral("1")};
    marks.favoriteSeries = {QStringLiteral("Show")};
    marks.watchedEpisods = {QStringLiteral("Show-3")};
    marks.favoriteEpisods = {QStringLiteral("3")};  // an episode mark without its series id is not it
    const Dump got = dump(parseM3UText(text, marks));
    EXPECT_EQ(got.movies.toStdString(), "0 [M] Film <> http://h/movie/1.mp4L");
    EXPECT_EQ(got.channels.toStdString(), "1 [L] Chan <> http://h/live/2.tsW");
    EXPECT_EQ(got.series.toStdString(), "Show [S] 'Show 'L {1=Season 1} (2:1:Show S01 E01,3:1:Show S01 E02W)");
}

TEST(ParseM3UText, BytesGiveWhatTheDecodedTextGives) {
    // Multi-byte letters around every marker, and bytes that are no UTF-8 at all.
    const QByteArray lists[] = {
        "#EXTINF:-1 tvg-name=\"\xc3\x9c" "ber S02 E01\" tvg-logo=\"http://h/\xe2\x82\xac.png\" group-title=\"D\xc3\xa9j\xc3\xa0, vu\"\n"
        "http://h/series/\xc3\xa9/1.mp4\n",
        "#EXTINF:-1 tvg-id=\"\" group-title=\"\xe6\x96\xb0\xe9\x97\xbb\",\xe9\xa2\x91\xe9\x81\x93=\xe4\xb8\x80\r\nhttp://h/live/1.ts\r\n",
        "#EXTINF:-1 tvg-name=\"Bad \xff\xfe name\" group-title=\"\xc3\"\nhttp://h/vod/\x80.mp4\n",
    };
    for (const QByteArray& list : lists) {
        SCOPED_TRACE(list.toStdString());
        const Dump fromBytes = dump(parseM3UText(QByteArrayView(list), {}));
        const Dump fromText = dump(parseM3UText(QString::fromUtf8(list), {}));
        EXPECT_EQ(fromBytes.movies, fromText.movies);
        EXPECT_EQ(fromBytes.series, fromText.series);
        EXPECT_EQ(fromBytes.channels, fromText.channels);
        EXPECT_EQ(fromBytes.seriesCategories, fromText.seriesCategories);
        EXPECT_EQ(fromBytes.channelCategories, fromText.channelCategories);
        EXPECT_FALSE(fromBytes.movies.isEmpty() && fromBytes.series.isEmpty() && fromBytes.channels.isEmpty());
    }
    const Dump series = dump(parseM3UText(QByteArrayView(lists[0]), {}));
    EXPECT_EQ(series.series.toStdString(), "\xc3\x9c" "ber [D\xc3\xa9j\xc3\xa0] '\xc3\x9c" "ber ' {2=Season 2} (0:2:\xc3\x9c" "ber S02 E01)");
    const Dump channel = dump(parseM3UText(QByteArrayView(lists[1]), {}));
    EXPECT_EQ(channel.channels.toStdString(), "0 [\xe6\x96\xb0\xe9\x97\xbb] \xe9\xa2\x91\xe9\x81\x93\xe4\xb8\x80 <> http://h/live/1.ts\\r");
}

TEST(ParseM3UText, TextsAlikeOnceDecodedAreOneCategoryAndOneSeries) {
    // Windows-1251: "Новости" and "Детское", "Сваты" and "Кухня". No letter is UTF-8, so each
    // pair reads as the same run of replacement characters.
    const QByteArray list =
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"1\" group-title=\"\xcd\xee\xe2\xee\xf1\xf2\xe8\",One\nhttp://h/live/1.ts\n"
        "#EXTINF:-1 tvg-id=\"2\" group-title=\"\xc4\xe5\xf2\xf1\xea\xee\xe5\",Two\nhttp://h/live/2.ts\n"
        "#EXTINF:-1 tvg-id=\"3\" group-title=\"\xcd\xee\xe2\xee\xf1\xf2\xe8\",Three\nhttp://h/live/3.ts\n"
        "#EXTINF:-1 tvg-name=\"\xd1\xe2\xe0\xf2\xfb S01 E01\" group-title=\"\xcd\xee\xe2\xee\xf1\xf2\xe8\"\nhttp://h/series/4.mp4\n"
        "#EXTINF:-1 tvg-name=\"\xca\xf3\xf5\xed\xff S01 E02\" group-title=\"\xc4\xe5\xf2\xf1\xea\xee\xe5\"\nhttp://h/series/5.mp4\n";
    for (const qsizetype block : {qsizetype(5), list.size()}) {
        SCOPED_TRACE(block);
        M3UReader reader({});
        for (qsizetype at = 0; at < list.size(); at += block)
            reader.feed(QByteArrayView(list).sliced(at, std::min(block, list.size() - at)));
        const M3UCatalogue got = reader.finish();
        const QString group = QString::fromUtf8("\xcd\xee\xe2\xee\xf1\xf2\xe8");
        ASSERT_EQ(got.channelCategories.size(), 4);  // three pseudo-categories and one group
        EXPECT_EQ(got.channelCategories[3]->id, group);
        ASSERT_EQ(got.channels.size(), 3);
        for (const auto& channel : got.channels)
            EXPECT_EQ(channel->categoryId, group);
        ASSERT_EQ(got.seriesCategories.size(), 4);
        ASSERT_EQ(got.series.size(), 1);
        EXPECT_EQ(got.series[0]->episods.size(), 2);
        EXPECT_EQ(got.series[0]->seasons.size(), 1);
        EXPECT_EQ(got.series[0]->episods[1]->seriesId, got.series[0]->id);
    }
}

}  // namespace
}  // namespace vexaro
