#pragma once

// What the live TV page shows, worked out from the catalogue without any widget: the category
// and channel lists after the searches, hidden ids and order, the programme rows of the preview,
// and the one parental test every selection goes through. Pure functions, UI thread.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/program_model.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vexaro {

class StorageRepository;
struct ContentState;
struct ProgramGuide;

namespace live {

// Ids of the pseudo-categories that lead the channel categories.
inline constexpr char kRecentId[] = "recent";
inline constexpr char kAllId[] = "all";
inline constexpr char kFavoritesId[] = "favorites";
inline constexpr char kNoneId[] = "none";

// How many programmes the page keeps from the one on air on, and how many rows it shows.
inline constexpr int kHeldPrograms = 10;
inline constexpr int kShownPrograms = 4;

enum class ChannelSort { provider, aToZ, zToA };
// The stored "sort-channel-type": "a-z", "z-a"; anything else keeps the provider's order.
ChannelSort channelSortOf(const QString& setting);

// Lower-cased titles and the sorted orders of one channel list, worked out once per catalogue so
// that every keystroke of a search costs one pass over precomputed texts. Knows the list by the
// identity of its storage, so a catalogue reload is noticed and a favourite toggle is not.
class ChannelIndex {
public:
    // Makes the index fit `channels` (a no-op when it already does).
    void sync(const QList<ChannelModelPtr>& channels);
    bool fits(const QList<ChannelModelPtr>& channels) const;

    int size() const { return int(m_count < 0 ? 0 : m_count); }
    // Made at the first call when not adopted before (a search or an order needs them).
    const QString& lowerTitle(int position) const {
        if (!ready())
            makeReady();
        return m_lower[std::size_t(position)];
    }
    // Members per category id over the whole list.
    const QHash<QString, int>& categoryCounts() const {
        if (!ready())
            makeReady();
        return m_counts;
    }
    // Catalogue positions in the order of `sort` (made at the first call for that order).
    const std::vector<int>& order(ChannelSort sort) const;
    // Catalogue position of the first channel with this id, -1 when none.
    int positionOf(const QString& id) const;

    // The lower-cased titles and the counts, which cost a pass over every title, and a sorted
    // order can be made off the UI thread: take source() there, precompute() anywhere, adopt()
    // back here.
    bool ready() const { return m_ready; }
    // Whether a search (`search`) in the order `sort` can be worked out without making anything.
    bool readyFor(bool search, ChannelSort sort) const;
    struct Source {
        // The list itself (one shared copy): precompute() reads the titles and category ids,
        // which no one changes once a catalogue is made. Empty when ready().
        QList<ChannelModelPtr> channels;
        std::vector<QString> lower;  // the titles already lower-cased, when ready()
        ChannelSort sort = ChannelSort::provider;
    };
    struct Precomputed {
        std::vector<QString> lower;
        QHash<QString, int> counts;
        ChannelSort sort = ChannelSort::provider;
        std::vector<int> order;  // for `sort`; empty for the provider's order
    };
    // What precompute() needs to make what is missing, with the order of `sort`.
    Source source(ChannelSort sort = ChannelSort::provider) const;
    static Precomputed precompute(const Source& source);
    // Ignored when the index was made for another list since `generation`.
    void adopt(quint64 generation, Precomputed made);
    // Changes whenever the index is made for another list.
    quint64 generation() const { return m_generation; }

    // The index the live pages share, so a page made again over the same catalogue (another tab
    // and back) finds it ready. UI thread only.
    static ChannelIndex& shared();

private:
    const void* m_data = nullptr;
    quint64 m_generation = 0;
    qsizetype m_count = -1;
    QList<ChannelModelPtr> m_channels;
    void makeReady() const;

    mutable bool m_ready = false;
    mutable std::vector<QString> m_lower;
    mutable QHash<QString, int> m_counts;
    mutable std::vector<int> m_orders[3];
    mutable QHash<QString, int> m_ids;
};

// Ids the user unlocked with the parental PIN while the page is open.
struct Unlocked {
    QSet<QString> categories;
    QSet<QString> channels;
};

// The parental test: a category may be selected without the PIN when its title is not adult or
// it was unlocked. A channel may be selected, opened or played without the PIN when none of the
// selected category's title, its own category's title and its title is adult, or when it was
// unlocked, or when the selected category is an adult one (it was selected with its PIN, which
// covers its channels). Null categories count as not adult.
bool categoryAllowed(const CategoryModel* category, const Unlocked& unlocked);
bool channelAllowed(const CategoryModel* selected, const CategoryModel* own,
                    const ChannelModel& channel, const Unlocked& unlocked);
// The first category of `categories` whose id is the channel's category id, or null.
CategoryModelPtr ownCategory(const QList<CategoryModelPtr>& categories,
                             const ChannelModel& channel);

// The category list: the search keeps titles containing it (lower-cased, anywhere), then hidden
// ids go.
QList<CategoryModelPtr> shownCategories(const QList<CategoryModelPtr>& categories,
                                        const QString& search, const QStringList& hiddenIds);

// The category index when nothing decides it by id: -1 becomes 1 when there is no search and at
// least 2 categories, else 0; an index past the end becomes 0. -1 when there are none.
int defaultCategoryIndex(int index, bool searchEmpty, int count);

// Catalogue positions of the members of a category, searched and ordered: "all" every channel,
// "recent" the watched ids in their order (unknown ids skipped, never sorted), "favorites" the
// liked ones, any other id the channels of that category. The search keeps lower-cased titles
// containing the lower-cased text.
std::vector<int> shownChannels(const QList<ChannelModelPtr>& channels, const ChannelIndex& index,
                               const QString& categoryId, const QStringList& watchedIds,
                               const QString& search, ChannelSort sort);

// What the page lists, as the holder's state and the stored order, hidden categories and recent
// list give it. The live page derives its lists from it, and search places a channel hit in
// them, so both see the same lists.
struct ListsView {
    QList<CategoryModelPtr> categories;  // ContentState.channelCategories
    QList<ChannelModelPtr> channels;     // ContentState.channels
    QString channelSearch;               // ContentState.searchTitle
    QString categorySearch;              // ContentState.secondSearchTitle
    QStringList hiddenIds;
    QStringList watchedIds;
    ChannelSort sort = ChannelSort::provider;

    // Without a store: the provider's order, nothing hidden, no recent list.
    static ListsView of(const ContentState& state, const StorageRepository* storage);
};

// Everything one derivation needs: the view and the selection.
struct DeriveInput : ListsView {
    // The bloc's indexes, used when no id decides.
    int blocCategoryIndex = -1;
    int blocChannelIndex = -1;
    // The selection to follow through a change of the lists ("" = none yet).
    QString followCategoryId;
    QString followChannelId;
    // First load: the channel at the index (0 when none) becomes the selected channel.
    bool firstLoad = false;
    // What a PIN opened: it passes the parental test of a fallback.
    Unlocked unlocked;
};

struct DeriveResult {
    QList<CategoryModelPtr> categories;
    int categoryIndex = -1;
    CategoryModelPtr selectedCategory;  // null when no category is left
    std::vector<int> channels;          // catalogue positions
    int channelIndex = -1;
    // First load only: the channel chosen for the preview, null when none passed.
    ChannelModelPtr firstChannel;
};

// The lists and the selection of the page. The selected category follows its id while it is
// still listed and the selected channel its id while it is still in the list, so a search or a
// new order never moves the selection onto another row; what a fallback lands on must pass the
// parental test, else the first row that passes is taken (or none).
DeriveResult deriveLists(const DeriveInput& in, const ChannelIndex& index);

// Programme rows from a guide: the programme on air and up to `held` - 1 after it, in list
// order; empty when the guide has none on air.
struct GuideRows {
    QList<ProgramModelPtr> rows;
    ProgramModelPtr current;
};
GuideRows guideRows(const ProgramGuide& guide, int held = kHeldPrograms);
// The rows again from a channel's held programmes at `now` (epoch seconds): the first with
// start < now < stop and up to `count` - 1 after it; nothing when none is on air.
GuideRows rowsOnAir(const QList<ProgramModelPtr>& programs, qint64 now, int count = kShownPrograms);
bool onAir(const ProgramModel& program, qint64 now);

// Whether opening the full window records the channel in the recent list: not when the selected
// category's, the own category's (first shown category with its id) or the channel's title is
// adult, and not when its own category is not among the shown categories.
bool recordsAsRecent(const CategoryModel* selected, const QList<CategoryModelPtr>& shown,
                     const ChannelModel& channel);

}  // namespace live
}  // namespace vexaro
