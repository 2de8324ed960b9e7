#pragma once

// What search and favourites list, worked out without widgets: an index of lower-cased titles made
// once per catalogue (off the UI thread for large lists), the hits of one text, and the hand-off of
// a channel hit to the live page by its id. Pure functions and plain data.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "views/channels/widgets/channel_list_logic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vexaro::search {

// Catalogue positions of the hits of one row, shared between the runner and the row's model.
using Positions = std::shared_ptr<const std::vector<int>>;

// The lower-cased titles of the three lists, in catalogue order.
struct SearchIndex {
    std::vector<QString> channels;
    std::vector<QString> movies;
    std::vector<QString> series;

    // Reads only the items' titles, which never change once an item is made: it runs on a worker
    // over copies of the lists.
    static std::shared_ptr<const SearchIndex> make(const QList<ChannelModelPtr>& channels,
                                                   const QList<ContentModelPtr>& movies,
                                                   const QList<ContentModelPtr>& series);
};

// The liked flags at the moment of a favourites query (they change in place on the models).
struct LikedMasks {
    std::vector<bool> channels, movies, series;
    static LikedMasks of(const QList<ChannelModelPtr>& channels,
                         const QList<ContentModelPtr>& movies,
                         const QList<ContentModelPtr>& series);
};

// Catalogue positions of the hits of each row.
struct Hits {
    std::vector<int> channels, movies, series;
};

// Where a row's match may look and when it may give up.
struct MatchScope {
    // Only these positions (ascending): the hits of a text the new one contains, since a title
    // holding the new text holds that one too. Null: the whole list.
    const std::vector<int>* within = nullptr;
    // Asked now and then; true drops the match (a newer text took over).
    std::function<bool()> stopped;
};

// Positions whose lower-cased title contains the lower-cased text (no trimming), in catalogue
// order; in favourites mode only liked ones (`liked` must then cover the lists). In search mode an
// empty text gives no hits; in favourites mode it gives every favourite.
std::vector<int> matchRow(const std::vector<QString>& titles, const QString& text,
                          bool favoritesMode, const std::vector<bool>* liked,
                          const MatchScope& scope = {});
Hits match(const SearchIndex& index, const QString& text, bool favoritesMode,
           const LikedMasks* liked);

// Where the live page must stand to show one channel: indexes into the page's own shown lists
// (the lists of `page`: after hidden categories and its search texts, in its order), so that it selects exactly that
// channel. Its own category when that is shown, else "favorites" for a favourite in favourites
// mode, else "all". {-1, -1} when the channel is in no shown list.
struct LiveTarget {
    int categoryIndex = -1;
    int channelIndex = -1;
};
LiveTarget liveTargetOf(const live::ListsView& page, const QString& channelId, bool favoritesMode);

}  // namespace vexaro::search
