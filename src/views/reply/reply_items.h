#pragma once

// The tiles of the catch-up browser as item models and painting delegates, and the grid that
// lays them out in a fixed number of columns.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"

#include <QHash>
#include <QList>
#include <QPointer>

namespace vexaro {

namespace live {
class ChannelLogoCache;
}

namespace reply {

// A grid of `columns` equal columns across its width, tiles `height` high.
class ColumnGrid : public kit::LazyListView {
    Q_OBJECT

public:
    ColumnGrid(int columns, int height, QWidget* parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    int m_columns;
    int m_height;
};

// Category tiles: TitleRole the title, SubtitleRole the count of its channels with an archive.
class ReplyCategoryModel : public kit::LazyListModel {
    Q_OBJECT

public:
    using kit::LazyListModel::LazyListModel;

    void setCategories(QList<CategoryModelPtr> categories, QHash<QString, int> counts);
    int size() const { return int(m_categories.size()); }
    const CategoryModelPtr& categoryAt(int row) const { return m_categories[row]; }
    const QList<CategoryModelPtr>& categories() const { return m_categories; }
    int countOf(int row) const;

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    QList<CategoryModelPtr> m_categories;
    QHash<QString, int> m_counts;
};

// Channel tiles: BadgeRole the number from 1 in the order shown, TitleRole the title,
// PictureRole the logo once loaded.
class ReplyChannelModel : public kit::LazyListModel {
    Q_OBJECT

public:
    using kit::LazyListModel::LazyListModel;

    void setChannels(QList<ChannelModelPtr> channels);
    int size() const { return int(m_channels.size()); }
    const ChannelModelPtr& channelAt(int row) const { return m_channels[row]; }
    const QList<ChannelModelPtr>& channels() const { return m_channels; }
    void setLogoCache(live::ChannelLogoCache* cache);

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    QList<ChannelModelPtr> m_channels;
    QPointer<live::ChannelLogoCache> m_logos;
};

// A category tile: a 50-high bar (margins 5 and 3, radius 4, 1.5-px border amber when selected,
// else white at 30 %, white at 12 % under the pointer) with the title, the count and an arrow.
class ReplyCategoryItem : public kit::ItemDelegate {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;
    explicit ReplyCategoryItem(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A channel tile: an 80-high bar (radius 8) with the number, the 40 x 40 logo (the application
// logo while it loads and when it fails), the title and an arrow.
class ReplyChannelItem : public kit::ItemDelegate {
    Q_OBJECT

public:
    static constexpr int kHeight = 86;
    explicit ReplyChannelItem(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QPixmap m_logo;
};

}  // namespace reply
}  // namespace vexaro
