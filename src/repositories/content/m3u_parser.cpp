#include "repositories/content/m3u_parser.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "repositories/content/pseudo_categories.h"
#include "repositories/content/text_pack.h"

namespace vexaro {

namespace {

// Every marker the parser looks for is ASCII, and no byte of a multi-byte UTF-8 character is,
// so scanning the bytes finds exactly what scanning the decoded text would.
using Bytes = std::string_view;

constexpr Bytes kEntryMarker = "#EXTINF:";

QString decode(Bytes s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

Bytes stripLeadingBlanks(Bytes line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

// Only web addresses are taken, so a list cannot point the player at local files or other
// protocols.
bool isStreamAddress(Bytes line) {
    const Bytes rest = stripLeadingBlanks(line);
    return rest.starts_with("http://") || rest.starts_with("https://");
}

bool contains(Bytes text, Bytes part) { return text.find(part) != Bytes::npos; }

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

Bytes beforeFirstComma(Bytes text) { return text.substr(0, text.find(',')); }

// The title an #EXTINF line gives itself: the text after its last comma outside quotes, up to
// the end of the line or a CR, without the blanks around it. Empty when there is no such comma.
Bytes lineTitle(Bytes head) {
    size_t comma = Bytes::npos;
    bool quoted = false;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '"')
            quoted = !quoted;
        else if (head[i] == ',' && !quoted)
            comma = i;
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

Kind classify(Bytes url) {
    if (contains(url, "/movies") || contains(url, "/movie") || contains(url, "vod") || contains(url, "=movie") ||
        contains(url, "==movie=="))
        return Kind::movie;
    if (contains(url, "/series/"))
        return Kind::episode;
    return Kind::channel;
}

QByteArray probe(Bytes s) { return QByteArray::fromRawData(s.data(), qsizetype(s.size())); }

// Categories in order of first appearance, id equal to title.
class CategoryList {
public:
    // The category's one shared text, which every item of the category keeps as its id. Two
    // names are one category when their texts are alike: in a list that is not UTF-8, bytes
    // that differ can decode to the same text.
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
        : m_marks(marks), m_zeroRating(QStringLiteral("0.0")), m_zero(QStringLiteral("0")), m_ts(QStringLiteral("ts")),
          m_mp4(QStringLiteral("mp4")) {}

    void entry(Bytes body, qsizetype number) {
        // Lines are kept as they stand: with CR LF ends each one, the address too, keeps its CR.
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
        url = stripLeadingBlanks(url);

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
        const Bytes id(digits, size_t(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));

        switch (classify(url)) {
        case Kind::movie:
            movie(id, category, title, logo, url);
            break;
        case Kind::channel:
            channel(id, beforeFirstComma(category), title, logo, url);
            break;
        case Kind::episode:
            episode(id, beforeFirstComma(category), title, logo, url);
            break;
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
        if (series.seasons.isEmpty() || series.seasons.last()->seasonNumber.toInt() != seasonValue) {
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

}  // namespace

struct M3UReader::State {
    explicit State(const M3UMarks& given) : marks(given), parser(marks) {}
    const M3UMarks marks;  // shared copies of the caller's sets
    Parser parser;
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
    s.pending.append(bytes.data(), size_t(bytes.size()));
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
    s.scan = s.pending.size() >= kEntryMarker.size() - 1 ? std::max(kEntryMarker.size(), s.pending.size() - (kEntryMarker.size() - 1)) : kEntryMarker.size();
}

M3UCatalogue M3UReader::finish() {
    State& s = *m_state;
    // A list without any "tvg-" attribute is read like any other: a plain #EXTINF list is valid.
    if (s.begun)
        s.parser.entry(Bytes(s.pending).substr(kEntryMarker.size()), s.number++);
    std::string().swap(s.pending);
    return s.parser.finish();
}

M3UCatalogue parseM3UText(QByteArrayView utf8, const M3UMarks& marks) {
    M3UReader reader(marks);
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    for (qsizetype at = 0; at < utf8.size(); at += kBlock)
        reader.feed(utf8.sliced(at, std::min(kBlock, utf8.size() - at)));
    return reader.finish();
}

M3UCatalogue parseM3UText(QStringView text, const M3UMarks& marks) {
    const QByteArray utf8 = text.toUtf8();
    return parseM3UText(QByteArrayView(utf8), marks);
}

}  // namespace vexaro
