/*
 * Provides the reply screen's list pieces. ColumnGrid is a lazy grid that splits its width into a
 * fixed number of columns. Two models expose categories with their counts, and channels with
 * number badges and logos, through the kit roles. Two delegates paint those roles inside rounded
 * bars drawn by the shared drawBar, laying content left to right with an arrow at the right edge.
 * Setting new data resets a model's whole list. The channel model only reports picture changes, as
 * the logo cache finishes loads.
 */
#include "views/reply/reply_items.h"

#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "views/channels/widgets/channel_list_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

namespace vexaro::reply {

namespace {

constexpr QRgb kRestBorder = 0x4DFFFFFF;  // white at 30 %
constexpr QRgb kHoverFill = 0x1FFFFFFF;   // white at 12 %
constexpr char16_t kArrow = 0xe5e1;       // Material "arrow_forward_ios"

// The bar of a tile inside its cell, with its fill and border.
QRectF drawBar(QPainter* painter, const QRectF& cell, qreal radius, bool amber, bool hovered) {
    const QRectF bar = cell.adjusted(5, 3, -5, -3);
    QPainterPath path;
    path.addRoundedRect(bar.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    if (hovered)
        painter->fillPath(path, QColor::fromRgba(kHoverFill));
    painter->setPen(
        QPen(amber ? QColor::fromRgba(kit::kAmber) : QColor::fromRgba(kRestBorder), 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    return bar;
}

}  // namespace

// ----- grid ----------------------------------------------------------------------------------

ColumnGrid::ColumnGrid(int columns, int height, QWidget* parent)
    : kit::LazyListView(parent, Shape::Grid), m_columns(columns), m_height(height) {
    // The 200-px width is only a starting value until fit() runs on the first resize; the height
    // stays fixed.
    setItemSize(QSize(200, height));
}

void ColumnGrid::resizeEvent(QResizeEvent* event) {
    kit::LazyListView::resizeEvent(event);
    fit();
}

// Only the width can change, because m_height is set once in the constructor. The size is set only
// when the width really differs.
void ColumnGrid::fit() {
    const int width = columnWidth(m_columns);
    if (itemSize().width() != width)
        setItemSize(QSize(width, m_height));
}

// ----- models --------------------------------------------------------------------------------

void ReplyCategoryModel::setCategories(QList<CategoryModelPtr> categories,
                                       QHash<QString, int> counts) {
    beginResetModel();
    m_categories = std::move(categories);
    m_counts = std::move(counts);
    endResetModel();
}

int ReplyCategoryModel::countOf(int row) const {
    // Gives 0 for rows out of range and for categories missing from the counts, which are keyed by
    // category id.
    return row >= 0 && row < size() ? m_counts.value(m_categories[row]->id, 0) : 0;
}

QVariant ReplyCategoryModel::itemData(int row, int role) const {
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return m_categories[row]->title;
    // The count is returned as a decimal string, which the delegate measures and draws as text.
    case kit::SubtitleRole: return QString::number(countOf(row));
    default: return {};
    }
}

void ReplyChannelModel::setChannels(QList<ChannelModelPtr> channels) {
    beginResetModel();
    m_channels = std::move(channels);
    endResetModel();
}

// Every load marks PictureRole changed on all rows, since the signal does not say which logo
// arrived. An empty model emits nothing, because index(size() - 1) would not be a valid row.
void ReplyChannelModel::setLogoCache(live::ChannelLogoCache* cache) {
    m_logos = cache;
    if (cache)
        connect(cache, &live::ChannelLogoCache::loaded, this, [this] {
            if (size() > 0)
                emit dataChanged(index(0), index(size() - 1), {kit::PictureRole});
        });
}

QVariant ReplyChannelModel::itemData(int row, int role) const {
    const ChannelModel& c = *m_channels[row];
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return c.title;
    // The badge is the one-based position: row 0 shows "1".
    case kit::BadgeRole: return QString::number(row + 1);
    // Returns an empty value when there is no cache or the logo is not loaded yet; the delegate
    // then draws the application logo instead.
    case kit::PictureRole:
        if (m_logos) {
            const QPixmap logo = m_logos->logo(c.icon);
            if (!logo.isNull())
                return logo;
        }
        return {};
    default: return {};
    }
}

// ----- delegates -----------------------------------------------------------------------------

ReplyCategoryItem::ReplyCategoryItem(QObject* parent)
    : kit::ItemDelegate(QSize(300, kHeight), parent) {}

void ReplyCategoryItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bar = drawBar(painter, option.rect, 4, look.selected, look.hovered);
    // From the right edge of inner come the 20-px arrow, a 5-px gap and the count; the title takes
    // what remains, less 10 px, and never goes below 0. For example, an inner width of 250 with an
    // 18-px count leaves 250 - 18 - 5 - 20 - 10 = 197 px for the title.
    const QRectF inner = bar.adjusted(40, 0, -10, 0);
    const QFont font = AppFonts::textDarkTheme().bodyLarge.font();
    const QFontMetricsF fm(font);
    painter->setFont(font);
    painter->setPen(Qt::white);
    const QString count = index.data(kit::SubtitleRole).toString();
    const qreal countWidth = fm.horizontalAdvance(count);
    const qreal arrow = 20;
    const qreal titleWidth = std::max<qreal>(0, inner.width() - countWidth - 5 - arrow - 10);
    painter->drawText(
        QRectF(inner.left(), inner.top(), titleWidth, inner.height()),
        int(Qt::AlignLeft | Qt::AlignVCenter),
        fm.elidedText(index.data(kit::TitleRole).toString(), Qt::ElideRight, titleWidth));
    // The count ends 5 px left of the arrow. Its rect gets one extra pixel so a fractional advance
    // is not clipped.
    const qreal countLeft = inner.right() - arrow - 5 - countWidth;
    painter->drawText(QRectF(countLeft, inner.top(), countWidth + 1, inner.height()),
                      int(Qt::AlignVCenter), count);
    Assets::drawMaterialIcon(*painter,
                             QRectF(inner.right() - arrow, inner.top(), arrow, inner.height()),
                             kArrow, 20, Qt::white);
    painter->restore();
}

// The fallback image is loaded once per delegate, not on every paint.
ReplyChannelItem::ReplyChannelItem(QObject* parent)
    : kit::ItemDelegate(QSize(300, kHeight), parent),
      m_logo(Assets::pixmap(QStringLiteral("logo.png"))) {}

void ReplyChannelItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bar = drawBar(painter, option.rect, 8, look.selected, look.hovered);
    const QRectF inner = bar.adjusted(20, 5, -10, -5);
    const QFont font = AppFonts::textDarkTheme().bodyLarge.font();
    const QFontMetricsF fm(font);
    painter->setFont(font);
    painter->setPen(Qt::white);
    // The row is laid out as a 30-px badge, a 5-px gap, a 40 × 40 logo centred vertically, a 10-px
    // gap, the title, a 20-px gap and a 30-px arrow. For example, with inner from 0 to 300, the
    // title starts at 85 and is 300 - 85 - 20 - 30 = 165 px wide.
    qreal x = inner.left();
    painter->drawText(QRectF(x, inner.top(), 30, inner.height()),
                      int(Qt::AlignLeft | Qt::AlignVCenter), index.data(kit::BadgeRole).toString());
    x += 30 + 5;
    const QRectF logoBox(x, inner.center().y() - 20, 40, 40);
    const QPixmap logo = index.data(kit::PictureRole).value<QPixmap>();
    if (!logo.isNull()) {
        // A loaded logo is drawn into the full 40 × 40 box, whatever its own aspect ratio.
        painter->drawPixmap(logoBox, logo, QRectF(logo.rect()));
    } else if (!m_logo.isNull()) {
        // The application logo, 15 high, in the logo's place.
        QSizeF s = m_logo.deviceIndependentSize();
        // Scaling to fit within 40 × 15 keeps the aspect ratio, so a wide image is limited by the
        // 40-px width: a 200 × 50 image becomes 40 × 10.
        s.scale(QSizeF(40, 15), Qt::KeepAspectRatio);
        QRectF small(QPointF(), s);
        small.moveCenter(logoBox.center());
        painter->drawPixmap(small, m_logo, QRectF(m_logo.rect()));
    }
    x += 40 + 10;
    const qreal arrow = 30;
    const qreal titleWidth = std::max<qreal>(0, inner.right() - x - 20 - arrow);
    painter->drawText(
        QRectF(x, inner.top(), titleWidth, inner.height()), int(Qt::AlignLeft | Qt::AlignVCenter),
        fm.elidedText(index.data(kit::TitleRole).toString(), Qt::ElideRight, titleWidth));
    Assets::drawMaterialIcon(*painter,
                             QRectF(inner.right() - arrow, inner.top(), arrow, inner.height()),
                             kArrow, 30, Qt::white);
    painter->restore();
}

}  // namespace vexaro::reply
