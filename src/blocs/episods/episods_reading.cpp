#include "blocs/episods/episods_reading.h"

#include "models/json_reader.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexaro {

namespace {

[[noreturn]] void unreadable(const char* what) { throw std::runtime_error(what); }

// The text form of a JSON value: a number gives its decimal text; absent or null gives "".
QString textForm(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return JsonReader::numberText(value);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// Season keys in the provider's order. The reply's map order is lost in a QJsonObject (it
// sorts its keys as text), so numbers go in numeric order: "2" before "10".
QStringList seasonKeyOrder(const QStringList& keys) {
    struct Key {
        qlonglong number;
        bool isNumber;
        const QString* text;
    };
    std::vector<Key> parsed;
    parsed.reserve(size_t(keys.size()));
    for (const QString& key : keys) {
        bool isNumber = false;
        const qlonglong number = key.toLongLong(&isNumber);
        parsed.push_back({number, isNumber, &key});
    }
    std::stable_sort(parsed.begin(), parsed.end(), [](const Key& a, const Key& b) {
        if (a.isNumber && b.isNumber)
            return a.number < b.number;
        if (a.isNumber != b.isNumber)
            return a.isNumber;
        return *a.text < *b.text;
    });
    QStringList out;
    out.reserve(keys.size());
    for (const Key& key : parsed)
        out.append(*key.text);
    return out;
}

using Group = std::pair<QString, QJsonArray>;

// The season groups of the episodes; a group that is no list, or a list group with no episode
// to name its season, is left out and counted in `dropped`.
std::vector<Group> episodeGroups(const QJsonValue& episodes, qsizetype& dropped) {
    std::vector<Group> groups;
    // A reply without episodes is no series information (a failed or foreign answer).
    if (isAbsent(episodes))
        unreadable("the reply has no episodes");
    if (episodes.isObject()) {
        const QJsonObject map = episodes.toObject();
        for (const QString& key : seasonKeyOrder(map.keys())) {
            std::optional<QJsonArray> list = listItems(map.value(key));
            if (!list) {
                ++dropped;
                continue;
            }
            groups.emplace_back(key, std::move(*list));
        }
        return groups;
    }
    if (!episodes.isArray())
        unreadable("episodes are neither a map nor a list");
    QHash<QString, size_t> placeOf;  // a group's index in `groups` by its key
    for (const QJsonValue& inner : episodes.toArray()) {
        const std::optional<QJsonArray> items = listItems(inner);
        if (!items) {
            ++dropped;
            continue;
        }
        const QJsonArray& list = *items;
        if (list.isEmpty())
            continue;  // no first episode to name its season
        // The first episode that is a map names the season.
        const auto first = std::find_if(list.begin(), list.end(),
                                        [](const QJsonValue& item) { return item.isObject(); });
        if (first == list.end()) {
            dropped += list.size();
            continue;
        }
        const QString key = textForm((*first).toObject().value(QLatin1String("season")));
        // A later group with the same key replaces the earlier one in its place.
        if (const auto place = placeOf.constFind(key); place != placeOf.constEnd()) {
            groups[*place].second = list;
        } else {
            placeOf.insert(key, groups.size());
            groups.emplace_back(key, list);
        }
    }
    return groups;
}

// The provided seasons by number; the first of a number wins.
QHash<QString, SeasonModelPtr> seasonsByNumber(const QList<SeasonModelPtr>& seasons) {
    QHash<QString, SeasonModelPtr> out;
    out.reserve(seasons.size());
    for (const SeasonModelPtr& season : seasons)
        if (season && !out.contains(season->seasonNumber))
            out.insert(season->seasonNumber, season);
    return out;
}

// Continue entries "<owner>-<fraction>" by owner; the first of an owner wins, and one without a
// dash or a number gives 0.
QHash<QString, double> progressByOwner(const QStringList& entries) {
    QHash<QString, double> out;
    out.reserve(entries.size());
    for (const QString& entry : entries) {
        const qsizetype dash = entry.indexOf(u'-');
        const QString owner = dash < 0 ? entry : entry.left(dash);
        if (out.contains(owner))
            continue;
        bool ok = false;
        const double fraction = entry.mid(entry.lastIndexOf(u'-') + 1).toDouble(&ok);
        out.insert(owner, ok && dash >= 0 ? fraction : 0);
    }
    return out;
}

QSet<QString> toSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

}  // namespace

EpisodsReading readEpisods(const ContentModel& series, const QJsonObject& info,
                           const QStringList& favorites, const QStringList& watched,
                           const QStringList& continueEntries,
                           const std::function<QString(const QString& number)>& seasonLabel) {
    const QString seriesId = series.id;

    // A bad season, season group or episode costs only itself; `dropped` counts them, and an
    // answer of which nothing but such items is left is unreadable.
    qsizetype dropped = 0;
    QList<SeasonModelPtr> provided;
    const QJsonValue seasonsValue = info.value(QLatin1String("seasons"));
    if (!isAbsent(seasonsValue)) {
        const std::optional<QJsonArray> seasons = listItems(seasonsValue);
        if (!seasons)
            ++dropped;
        for (const QJsonValue& item : seasons.value_or(QJsonArray())) {
            SeasonModelPtr season =
                item.isObject() ? SeasonModel::fromJson(item.toObject()) : nullptr;
            if (season)
                provided.append(std::move(season));
            else
                ++dropped;
        }
    }

    const QHash<QString, SeasonModelPtr> providedByNumber = seasonsByNumber(provided);
    const QSet<QString> favoriteSet = toSet(favorites);
    const QSet<QString> watchedSet = toSet(watched);
    const QHash<QString, double> progress = progressByOwner(continueEntries);

    EpisodsReading out;
    for (const auto& [key, list] : episodeGroups(info.value(QLatin1String("episodes")), dropped)) {
        SeasonModelPtr season = providedByNumber.value(key);
        if (!season) {
            // A season is made only from a key that is an integer.
            bool isNumber = false;
            const int number = key.toInt(&isNumber);
            if (isNumber)
                season = SeasonModel::fromJson(
                    QJsonObject{{QStringLiteral("name"),
                                 seasonLabel ? seasonLabel(key) : QStringLiteral("Season ") + key},
                                {QStringLiteral("season_number"), number},
                                {QStringLiteral("cover"), series.icon}});
            if (!season) {
                dropped += 1 + list.size();
                continue;
            }
            out.madeSeasons.append({season, key});
        }
        out.seasons.append(season);

        for (const QJsonValue& item : list) {
            if (!item.isObject()) {
                ++dropped;
                continue;
            }
            QJsonObject episode = item.toObject();

            QString overview, duration, picture;
            const QJsonValue details = episode.value(QLatin1String("info"));
            if (details.isUndefined()) {
                // Only a season "number" given as text matches a season.
                const QJsonValue seasonValue = episode.value(QLatin1String("season"));
                const SeasonModelPtr own = seasonValue.isString()
                                               ? providedByNumber.value(seasonValue.toString())
                                               : nullptr;
                picture = own ? own->icon : series.icon;
            } else if (details.isObject()) {
                // Read in this order; the first value that is not text ends the reading.
                const QJsonObject map = details.toObject();
                QString* targets[] = {&overview, &duration, &picture};
                const char* names[] = {"overview", "duration", "movie_image"};
                for (int i = 0; i < 3; ++i) {
                    const QJsonValue value = map.value(QLatin1String(names[i]));
                    if (isAbsent(value))
                        continue;
                    if (!value.isString())
                        break;
                    *targets[i] = value.toString();
                }
            }

            QString title = textForm(episode.value(QLatin1String("title")));
            if (title.isEmpty())
                title = series.title + u'-' + textForm(episode.value(QLatin1String("episode_num")));

            const QString episodeId = textForm(episode.value(QLatin1String("id")));
            const QString mark = seriesId + u'-' + episodeId;
            episode.insert(QStringLiteral("series_id"), seriesId);
            episode.insert(QStringLiteral("title"), title);
            episode.insert(QStringLiteral("movie_image"), picture);
            episode.insert(QStringLiteral("overview"), overview);
            episode.insert(QStringLiteral("liked"), favoriteSet.contains(mark));
            episode.insert(QStringLiteral("watched"), watchedSet.contains(mark));
            episode.insert(QStringLiteral("duration"), duration);
            episode.insert(QStringLiteral("progress"),
                           progress.value(seriesId + u':' + episodeId, 0.0));
            EpisodModelPtr model = EpisodModel::fromJson(episode);
            if (!model) {
                ++dropped;
                continue;
            }
            out.episods.append(std::move(model));
        }
    }
    if (dropped > 0 && out.episods.isEmpty())
        unreadable("no episode can be read");
    return out;
}

}  // namespace vexaro
