/*
 * Backs each search row with a list model that grows lazily and paints the row's tiles.
 * SearchRowModel holds one catalogue list plus a shared vector of positions into it. Each model
 * row maps through that vector to a channel or content item, and only the first kBatch rows are
 * exposed until fetchMore or ensureShown raises the count. itemData turns an item into the title,
 * rating badge, liked flag, kind and logo picture that SearchItem::paint reads back through the
 * same roles. The logo cache's loaded signal repaints the shown rows, so pictures replace
 * placeholders as they arrive.
 */
#include "views/search/search_items.h"

#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/widgets/list/list_elements.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vexaro::search {

namespace {

constexpr QRgb kRestFill = 0x1AFFFFFF;  // white at 10 %
constexpr QRgb kBackdrop = 0x61FFFFFF;  // white at 38 %
constexpr QRgb kTitleBar = 0xFF131325;
constexpr QRgb kPlaceholder = 0xFF400089;
constexpr QRgb kAccent = 0xFF7000E1;
constexpr QRgb kHeartBadge = 0x3DFFFFFF;  // white at 24 %
constexpr QRgb kRed = 0xFFF44336;
constexpr int kTitleBarHeight = 40;

// Fills `target` with no bars by scaling the picture to cover it and cropping the overflow evenly
// on both sides, mapped back into picture pixels. Example: a 300x300 picture on a 150x190 target
// scales to 190x190, so sx = sy ≈ 1.58 and the source is x ≈ 31.6, y 0, width ≈ 237, height 300.
// The picture's size is a divisor, so paint calls this only inside its !isNull() branch.
void drawCover(QPainter* painter, const QRectF& target, const QPixmap& picture) {
    const QSizeF scaled =
        QSizeF(picture.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const qreal sx = picture.width() / scaled.width();
    const qreal sy = picture.height() / scaled.height();
    const QRectF source((scaled.width() - target.width()) / 2 * sx,
                        (scaled.height() - target.height()) / 2 * sy, target.width() * sx,
                        target.height() * sy);
    painter->drawPixmap(target, picture, source);
}

}  // namespace

SearchRowModel::SearchRowModel(ContentsType kind, QObject* parent)
    : kit::LazyListModel(parent), m_kind(kind) {}

namespace {
// A null vector and an empty one count as equal, so an empty answer after no answer still leaves
// the row alone.
bool samePositions(const Positions& a, const Positions& b) {
    const std::size_t na = a ? a->size() : 0;
    const std::size_t nb = b ? b->size() : 0;
    return na == nb && (na == 0 || *a == *b);
}
}  // namespace

// Nothing changes and false is returned only when the catalogue shares the current list's data
// (same data pointer and size) and the positions hold the same values. Only then do the view's
// scroll position and selection survive a repeated answer.
bool SearchRowModel::setChannelHits(QList<ChannelModelPtr> catalogue, Positions positions) {
    if (catalogue.constData() == m_channels.constData() && catalogue.size() == m_channels.size() &&
        samePositions(positions, m_positions))
        return false;
    beginResetModel();
    m_channels = std::move(catalogue);
    // The other kind's list is dropped, so a model only holds the list its positions index.
    m_contents.clear();
    m_positions = std::move(positions);
    // After a reset only the first batch is exposed: 450 hits give 200 rows, 30 hits give 30.
    m_shown = std::min(size(), kBatch);
    clampSelection();
    endResetModel();
    return true;
}

bool SearchRowModel::setContentHits(QList<ContentModelPtr> catalogue, Positions positions) {
    if (catalogue.constData() == m_contents.constData() && catalogue.size() == m_contents.size() &&
        samePositions(positions, m_positions))
        return false;
    beginResetModel();
    m_contents = std::move(catalogue);
    m_channels.clear();
    m_positions = std::move(positions);
    m_shown = std::min(size(), kBatch);
    clampSelection();
    endResetModel();
    return true;
}

// Only the new tail is announced to the view. The count is clamped to the hits and never shrinks,
// so a smaller or equal count does nothing. Example: with 200 shown of 450, showUpTo(400) inserts
// rows 200 to 399.
void SearchRowModel::showUpTo(int count) {
    count = std::min(count, size());
    if (count <= m_shown)
        return;
    beginInsertRows({}, m_shown, count - 1);
    m_shown = count;
    endInsertRows();
}

// Exposes the batch holding `row` plus the next one. With kBatch 200, row 250 gives (1 + 2) * 200
// = 600, which showUpTo clamps to the hit count.
void SearchRowModel::ensureShown(int row) {
    if (row >= m_shown)
        showUpTo((row / kBatch + 2) * kBatch);
}

bool SearchRowModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_shown < size();
}

void SearchRowModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid())
        showUpTo(m_shown + kBatch);
}

// The bound is the full hit count, not the exposed count, so the screen can resolve hits that no
// view row shows yet. A position is checked against the catalogue too, because it indexes the
// catalogue rather than the row.
ChannelModelPtr SearchRowModel::channelAt(int row) const {
    if (m_kind != ContentsType::channel || row < 0 || row >= size())
        return nullptr;
    const int p = (*m_positions)[std::size_t(row)];
    return p >= 0 && p < m_channels.size() ? m_channels[p] : nullptr;
}

ContentModelPtr SearchRowModel::contentAt(int row) const {
    if (m_kind == ContentsType::channel || row < 0 || row >= size())
        return nullptr;
    const int p = (*m_positions)[std::size_t(row)];
    return p >= 0 && p < m_contents.size() ? m_contents[p] : nullptr;
}

QString SearchRowModel::titleAt(int row) const {
    if (const ChannelModelPtr c = channelAt(row))
        return c->title;
    if (const ContentModelPtr c = contentAt(row))
        return c->title;
    return {};
}

QString SearchRowModel::categoryIdAt(int row) const {
    if (const ChannelModelPtr c = channelAt(row))
        return c->categoryId;
    if (const ContentModelPtr c = contentAt(row))
        return c->categoryId;
    return {};
}

// Held through a QPointer, so a destroyed cache reads as null and itemData then offers no picture.
void SearchRowModel::setPictureCache(live::ChannelLogoCache* cache) {
    m_pictures = cache;
    if (cache)
        connect(cache, &live::ChannelLogoCache::loaded, this, &SearchRowModel::refreshRows);
}

// Covers only exposed rows; rows that showUpTo adds later are read fresh anyway.
void SearchRowModel::refreshRows() {
    if (m_shown > 0)
        emit dataChanged(index(0), index(m_shown - 1));
}

QVariant SearchRowModel::itemData(int row, int role) const {
    const ChannelModelPtr channel = channelAt(row);
    const ContentModelPtr content = contentAt(row);
    if (!channel && !content)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return channel ? channel->title : content->title;
    case kit::BadgeRole:
        return channel ? QString() : LikedWatchdWidget::ratingText(content->rating);
    case kit::PictureRole:
        if (m_pictures) {
            // A null pixmap (not loaded yet) becomes an invalid QVariant, which paint reads back
            // as a null pixmap and answers with the placeholder.
            const QPixmap picture = m_pictures->logo(channel ? channel->icon : content->icon);
            if (!picture.isNull())
                return picture;
        }
        return {};
    case LikedRole: return channel ? channel->liked : content->liked;
    case KindRole: return int(m_kind);
    default: return {};
    }
}

// 160x200 gives the 0.8 aspect that the screen keeps for its tiles. m_titleMetrics can use
// m_titleFont because the header declares the font first and members are built in declaration
// order.
SearchItem::SearchItem(QObject* parent)
    : kit::ItemDelegate(QSize(160, 200), parent),
      m_placeholder(Assets::pixmap(QStringLiteral("default.png"))),
      m_titleFont(AppFonts::textDarkTheme().bodyLarge.withWeight(700).font()),
      m_badgeFont(AppFonts::textDarkTheme().bodySmall.withSize(11).font()),
      m_titleMetrics(m_titleFont) {}

void SearchItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    const bool selected = look.selected;
    // The same radius rounds the tile, the placeholder's top and the title bar's bottom, so their
    // corners line up.
    const qreal radius = m_large ? 6 : 4;
    const QRectF tile = QRectF(option.rect).adjusted(5, 5, -5, -5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Rounded shapes are filled, never used as clips: a path clip costs a mask per tile.
    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    painter->fillPath(shape,
                      selected ? QColor::fromRgba(kit::kAmber) : QColor::fromRgba(kRestFill));

    const bool channel = index.data(KindRole).toInt() == int(ContentsType::channel);
    const QPixmap picture = index.data(kit::PictureRole).value<QPixmap>();
    const QRectF face = tile.adjusted(0, 0, 0, -kTitleBarHeight);
    if (!picture.isNull()) {
        painter->fillRect(face, QColor::fromRgba(kBackdrop));
        if (channel) {
            // A logo is scaled to fit a centred inset box, keeping its aspect. In the small layout
            // a 150x190 tile gives a 120x120 box, so a 200x100 logo is drawn at 120x60.
            const QRectF inset =
                m_large ? tile.adjusted(20, 30, -20, -60) : tile.adjusted(15, 20, -15, -50);
            QSizeF s = picture.size();
            s.scale(inset.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), s);
            target.moveCenter(inset.center());
            painter->drawPixmap(target, picture, QRectF(picture.rect()));
        } else {
            // The poster is fitted to the whole tile but clipped to the area above the title bar;
            // save/restore keeps the clip to this draw.
            painter->save();
            painter->setClipRect(face);
            drawCover(painter, tile, picture);
            painter->restore();
        }
    } else {
        // A rectangle starting one radius down, plus a rounded strip twice the radius high at the
        // top whose lower half overlaps it, rounds only the upper corners.
        painter->fillRect(face.adjusted(0, radius, 0, 0), QColor::fromRgba(kPlaceholder));
        QPainterPath top;
        top.addRoundedRect(QRectF(face.left(), face.top(), face.width(), radius * 2), radius,
                           radius);
        painter->fillPath(top, QColor::fromRgba(kPlaceholder));
        if (!m_placeholder.isNull()) {
            // The placeholder is sized in device-independent units so that a high-DPI asset still
            // fits the 50x50 box.
            QSizeF s = m_placeholder.deviceIndependentSize();
            s.scale(QSizeF(50, 50), Qt::KeepAspectRatio);
            QRectF target(QPointF(), s);
            target.moveCenter(face.center());
            painter->drawPixmap(target, m_placeholder, QRectF(m_placeholder.rect()));
        }
    }

    // Badges.
    const QString rating = index.data(kit::BadgeRole).toString();
    if (!channel && !rating.isEmpty()) {
        const QRectF badge(tile.left() + 5, tile.top() + 5, 30, 20);
        QPainterPath path;
        path.addRoundedRect(badge, 4, 4);
        painter->fillPath(path, QColor::fromRgba(kAccent));
        painter->setPen(Qt::white);
        painter->setFont(m_badgeFont);
        painter->drawText(badge, int(Qt::AlignCenter), rating);
    }
    if (index.data(LikedRole).toBool()) {
        const QRectF badge(tile.right() - 5 - 25, tile.top() + 5, 25, 25);
        QPainterPath circle;
        circle.addEllipse(badge);
        painter->fillPath(circle, QColor::fromRgba(kHeartBadge));
        Assets::drawMaterialIcon(*painter, badge, material::favorite, 16, QColor::fromRgba(kRed));
    }

    // Title bar, its lower corners rounded with the tile.
    const QRectF bar(tile.left(), tile.bottom() - kTitleBarHeight, tile.width(), kTitleBarHeight);
    const QColor barColor = selected ? QColor::fromRgba(kit::kAmber) : QColor::fromRgba(kTitleBar);
    // The same corner trick at the bottom: the rectangle stops one radius short, and a rounded
    // strip fills the lower corners.
    painter->fillRect(bar.adjusted(0, 0, 0, -radius), barColor);
    QPainterPath bottom;
    bottom.addRoundedRect(QRectF(bar.left(), bar.bottom() - radius * 2, bar.width(), radius * 2),
                          radius, radius);
    painter->fillPath(bottom, barColor);
    painter->setFont(fontForText(m_titleFont, index.data(kit::TitleRole).toString()));
    painter->setPen(selected ? QColor(Qt::black) : QColor(Qt::white));
    // The title gets 5 pixels of padding inside the bar and is cut with an ellipsis on the right
    // when wider than that.
    const QRectF text = bar.adjusted(5, 5, -5, -5);
    painter->drawText(text, int(Qt::AlignCenter),
                      m_titleMetrics.elidedText(index.data(kit::TitleRole).toString(),
                                                Qt::ElideRight, text.width()));
    if (selected) {
        painter->setPen(QPen(QColor::fromRgba(kit::kAmber), 2));
        painter->setBrush(Qt::NoBrush);
        // The inset of 1 keeps the 2-pixel stroke, which is centred on the path, inside the tile.
        painter->drawRoundedRect(tile.adjusted(1, 1, -1, -1), radius, radius);
    }
    painter->restore();
}

}  // namespace vexaro::search
