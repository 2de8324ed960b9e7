/*
 * Works out search hits without widgets. SearchIndex::make lower-cases every title once and keeps
 * catalogue order, so an index into a title vector is also a catalogue position. matchRow scans
 * those titles, optionally only among earlier hits and only liked items, and match runs it over
 * all three lists. liveTargetOf turns a channel id into category and row indexes of the live
 * page's shown lists.
 */
#include "views/search/search_logic.h"

namespace vexaro::search {

namespace {

// A null item yields an empty title, so later positions stay aligned with the catalogue.
template <typename T>
std::vector<QString> lowered(const QList<T>& list) {
    std::vector<QString> out;
    out.reserve(std::size_t(list.size()));
    for (const T& item : list)
        out.push_back(item ? item->title.toLower() : QString());
    return out;
}

// A null item counts as not liked, so favourites mode never lists it.
template <typename T>
std::vector<bool> likedOf(const QList<T>& list) {
    std::vector<bool> out;
    out.reserve(std::size_t(list.size()));
    for (const T& item : list)
        out.push_back(item && item->liked);
    return out;
}

}  // namespace

std::shared_ptr<const SearchIndex> SearchIndex::make(const QList<ChannelModelPtr>& channels,
                                                     const QList<ContentModelPtr>& movies,
                                                     const QList<ContentModelPtr>& series) {
    auto index = std::make_shared<SearchIndex>();
    index->channels = lowered(channels);
    index->movies = lowered(movies);
    index->series = lowered(series);
    return index;
}

LikedMasks LikedMasks::of(const QList<ChannelModelPtr>& channels,
                          const QList<ContentModelPtr>& movies,
                          const QList<ContentModelPtr>& series) {
    return {likedOf(channels), likedOf(movies), likedOf(series)};
}

std::vector<int> matchRow(const std::vector<QString>& titles, const QString& text,
                          bool favoritesMode, const std::vector<bool>* liked,
                          const MatchScope& scope) {
    std::vector<int> out;
    if (!favoritesMode && text.isEmpty())
        return out;
    const QString needle = text.toLower();
    // With `within`, k walks the earlier hits and i is the catalogue position: within {3, 7, 12}
    // scans only titles 3, 7 and 12.
    const std::size_t count = scope.within ? scope.within->size() : titles.size();
    constexpr std::size_t kStopEvery = 4096;
    for (std::size_t k = 0; k < count; ++k) {
        // The stop check runs at k = 4095, 8191 and so on, which bounds its cost. A stop returns
        // an empty list, and the caller discards it.
        if (k % kStopEvery == kStopEvery - 1 && scope.stopped && scope.stopped())
            return {};
        const std::size_t i = scope.within ? std::size_t((*scope.within)[k]) : k;
        if (i >= titles.size())
            continue;
        // A position beyond the liked mask counts as not liked.
        if (favoritesMode && (!liked || i >= liked->size() || !(*liked)[i]))
            continue;
        if (needle.isEmpty() || titles[i].contains(needle))
            out.push_back(int(i));
    }
    return out;
}

Hits match(const SearchIndex& index, const QString& text, bool favoritesMode,
           const LikedMasks* liked) {
    Hits hits;
    hits.channels =
        matchRow(index.channels, text, favoritesMode, liked ? &liked->channels : nullptr);
    hits.movies = matchRow(index.movies, text, favoritesMode, liked ? &liked->movies : nullptr);
    hits.series = matchRow(index.series, text, favoritesMode, liked ? &liked->series : nullptr);
    return hits;
}

LiveTarget liveTargetOf(const live::ListsView& page, const QString& channelId, bool favoritesMode) {
    const QList<CategoryModelPtr> shown =
        live::shownCategories(page.categories, page.categorySearch, page.hiddenIds);
    live::ChannelIndex index;
    // positionOf gives -1 for an id the page's channels lack, which ends in {-1, -1}.
    index.sync(page.channels);
    const int position = index.positionOf(channelId);
    if (position < 0)
        return {};
    const ChannelModel& channel = *page.channels[position];
    // Candidates in order of preference; the first shown one that lists the channel wins.
    QStringList wanted;
    // The favourites category comes first, and only for a liked channel in favourites mode; then
    // the channel's own category, then all.
    if (favoritesMode && channel.liked)
        wanted << QLatin1String(live::kFavoritesId);
    wanted << channel.categoryId << QLatin1String(live::kAllId);
    for (const QString& id : wanted) {
        for (int c = 0; c < shown.size(); ++c) {
            if (shown[c]->id != id)
                continue;
            const std::vector<int> rows = live::shownChannels(
                page.channels, index, id, page.watchedIds, page.channelSearch, page.sort);
            for (std::size_t r = 0; r < rows.size(); ++r)
                if (rows[r] == position)
                    return {c, int(r)};
        }
    }
    return {};
}

}  // namespace vexaro::search
