#include "repositories/content/m3u_parser.h"

#include <QVarLengthArray>

#include "repositories/content/pseudo_categories.h"

namespace vexaro {

namespace {

constexpr QStringView kEntryMarker = u"#EXTINF:";

QStringView stripLeadingBlanks(QStringView line) {
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return line.mid(i);
}

// Only web addresses are taken, so a list cannot point the player at local files or other
// protocols.
bool isStreamAddress(QStringView line) {
    const QStringView rest = stripLeadingBlanks(line);
    return rest.startsWith(u"http://") || rest.startsWith(u"https://");
}

// The quoted value after `prefix` (which ends in the opening quote); `end` receives the index of
// the closing quote. Empty and end = -1 when absent or unterminated.
QStringView quotedValue(QStringView line, QStringView prefix, qsizetype* end = nullptr) {
    if (end)
        *end = -1;
    const qsizetype at = line.indexOf(prefix);
    if (at < 0)
        return {};
    const qsizetype from = at + prefix.size();
    const qsizetype close = line.indexOf(u'"', from);
    if (close < 0)
        return {};
    if (end)
        *end = close;
    return line.mid(from, close - from);
}

QStringView beforeFirstComma(QStringView text) {
    const qsizetype comma = text.indexOf(u',');
    return comma < 0 ? text : text.left(comma);
}

// Index of the first "S" followed by two digits, or -1.
qsizetype seasonTagAt(QStringView title) {
    for (qsizetype i = 0; i + 2 < title.size(); ++i) {
        if (title[i] == u'S' && title[i + 1].isDigit() && title[i + 2].isDigit() && title[i + 1].unicode() < 128 &&
            title[i + 2].unicode() < 128)
            return i;
    }
    return -1;
}

QString titleRule(QStringView text) {
    return text.isEmpty() ? QStringLiteral("Unknown") : text.toString();
}

enum class Kind { movie, episode, channel };

Kind classify(QStringView url) {
    if (url.contains(u"/movies") || url.contains(u"/movie") || url.contains(u"vod") || url.contains(u"=movie") ||
        url.contains(u"==movie=="))
        return Kind::movie;
    if (url.contains(u"/series/"))
        return Kind::episode;
    return Kind::channel;
}

// Categories in order of first appearance, id equal to title.
class CategoryList {
public:
    // The category's one shared text, which every item of the category keeps as its id.
    QString add(QStringView name) {
        // Neighbouring entries mostly share their group: skip the set lookup then.
        if (!m_list.isEmpty() && name == m_last)
            return m_last;
        QString text = name.toString();
        if (const auto it = m_seen.constFind(text); it != m_seen.constEnd()) {
            m_last = *it;
            return m_last;
        }
        m_seen.insert(text);
        m_list.append(makeCategory(text, text));
        m_last = text;
        return m_last;
    }
    QList<CategoryModelPtr> take(ContentsType type) {
        if (!m_list.isEmpty())
            insertPseudoCategories(m_list, type);
        return std::move(m_list);
    }

private:
    QSet<QString> m_seen;
    QString m_last;
    QList<CategoryModelPtr> m_list;
};

class Parser {
public:
    explicit Parser(const M3UMarks& marks) : m_marks(marks) {}

    void entry(QStringView body, qsizetype number) {
        // Lines are kept as they stand: with CR LF ends each one, the address too, keeps its CR.
        m_lines.clear();
        for (QStringView rest = body;;) {
            const qsizetype nl = rest.indexOf(u'\n');
            m_lines.append(nl < 0 ? rest : rest.left(nl));
            if (nl < 0)
                break;
            rest = rest.mid(nl + 1);
        }
        const qsizetype count = m_lines.size();
        if (count < 2)
            return;
        auto lineAt = [&](qsizetype i) { return m_lines[i]; };

        QStringView url;
        if (!lineAt(1).isEmpty() && isStreamAddress(lineAt(1))) {
            url = lineAt(1);
        } else {
            for (qsizetype i = count - 1; i >= 0; --i) {
                if (!lineAt(i).isEmpty() && isStreamAddress(lineAt(i))) {
                    url = lineAt(i);
                    break;
                }
            }
        }
        if (url.isEmpty())
            return;
        url = stripLeadingBlanks(url);

        const QStringView head = m_lines[0];
        const QStringView name = quotedValue(head, u"tvg-name=\"");
        const QStringView logo = quotedValue(head, u"tvg-logo=\"");
        qsizetype groupEnd = -1;
        const QStringView group = quotedValue(head, u"group-title=\"", &groupEnd);
        QStringView displayName;
        if (groupEnd >= 0 && groupEnd + 1 < head.size() && head[groupEnd + 1] == u',') {
            displayName = head.mid(groupEnd + 2);
            if (const qsizetype cr = displayName.indexOf(u'\r'); cr >= 0)
                displayName = displayName.left(cr);
        }
        const QStringView title = name.isEmpty() ? displayName : name;
        const QStringView category = group.isEmpty() ? QStringView(u"Uncategorized") : group;
        const QString id = QString::number(number);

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
    void movie(const QString& id, QStringView category, QStringView title, QStringView logo, QStringView url) {
        auto m = std::make_shared<ContentModel>();
        m->id = id;
        m->categoryId = m_movieCategories.add(category);
        m->title = titleRule(title);
        m->icon = logo.toString();
        m->rating = QStringLiteral("0.0");
        m->added = QStringLiteral("0");
        m->m3uUrl = url.toString();
        m->liked = m_marks.favoriteMovies.contains(id);
        m->watched = m_marks.watchedMovies.contains(id);
        m_out.movies.append(std::move(m));
    }

    void channel(const QString& id, QStringView category, QStringView title, QStringView logo, QStringView url) {
        auto c = std::make_shared<ChannelModel>();
        c->categoryId = m_channelCategories.add(category);
        c->id = id;
        c->title = titleRule(title).remove(u'=');
        c->icon = logo.toString();
        c->extension = QStringLiteral("ts");
        c->m3uUrl = url.toString();
        c->liked = m_marks.favoriteChannels.contains(id);
        c->watched = m_marks.watchedChannels.contains(id);
        m_out.channels.append(std::move(c));
    }

    void episode(const QString& id, QStringView category, QStringView title, QStringView logo, QStringView url) {
        const qsizetype tag = seasonTagAt(title);
        if (tag < 0)
            return;
        const QStringView seriesTitle = title.left(tag);
        QString seriesId = seriesTitle.toString();
        seriesId.remove(u' ').remove(u'-');
        const QString seasonNumber = QString::number(title.mid(tag + 1, 2).toInt());

        const QString categoryId = m_seriesCategories.add(category);

        if (m_out.series.isEmpty() || m_out.series.last()->id != seriesId) {
            auto s = std::make_shared<ContentModel>();
            s->id = seriesId;
            s->categoryId = categoryId;
            s->title = titleRule(seriesTitle);
            s->rating = QStringLiteral("0.0");
            s->added = QStringLiteral("0");
            s->liked = m_marks.favoriteSeries.contains(seriesId);
            s->watched = m_marks.watchedSeries.contains(seriesId);
            m_out.series.append(std::move(s));
        }
        ContentModel& series = *m_out.series.last();
        if (series.seasons.isEmpty() || series.seasons.last()->seasonNumber != seasonNumber) {
            auto season = std::make_shared<SeasonModel>();
            season->title = QStringLiteral("Season ") + seasonNumber;
            season->seasonNumber = seasonNumber;
            series.seasons.append(std::move(season));
        }
        auto e = std::make_shared<EpisodModel>();
        e->id = id;
        e->seriesId = seriesId;
        e->title = titleRule(title);
        e->icon = logo.toString();
        e->season = seasonNumber;
        e->extension = QStringLiteral("mp4");
        e->m3uUrl = url.toString();
        const QString mark = seriesId + u'-' + id;
        e->liked = m_marks.favoriteEpisods.contains(mark);
        e->watched = m_marks.watchedEpisods.contains(mark);
        series.episods.append(std::move(e));
    }

    const M3UMarks& m_marks;
    QVarLengthArray<QStringView, 16> m_lines;
    M3UCatalogue m_out;
    CategoryList m_movieCategories, m_seriesCategories, m_channelCategories;
};

}  // namespace

M3UCatalogue parseM3UText(QStringView text, const M3UMarks& marks) {
    if (!text.contains(u"tvg-"))
        return {};
    Parser parser(marks);
    qsizetype at = text.indexOf(kEntryMarker);
    qsizetype number = 0;
    while (at >= 0) {
        const qsizetype from = at + kEntryMarker.size();
        const qsizetype next = text.indexOf(kEntryMarker, from);
        const QStringView body = next < 0 ? text.mid(from) : text.mid(from, next - from);
        parser.entry(body, number++);
        at = next;
    }
    return parser.finish();
}

}  // namespace vexaro
