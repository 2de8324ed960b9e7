/*
 * Backs the live page's channel and category lists and paints a channel row. The channel model
 * keeps the whole catalogue plus a vector of positions into it, so a new search or order only
 * swaps positions, and each row is numbered by its shown place. Logos come from a ChannelLogoCache
 * whose loaded signal repaints every row, with a bundled default picture until a logo arrives.
 * Category rows show counts by id, merging the channel index's per-category counts with
 * pseudo-category counts taken from the liked and watched flags.
 */
#include "views/channels/widgets/channel_list_model.h"

#include "shared/theme/text_style.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/widgets/list/list_elements.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace vexaro::live {

namespace {
constexpr QRgb kRedHeart = 0xFFF44336;
constexpr QRgb kFaintFrame = 0x33FFFFFF;
constexpr QRgb kHoverFill = 0x9B111111;
constexpr int kLogo = 27;
}  // namespace

namespace {
// Pictures are scaled to twice the side, and the byte budget is kKept such pictures at 4 bytes per
// pixel: for side 27, 54×54×4 = 11,664 bytes each, so 600 of them come to 6,998,400 bytes.
PictureCache::Options logoOptions(int side) {
    PictureCache::Options o;
    o.scaleTo = QSize(side * 2, side * 2);
    o.keptBytes = qint64(ChannelLogoCache::kKept) * o.scaleTo.width() * o.scaleTo.height() * 4;
    o.parallel = ChannelLogoCache::kParallel;
    o.maxBytes = ChannelLogoCache::kMaxBytes;
    o.queueLimit = ChannelLogoCache::kKept;
    return o;
}
}  // namespace

ChannelLogoCache::ChannelLogoCache(QObject* parent, int side)
    : PictureCache(logoOptions(side), parent) {}

void ChannelListModel::setLogoCache(ChannelLogoCache* cache) {
    // Cuts every connection from the previous cache to this model, so its loaded signal stops
    // repainting these rows after a swap.
    if (m_logos)
        disconnect(m_logos, nullptr, this, nullptr);
    m_logos = cache;
    if (cache)
        connect(cache, &ChannelLogoCache::loaded, this, &ChannelListModel::refreshRows);
}

// A full reset is used because the positions can change completely; the selection is clamped
// inside the reset, before views read the new rows.
void ChannelListModel::setChannels(QList<ChannelModelPtr> catalogue, std::vector<int> positions) {
    beginResetModel();
    m_catalogue = std::move(catalogue);
    m_positions = std::move(positions);
    clampSelection();
    endResetModel();
}

// With no rows, index(size() - 1) would be invalid, hence the guard.
void ChannelListModel::refreshRows() {
    if (size() > 0)
        emit dataChanged(index(0), index(size() - 1));
}

QVariant ChannelListModel::itemData(int row, int role) const {
    const ChannelModel& c = *channelAt(row);
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return c.title;
    // The badge is the shown row plus one, not the catalogue position: row 0 reads "1" whatever
    // channel it holds.
    case kit::BadgeRole: return QString::number(row + 1);
    case kit::PictureRole:
        if (m_logos) {
            const QPixmap logo = m_logos->logo(c.icon);
            if (!logo.isNull())
                return logo;
        }
        // The default logo is loaded on first need and then reused; the const_cast is needed
        // because itemData is const.
        if (m_defaultLogo.isNull())
            const_cast<ChannelListModel*>(this)->m_defaultLogo =
                Assets::pixmap(QStringLiteral("default.png"));
        return m_defaultLogo;
    // The catch-up mark needs both the app-wide switch and the channel's own archive flag.
    case ArchiveRole: return AppConstants::VISIBLE_ARCHIVE_ICON && c.tvArchive;
    case LikedRole: return c.liked;
    case ChannelIdRole: return c.id;
    default: return {};
    }
}

void CategoryListModel::setCategories(QList<CategoryModelPtr> categories) {
    beginResetModel();
    m_categories = std::move(categories);
    clampSelection();
    endResetModel();
}

// Flags are bools summed as 0 or 1. Null entries are skipped for liked and watched but still
// counted in "all", which is the list size: three entries, one null and one liked, give all 3 and
// favorites 1. The pseudo ids overwrite any equal ids from perCategory.
void CategoryListModel::count(const QList<ChannelModelPtr>& channels,
                              const QHash<QString, int>& perCategory) {
    QHash<QString, int> counts = perCategory;
    int liked = 0, watched = 0;
    for (const ChannelModelPtr& c : channels) {
        if (!c)
            continue;
        liked += c->liked;
        watched += c->watched;
    }
    counts[QLatin1String(kAllId)] = int(channels.size());
    counts[QLatin1String(kFavoritesId)] = liked;
    counts[QLatin1String(kRecentId)] = watched;
    m_counts = std::move(counts);
    if (size() > 0)
        emit dataChanged(index(0), index(size() - 1));
}

void CategoryListModel::relabel() {
    if (size() > 0)
        emit dataChanged(index(0), index(size() - 1));
}

void CategoryListModel::setCounts(QHash<QString, int> counts) {
    m_counts = std::move(counts);
    if (size() > 0)
        emit dataChanged(index(0), index(size() - 1));
}

QVariant CategoryListModel::itemData(int row, int role) const {
    const CategoryModel& c = *m_categories[row];
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return CategoryItem::labelFor(c, this);
    // An id with no entry in the counts shows 0.
    case kit::SubtitleRole: return QString::number(countOf(c.id));
    default: return {};
    }
}

ChannelItemDelegate::ChannelItemDelegate(QObject* parent)
    : kit::ItemDelegate(QSize(400, 65), parent) {}

void ChannelItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    // A 55-high row inside 5 of space above and below.
    const QRectF r = QRectF(option.rect).adjusted(2, 5, -2, -5);
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(r, 6, 6);
    if (look.hovered)
        painter->fillPath(frame, QColor::fromRgba(kHoverFill));
    const bool amber = look.selected || look.focused;
    painter->setPen(
        QPen(amber ? QColor::fromRgba(kit::kAmber) : QColor::fromRgba(kFaintFrame), amber ? 2 : 1));
    painter->drawPath(frame);

    // Offsets are measured from the leading edge, so in right-to-left layout each box is mirrored
    // from the right edge.
    auto place = [&](qreal start, qreal width) {
        return rtl ? QRectF(r.right() - start - width, r.top(), width, r.height())
                   : QRectF(r.left() + start, r.top(), width, r.height());
    };
    painter->setFont(option.font);
    painter->setPen(look.text);
    // For a 400-wide row, r is 396 wide: badge at 10, logo at 60, name at 97; with no archive mark
    // and no heart the name gets 396 − 97 − 10 = 289.
    qreal x = 10;
    painter->drawText(place(x, 45), int(Qt::AlignCenter), index.data(kit::BadgeRole).toString());
    x += 50;
    const QPixmap logo = index.data(kit::PictureRole).value<QPixmap>();
    // The logo is centred vertically: in the 55-high row it is inset (55 − 27) / 2 = 14 above and
    // below.
    const QRectF logoBox =
        place(x, kLogo).adjusted(0, (r.height() - kLogo) / 2, 0, -(r.height() - kLogo) / 2);
    if (!logo.isNull())
        painter->drawPixmap(logoBox, logo, QRectF(logo.rect()));
    x += kLogo + 10;
    if (index.data(ArchiveRole).toBool()) {
        Assets::drawMaterialIcon(*painter, place(x, 20), char16_t(0xe8b5) /* schedule */, 18,
                                 look.text);
        x += 25;
    }
    const bool liked = index.data(LikedRole).toBool();
    const qreal heart = liked ? 30 : 0;
    // Clamped at 0 so a narrow row never gets a negative name box.
    const qreal width = std::max<qreal>(0, r.width() - x - heart - 10);
    const QString name = index.data(kit::TitleRole).toString();
    const QRectF nameBox = place(x, width);
    painter->setFont(fontForText(option.font, name));
    // A name being scrolled under the pointer is drawn by the marquee; otherwise it is cut with an
    // ellipsis to fit the box.
    if (marquee())
        marquee()->draw(painter, nameBox, name, index, option.fontMetrics, rtl);
    else
        painter->drawText(nameBox, int(Qt::AlignVCenter | Qt::AlignLeft),
                          option.fontMetrics.elidedText(name, Qt::ElideRight, int(width)));
    // The heart's box starts 5 short of the far edge by the heart's own width.
    if (liked)
        Assets::drawMaterialIcon(*painter, place(r.width() - heart - 5, heart), material::favorite,
                                 20, QColor::fromRgba(kRedHeart));
    painter->restore();
}

}  // namespace vexaro::live
