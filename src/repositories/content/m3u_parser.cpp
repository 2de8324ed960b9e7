#include "repositories/content/m3u_parser.h"

#include <QHash>
#include <QVarLengthArray>

#include <uchardet.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include <iconv.h>
#include <string>
#include <string_view>

#include "repositories/content/pseudo_categories.h"
#include "repositories/content/text_pack.h"

namespace vexaro {

namespace {

// The list is turned into UTF-8 before it is scanned. Every marker the parser looks for is ASCII,
// and no byte of a multi-byte UTF-8 character is, so scanning the bytes finds exactly what
// scanning the decoded text would.
using Bytes = std::string_view;

constexpr Bytes kEntryMarker = "#EXTINF:";

QString decode(Bytes s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

Bytes stripLeadingBlanks(Bytes line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsWithNoCase(Bytes text, Bytes prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != prefix[i])
            return false;
    return true;
}

// Only web addresses are taken, so a list cannot point the player at local files or other
// protocols. Schemes are case-insensitive: "HTTP://" is one too.
bool isStreamAddress(Bytes line) {
    const Bytes rest = stripLeadingBlanks(line);
    return startsWithNoCase(rest, "http://") || startsWithNoCase(rest, "https://");
}

// The part of an address after its host: path, query and fragment ("" when there is none).
Bytes afterHost(Bytes url) {
    const size_t scheme = url.find("://");
    if (scheme == Bytes::npos)
        return url;
    const Bytes rest = url.substr(scheme + 3);
    const size_t end = rest.find_first_of("/?#");
    return end == Bytes::npos ? Bytes() : rest.substr(end);
}

bool contains(Bytes text, Bytes part) { return text.find(part) != Bytes::npos; }

// Whether one segment of the path is `segment` (in any case): "/movie/…" is one, "/moviebanglatv/"
// or "/starvod/" is not.
bool hasPathSegment(Bytes tail, Bytes segment) {
    const Bytes path = tail.substr(0, tail.find_first_of("?#"));
    for (size_t at = 0; at < path.size();) {
        const size_t from = at + 1;
        size_t end = path.find('/', from);
        if (end == Bytes::npos)
            end = path.size();
        const Bytes part = path.substr(from, end - from);
        if (part.size() == segment.size() && startsWithNoCase(part, segment))
            return true;
        at = end;
    }
    return false;
}

// The quoted value after `prefix` (which ends in the opening quote); `end` receives the index of
// the closing quote. Empty and end = npos when absent or unterminated.
Bytes quotedValue(Bytes line, Bytes prefix, size_t* end = nullptr) {
    if (end)
        *end = Bytes::npos;
    const size_t at = line.find(prefix);
    if (at == Bytes::npos)
        return {};
    const size_t from = at + prefix.size();
    const size_t close = line.find('"', from);
    if (close == Bytes::npos)
        return {};
    if (end)
        *end = close;
    return line.substr(from, close - from);
}

// Live and series groups are cut at their first comma; a group that starts with one has no name
// before it and is "Uncategorized", as other unnamed groups are.
Bytes groupBeforeComma(Bytes group) {
    const Bytes name = group.substr(0, group.find(','));
    return name.empty() ? Bytes("Uncategorized") : name;
}

// The title an #EXTINF line gives itself: the text after the first comma outside quotes (the one
// that ends the duration and the attributes; the title may hold commas of its own), up to the
// end of the line or a CR, without the blanks around it. Empty when there is no such comma.
Bytes lineTitle(Bytes head) {
    size_t comma = Bytes::npos;
    bool quoted = false;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '"') {
            quoted = !quoted;
        } else if (head[i] == ',' && !quoted) {
            comma = i;
            break;
        }
    }
    if (comma == Bytes::npos)
        return {};
    Bytes title = head.substr(comma + 1);
    title = stripLeadingBlanks(title.substr(0, title.find('\r')));
    while (!title.empty() && (title.back() == ' ' || title.back() == '\t'))
        title.remove_suffix(1);
    return title;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Index of the first "S" followed by two digits, or npos.
size_t seasonTagAt(Bytes title) {
    for (size_t i = 0; i + 2 < title.size(); ++i) {
        if (title[i] == 'S' && isAsciiDigit(title[i + 1]) && isAsciiDigit(title[i + 2]))
            return i;
    }
    return Bytes::npos;
}

QString titleRule(Bytes text) { return text.empty() ? QStringLiteral("Unknown") : decode(text); }

enum class Kind { movie, episode, channel };

// By the markers in the address's path and query; the host is left out, as live channels are
// often served from hosts named "vod…". Provider exports put movies under a path segment of their
// own, so the markers are whole segments: a live path such as "/starvod/star4/" or
// "/moviebanglatv/" merely holds the letters.
Kind classify(Bytes url) {
    const Bytes tail = afterHost(url);
    if (hasPathSegment(tail, "movie") || hasPathSegment(tail, "movies") ||
        hasPathSegment(tail, "vod") || contains(tail, "=movie"))
        return Kind::movie;
    if (contains(tail, "/series/"))
        return Kind::episode;
    return Kind::channel;
}

QByteArray probe(Bytes s) { return QByteArray::fromRawData(s.data(), qsizetype(s.size())); }

// Categories in order of first appearance, id equal to title.
class CategoryList {
public:
    // The category's one shared text, which every item of the category keeps as its id. Two
    // names are one category when their texts are alike: bytes that are not valid in the
    // list's encoding decode to the same replacement character.
    QString add(Bytes name) {
        // Neighbouring entries mostly share their group: skip the lookup then.
        if (!m_list.isEmpty() && name == m_lastBytes)
            return m_last;
        if (const auto it = m_seenBytes.constFind(probe(name)); it != m_seenBytes.constEnd()) {
            m_last = *it;
        } else {
            const QString text = decode(name);
            if (const auto same = m_seen.constFind(text); same != m_seen.constEnd()) {
                m_last = *same;
            } else {
                m_last = text;
                m_seen.insert(m_last, m_last);
                m_list.append(makeCategory(m_last, m_last));
            }
            if (m_seenBytes.size() < kBytesLimit)
                m_seenBytes.insert(QByteArray(name.data(), qsizetype(name.size())), m_last);
        }
        m_lastBytes = std::string(name);
        return m_last;
    }
    QList<CategoryModelPtr> take(ContentsType type) {
        if (!m_list.isEmpty())
            insertPseudoCategories(m_list, type);
        return std::move(m_list);
    }

private:
    // Spellings remembered for the fast path; the texts themselves are all kept.
    static constexpr qsizetype kBytesLimit = 65536;
    QHash<QString, QString> m_seen;
    QHash<QByteArray, QString> m_seenBytes;
    std::string m_lastBytes;
    QString m_last;
    QList<CategoryModelPtr> m_list;
};

class Parser {
public:
    explicit Parser(const M3UMarks& marks)
        : m_marks(marks),
          m_zeroRating(QStringLiteral("0.0")),
          m_zero(QStringLiteral("0")),
          m_ts(QStringLiteral("ts")),
          m_mp4(QStringLiteral("mp4")) {}

    void entry(Bytes body, qsizetype number) {
        // Lines are split at LF only; each reader of a line leaves out the CR of a CR LF end.
        m_lines.clear();
        for (Bytes rest = body;;) {
            const size_t nl = rest.find('\n');
            m_lines.append(rest.substr(0, nl));
            if (nl == Bytes::npos)
                break;
            rest = rest.substr(nl + 1);
        }
        const qsizetype count = m_lines.size();
        if (count < 2)
            return;

        Bytes url;
        if (!m_lines[1].empty() && isStreamAddress(m_lines[1])) {
            url = m_lines[1];
        } else {
            for (qsizetype i = count - 1; i >= 0; --i) {
                if (!m_lines[i].empty() && isStreamAddress(m_lines[i])) {
                    url = m_lines[i];
                    break;
                }
            }
        }
        if (url.empty())
            return;
        // The address alone: a CR LF list leaves its CR on the line, and the engine would ask for
        // "…/index.m3u8%0D".
        url = stripLeadingBlanks(url);
        while (!url.empty() && (url.back() == '\r' || url.back() == ' ' || url.back() == '\t'))
            url.remove_suffix(1);
        // The engine names its protocols in lower case only.
        std::string lowered;
        if (const size_t scheme = url.find(':');
            url.substr(0, scheme).find_first_of("HPST") != Bytes::npos) {
            lowered.assign(url);
            for (size_t i = 0; i < scheme; ++i)
                lowered[i] = asciiLower(lowered[i]);
            url = lowered;
        }

        const Bytes head = m_lines[0];
        const Bytes name = quotedValue(head, "tvg-name=\"");
        const Bytes logo = quotedValue(head, "tvg-logo=\"");
        size_t groupEnd = Bytes::npos;
        const Bytes group = quotedValue(head, "group-title=\"", &groupEnd);
        Bytes displayName;
        if (groupEnd != Bytes::npos && groupEnd + 1 < head.size() && head[groupEnd + 1] == ',') {
            displayName = head.substr(groupEnd + 2);
            displayName = displayName.substr(0, displayName.find('\r'));
        }
        Bytes title = name.empty() ? displayName : name;
        if (title.empty())
            title = lineTitle(head);
        const Bytes category = group.empty() ? Bytes("Uncategorized") : group;
        char digits[24];
        const Bytes id(digits,
                       size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));

        switch (classify(url)) {
        case Kind::movie: movie(id, category, title, logo, url); break;
        case Kind::channel: channel(id, groupBeforeComma(category), title, logo, url); break;
        case Kind::episode: episode(id, groupBeforeComma(category), title, logo, url); break;
        }
    }

    M3UCatalogue finish() {
        m_out.movieCategories = m_movieCategories.take(ContentsType::movie);
        m_out.seriesCategories = m_seriesCategories.take(ContentsType::series);
        m_out.channelCategories = m_channelCategories.take(ContentsType::channel);
        return std::move(m_out);
    }

private:
    void movie(Bytes idBytes, Bytes category, Bytes title, Bytes logo, Bytes url) {
        auto m = std::make_shared<ContentModel>();
        packTexts(*m, idBytes, title, logo, url);
        m->categoryId = m_movieCategories.add(category);
        m->rating = m_zeroRating;
        m->added = m_zero;
        m->liked = m_marks.favoriteMovies.contains(m->id);
        m->watched = m_marks.watchedMovies.contains(m->id);
        m_out.movies.append(std::move(m));
    }

    void channel(Bytes idBytes, Bytes category, Bytes title, Bytes logo, Bytes url) {
        auto c = std::make_shared<ChannelModel>();
        c->categoryId = m_channelCategories.add(category);
        packTexts(*c, idBytes, title, logo, url);
        if (c->title.contains(u'='))
            c->title.remove(u'=');
        c->extension = m_ts;
        c->liked = m_marks.favoriteChannels.contains(c->id);
        c->watched = m_marks.watchedChannels.contains(c->id);
        m_out.channels.append(std::move(c));
    }

    void episode(Bytes idBytes, Bytes category, Bytes title, Bytes logo, Bytes url) {
        const size_t tag = seasonTagAt(title);
        if (tag == Bytes::npos)
            return;
        const Bytes seriesTitle = title.substr(0, tag);
        std::string seriesId;
        seriesId.reserve(seriesTitle.size());
        for (const char c : seriesTitle)
            if (c != ' ' && c != '-')
                seriesId.push_back(c);
        const int seasonValue = (title[tag + 1] - '0') * 10 + (title[tag + 2] - '0');

        const QString categoryId = m_seriesCategories.add(category);

        // Alike texts are one series, as for categories.
        const bool sameBytes = !m_out.series.isEmpty() && seriesId == m_lastSeriesId;
        QString decodedId;
        if (!sameBytes)
            decodedId = decode(seriesId);
        if (!sameBytes && (m_out.series.isEmpty() || decodedId != m_out.series.last()->id)) {
            auto s = std::make_shared<ContentModel>();
            s->id = std::move(decodedId);
            s->categoryId = categoryId;
            s->title = titleRule(seriesTitle);
            s->rating = m_zeroRating;
            s->added = m_zero;
            s->liked = m_marks.favoriteSeries.contains(s->id);
            s->watched = m_marks.watchedSeries.contains(s->id);
            m_out.series.append(std::move(s));
        }
        m_lastSeriesId = std::move(seriesId);
        ContentModel& series = *m_out.series.last();
        if (series.seasons.isEmpty() ||
            series.seasons.last()->seasonNumber.toInt() != seasonValue) {
            auto season = std::make_shared<SeasonModel>();
            season->seasonNumber = QString::number(seasonValue);
            season->title = QStringLiteral("Season ") + season->seasonNumber;
            series.seasons.append(std::move(season));
        }
        auto e = std::make_shared<EpisodModel>();
        packTexts(*e, idBytes, title, logo, url);
        e->seriesId = series.id;
        // The season's own text, shared by its episodes.
        e->season = series.seasons.last()->seasonNumber;
        e->extension = m_mp4;
        const QString mark = series.id + u'-' + e->id;
        e->liked = m_marks.favoriteEpisods.contains(mark);
        e->watched = m_marks.watchedEpisods.contains(mark);
        series.episods.append(std::move(e));
    }

    // The four texts of every entry, in one block (an empty title reads "Unknown").
    template <typename Model>
    static void packTexts(Model& m, Bytes id, Bytes title, Bytes logo, Bytes url) {
        TextPack texts;
        texts.add(id, m.id);
        if (title.empty())
            m.title = QStringLiteral("Unknown");
        else
            texts.add(title, m.title);
        texts.add(logo, m.icon);
        texts.add(url, m.m3uUrl);
        texts.finish();
    }

    const M3UMarks& m_marks;
    // Texts every item of a kind shares.
    const QString m_zeroRating, m_zero, m_ts, m_mp4;
    QVarLengthArray<Bytes, 16> m_lines;
    M3UCatalogue m_out;
    std::string m_lastSeriesId;
    CategoryList m_movieCategories, m_seriesCategories, m_channelCategories;
};

// Whether `head` starts (after blank lines) with "#EXT" in UTF-16 without a byte order mark:
// every list starts with "#EXTM3U" or "#EXTINF", whose ASCII letters take a zero byte each.
// Gives "UTF-16LE", "UTF-16BE" or nullptr.
const char* bomlessUtf16(Bytes head) {
    for (const bool little : {true, false}) {
        const auto unit = [&](size_t i) -> int {
            const unsigned char a = static_cast<unsigned char>(head[2 * i]),
                                b = static_cast<unsigned char>(head[2 * i + 1]);
            const unsigned char high = little ? b : a, low = little ? a : b;
            return high == 0 ? low : -1;
        };
        size_t i = 0;
        const size_t units = head.size() / 2;
        while (i < units &&
               (unit(i) == ' ' || unit(i) == '\t' || unit(i) == '\r' || unit(i) == '\n'))
            ++i;
        if (i + 4 <= units && unit(i) == '#' && asciiLower(char(unit(i + 1))) == 'e' &&
            asciiLower(char(unit(i + 2))) == 'x' && asciiLower(char(unit(i + 3))) == 't')
            return little ? "UTF-16LE" : "UTF-16BE";
    }
    return nullptr;
}

constexpr char kEscape = '\x1b';

// The parts of a list that carry its language: the attribute values (addresses left out), the
// titles and the group lines. Its syntax and addresses are ASCII and would outweigh a short list's
// few names in what the detector weighs.
std::string languageBytes(Bytes text) {
    std::string out;
    for (Bytes rest = text; !rest.empty();) {
        const size_t nl = rest.find('\n');
        Bytes line = stripLeadingBlanks(rest.substr(0, nl));
        rest = nl == Bytes::npos ? Bytes() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (startsWithNoCase(line, "#extgrp:")) {
            out.append(line.substr(8)).push_back('\n');
        } else if (startsWithNoCase(line, "#extinf")) {
            for (size_t i = 7; i < line.size(); ++i) {
                if (line[i] == '"') {
                    const size_t close = line.find('"', i + 1);
                    if (close == Bytes::npos)
                        break;
                    const Bytes value = line.substr(i + 1, close - i - 1);
                    if (!contains(value, "://"))
                        out.append(value).push_back('\n');
                    i = close;
                } else if (line[i] == ',') {
                    out.append(line.substr(i + 1)).push_back('\n');
                    break;
                }
            }
        }
    }
    return out;
}

bool hasEightBitOrEscape(Bytes text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == kEscape;
    });
}

// What uchardet names for `text` ("" when it names nothing).
std::string detected(Bytes text) {
    uchardet_t detector = uchardet_new();
    if (!detector)
        return {};
    std::string name;
    // The text is the middle of the list: a line break before it keeps the detector from taking
    // its first bytes for a byte order mark.
    if (uchardet_handle_data(detector, "\n", 1) == 0 &&
        uchardet_handle_data(detector, text.data(), text.size()) == 0) {
        uchardet_data_end(detector);
        name = uchardet_get_charset(detector);
    }
    uchardet_delete(detector);
    return name;
}

// `text` decoded from `encoding` by iconv; nothing when iconv has no such converter. A sequence
// the encoding does not allow reads as U+FFFD.
std::optional<QString> decodedAs(Bytes text, const char* encoding) {
    const iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* at = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter, &in, &inLeft, &at, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 3)
            break;
        std::memcpy(at, "\xEF\xBF\xBD", 3);
        at += 3;
        outLeft -= 3;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return QString::fromUtf8(out.data(), qsizetype(at - out.data()));
}

struct Reading {
    int misread = 0;  // words that are no word of any script
    int kana = 0;     // letters of Japanese kana
};

bool isHanOrKana(QChar::Script script) {
    return script == QChar::Script_Han || script == QChar::Script_Hiragana ||
           script == QChar::Script_Katakana;
}

bool isHalfwidthKana(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }

// How `text` reads: how many of its words that hold letters beyond ASCII are no word of any script
// (a character inside that is no letter: a box-drawing line, a control, U+FFFD; letters of two
// scripts; a small letter followed by two capitals, as letters of the wrong alphabet fall; three
// Latin letters or more and none of them ASCII, as Cyrillic or Greek read as Latin-1 gives; half-
// width kana beside other letters), and how many kana it holds. Han and kana go together, and
// with ASCII letters ("NHK総合"); beside any other script ASCII letters are Latin. Words are split
// at blanks and punctuation.
Reading readingOf(const QString& text) {
    Reading reading;
    const std::u32string chars = text.toStdU32String();
    const auto separates = [](char32_t c) {
        return QChar::isSpace(c) || QChar::isPunct(c) || (c < 0x80 && !QChar::isLetterOrNumber(c));
    };
    for (size_t i = 0; i < chars.size();) {
        while (i < chars.size() && separates(chars[i]))
            ++i;
        bool wide = false, wrong = false, asciiLetters = false, halfwidth = false,
             otherWide = false;
        QChar::Script script = QChar::Script_Unknown;
        int lowerThenUpper = 0;  // 1 after a small letter, one more for each capital after it
        int wideLatin = 0;       // Latin letters beyond ASCII
        for (; i < chars.size() && !separates(chars[i]); ++i) {
            const char32_t c = chars[i];
            if (QChar::isLower(c))
                lowerThenUpper = 1;
            else if (QChar::isUpper(c) && lowerThenUpper > 0)
                ++lowerThenUpper;
            else
                lowerThenUpper = 0;
            if (lowerThenUpper > 2 && c >= 0x80)
                wrong = true;
            if (c < 0x80) {
                asciiLetters = asciiLetters || QChar::isLetter(c);
                continue;
            }
            wide = true;
            const QChar::Category category = QChar::category(c);
            const bool mark = category == QChar::Mark_NonSpacing ||
                              category == QChar::Mark_SpacingCombining ||
                              category == QChar::Mark_Enclosing;
            if (!QChar::isLetterOrNumber(c) && !mark) {
                wrong = true;
                continue;
            }
            QChar::Script own = QChar::script(c);
            if (isHalfwidthKana(c))
                halfwidth = true;
            else if (QChar::isLetter(c))
                otherWide = true;
            if (own == QChar::Script_Hiragana || own == QChar::Script_Katakana) {
                if (!isHalfwidthKana(c))
                    ++reading.kana;
                own = QChar::Script_Han;
            }
            if (own == QChar::Script_Latin && QChar::isLetter(c))
                ++wideLatin;
            if (own == QChar::Script_Common || own == QChar::Script_Inherited)
                continue;
            if (script == QChar::Script_Unknown)
                script = own;
            else if (script != own)
                wrong = true;
        }
        if (asciiLetters && script != QChar::Script_Unknown && script != QChar::Script_Latin &&
            !isHanOrKana(script))
            wrong = true;
        if (halfwidth && otherWide)
            wrong = true;
        if (script == QChar::Script_Latin && !asciiLetters && wideLatin >= 3)
            wrong = true;
        if (wide && wrong)
            ++reading.misread;
    }
    return reading;
}

// The encodings weighed against the detector's own choice when its decoding misreads words: the
// legacy encodings lists come in, all of them ones the detector itself can name.
constexpr const char* kLegacyEncodings[] = {
    "KOI8-R",       "KOI8-U",      "WINDOWS-1251", "ISO-8859-5",   "IBM866",     "WINDOWS-1252",
    "ISO-8859-1",   "ISO-8859-15", "WINDOWS-1250", "ISO-8859-2",   "ISO-8859-7", "WINDOWS-1253",
    "WINDOWS-1254", "ISO-8859-9",  "WINDOWS-1255", "WINDOWS-1256", "GB18030",    "BIG5",
    "SHIFT_JIS",    "EUC-JP",      "EUC-KR"};

// The encoding of a sample that is not UTF-8: what the detector names for the parts that carry
// the language; when its decoding misreads words, the candidate that misreads the fewest (the
// detector's choice on a tie). "" when nothing fits.
std::string legacyEncoding(Bytes sample) {
    std::string language = languageBytes(sample);
    if (!hasEightBitOrEscape(language))
        language.assign(sample);
    std::vector<std::string> candidates;
    for (std::string name : {detected(language), detected(sample)}) {
        if (!name.empty() && name != "ASCII" && name != "UTF-8" &&
            std::find(candidates.begin(), candidates.end(), name) == candidates.end())
            candidates.push_back(std::move(name));
    }
    // Text of seven bits (escapes of ISO-2022) is read only in what the detector names.
    const bool eightBit = std::any_of(language.begin(), language.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!eightBit)
        return candidates.empty() ? std::string() : candidates.front();
    // The fewest misread words wins; on a tie the first weighed, unless another gives kana beside
    // Han where it gives none (Japanese read as Chinese gives Han alone).
    std::string best;
    Reading bestReading{std::numeric_limits<int>::max(), 0};
    const auto weigh = [&](const std::string& name) {
        const std::optional<QString> text = decodedAs(language, name.c_str());
        if (!text)
            return;
        const Reading reading = readingOf(*text);
        if (reading.misread < bestReading.misread ||
            (reading.misread == bestReading.misread && reading.kana > 0 && bestReading.kana == 0)) {
            bestReading = reading;
            best = name;
        }
    };
    for (const std::string& name : candidates) {
        weigh(name);
        if (bestReading.misread == 0)
            return best;
    }
    for (const char* name : kLegacyEncodings) {
        if (std::find(candidates.begin(), candidates.end(), name) == candidates.end())
            weigh(name);
    }
    return best;
}

// What the text reaches the scanner as. A list is decoded in its own encoding: a byte order mark
// decides, or the zero bytes of UTF-16 without one; else a sample of 64 KiB from its first byte
// that is not ASCII (or an ISO-2022 escape) on: UTF-8 there (well-formed, or with a few bad bytes
// among many UTF-8 characters) makes it UTF-8, else the encoding chosen for that sample. Until that byte the choice makes no difference, so that text
// goes on at once.
class ListDecoder {
public:
    ListDecoder() = default;
    ~ListDecoder() {
        if (m_converter != kNoConverter)
            iconv_close(m_converter);
    }
    ListDecoder(const ListDecoder&) = delete;
    ListDecoder& operator=(const ListDecoder&) = delete;

    // Hands the UTF-8 text of `bytes` to `sink`, in order; `last` marks the end of the list.
    template <typename Sink>
    void take(Bytes bytes, bool last, Sink&& sink) {
        switch (m_stage) {
        case Stage::start: {
            m_held.append(bytes);
            if (m_held.size() < kHead && !last)
                return;
            const std::string head = std::move(m_held);
            m_held.clear();
            const Bytes rest = startFrom(head);
            take(rest, last, sink);
            return;
        }
        case Stage::ascii: {
            size_t i = 0;
            while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80 &&
                   bytes[i] != kEscape)
                ++i;
            sink(bytes.substr(0, i));
            keepLineHead(bytes.substr(0, i));
            if (i == bytes.size())
                return;
            m_stage = Stage::sampling;
            take(bytes.substr(i), last, sink);
            return;
        }
        case Stage::sampling: {
            m_held.append(bytes);
            if (m_held.size() < kSample && !last)
                return;
            choose(Bytes(m_held).substr(0, kSample), last && m_held.size() <= kSample);
            const std::string sample = std::move(m_held);
            std::string().swap(m_held);
            std::string().swap(m_lineHead);
            take(sample, last, sink);
            return;
        }
        case Stage::utf8: sink(bytes); return;
        case Stage::table: sink(convertByTable(bytes)); return;
        case Stage::converted:
            convert(bytes, last);
            sink(Bytes(m_out));
            return;
        }
    }

    // The encoding the text is read in, for tests and logs: "UTF-8" until another is chosen.
    const std::string& encoding() const { return m_encoding; }

private:
    enum class Stage { start, ascii, sampling, utf8, table, converted };
    // Enough for a byte order mark, or for "#EXT" in UTF-16 after a few blank lines.
    static constexpr size_t kHead = 64;
    // Enough text for the detector to tell legacy encodings apart.
    static constexpr size_t kSample = 64 * 1024;
    // The start of the line the sample starts in, which tells what the sample's first bytes are.
    static constexpr size_t kLineHeadLimit = 4096;
    static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

    // Reads a byte order mark; gives the text after it.
    Bytes startFrom(Bytes head) {
        struct Mark {
            Bytes bytes;
            const char* encoding;
            size_t unit;
        };
        // UTF-32 first: its little-endian mark starts with UTF-16's.
        static constexpr Mark marks[] = {{Bytes("\xEF\xBB\xBF", 3), "UTF-8", 1},
                                         {Bytes("\xFF\xFE\x00\x00", 4), "UTF-32LE", 4},
                                         {Bytes("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4},
                                         {Bytes("\xFF\xFE", 2), "UTF-16LE", 2},
                                         {Bytes("\xFE\xFF", 2), "UTF-16BE", 2}};
        for (const Mark& mark : marks) {
            if (head.starts_with(mark.bytes) && use(mark.encoding, mark.unit))
                return head.substr(mark.bytes.size());
        }
        if (const char* utf16 = bomlessUtf16(head); utf16 && use(utf16, 2))
            return head;
        m_stage = Stage::ascii;
        return head;
    }

    void keepLineHead(Bytes sent) {
        const size_t nl = sent.rfind('\n');
        if (nl != Bytes::npos)
            m_lineHead.assign(sent.substr(nl + 1));
        else
            m_lineHead.append(sent);
        if (m_lineHead.size() > kLineHeadLimit)
            m_lineHead.clear();
    }

    // `whole`: the sample is all the rest of the list, so a character cut at its end is an error.
    void choose(Bytes sample, bool whole) {
        const bool eightBit = std::any_of(sample.begin(), sample.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        });
        if ((eightBit || !contains(sample, Bytes(&kEscape, 1))) && readsAsUtf8(sample, whole)) {
            m_stage = Stage::utf8;
            return;
        }
        const std::string name = legacyEncoding(m_lineHead + std::string(sample));
        // Without a name (or a converter for it) the text reads as UTF-8, bad bytes replaced.
        if (name.empty() || !use(name.c_str(), 1))
            m_stage = Stage::utf8;
    }

    // The length of the well-formed UTF-8 character at `i`, or 0.
    static size_t utf8CharacterAt(Bytes s, size_t i) {
        const auto at = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char lead = at(i);
        if (lead < 0x80)
            return 1;
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        if (i + length > s.size() || at(i + 1) < low || at(i + 1) > high)
            return 0;
        for (size_t k = 2; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80)
                return 0;
        }
        return length;
    }

    // Whether the sample is UTF-8: well-formed, or with bad bytes so few beside its well-formed
    // characters beyond ASCII that they are damage in a UTF-8 list (one bad entry costs only its
    // own text). Text in a legacy encoding forms such characters only by chance, far more rarely
    // than it breaks them. `whole`: the sample is all the rest of the list, so a character cut at
    // its end is an error.
    static bool readsAsUtf8(Bytes sample, bool whole) {
        size_t wide = 0, bad = 0;
        for (size_t i = 0; i < sample.size();) {
            const size_t length = utf8CharacterAt(sample, i);
            if (length == 0) {
                // A character the sample's end may have cut is no error.
                if (!whole && sample.size() - i < 4 &&
                    static_cast<unsigned char>(sample[i]) >= 0xC2)
                    break;
                ++bad;
                ++i;
                continue;
            }
            wide += length > 1 ? 1 : 0;
            i += length;
        }
        return bad == 0 || bad * kDamageRatio <= wide;
    }
    // Well-formed characters beyond ASCII for each bad byte, at the least, in a damaged UTF-8 list.
    static constexpr size_t kDamageRatio = 8;

    bool use(const char* encoding, size_t unit) {
        if (std::string_view(encoding) == "UTF-8") {
            m_stage = Stage::utf8;
            return true;
        }
        const iconv_t converter = iconv_open("UTF-8", encoding);
        if (converter == kNoConverter)
            return false;
        m_encoding = encoding;
        if (unit == 1 && buildTable(converter)) {
            iconv_close(converter);
            m_stage = Stage::table;
            return true;
        }
        m_converter = converter;
        m_unit = unit;
        m_stage = Stage::converted;
        return true;
    }

    // For an encoding of one byte a character, each byte's UTF-8 from iconv once (U+FFFD for a
    // byte the encoding leaves undefined): a lookup a byte costs far less than iconv's loop. False
    // when some byte starts a longer sequence or the encoding keeps a state.
    bool buildTable(iconv_t converter) {
        for (int b = 0; b < 256; ++b) {
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            char byte = char(b);
            char* in = &byte;
            size_t inLeft = 1;
            char* out = m_table[b].bytes;
            size_t outLeft = sizeof m_table[b].bytes;
            if (iconv(converter, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
                if (errno != EILSEQ)
                    return false;
                std::memcpy(m_table[b].bytes, "\xEF\xBF\xBD", 3);
                m_table[b].size = 3;
                continue;
            }
            m_table[b].size = static_cast<unsigned char>(out - m_table[b].bytes);
            // A byte that gives nothing alone (a shift) belongs to a stateful encoding.
            if (m_table[b].size == 0 || m_table[b].size > 3)
                return false;
            // Nor does a flush add any bytes for a single-byte encoding.
            char tail[8];
            char* flushOut = tail;
            size_t flushLeft = sizeof tail;
            if (iconv(converter, nullptr, nullptr, &flushOut, &flushLeft) == size_t(-1) ||
                flushOut != tail)
                return false;
        }
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        return true;
    }

    // Into m_tableOut; ASCII goes over eight bytes at a time, as most of a list is ASCII.
    Bytes convertByTable(Bytes bytes) {
        if (m_tableCapacity < bytes.size() * 3 + 8) {
            m_tableCapacity = bytes.size() * 3 + 8;
            m_tableOut = std::make_unique_for_overwrite<char[]>(m_tableCapacity);
        }
        char* out = m_tableOut.get();
        const char* in = bytes.data();
        const char* end = in + bytes.size();
        while (in < end) {
            if (end - in >= 8) {
                std::uint64_t word;
                std::memcpy(&word, in, 8);
                if ((word & 0x8080808080808080ULL) == 0) {
                    std::memcpy(out, in, 8);
                    in += 8;
                    out += 8;
                    continue;
                }
            }
            const Utf8Char& c = m_table[static_cast<unsigned char>(*in++)];
            // Three bytes written, of which `size` count.
            out[0] = c.bytes[0];
            out[1] = c.bytes[1];
            out[2] = c.bytes[2];
            out += c.size;
        }
        return Bytes(m_tableOut.get(), size_t(out - m_tableOut.get()));
    }

    // Into m_out. A sequence the encoding does not allow reads as U+FFFD; one cut by the block's
    // end waits for the next block.
    void convert(Bytes bytes, bool last) {
        static constexpr Bytes kReplacement = "\xEF\xBF\xBD";
        std::string joined;
        if (!m_carry.empty()) {
            joined = std::move(m_carry);
            m_carry.clear();
            joined.append(bytes);
            bytes = joined;
        }
        m_out.resize(bytes.size() * 2 + 16);
        size_t used = 0;
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char* out = m_out.data() + used;
            size_t outLeft = m_out.size() - used;
            const size_t done = iconv(m_converter, &in, &inLeft, &out, &outLeft);
            const int error = errno;
            used = size_t(out - m_out.data());
            if (done != size_t(-1))
                break;
            if (error == E2BIG) {
                m_out.resize(m_out.size() * 2);
                continue;
            }
            if (error == EINVAL && !last) {
                m_carry.assign(in, inLeft);
                break;
            }
            // EILSEQ, or a sequence the list's end cut.
            if (m_out.size() - used < kReplacement.size())
                m_out.resize(m_out.size() * 2);
            m_out.replace(used, kReplacement.size(), kReplacement);
            used += kReplacement.size();
            const size_t skip = error == EINVAL ? inLeft : std::min(m_unit, inLeft);
            in += skip;
            inLeft -= skip;
        }
        m_out.resize(used);
    }

    struct Utf8Char {
        char bytes[4] = {};
        unsigned char size = 0;
    };

    Stage m_stage = Stage::start;
    std::string m_held;  // the first bytes, then the sample, until the encoding is chosen
    std::string m_lineHead;
    std::string m_encoding = "UTF-8";
    iconv_t m_converter = kNoConverter;
    size_t m_unit = 1;  // bytes skipped over a sequence the encoding does not allow
    std::string m_carry;
    std::string m_out;
    Utf8Char m_table[256];
    std::unique_ptr<char[]> m_tableOut;
    size_t m_tableCapacity = 0;
};

}  // namespace

struct M3UReader::State {
    explicit State(const M3UMarks& given) : marks(given), parser(marks) {}

    void read(Bytes bytes);

    const M3UMarks marks;  // shared copies of the caller's sets
    Parser parser;
    ListDecoder decoder;
    // From the last entry marker seen (or the tail that could start one) to the end so far.
    std::string pending;
    size_t scan = 0;  // where the next marker search starts
    bool begun = false;
    qsizetype number = 0;
};

M3UReader::M3UReader(const M3UMarks& marks) : m_state(std::make_unique<State>(marks)) {}

M3UReader::~M3UReader() = default;

void M3UReader::feed(QByteArrayView bytes) {
    State& s = *m_state;
    s.decoder.take(Bytes(bytes.data(), size_t(bytes.size())), false,
                   [&s](Bytes text) { s.read(text); });
}

void M3UReader::State::read(Bytes bytes) {
    if (bytes.empty())
        return;
    State& s = *this;
    s.pending.append(bytes);
    Bytes text(s.pending);
    size_t at = 0;
    if (!s.begun) {
        at = text.find(kEntryMarker);
        if (at == Bytes::npos) {
            // Keep what could be the start of a marker cut by the block's end.
            const size_t keep = std::min(text.size(), kEntryMarker.size() - 1);
            s.pending.erase(0, text.size() - keep);
            return;
        }
        s.begun = true;
        s.scan = at + kEntryMarker.size();
    }
    // Every entry followed by the next marker is whole.
    for (;;) {
        const size_t next = text.find(kEntryMarker, s.scan);
        if (next == Bytes::npos)
            break;
        const size_t from = at + kEntryMarker.size();
        s.parser.entry(text.substr(from, next - from), s.number++);
        at = next;
        s.scan = next + kEntryMarker.size();
    }
    // The entry under way stays; a marker cut by the block's end is found on the next search.
    s.pending.erase(0, at);
    s.scan = s.pending.size() >= kEntryMarker.size() - 1
                 ? std::max(kEntryMarker.size(), s.pending.size() - (kEntryMarker.size() - 1))
                 : kEntryMarker.size();
}

M3UCatalogue M3UReader::finish() {
    State& s = *m_state;
    s.decoder.take(Bytes(), true, [&s](Bytes text) { s.read(text); });
    // A list without any "tvg-" attribute is read like any other: a plain #EXTINF list is valid.
    if (s.begun)
        s.parser.entry(Bytes(s.pending).substr(kEntryMarker.size()), s.number++);
    std::string().swap(s.pending);
    return s.parser.finish();
}

std::string M3UReader::encoding() const { return m_state->decoder.encoding(); }

std::optional<std::string> m3uTextAsUtf8(std::string_view bytes) {
    // UTF-16 of ASCII letters and ISO-2022's escapes are valid UTF-8 too, but not what the list
    // is read in.
    if (QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8() &&
        !bomlessUtf16(bytes.substr(0, 64)) &&
        std::memchr(bytes.data(), kEscape, bytes.size()) == nullptr)
        return std::nullopt;
    std::string text;
    text.reserve(bytes.size());
    ListDecoder decoder;
    const auto append = [&text](Bytes part) { text.append(part); };
    constexpr size_t kBlock = size_t(1) << 20;
    for (size_t at = 0; at < bytes.size(); at += kBlock)
        decoder.take(bytes.substr(at, kBlock), false, append);
    decoder.take(Bytes(), true, append);
    return text;
}

M3UCatalogue parseM3UText(QByteArrayView bytes, const M3UMarks& marks) {
    M3UReader reader(marks);
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    for (qsizetype at = 0; at < bytes.size(); at += kBlock)
        reader.feed(bytes.sliced(at, std::min(kBlock, bytes.size() - at)));
    return reader.finish();
}

M3UCatalogue parseM3UText(QStringView text, const M3UMarks& marks) {
    const QByteArray utf8 = text.toUtf8();
    return parseM3UText(QByteArrayView(utf8), marks);
}

}  // namespace vexaro
