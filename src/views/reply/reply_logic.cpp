/*
 * Works out the catch-up browser's lists from the catalogue without widgets: archiveCounts tallies
 * archived channels per category id, shownCategories keeps only the categories
 * live::shownCategories passes that also have a nonzero count, the channel functions narrow
 * channel lists, and gridMove maps an arrow key to a tile index.
 */
#include "views/reply/reply_logic.h"

#include "views/channels/widgets/channel_list_logic.h"

namespace vexaro::reply {

// Null entries and channels without tvArchive are skipped, so a category with no archived channel
// gets no key at all.
QHash<QString, int> archiveCounts(const QList<ChannelModelPtr>& channels) {
    QHash<QString, int> counts;
    for (const ChannelModelPtr& c : channels)
        if (c && c->tvArchive)
            ++counts[c->categoryId];
    return counts;
}

QList<CategoryModelPtr> shownCategories(const QList<CategoryModelPtr>& categories,
                                        const QHash<QString, int>& counts,
                                        const QStringList& hiddenIds, const QString& filter) {
    QList<CategoryModelPtr> out;
    for (const CategoryModelPtr& c : live::shownCategories(categories, filter, hiddenIds))
        if (counts.value(c->id, 0) > 0)
            out.append(c);
    return out;
}

QList<ChannelModelPtr> archivedChannelsOf(const QList<ChannelModelPtr>& channels,
                                          const QString& categoryId) {
    QList<ChannelModelPtr> out;
    for (const ChannelModelPtr& c : channels)
        if (c && c->tvArchive && c->categoryId == categoryId)
            out.append(c);
    return out;
}

QList<ChannelModelPtr> filterChannels(const QList<ChannelModelPtr>& channels,
                                      const QString& filter) {
    // An empty filter returns the input as is, nulls included.
    if (filter.isEmpty())
        return channels;
    const QString needle = filter.toLower();
    QList<ChannelModelPtr> out;
    for (const ChannelModelPtr& c : channels)
        if (c && c->title.toLower().contains(needle))
            out.append(c);
    return out;
}

// With 3 columns and 7 tiles, Down from 5 gives 8, so -1; Left from 3 gives 2, crossing the row
// end. With no tiles even the fallback 0 fails the bound and gives -1.
int gridMove(quint32 usage, int selected, int count, int columns) {
    const bool valid = selected >= 0 && selected < count;
    int target = 0;
    if (usage == kit::hid::kDown)
        target = valid ? selected + columns : 0;
    else if (usage == kit::hid::kUp)
        target = valid ? selected - columns : 0;
    else if (usage == kit::hid::kRight)
        target = valid ? selected + 1 : 0;
    else if (usage == kit::hid::kLeft)
        target = valid ? selected - 1 : 0;
    else
        return -1;
    return target >= 0 && target < count ? target : -1;
}

}  // namespace vexaro::reply
