#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

namespace vexaro::kit {

class LazyListView;

// The highlight of the focused, hovered and selected items.
inline constexpr QRgb kAmber = 0xFFFFC107;
inline constexpr QRgb kPosterPlaceholder = 0xFF400089;

// The text of the row under the pointer scrolling sideways as an endless marquee, at 50 logical
// pixels per second, when it is too long for its space; every other row shows it on one line cut
// at its end. Each row starts its turn from the beginning of its text.
class HoverMarquee : public QObject {
    Q_OBJECT

public:
    static constexpr double kSpeed = 50;
    static constexpr double kGap = 40;  // between the end of the text and its next turn

    explicit HoverMarquee(LazyListView* view);

    // The row whose text scrolls now, -1 for none.
    int row() const { return m_scrolls ? m_row : -1; }
    void draw(QPainter* painter, const QRectF& box, const QString& text, const QModelIndex& index,
              const QFontMetrics& metrics, bool rtl) const;

private:
    void onHovered(int row);

    QPointer<LazyListView> m_view;
    int m_row = -1;
    QElapsedTimer m_clock;
    QTimer m_tick;
    mutable bool m_scrolls = false;
    mutable QRectF m_box;  // where the scrolling text was drawn, in the viewport
};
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
    // The marquee of the view the delegate belongs to (its parent), null without one.
    HoverMarquee* marquee() const { return m_marquee; }

private:
    QSize m_defaultSize;
    HoverMarquee* m_marquee = nullptr;
};

// A category row: a box inside 5 of space left and right and 3 above and below, with a faint
// border, darker under the pointer; the title (a marquee under the pointer) and the member count
// at the far end, amber in the title style when selected.
class CategoryRowDelegate : public ItemDelegate {
    Q_OBJECT

public:
    explicit CategoryRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A channel row: its number, its logo (or nothing while it loads), the title and the mark.
class ChannelRowDelegate : public ItemDelegate {
    Q_OBJECT

public:
    explicit ChannelRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A poster tile: the picture cropped to fill (placeholder colour until it is loaded), a rating
// badge at the top left, the mark as a dot at the top right, the title below.
class PosterTileDelegate : public ItemDelegate {
    Q_OBJECT

public:
    explicit PosterTileDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace vexaro::kit
