#pragma once

// The rows of the search screen as item models, and the painting of their poster tiles.

#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/utils/contents_type.h"
#include "views/search/search_logic.h"

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <vector>

namespace vexaro {

namespace live {
class ChannelLogoCache;
}

namespace search {

enum Role : int {
    LikedRole = kit::SelectedRole + 1,  // bool: the red heart
    KindRole,                           // int: the ContentsType of the row
};

// The hits of one row: positions into the catalogue list they were found in.
class SearchRowModel : public kit::LazyListModel {
    Q_OBJECT

public:
    SearchRowModel(ContentsType kind, QObject* parent = nullptr);

    ContentsType kind() const { return m_kind; }
    // A new list of hits resets the row; the same hits in the same list leave it as it is (its
    // scroll position too) and return false.
    bool setChannelHits(QList<ChannelModelPtr> catalogue, Positions positions);
    bool setContentHits(QList<ContentModelPtr> catalogue, Positions positions);
    // Every hit of the row. The view holds only the first batch of them after a reset, so that a
    // text with a hundred thousand hits costs what one with a few does; more come as it scrolls
    // to the end (fetchMore) or as the selection moves on (ensureShown).
    int size() const { return m_positions ? int(m_positions->size()) : 0; }
    int shownCount() const { return m_shown; }
    void ensureShown(int row);
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    static constexpr int kBatch = 200;
    // Null outside the row.
    ChannelModelPtr channelAt(int row) const;
    ContentModelPtr contentAt(int row) const;
    QString titleAt(int row) const;
    QString categoryIdAt(int row) const;
    void setPictureCache(live::ChannelLogoCache* cache);
    // Repaints every tile (a liked flag changed in place).
    void refreshRows();

protected:
    int itemCount() const override { return m_shown; }
    QVariant itemData(int row, int role) const override;

private:
    ContentsType m_kind;
    QList<ChannelModelPtr> m_channels;
    QList<ContentModelPtr> m_contents;
    Positions m_positions;
    int m_shown = 0;
    void showUpTo(int count);
    QPointer<live::ChannelLogoCache> m_pictures;
};

// A poster tile: aspect 0.8, margin 5, white at 10 % (amber with a 2-px amber frame when
// selected), the picture (a channel's logo inset, a poster covering the tile) over white at 38 %,
// the placeholder while it loads, the rating badge and the heart, and a 40-high title bar at the
// bottom (0xFF131325, amber with black text when selected).
class SearchItem : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit SearchItem(QObject* parent = nullptr);
    void setLarge(bool large) { m_large = large; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    bool m_large = false;
    QPixmap m_placeholder;
    QFont m_titleFont;
    QFont m_badgeFont;
    QFontMetricsF m_titleMetrics;
};

}  // namespace search
}  // namespace vexaro
