#pragma once

// What the movie and series pages show, worked out without any widget: the category list after
// the category search and the hidden ids, the items of the selected category after the title
// search in one of five orders, the last watched item first, the series' resume label and the
// reading of the provider's detail replies. Pure functions, UI thread (the index's precompute()
// runs anywhere).

#include "models/category_model.h"
#include "models/content_model.h"
#include "models/episod_model.h"
#include "models/season_model.h"
#include "shared/utils/contents_type.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace vexaro::grid {

// Ids of the pseudo-categories that lead the movie and series categories.
inline constexpr char kContinueId[] = "continue-watching";
inline constexpr char kRecentId[] = "recent";
inline constexpr char kAllId[] = "all";
inline constexpr char kFavoritesId[] = "favorites";

// The five orders of the sort dialog, in its order.
enum class Order { added = 0, number = 1, rating = 2, aToZ = 3, zToA = 4 };
inline constexpr int kOrderCount = 5;

// `added` as whole seconds, 0 when it is no integer.
qint64 addedKey(const QString& added);
// `rating` as a number; "" counts as "0", anything that is no number as 0.
double ratingKey(const QString& rating);

// Lower-cased titles, sort keys and the sorted orders of one catalogue list, worked out once per
// list so that a keystroke costs one pass. Knows the list by the identity of its storage, so a
// reload is noticed and a favourite toggle is not.
class GridIndex {
public:
    struct Source {
        QStringList titles;
        QStringList added;
        QStringList ratings;
        QStringList categoryIds;
    };
    struct Precomputed {
        std::vector<QString> lower;
        std::vector<qint64> added;
        std::vector<double> rating;
        // Catalogue positions for added, rating and A-Z (Z-A walks A-Z backwards).
        std::vector<int> byAdded, byRating, byTitle;
        QHash<QString, int> counts;  // members per category id
        // Each item's category as a number (see categoryNumbers), so that a category's members
        // are found without reading the items.
        std::vector<int> category;
        QHash<QString, int> categoryNumbers;
    };

    bool fits(const QList<ContentModelPtr>& items) const;
    // Makes the index fit `items`; the keys are made now unless `deferred` (then adopt() or the
    // first use makes them).
    void sync(const QList<ContentModelPtr>& items, bool deferred = false);
    bool ready() const { return m_ready; }
    quint64 generation() const { return m_generation; }
    int size() const { return int(m_items.size()); }

    const QList<ContentModelPtr>& items() const { return m_items; }
    Source source() const { return sourceOf(m_items); }
    // Reads only texts that stay as loaded, so it may run on a worker over a copy of the list.
    static Source sourceOf(const QList<ContentModelPtr>& items);
    static Precomputed precompute(const Source& source);
    // Ignored when the index was made for another list since `generation`.
    void adopt(quint64 generation, Precomputed made);

    const QString& lowerTitle(int position) const { return keys().lower[std::size_t(position)]; }
    const QHash<QString, int>& categoryCounts() const { return keys().counts; }
    // The number of a category id among the items' categories, -1 when no item has it.
    int categoryNumber(const QString& id) const { return keys().categoryNumbers.value(id, -1); }
    int categoryAt(int position) const { return keys().category[std::size_t(position)]; }
    // Positions in the order; `number` is the catalogue order.
    std::vector<int> ordered(Order order) const { return ordered(keys(), order); }
    static std::vector<int> ordered(const Precomputed& keys, Order order);
    // The keys, kept alive for a worker even when the index is made again meanwhile.
    std::shared_ptr<const Precomputed> sharedKeys() const;

private:
    const Precomputed& keys() const;

    const void* m_data = nullptr;
    QList<ContentModelPtr> m_items;
    quint64 m_generation = 0;
    mutable bool m_ready = false;
    mutable std::shared_ptr<const Precomputed> m_keys;
};

// Ids the user unlocked with the parental PIN while the page is open.
struct Unlocked {
    QSet<QString> categories;
    QSet<QString> items;
};

// A category may be selected without the PIN when its title is not adult or it was unlocked.
bool categoryAllowed(const CategoryModel& category, const Unlocked& unlocked);
// The ids of the categories whose titles are adult.
QSet<QString> adultCategoryIds(const QList<CategoryModelPtr>& categories);
// An item may be selected by key or opened without the PIN when the selected category's title is
// adult (its PIN covers its items), or neither the item's title nor its own category (one of
// `adultCategories`) is adult, or it was unlocked. Its own category counts in the
// pseudo-categories and "all" too, where the selected one says nothing about it.
bool itemAllowed(const CategoryModel* selected, const ContentModel& item, const Unlocked& unlocked,
                 const QSet<QString>& adultCategories = {});

struct GridInput {
    ContentsType type = ContentsType::movie;
    QList<CategoryModelPtr> categories;  // movieCategories or seriesCategories
    QList<ContentModelPtr> items;        // movies or series
    QString searchTitle;
    QString secondSearchTitle;
    QStringList hiddenIds;
    // "continue-watch-movies" or "continue-watch-episods" as stored.
    QString continueList;
    int categoryIndex = -1;
    // The selected category's id to find again ("" = none yet).
    QString followCategoryId;
    Order order = Order::added;
    Unlocked unlocked;
    // The shown positions of an earlier derivation over the same list: while the category and
    // the order are the same and the title search only grew, the new search narrows them
    // instead of the whole list (typing letter by letter).
    struct Earlier {
        QString categoryId;
        Order order = Order::added;
        QString searchTitle;
        std::vector<int> positions;
    };
    const Earlier* earlier = nullptr;
};

struct GridResult {
    QList<CategoryModelPtr> categories;
    int categoryIndex = -1;
    CategoryModelPtr selectedCategory;  // null when none is left or none may be chosen
    std::vector<int> positions;         // catalogue positions of the shown items
    QString lastWatchedId;
};

// The category list: the category search keeps titles containing it (lower-cased), then the
// hidden ids go.
QList<CategoryModelPtr> shownCategories(const QList<CategoryModelPtr>& categories,
                                        const QString& search, const QStringList& hiddenIds);

// The category row after a change of the list. A followed id still listed keeps its row; else
// -1 (or a followed id that is gone) becomes "all" without a category search, the first row
// with one; an adult row that was not unlocked is never chosen (the first row that may be is
// taken, or none: -1).
int chooseCategory(const QList<CategoryModelPtr>& shown, int index, const QString& followId,
                   bool searchEmpty, const Unlocked& unlocked);

// The id of the item the continue list names first, among `candidates`: a movie list starts with
// the id, "-" and the progress, a series list with the series id and ":". Ids may hold ":", "-"
// or ",", so the list's head is matched against the known ids (the longest that fits wins).
QString lastWatchedId(const QString& continueList, ContentsType type,
                      const QList<ContentModelPtr>& items, const std::vector<int>& candidates);

// Positions of the members of `category` in `order`, narrowed by the title search; only among
// `among` (positions in that order) when given.
std::vector<int> categoryItems(const GridIndex& index, const QList<ContentModelPtr>& items,
                               const CategoryModel& category, const QString& search, Order order,
                               const std::vector<int>* among = nullptr);

// Positions of the members of a provider category (`categoryNumber`, -1 for every item) in
// `order` whose lower-cased title holds `needle` (lower-cased); only among `among` when given.
// Reads only the keys.
std::vector<int> matchItems(const GridIndex::Precomputed& keys, int categoryNumber,
                            const QString& needle, Order order,
                            const std::vector<int>* among = nullptr);

// The items of a provider category or of "all" as a self-contained job: it holds the keys and
// reads none of the items (whose flags the UI thread changes in place), so it may run on a worker.
struct ItemsQuery {
    std::shared_ptr<const GridIndex::Precomputed> keys;
    int categoryNumber = -1;  // -1: every item
    bool nothing = false;     // a category no item belongs to
    QString needle;           // the title search, lower-cased
    Order order = Order::added;
    std::optional<std::vector<int>> among;  // the earlier list it narrows
    // How many titles the pass compares with the search (0 without one).
    qsizetype cost() const;
    std::vector<int> run() const;
};

// The whole derivation; `index` must fit `in.items`. The same in two steps: the category list
// and the selected category, then that category's items.
GridResult deriveGrid(const GridInput& in, const GridIndex& index);
GridResult deriveCategories(const GridInput& in);
// Fills the positions (and the last watched item) for `out.selectedCategory`.
void deriveItems(const GridInput& in, const GridIndex& index, GridResult& out);
// The job deriveItems would run for `selected`; none for the pseudo-categories, whose members
// follow the items' flags.
std::optional<ItemsQuery> itemsQuery(const GridInput& in, const GridIndex& index,
                                     const CategoryModel& selected);

// ----- details ---------------------------------------------------------------------------

// What a movie page shows from the provider's "get_vod_info" reply.
struct MovieDetails {
    QString description;
    QString trailer;
    QString cover;
    QString genre;
    bool failed = false;  // a value of the wrong kind stopped the reading
};
// Starts from `start` (the catalogue item's trailer and cover); an empty reply or one without
// "info" changes nothing.
MovieDetails readMovieDetails(const QJsonObject& reply, MovieDetails start);

struct SeriesDetails {
    QString plot;
    QString trailer;
    QString backdrop;
    QString releaseDate;
    QString genre;
    QString director;
    bool failed = false;
};
SeriesDetails readSeriesDetails(const QJsonObject& reply, SeriesDetails start);

// The trailer's watch page: https://www.youtube.com/watch?v=KEY, the key percent-encoded.
QUrl trailerUrl(const QString& key);

// A rating text on a scale of five: "" counts as 0, no number as 0, then halved.
double ratingOutOfFive(const QString& rating);

// ----- series resume ---------------------------------------------------------------------

// The play button's text: `resume` + " - S" + season number (two digits at least) + "E" +
// episode index + 1 (two at least) while a season and an episode of it are selected, else
// `play` + " - S01E01".
QString resumeLabel(const QList<SeasonModelPtr>& seasons,
                    const QList<EpisodModelPtr>& seasonEpisods, int seasonIndex, int episodIndex,
                    const QString& playWord, const QString& resumeWord);

// Where a series resumes: the newest "continue-watch-episods" entry of the series names an
// episode; its season's index among `seasons` and its index among that season's episodes.
struct ResumePoint {
    int seasonIndex = -1;
    int episodIndex = -1;
};
std::optional<ResumePoint> resumePoint(const QString& continueList, const QString& seriesId,
                                       const QList<SeasonModelPtr>& seasons,
                                       const QList<EpisodModelPtr>& episods);

}  // namespace vexaro::grid
