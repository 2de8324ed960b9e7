/*
 * Turns a catalogue into what a content grid shows, and reads the provider's detail replies and
 * the continue-watching list. GridIndex keeps, for one item list, lowercase titles, numeric added
 * and rating keys, category numbers and three presorted position lists; the keys are built on
 * first use or computed apart and adopted by generation. deriveGrid filters the categories and
 * picks one, then lists the matching item positions, narrowing the earlier result when only the
 * search grew. readMovieDetails and readSeriesDetails fill details from a reply's "info" object,
 * and resumeLabel and resumePoint find where a series was left.
 */
#include "views/contents/widgets/content_grid_logic.h"

#include "repositories/util/util_repository.h"
#include "shared/utils/bidi.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vexaro::grid {

qint64 addedKey(const QString& added) {
    bool ok = false;
    const qint64 v = added.trimmed().toLongLong(&ok);
    // Whitespace is trimmed, so " 42 " gives 42; empty or unparsable text gives 0, which sorts
    // last under the newest-first order.
    return ok ? v : 0;
}

double ratingKey(const QString& rating) {
    if (rating.isEmpty())
        return 0;
    bool ok = false;
    const double v = rating.trimmed().toDouble(&ok);
    // Non-finite values become 0, so the sort comparisons always see ordinary numbers.
    return ok && std::isfinite(v) ? v : 0;
}

// ----- index -----------------------------------------------------------------------------

bool GridIndex::fits(const QList<ContentModelPtr>& items) const {
    // The same list is recognised by its data pointer and size; generation 0 means nothing has
    // been synced yet.
    return m_generation != 0 && items.constData() == m_data && items.size() == m_items.size();
}

void GridIndex::sync(const QList<ContentModelPtr>& items, bool deferred) {
    if (fits(items))
        return;
    // Keeping a copy keeps the list's data alive, so m_data stays valid for later comparisons.
    m_items = items;
    m_data = m_items.constData();
    // A new generation makes adopt refuse keys computed for the previous list.
    ++m_generation;
    m_ready = false;
    m_keys.reset();
    // With `deferred` the keys stay unbuilt until adopted or first asked for.
    if (!deferred)
        keys();
}

GridIndex::Source GridIndex::sourceOf(const QList<ContentModelPtr>& items) {
    Source s;
    s.titles.reserve(items.size());
    s.added.reserve(items.size());
    s.ratings.reserve(items.size());
    s.categoryIds.reserve(items.size());
    // Every item is dereferenced, so the list must hold no null entries.
    for (const ContentModelPtr& item : items) {
        s.titles << item->title;
        s.added << item->added;
        s.ratings << item->rating;
        s.categoryIds << item->categoryId;
    }
    return s;
}

GridIndex::Precomputed GridIndex::precompute(const Source& source) {
    Precomputed p;
    const std::size_t n = std::size_t(source.titles.size());
    p.lower.reserve(n);
    p.added.reserve(n);
    p.rating.reserve(n);
    p.category.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        p.lower.push_back(source.titles[qsizetype(i)].toLower());
        p.added.push_back(addedKey(source.added[qsizetype(i)]));
        p.rating.push_back(ratingKey(source.ratings[qsizetype(i)]));
        // value() gives an empty id when categoryIds is shorter than the titles.
        const QString id = source.categoryIds.value(qsizetype(i));
        ++p.counts[id];
        auto number = p.categoryNumbers.constFind(id);
        // Categories are numbered in order of first appearance: ids "a", "b", "a" give numbers 0,
        // 1, 0 and counts a: 2, b: 1.
        if (number == p.categoryNumbers.cend())
            number = p.categoryNumbers.insert(id, int(p.categoryNumbers.size()));
        p.category.push_back(*number);
    }
    std::vector<int> positions(n);
    std::iota(positions.begin(), positions.end(), 0);
    p.byAdded = positions;
    // The stable sorts keep catalogue order among ties: newest added first, highest rating first,
    // titles ascending by their lowercase form.
    std::stable_sort(p.byAdded.begin(), p.byAdded.end(), [&](int a, int b) {
        return p.added[std::size_t(a)] > p.added[std::size_t(b)];
    });
    p.byRating = positions;
    std::stable_sort(p.byRating.begin(), p.byRating.end(), [&](int a, int b) {
        return p.rating[std::size_t(a)] > p.rating[std::size_t(b)];
    });
    p.byTitle = std::move(positions);
    std::stable_sort(p.byTitle.begin(), p.byTitle.end(), [&](int a, int b) {
        return p.lower[std::size_t(a)] < p.lower[std::size_t(b)];
    });
    return p;
}

void GridIndex::adopt(quint64 generation, Precomputed made) {
    // Stale work is dropped: another generation, keys already built, or a length that no longer
    // matches the list.
    if (generation != m_generation || m_ready || made.lower.size() != std::size_t(m_items.size()))
        return;
    m_keys = std::make_shared<const Precomputed>(std::move(made));
    m_ready = true;
}

const GridIndex::Precomputed& GridIndex::keys() const { return *sharedKeys(); }

std::shared_ptr<const GridIndex::Precomputed> GridIndex::sharedKeys() const {
    // Built on first use even from const callers; the shared pointer lets a query keep these keys
    // after a later sync replaces them.
    if (!m_ready) {
        m_keys = std::make_shared<const Precomputed>(precompute(source()));
        m_ready = true;
    }
    return m_keys;
}

std::vector<int> GridIndex::ordered(const Precomputed& k, Order order) {
    switch (order) {
    case Order::added: return k.byAdded;
    case Order::rating: return k.byRating;
    case Order::aToZ: return k.byTitle;
    // Z-A is the A-Z list reversed, so items with equal titles come in reverse catalogue order.
    case Order::zToA: return std::vector<int>(k.byTitle.rbegin(), k.byTitle.rend());
    case Order::number: break;
    }
    // The number order is plain catalogue order.
    std::vector<int> positions(k.lower.size());
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
}

// ----- parental test ---------------------------------------------------------------------

bool categoryAllowed(const CategoryModel& category, const Unlocked& unlocked) {
    // Only a category with an adult title that has not been unlocked by its id is refused.
    return !UtilRepository::isAdult(category.title) || unlocked.categories.contains(category.id);
}

QSet<QString> adultCategoryIds(const QList<CategoryModelPtr>& categories) {
    QSet<QString> ids;
    for (const CategoryModelPtr& c : categories)
        if (c && UtilRepository::isAdult(c->title))
            ids.insert(c->id);
    return ids;
}

bool itemAllowed(const CategoryModel* selected, const ContentModel& item, const Unlocked& unlocked,
                 const QSet<QString>& adultCategories) {
    // Inside a selected adult category every item passes; elsewhere an item is adult by its own
    // title or by its category, and then needs its own unlock.
    if (selected && UtilRepository::isAdult(selected->title))
        return true;
    const bool adult =
        UtilRepository::isAdult(item.title) || adultCategories.contains(item.categoryId);
    return !adult || unlocked.items.contains(item.id);
}

// ----- derivation ------------------------------------------------------------------------

QList<CategoryModelPtr> shownCategories(const QList<CategoryModelPtr>& categories,
                                        const QString& search, const QStringList& hiddenIds) {
    // The search is a case-insensitive substring test on titles; null entries and hidden ids are
    // dropped.
    const QString needle = search.toLower();
    const QSet<QString> hidden(hiddenIds.begin(), hiddenIds.end());
    QList<CategoryModelPtr> out;
    for (const CategoryModelPtr& c : categories) {
        if (!c)
            continue;
        if (!needle.isEmpty() && !c->title.toLower().contains(needle))
            continue;
        if (hidden.contains(c->id))
            continue;
        out << c;
    }
    return out;
}

int chooseCategory(const QList<CategoryModelPtr>& shown, int index, const QString& followId,
                   bool searchEmpty, const Unlocked& unlocked) {
    // No rows gives -1.
    if (shown.isEmpty())
        return -1;
    auto rowOf = [&](const QString& id) {
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i]->id == id)
                return i;
        return -1;
    };
    // Order of choice: the followed id, else with no index row 1 when the search is empty and at
    // least two rows are shown (row 0 otherwise), else the index if in range, else 0. Example: two
    // rows, index -1, empty search: row 1. A refused row gives way to the first allowed row, and
    // to -1 when none is allowed.
    int row = -1;
    if (!followId.isEmpty()) {
        row = rowOf(followId);
        if (row < 0) {
            // The followed category is gone: back to "all" when it is listed.
            row = rowOf(QLatin1String(kAllId));
            if (row < 0)
                row = 0;
        }
    } else if (index < 0) {
        row = searchEmpty && shown.size() >= 2 ? 1 : 0;
    } else {
        row = index < shown.size() ? index : 0;
    }
    if (categoryAllowed(*shown[row], unlocked))
        return row;
    for (int i = 0; i < shown.size(); ++i)
        if (categoryAllowed(*shown[i], unlocked))
            return i;
    return -1;
}

namespace {

// The list's text starting at `from` is `id`, `separator` and, for a movie entry, a progress
// number that ends the entry.
bool entryStartsWith(const QString& list, qsizetype from, const QString& id, QChar separator,
                     bool needsProgress) {
    // At least one character must follow the id for the separator. Example: list "12-0.5,7-1" from
    // 0 with id "12" and "-" matches, and "0.5" parses; id "1" fails since "2" follows it.
    if (id.isEmpty() || list.size() < from + id.size() + 1)
        return false;
    if (QStringView(list).mid(from, id.size()) != id || list[from + id.size()] != separator)
        return false;
    if (!needsProgress)
        return true;
    const qsizetype start = from + id.size() + 1;
    qsizetype end = list.indexOf(QLatin1Char(','), start);
    if (end < 0)
        end = list.size();
    bool ok = false;
    (void)QStringView(list).mid(start, end - start).toDouble(&ok);
    return ok;
}

}  // namespace

QString lastWatchedId(const QString& continueList, ContentsType type,
                      const QList<ContentModelPtr>& items, const std::vector<int>& candidates) {
    if (continueList.isEmpty())
        return {};
    const bool movies = type == ContentsType::movie;
    const QChar separator = movies ? QLatin1Char('-') : QLatin1Char(':');
    QString best;
    // Only the entry at the very start of the list is tested. When several ids match it, as "5"
    // and "5:2" both do for a series entry starting "5:2:", the longest one is kept.
    for (int position : candidates) {
        const QString& id = items[position]->id;
        if (id.size() > best.size() && entryStartsWith(continueList, 0, id, separator, movies))
            best = id;
    }
    return best;
}

namespace {

bool isPseudo(const QString& id) {
    return id == QLatin1String(kContinueId) || id == QLatin1String(kRecentId) ||
           id == QLatin1String(kFavoritesId);
}

}  // namespace

std::vector<int> matchItems(const GridIndex::Precomputed& keys, int categoryNumber,
                            const QString& needle, Order order, const std::vector<int>* among) {
    // Without `among`, positions come in the order's own sequence, and with no category and no
    // search that whole sequence is returned as is. `among` is filtered keeping its sequence. A
    // category number of -1 accepts every category; `needle` must already be lowercase.
    std::vector<int> ordered;
    if (!among) {
        ordered = GridIndex::ordered(keys, order);
        if (categoryNumber < 0 && needle.isEmpty())
            return ordered;
        among = &ordered;
    }
    std::vector<int> out;
    for (int position : *among) {
        if (categoryNumber >= 0 && keys.category[std::size_t(position)] != categoryNumber)
            continue;
        if (!needle.isEmpty() && !keys.lower[std::size_t(position)].contains(needle))
            continue;
        out.push_back(position);
    }
    return out;
}

qsizetype ItemsQuery::cost() const {
    // The number of titles a text search would scan: 0 when nothing matches, there is no text or
    // no keys, else the earlier list or the whole catalogue.
    if (nothing || needle.isEmpty() || !keys)
        return 0;
    return among ? qsizetype(among->size()) : qsizetype(keys->lower.size());
}

std::vector<int> ItemsQuery::run() const {
    if (nothing || !keys)
        return {};
    // The query carries its own keys and earlier positions, so it runs without the index or the
    // input.
    return matchItems(*keys, categoryNumber, needle, order, among ? &*among : nullptr);
}

std::vector<int> categoryItems(const GridIndex& index, const QList<ContentModelPtr>& items,
                               const CategoryModel& category, const QString& search, Order order,
                               const std::vector<int>* among) {
    const QString needle = search.toLower();
    if (!isPseudo(category.id)) {
        // Membership of a provider category is read from the index.
        const bool everything = category.id == QLatin1String(kAllId);
        const int number = everything ? -1 : index.categoryNumber(category.id);
        // A category the index does not know has no items.
        if (!everything && number < 0)
            return {};
        return matchItems(*index.sharedKeys(), number, needle, order, among);
    }
    // A pseudo-category's members follow flags of the items themselves. The flag is chosen once,
    // and without an earlier list the items are read in catalogue order (the order they lie in
    // memory, not the order's, which jumps all over a large list) and only the members are put
    // in the order: as the order's stable sort of the whole list, restricted to them.
    bool ContentModel::*flag = category.id == QLatin1String(kFavoritesId) ? &ContentModel::liked
                               : category.id == QLatin1String(kRecentId)  ? &ContentModel::watched
                                                                          : nullptr;
    auto member = [&](int position) {
        const ContentModel& item = *items[position];
        // Favourites follow `liked`, recent follows `watched`, and continue is any item with
        // progress above 0.
        if (!(flag ? item.*flag : item.progress > 0))
            return false;
        return needle.isEmpty() || index.lowerTitle(position).contains(needle);
    };
    std::vector<int> out;
    if (among) {
        // An earlier list is already in the requested order, so only filtering is needed.
        for (int position : *among)
            if (member(position))
                out.push_back(position);
        return out;
    }
    for (int position = 0; position < int(items.size()); ++position)
        if (member(position))
            out.push_back(position);
    const GridIndex::Precomputed& k = *index.sharedKeys();
    switch (order) {
    case Order::added:
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            return k.added[std::size_t(a)] > k.added[std::size_t(b)];
        });
        break;
    case Order::rating:
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            return k.rating[std::size_t(a)] > k.rating[std::size_t(b)];
        });
        break;
    case Order::aToZ:
    case Order::zToA:
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            return k.lower[std::size_t(a)] < k.lower[std::size_t(b)];
        });
        if (order == Order::zToA)
            std::reverse(out.begin(), out.end());
        break;
    case Order::number: break;
    }
    return out;
}

namespace {

// The earlier list the search narrows: while the category and the order are the same and the
// search only grew. The pseudo-categories' members follow flags that change in place, so they
// are found afresh.
const std::vector<int>* narrowedList(const GridInput& in, const QString& categoryId) {
    const GridInput::Earlier* earlier = in.earlier;
    // Example: earlier search "sta", now "Star", same category and order: the earlier positions
    // are narrowed. An empty earlier search never narrows.
    if (!earlier || isPseudo(categoryId) || earlier->categoryId != categoryId ||
        earlier->order != in.order || earlier->searchTitle.isEmpty() ||
        !in.searchTitle.toLower().contains(earlier->searchTitle.toLower()))
        return nullptr;
    return &earlier->positions;
}

}  // namespace

GridResult deriveCategories(const GridInput& in) {
    GridResult out;
    // Categories are filtered by the second search field, not by the item search.
    out.categories = shownCategories(in.categories, in.secondSearchTitle, in.hiddenIds);
    out.categoryIndex = chooseCategory(out.categories, in.categoryIndex, in.followCategoryId,
                                       in.secondSearchTitle.isEmpty(), in.unlocked);
    if (out.categoryIndex >= 0)
        out.selectedCategory = out.categories[out.categoryIndex];
    return out;
}

std::optional<ItemsQuery> itemsQuery(const GridInput& in, const GridIndex& index,
                                     const CategoryModel& selected) {
    // Pseudo-categories get no query, since their members follow item flags rather than the index.
    if (isPseudo(selected.id))
        return std::nullopt;
    ItemsQuery q;
    q.keys = index.sharedKeys();
    q.categoryNumber =
        selected.id == QLatin1String(kAllId) ? -1 : index.categoryNumber(selected.id);
    // An unknown provider category yields a query that finds nothing.
    q.nothing = selected.id != QLatin1String(kAllId) && q.categoryNumber < 0;
    q.needle = in.searchTitle.toLower();
    q.order = in.order;
    if (const std::vector<int>* earlier = narrowedList(in, selected.id))
        q.among = *earlier;
    return q;
}

void deriveItems(const GridInput& in, const GridIndex& index, GridResult& out) {
    out.positions.clear();
    out.lastWatchedId.clear();
    // Without a selected category the grid stays empty.
    if (!out.selectedCategory)
        return;
    const QString& id = out.selectedCategory->id;
    out.positions = categoryItems(index, in.items, *out.selectedCategory, in.searchTitle, in.order,
                                  narrowedList(in, id));
    // In continue and recent, the last watched item is moved to the front and the rest keep their
    // order. Example: positions [4, 9, 2] with item 2 last watched become [2, 4, 9].
    if (id == QLatin1String(kContinueId) || id == QLatin1String(kRecentId)) {
        out.lastWatchedId = lastWatchedId(in.continueList, in.type, in.items, out.positions);
        if (!out.lastWatchedId.isEmpty()) {
            auto found = std::find_if(out.positions.begin(), out.positions.end(),
                                      [&](int p) { return in.items[p]->id == out.lastWatchedId; });
            if (found != out.positions.end())
                std::rotate(out.positions.begin(), found, found + 1);
        }
    }
}

GridResult deriveGrid(const GridInput& in, const GridIndex& index) {
    GridResult out = deriveCategories(in);
    deriveItems(in, index, out);
    return out;
}

// ----- details ---------------------------------------------------------------------------

namespace {

// Reads text fields of one object in order; the first one of the wrong kind stops the reading.
class FieldReader {
public:
    // Only a reference is kept; the object must outlive the reader.
    explicit FieldReader(const QJsonObject& object) : m_object(object) {}
    bool failed() const { return m_failed; }

    // The first of `keys` that is present and not null, as text; `fallback` when none is.
    // Anything but text (or, with `anyScalar`, a number or a boolean) fails.
    std::optional<QString> text(std::initializer_list<const char*> keys, bool anyScalar = false) {
        if (m_failed)
            return std::nullopt;
        for (const char* key : keys) {
            const QJsonValue v = m_object.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull())
                continue;
            if (v.isString())
                return v.toString();
            if (anyScalar && v.isDouble())
                return QString::number(v.toDouble(), 'g', 17);
            if (anyScalar && v.isBool())
                return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            m_failed = true;
            return std::nullopt;
        }
        return QString();
    }

private:
    const QJsonObject& m_object;
    bool m_failed = false;
};

// The "info" object of a reply; nothing when the reply has none, a failure when it is no object.
std::optional<QJsonObject> infoOf(const QJsonObject& reply, bool* failed) {
    // A reply without "info" returns the start values, with their `failed` as it was.
    if (reply.isEmpty() || !reply.contains(QLatin1String("info")))
        return std::nullopt;
    const QJsonValue info = reply.value(QLatin1String("info"));
    if (!info.isObject()) {
        *failed = true;
        return std::nullopt;
    }
    return info.toObject();
}

}  // namespace

MovieDetails readMovieDetails(const QJsonObject& reply, MovieDetails start) {
    MovieDetails d = std::move(start);
    const std::optional<QJsonObject> info = infoOf(reply, &d.failed);
    if (!info)
        return d;
    FieldReader r(*info);
    if (auto v = r.text({"description", "plot"}))
        d.description = *v;
    if (auto v = r.text({"youtube_trailer"}))
        d.trailer = *v;
    if (!r.failed()) {
        const QJsonValue cover = info->value(QLatin1String("cover_big"));
        // The cover is read only when present and not null, so a missing cover keeps the start's
        // instead of being emptied; it may also be a number or a boolean.
        if (!cover.isUndefined() && !cover.isNull()) {
            if (auto v = r.text({"cover_big"}, true))
                d.cover = *v;
        }
    }
    if (auto v = r.text({"genre"}))
        d.genre = *v;
    // `failed` is overwritten, so a successful read clears a failure carried in `start`.
    d.failed = r.failed();
    return d;
}

SeriesDetails readSeriesDetails(const QJsonObject& reply, SeriesDetails start) {
    SeriesDetails d = std::move(start);
    const std::optional<QJsonObject> info = infoOf(reply, &d.failed);
    if (!info)
        return d;
    FieldReader r(*info);
    if (auto v = r.text({"description", "plot"}))
        d.plot = *v;
    if (auto v = r.text({"youtube_trailer"}))
        d.trailer = *v;
    if (!r.failed()) {
        const QJsonValue cover = info->value(QLatin1String("cover"));
        if (!cover.isUndefined() && !cover.isNull()) {
            if (auto v = r.text({"cover"}, true))
                d.backdrop = *v;
        }
    }
    if (auto v = r.text({"releasedate", "releaseDate"}))
        d.releaseDate = *v;
    if (auto v = r.text({"genre"}))
        d.genre = *v;
    if (auto v = r.text({"director"}))
        d.director = *v;
    d.failed = r.failed();
    return d;
}

QUrl trailerUrl(const QString& key) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("www.youtube.com"));
    url.setPath(QStringLiteral("/watch"));
    QUrlQuery query;
    // Fully encoded, so that "&", "#" or "=" in a provider's key stay inside the value.
    query.addQueryItem(QStringLiteral("v"), QString::fromLatin1(QUrl::toPercentEncoding(key)));
    // The query is already fully encoded; StrictMode takes it as it is.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

double ratingOutOfFive(const QString& rating) {
    // The provider's rating out of ten is halved: "7.4" gives 3.7; empty or unparsable gives 0.
    return ratingKey(rating.isEmpty() ? QStringLiteral("0") : rating) / 2;
}

// ----- series resume ---------------------------------------------------------------------

QString resumeLabel(const QList<SeasonModelPtr>& seasons,
                    const QList<EpisodModelPtr>& seasonEpisods, int seasonIndex, int episodIndex,
                    const QString& playWord, const QString& resumeWord) {
    // Example: season number "3" and episode index 4 give the resume word, " - S", "03" set apart,
    // and "E05". Padding never cuts, so "12" stays "12". Otherwise the play word with S01E01.
    if (!seasons.isEmpty() && !seasonEpisods.isEmpty() && seasonIndex >= 0 && episodIndex >= 0 &&
        seasonIndex < seasons.size()) {
        // The season number is the provider's text: set apart, so a direction mark in it cannot
        // reorder the words and the episode number around it.
        return resumeWord + QStringLiteral(" - S") +
               isolated(seasons[seasonIndex]->seasonNumber.rightJustified(2, QLatin1Char('0'))) +
               QStringLiteral("E") +
               QString::number(episodIndex + 1).rightJustified(2, QLatin1Char('0'));
    }
    return playWord + QStringLiteral(" - S01E01");
}

std::optional<ResumePoint> resumePoint(const QString& continueList, const QString& seriesId,
                                       const QList<SeasonModelPtr>& seasons,
                                       const QList<EpisodModelPtr>& episods) {
    if (continueList.isEmpty() || seriesId.isEmpty())
        return std::nullopt;
    // The first entry of the series: at the start of the list or after a ",".
    qsizetype at = -1;
    // Entries are separated by commas and a series entry starts with "seriesId:".
    for (qsizetype from = 0; from <= continueList.size();) {
        if (entryStartsWith(continueList, from, seriesId, QLatin1Char(':'), false)) {
            at = from;
            break;
        }
        const qsizetype comma = continueList.indexOf(QLatin1Char(','), from);
        if (comma < 0)
            break;
        from = comma + 1;
    }
    if (at < 0)
        return std::nullopt;
    // The episode id runs up to the "-" before the progress that ends the entry.
    const qsizetype start = at + seriesId.size() + 1;
    QString episodId;
    // Dashes are tried from the left, and the first one followed by a number up to the next comma
    // or the end ends the episode id. Example: "9:a-b-0.4" for series "9": "b-0.4" fails, "0.4"
    // parses, so the episode id is "a-b".
    for (qsizetype dash = continueList.indexOf(QLatin1Char('-'), start); dash >= 0;
         dash = continueList.indexOf(QLatin1Char('-'), dash + 1)) {
        qsizetype end = continueList.indexOf(QLatin1Char(','), dash + 1);
        if (end < 0)
            end = continueList.size();
        bool ok = false;
        (void)QStringView(continueList).mid(dash + 1, end - dash - 1).toDouble(&ok);
        if (ok) {
            episodId = continueList.mid(start, dash - start);
            break;
        }
    }
    if (episodId.isEmpty())
        return std::nullopt;
    EpisodModelPtr episod;
    // `episods` must hold every episode of the series, since the resume entry may name any of
    // them.
    for (const EpisodModelPtr& e : episods)
        if (e && e->id == episodId) {
            episod = e;
            break;
        }
    if (!episod)
        return std::nullopt;
    ResumePoint point;
    for (int i = 0; i < seasons.size(); ++i)
        if (seasons[i] && seasons[i]->seasonNumber == episod->season) {
            point.seasonIndex = i;
            break;
        }
    if (point.seasonIndex < 0)
        return std::nullopt;
    int n = 0;
    // The episode index counts the episodes of the same season that come before it in the list.
    for (const EpisodModelPtr& e : episods) {
        if (!e || e->season != episod->season)
            continue;
        if (e == episod) {
            point.episodIndex = n;
            break;
        }
        ++n;
    }
    return point;
}

}  // namespace vexaro::grid
