#pragma once

// The poster tiles of the movie and series grid, and the cast and episode cards of the details
// pages, as item models with painting delegates: a grid of 300,000 movies costs what its visible
// tiles cost. Pictures come from a PictureCache that fetches only what the rows on screen ask for.

#include "models/cast_model.h"
#include "models/content_model.h"
#include "models/episod_model.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/utils/contents_type.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <vector>

namespace vexaro {

class PictureCache;

namespace kit {
class LazyListView;
}

namespace grid {

class TitleMarquee;

enum TileRole : int {
    LikedRole = kit::SelectedRole + 1,  // bool
    ProgressRole,                       // double, movies only
    IdRole,                             // QString
    DurationRole,                       // QString, episodes
    UrlRole,                            // QString: the picture's address
};

// Keeps the pictures of `view`'s visible rows wanted and cancels the rest whenever the view
// scrolls or its rows change (the rows give their address in UrlRole).
void trackVisiblePictures(kit::LazyListView* view, PictureCache* cache);

// The shown items: positions into the catalogue list.
class ContentGridModel : public kit::LazyListModel {
    Q_OBJECT

public:
    explicit ContentGridModel(ContentsType type, QObject* parent = nullptr);

    void setType(ContentsType type) { m_type = type; }
    ContentsType type() const { return m_type; }
    // `catalogue` is ContentState.movies or .series; `positions` index into it. Over the same
    // catalogue the change is told as rows removed or inserted at the end plus a repaint.
    void setItems(QList<ContentModelPtr> catalogue, std::vector<int> positions);
    int size() const { return int(m_positions.size()); }
    const ContentModelPtr& itemAt(int row) const {
        return m_catalogue[m_positions[std::size_t(row)]];
    }
    // Repaints the shown rows (flags changed in place on the shared models, or pictures came).
    // Not told as a change of every row's data: a grid view would lay all its rows out again.
    void refreshRows();
    void setPictureCache(PictureCache* cache);

signals:
    // The shown items changed (also when the row count stayed).
    void rowsReplaced();
    // The rows on screen want painting again; their views update their viewports.
    void repaintWanted();

protected:
    int itemCount() const override { return size(); }
    QVariant itemData(int row, int role) const override;

private:
    ContentsType m_type;
    QList<ContentModelPtr> m_catalogue;
    std::vector<int> m_positions;
    QPointer<PictureCache> m_pictures;
};

// A poster tile: the picture (or the default picture on purple), the title bar (amber on the
// selected tile; a long title scrolls), the progress strip of a movie, the rating badge and the
// favourite heart.
class ContentItemDelegate : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit ContentItemDelegate(QObject* parent = nullptr);
    void setLarge(bool large);
    void setSpacing(int spacing) { m_spacing = spacing; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The tile inside a cell: 0.8 as wide as high, margin 5, 2 smaller unless selected.
    QRectF tileRect(const QRectF& cell, bool selected) const;
    // The scrolling titles of the view the delegate belongs to (its parent), null without one.
    TitleMarquee* titles() const { return m_titles; }

private:
    // What only a tile's size and state decide, drawn once: the shadow under the tile, and the
    // title bar, the rating badge's ground and the frame over the poster.
    struct Chrome {
        QPixmap under, over;
    };
    static constexpr int kChromeMargin = 2;
    const Chrome& chromeFor(QSizeF size, bool selected, qreal dpr) const;

    bool m_large = false;
    int m_spacing = 0;
    TitleMarquee* m_titles = nullptr;
    QFont m_titleFont, m_badgeFont;
    mutable QHash<quint64, Chrome> m_chrome;
};

// The cast row of a movie page.
class CastListModel : public kit::VectorListModel<CastModelPtr> {
    Q_OBJECT

public:
    explicit CastListModel(QObject* parent = nullptr);
    void setPictureCache(PictureCache* cache);

private:
    QPointer<PictureCache> m_pictures;
};

// An actor card: the picture (or "default_user.png"), the name over a dark band; amber frame
// on the selected card.
class CastItemDelegate : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit CastItemDelegate(QObject* parent = nullptr);
    void setLarge(bool large) { m_large = large; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    bool m_large = false;
};

// The episode row of a series page.
class EpisodListModel : public kit::VectorListModel<EpisodModelPtr> {
    Q_OBJECT

public:
    explicit EpisodListModel(QObject* parent = nullptr);
    void setPictureCache(PictureCache* cache);

private:
    QPointer<PictureCache> m_pictures;
};

// An episode card: picture, veil, progress, the title band, the duration badge and a play mark;
// amber frame on the selected card, white under the pointer.
class EpisodItemDelegate : public kit::ItemDelegate {
    Q_OBJECT

public:
    explicit EpisodItemDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    TitleMarquee* titles() const { return m_titles; }

private:
    TitleMarquee* m_titles = nullptr;
};

}  // namespace grid
}  // namespace vexaro
