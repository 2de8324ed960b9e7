#pragma once

// The live page's two long lists as item models, and the painting of a channel row. Rows are
// painted from roles only, so a list of 200,000 channels costs what its visible rows cost.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "views/widgets/list/picture_cache.h"

#include <QCache>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include <vector>

namespace vexaro::live {

enum ChannelRole : int {
    ArchiveRole = kit::SelectedRole + 1,  // bool: the catch-up mark is drawn
    LikedRole,                            // bool: the red heart is drawn
    ChannelIdRole,                        // QString
};

// Channel logos for the rows on screen, kept scaled to the row's size for the most recent few
// hundred (see PictureCache).
class ChannelLogoCache : public PictureCache {
    Q_OBJECT

public:
    static constexpr int kSide = 27;
    static constexpr int kKept = 600;
    static constexpr int kParallel = 6;
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

    // Pictures are kept scaled to fit twice `side` (posters want a larger one than logos).
    explicit ChannelLogoCache(QObject* parent = nullptr, int side = kSide);

    // The logo when it is here; otherwise null, and it is fetched (a failed one is not again).
    QPixmap logo(const QString& url) { return picture(url); }
};

// The shown channels: positions into the catalogue list, numbered from 1 in the order shown.
class ChannelListModel : public kit::LazyListModel {
    Q_OBJECT

public:
    using kit::LazyListModel::LazyListModel;

    // `catalogue` is ContentState.channels; `positions` index into it.
    void setChannels(QList<ChannelModelPtr> catalogue, std::vector<int> positions);
    int size() const { return int(m_positions.size()); }
    const ChannelModelPtr& channelAt(int row) const {
        return m_catalogue[m_positions[std::size_t(row)]];
    }
    // Repaints every row (a flag changed in place on the models).
    void refreshRows();
    // Where the rows take their logos from; none: the default logo.
    void setLogoCache(ChannelLogoCache* cache);

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    QList<ChannelModelPtr> m_catalogue;
    std::vector<int> m_positions;
    QPixmap m_defaultLogo;
    QPointer<ChannelLogoCache> m_logos;
};

// The shown categories with their member counts over the whole catalogue (not narrowed by a
// search): "all" every channel, "recent" the watched ones, "favorites" the liked ones, else the
// channels of that category id.
class CategoryListModel : public kit::LazyListModel {
    Q_OBJECT

public:
    using kit::LazyListModel::LazyListModel;

    void setCategories(QList<CategoryModelPtr> categories);
    // `perCategory` from the channel index; the pseudo-categories are counted here over the
    // catalogue's flags. Call when the catalogue or its liked and watched flags changed.
    void count(const QList<ChannelModelPtr>& channels, const QHash<QString, int>& perCategory);
    int size() const { return int(m_categories.size()); }
    const CategoryModelPtr& categoryAt(int row) const { return m_categories[row]; }
    int countOf(const QString& id) const { return m_counts.value(id, 0); }
    // The member counts by category id as they are (the movie and series pages count their own).
    void setCounts(QHash<QString, int> counts);
    // Repaints every row (the language changed).
    void relabel();

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    QList<CategoryModelPtr> m_categories;
    QHash<QString, int> m_counts;
};

// A channel row: the number, the logo, the catch-up mark, the name and the red heart; a rounded
// frame, amber on the selected row and faint white otherwise; darker under the pointer, where a
// name too long for the row scrolls sideways (the view must be the delegate's parent).
class ChannelItemDelegate : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit ChannelItemDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The row whose name scrolls now, -1 for none.
    int marqueeRow() const { return marquee() ? marquee()->row() : -1; }
};

}  // namespace vexaro::live
