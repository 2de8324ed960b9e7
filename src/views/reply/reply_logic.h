#pragma once

// What the catch-up browser lists, worked out from the catalogue without any widget: the live
// categories that hold channels with an archive, those channels, the name filters, and the
// arrow-key moves of its grids. Pure functions.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "shared/kit/hid_usage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vexaro::reply {

inline constexpr int kCategoryColumns = 2;
inline constexpr int kChannelColumns = 3;

// Channels with an archive per category id, over the whole catalogue.
QHash<QString, int> archiveCounts(const QList<ChannelModelPtr>& channels);

// The categories, in their order, that are not hidden, hold at least one channel with an archive
// and whose title contains the filter (lower-cased, anywhere; "" keeps all).
QList<CategoryModelPtr> shownCategories(const QList<CategoryModelPtr>& categories,
                                        const QHash<QString, int>& counts,
                                        const QStringList& hiddenIds, const QString& filter);

// The channels of a category that have an archive, in the catalogue's order.
QList<ChannelModelPtr> archivedChannelsOf(const QList<ChannelModelPtr>& channels,
                                          const QString& categoryId);

// The channels whose title contains the filter (lower-cased, anywhere; "" keeps all).
QList<ChannelModelPtr> filterChannels(const QList<ChannelModelPtr>& channels,
                                      const QString& filter);

// The index an arrow key selects in a grid of `count` tiles in `columns` columns, from
// `selected`; -1 when the key selects nothing (off the grid, or not an arrow). From an index
// outside the grid every arrow goes to the first tile.
int gridMove(quint32 usage, int selected, int count, int columns);

}  // namespace vexaro::reply
