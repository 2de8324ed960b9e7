#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace vexaro::kit {

// The highlight of the focused, hovered and selected items.
inline constexpr QRgb kAmber = 0xFFFFC107;
inline constexpr QRgb kPosterPlaceholder = 0xFF400089;

// Draws `picture` scaled to cover `target`, cropped at the centre.
void drawCover(QPainter* painter, const QRectF& target, const QPixmap& picture);

// Common ground of the kit's delegates. They paint only from the model's roles (ItemRole) and
// the view's state: "focused" is the current row while the view holds the focus (amber frame),
// "selected" is SelectedRole (amber text), "hovered" is the row under the pointer (darker
// background). The item size comes from LazyListView::itemSize(), else `defaultSize`.
class ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ItemDelegate(QSize defaultSize, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    struct Look {
        bool focused = false;
        bool selected = false;
        bool hovered = false;
        QColor text;  // amber while selected or focused, else white
    };
    static Look lookOf(const QStyleOptionViewItem& option, const QModelIndex& index);

private:
    QSize m_defaultSize;
};

// A category row: the title, elided, and the member count at the far end.
class CategoryRowDelegate : public ItemDelegate {
    Q_OBJECT

public:
    explicit CategoryRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A channel row: its number, its logo (or nothing while it loads), the title and the mark.
class ChannelRowDelegate : public ItemDelegate {
    Q_OBJECT

public:
    explicit ChannelRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A poster tile: the picture cropped to fill (placeholder colour until it is loaded), a rating
// badge at the top left, the mark as a dot at the top right, the title below.
class PosterTileDelegate : public ItemDelegate {
    Q_OBJECT

public:
    explicit PosterTileDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vexaro::kit
