/*
 * Turns the content state and stored settings into the live page's category and channel lists.
 * ListsView gathers the inputs. ChannelIndex caches, for one catalogue list, lower-cased titles,
 * per-category counts, sorted orders and an id lookup, and sync rebuilds these only when the list
 * really changes. The heavy part can run on a Source copy through precompute and be handed back
 * with adopt, which drops results from an older generation. deriveLists picks the category and
 * channel to show, avoiding locked adult ones when it falls back. guideRows and rowsOnAir cut the
 * programme rows from the current one onward.
 */
#include "views/channels/widgets/channel_list_logic.h"

#include "blocs/content/content_state.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"

#include <algorithm>

namespace vexaro::live {

ChannelSort channelSortOf(const QString& setting) {
    // Any other setting, including an empty one, means the provider's order.
    if (setting == QLatin1String("a-z"))
        return ChannelSort::aToZ;
    if (setting == QLatin1String("z-a"))
        return ChannelSort::zToA;
    return ChannelSort::provider;
}

ListsView ListsView::of(const ContentState& state, const StorageRepository* storage) {
    ListsView view;
    view.categories = state.channelCategories;
    view.channels = state.channels;
    view.channelSearch = state.searchTitle;
    view.categorySearch = state.secondSearchTitle;
    // Without storage, the view keeps ListsView's defaults for sort, hidden ids and watched ids.
    if (storage) {
        view.sort =
            channelSortOf(storage->getCoreData(QLatin1String(storage_keys::kSortChannelType)));
        view.hiddenIds = storage->getLockedCategories(ContentsType::channel);
        view.watchedIds = storage->getWatchedContents(ContentsType::channel);
    }
    return view;
}

bool ChannelIndex::fits(const QList<ChannelModelPtr>& channels) const {
    if (channels.size() != m_count)
        return false;
    // The same buffer with the same count is the same list, so no element needs checking.
    if (channels.constData() == m_data)
        return true;
    // A copy of the same models (a holder that copied the list to mark one) still fits.
    for (qsizetype i = 0; i < channels.size(); ++i)
        if (channels[i] != m_channels[i])
            return false;
    return true;
}

void ChannelIndex::sync(const QList<ChannelModelPtr>& channels) {
    // A fit keeps every cache and the generation; only the held list and its buffer pointer are
    // refreshed.
    if (fits(channels)) {
        m_data = channels.constData();
        m_channels = channels;
        return;
    }
    m_data = channels.constData();
    m_count = channels.size();
    m_channels = channels;
    // Bumping the generation makes adopt drop any Precomputed that was made from the old list.
    ++m_generation;
    m_ready = false;
    m_lower.clear();
    m_counts.clear();
    for (auto& o : m_orders)
        o.clear();
    m_ids.clear();
}

namespace {

// Catalogue positions sorted by lower-cased title; equal titles keep the provider's order.
std::vector<int> sortedOrder(const std::vector<QString>& lower, ChannelSort sort) {
    // The order starts as the identity, which is what provider sort returns unsorted.
    std::vector<int> o(lower.size());
    for (std::size_t i = 0; i < o.size(); ++i)
        o[i] = int(i);
    if (sort == ChannelSort::aToZ)
        std::stable_sort(o.begin(), o.end(), [&](int a, int b) {
            return lower[std::size_t(a)] < lower[std::size_t(b)];
        });
    else if (sort == ChannelSort::zToA)
        std::stable_sort(o.begin(), o.end(), [&](int a, int b) {
            return lower[std::size_t(b)] < lower[std::size_t(a)];
        });
    return o;
}

}  // namespace

bool ChannelIndex::readyFor(bool search, ChannelSort sort) const {
    // Provider order needs nothing precomputed, since order() builds the identity on demand.
    if (sort != ChannelSort::provider && m_orders[int(sort)].size() != std::size_t(size()))
        return false;
    return !search || m_ready;
}

ChannelIndex::Source ChannelIndex::source(ChannelSort sort) const {
    Source out;
    out.sort = sort;
    // Once lower titles exist, only they are copied and precompute just sorts them; before that,
    // the channel list is copied so precompute can lower it.
    if (m_ready)
        out.lower = m_lower;
    else
        out.channels = m_channels;
    return out;
}

ChannelIndex::Precomputed ChannelIndex::precompute(const Source& source) {
    Precomputed out;
    out.sort = source.sort;
    out.lower.reserve(std::size_t(source.channels.size()));
    // A null channel gets an empty title and is counted under the empty category id, keeping lower
    // aligned with the catalogue positions.
    for (const ChannelModelPtr& c : source.channels) {
        out.lower.push_back(c ? c->title.toLower() : QString());
        ++out.counts[c ? c->categoryId : QString()];
    }
    if (source.sort != ChannelSort::provider)
        out.order = sortedOrder(source.lower.empty() ? out.lower : source.lower, source.sort);
    return out;
}

void ChannelIndex::adopt(quint64 generation, Precomputed made) {
    // A result from a list that sync has replaced since the Source was taken is ignored.
    if (generation != m_generation)
        return;
    // Titles and counts are taken once and only if they cover every channel; a sort-only result,
    // whose lower is empty, leaves them untouched.
    if (!m_ready && made.lower.size() == std::size_t(size())) {
        m_lower = std::move(made.lower);
        m_counts = std::move(made.counts);
        m_ready = true;
    }
    std::vector<int>& order = m_orders[int(made.sort)];
    // An order already built is kept, and one of the wrong size is ignored.
    if (made.sort != ChannelSort::provider && made.order.size() == std::size_t(size()) &&
        order.size() != made.order.size())
        order = std::move(made.order);
}

void ChannelIndex::makeReady() const {
    // This does the precompute work synchronously on the calling thread; being const, it writes
    // only the cache members.
    Precomputed made = precompute(source());
    m_lower = std::move(made.lower);
    m_counts = std::move(made.counts);
    m_ready = true;
}

ChannelIndex& ChannelIndex::shared() {
    // One index for the whole program, created on first use.
    static ChannelIndex index;
    return index;
}

const std::vector<int>& ChannelIndex::order(ChannelSort sort) const {
    std::vector<int>& o = m_orders[int(sort)];
    // sync clears every order when the list changes, so a matching size means the cached order is
    // current.
    if (int(o.size()) == size())
        return o;
    if (sort == ChannelSort::provider) {
        o.resize(std::size_t(size()));
        for (int i = 0; i < size(); ++i)
            o[std::size_t(i)] = i;
        return o;
    }
    // Sorting needs the lower titles; they are built here if no adopt has delivered them yet.
    if (!ready())
        makeReady();
    o = sortedOrder(m_lower, sort);
    return o;
}

int ChannelIndex::positionOf(const QString& id) const {
    // The id map is rebuilt lazily on the first lookup after sync cleared it.
    if (m_ids.isEmpty() && !m_channels.isEmpty()) {
        m_ids.reserve(m_channels.size());
        // Backwards, so the first channel of an id wins.
        for (qsizetype i = m_channels.size() - 1; i >= 0; --i)
            if (m_channels[i])
                m_ids.insert(m_channels[i]->id, int(i));
    }
    // An id not in the catalogue, or one seen only on null entries, gives -1.
    return m_ids.value(id, -1);
}

bool categoryAllowed(const CategoryModel* category, const Unlocked& unlocked) {
    // A null category, a non-adult one or an unlocked one passes.
    return !category || !UtilRepository::isAdult(category->title) ||
           unlocked.categories.contains(category->id);
}

bool channelAllowed(const CategoryModel* selected, const CategoryModel* own,
                    const ChannelModel& channel, const Unlocked& unlocked) {
    const bool selectedAdult = selected && UtilRepository::isAdult(selected->title);
    // A channel counts as adult when either its own category's title or its own title is adult.
    const bool adult =
        (own && UtilRepository::isAdult(own->title)) || UtilRepository::isAdult(channel.title);
    // An adult category is only ever selected after its PIN, which covers its channels.
    return !adult || selectedAdult || unlocked.channels.contains(channel.id);
}

CategoryModelPtr ownCategory(const QList<CategoryModelPtr>& categories,
                             const ChannelModel& channel) {
    for (const CategoryModelPtr& c : categories)
        if (c && c->id == channel.categoryId)
            return c;
    return nullptr;
}

QList<CategoryModelPtr> shownCategories(const QList<CategoryModelPtr>& categories,
                                        const QString& search, const QStringList& hiddenIds) {
    // Matching lowers both sides, so it ignores case; an empty search keeps every category.
    const QString needle = search.toLower();
    const QSet<QString> hidden(hiddenIds.begin(), hiddenIds.end());
    QList<CategoryModelPtr> out;
    out.reserve(categories.size());
    for (const CategoryModelPtr& c : categories) {
        if (!c)
            continue;
        if (!needle.isEmpty() && !c->title.toLower().contains(needle))
            continue;
        // Hidden ids drop a category even when it matches the search.
        if (hidden.contains(c->id))
            continue;
        out.append(c);
    }
    return out;
}

int defaultCategoryIndex(int index, bool searchEmpty, int count) {
    if (count <= 0)
        return -1;
    if (index < 0)
        return searchEmpty && count >= 2 ? 1 : 0;
    return index >= count ? 0 : index;
}

std::vector<int> shownChannels(const QList<ChannelModelPtr>& channels, const ChannelIndex& index,
                               const QString& categoryId, const QStringList& watchedIds,
                               const QString& search, ChannelSort sort) {
    std::vector<int> out;
    const QString needle = search.toLower();
    auto keep = [&](int position) {
        return needle.isEmpty() || index.lowerTitle(position).contains(needle);
    };

    // Recent follows the watched list's order, not the sort, and drops ids that are missing from
    // the catalogue.
    if (categoryId == QLatin1String(kRecentId)) {
        for (const QString& id : watchedIds) {
            const int p = index.positionOf(id);
            if (p >= 0 && keep(p))
                out.push_back(p);
        }
        return out;
    }
    const bool all = categoryId == QLatin1String(kAllId);
    const bool favorites = categoryId == QLatin1String(kFavoritesId);
    const std::vector<int>& order = index.order(sort);
    // All channels with no search is exactly the cached order, returned as a copy.
    if (all && needle.isEmpty())
        return order;
    // The reserve of 256 is only a size guess for one category's channels.
    out.reserve(all ? order.size() : 256);
    for (int p : order) {
        const ChannelModel* c = channels[p].get();
        if (!c)
            continue;
        // Favourites keep liked channels; any other id keeps the channels whose categoryId equals
        // it.
        if (!all && (favorites ? !c->liked : c->categoryId != categoryId))
            continue;
        if (keep(p))
            out.push_back(p);
    }
    return out;
}

namespace {

int positionIn(const std::vector<int>& shown, const QList<ChannelModelPtr>& channels,
               const QString& id) {
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (channels[shown[i]]->id == id)
            return int(i);
    return -1;
}

}  // namespace

DeriveResult deriveLists(const DeriveInput& in, const ChannelIndex& index) {
    DeriveResult out;
    out.categories = shownCategories(in.categories, in.categorySearch, in.hiddenIds);
    const int count = int(out.categories.size());

    int ci = -1;
    // A followed category id found among the shown categories wins over the bloc's index.
    if (!in.followCategoryId.isEmpty())
        for (int i = 0; i < count; ++i)
            if (out.categories[i]->id == in.followCategoryId) {
                ci = i;
                break;
            }
    const bool followed = ci >= 0;
    if (!followed) {
        ci = defaultCategoryIndex(in.blocCategoryIndex, in.categorySearch.isEmpty(), count);
        // A fallback never lands on a locked category.
        if (ci >= 0 && !categoryAllowed(out.categories[ci].get(), in.unlocked)) {
            ci = -1;
            for (int i = 0; i < count; ++i)
                if (categoryAllowed(out.categories[i].get(), in.unlocked)) {
                    ci = i;
                    break;
                }
        }
    }
    out.categoryIndex = ci;
    // With no category, the result has no channels, and channelIndex keeps its default.
    if (ci < 0)
        return out;
    out.selectedCategory = out.categories[ci];
    if (in.channels.isEmpty())
        return out;

    out.channels = shownChannels(in.channels, index, out.selectedCategory->id, in.watchedIds,
                                 in.channelSearch, in.sort);
    const int shown = int(out.channels.size());

    // When following, the index is the channel's position in the shown list, or -1 if filtering
    // removed it.
    if (followed && !in.followChannelId.isEmpty())
        out.channelIndex = positionIn(out.channels, in.channels, in.followChannelId);
    else if (in.firstLoad)
        out.channelIndex =
            in.blocChannelIndex >= 0 && in.blocChannelIndex < shown ? in.blocChannelIndex : 0;

    // On the first load, a locked pick moves to the first allowed row; for example, a locked row 0
    // with an allowed row 1 picks 1. With no allowed row, the index is -1 and no firstChannel is
    // set.
    if (in.firstLoad && shown > 0) {
        auto passes = [&](int i) {
            const ChannelModel& c = *in.channels[out.channels[std::size_t(i)]];
            return channelAllowed(out.selectedCategory.get(), ownCategory(in.categories, c).get(),
                                  c, in.unlocked);
        };
        int pick = out.channelIndex;
        if (!passes(pick)) {
            pick = -1;
            for (int i = 0; i < shown; ++i)
                if (passes(i)) {
                    pick = i;
                    break;
                }
        }
        out.channelIndex = pick;
        if (pick >= 0)
            out.firstChannel = in.channels[out.channels[std::size_t(pick)]];
    } else if (shown == 0) {
        out.channelIndex = -1;
    }
    return out;
}

GuideRows guideRows(const ProgramGuide& guide, int held) {
    GuideRows out;
    // An unlisted guide, or one with no current programme, gives no rows.
    if (!guide.listed || !guide.currentProgram)
        return out;
    // The current programme must itself be an entry of the list, or no rows are given.
    const qsizetype at = guide.programs.indexOf(guide.currentProgram);
    if (at < 0)
        return out;
    out.current = guide.currentProgram;
    // Rows run from the current programme for at most `held` entries; mid stops at the list's end.
    out.rows = guide.programs.mid(at, held);
    return out;
}

bool onAir(const ProgramModel& program, qint64 now) {
    bool okStart = false, okStop = false;
    const qint64 start = program.start.toLongLong(&okStart);
    const qint64 stop = program.stop.toLongLong(&okStop);
    // Both texts must parse, and the bounds are strict, as in the catch-up screen's check.
    return okStart && okStop && start < now && now < stop;
}

GuideRows rowsOnAir(const QList<ProgramModelPtr>& programs, qint64 now, int count) {
    GuideRows out;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        // The first programme on air in list order starts the rows; with none on air, the result
        // is empty.
        if (programs[i] && onAir(*programs[i], now)) {
            out.current = programs[i];
            out.rows = programs.mid(i, count);
            break;
        }
    }
    return out;
}

bool recordsAsRecent(const CategoryModel* selected, const QList<CategoryModelPtr>& shown,
                     const ChannelModel& channel) {
    // A channel is recorded only when its own category is among those shown, and none of the
    // selected category, its own category or its title is adult.
    const CategoryModelPtr own = ownCategory(shown, channel);
    if (!own)
        return false;
    return !(selected && UtilRepository::isAdult(selected->title)) &&
           !UtilRepository::isAdult(own->title) && !UtilRepository::isAdult(channel.title);
}

}  // namespace vexaro::live
