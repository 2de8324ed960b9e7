/*
 * Supplies the models and delegates for the movie and series grid, the cast list and the episode
 * list, and ties their posters to a shared picture cache. The models answer PictureRole only once
 * the cache holds a row's URL; otherwise the delegates draw a scaled default picture. Each model
 * repaints when the cache reports a load, and trackVisiblePictures hands the cache the URLs of the
 * rows on screen after each scroll or row change. ContentGridModel shows catalogue positions over
 * one catalogue list: a list with new storage resets it, while the same storage only adds or drops
 * rows at the tail. ContentItemDelegate draws each tile's shadow, title bar, badge and frame once
 * per size into cached pixmaps and paints only the poster, progress strip and texts per row.
 */
#include "views/contents/widgets/content_item.h"

#include "views/contents/widgets/title_marquee.h"

#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/list/picture_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace vexaro::grid {

namespace {

constexpr QRgb kAccent = 0xFF7000E1;
constexpr QRgb kTitleFill = 0xFF19002F;
constexpr QRgb kFaintFrame = 0x3DFFFFFF;  // white at 24 %
// Drawn as the glow offset up and to the left behind each grid tile.
constexpr QRgb kShadowLight = 0xDC2F1548;
constexpr QRgb kRed = 0xFFF44336;

// An invalid variant, which is what cachedPicture returns for a picture not yet loaded, gives a
// null pixmap, and the delegates draw the placeholder for it.
QPixmap pictureOf(const QModelIndex& index) {
    const QVariant v = index.data(kit::PictureRole);
    return v.canConvert<QPixmap>() ? v.value<QPixmap>() : QPixmap();
}

// Each named asset is loaded once and kept in a function-local static for the rest of the run.
const QPixmap& defaultPicture(const char* name) {
    static QHash<QString, QPixmap> pictures;
    const QString key = QLatin1String(name);
    auto found = pictures.find(key);
    if (found == pictures.end())
        found = pictures.insert(key, Assets::pixmap(key));
    return *found;
}

// The default picture `width` wide, centred in `box` with `below` kept free under it.
void drawPlaceholder(QPainter* p, const QRectF& box, QRgb fill, const char* picture, qreal width,
                     qreal below) {
    // A fill of 0 is fully transparent and means no fill; the cast and episode delegates pass it.
    if (fill)
        p->fillRect(box, QColor::fromRgba(fill));
    const QPixmap& pic = defaultPicture(picture);
    // A null or zero-wide asset would otherwise divide by zero in the height below.
    if (pic.isNull() || pic.width() <= 0)
        return;
    // Capped at the box width; the height keeps the asset's aspect ratio, so a 100×80 asset at
    // width 50 is drawn 50×40.
    const qreal w = std::min(width, box.width());
    const qreal h = w * pic.height() / pic.width();
    // `below` is cut off the bottom before centring, so the picture sits in the middle of the part
    // above the title bar.
    const QRectF area = box.adjusted(0, 0, 0, -below);
    QRectF target(0, 0, w, h);
    target.moveCenter(area.center());
    // Scaled once per size: every tile without its poster shows it.
    static QHash<QString, QPixmap> scaled;
    const qreal dpr = p->device()->devicePixelRatioF();
    // The key holds the name, the width and the pixel ratio, so each placeholder size is scaled
    // once per screen density.
    const QString key = QStringLiteral("%1@%2x%3").arg(QLatin1String(picture)).arg(w).arg(dpr);
    auto found = scaled.find(key);
    if (found == scaled.end()) {
        // At 16 sizes everything is dropped rather than evicting one, since sizes left by a resize
        // rarely return.
        if (scaled.size() >= 16)
            scaled.clear();
        // Scaled to device pixels and then given the ratio, so it draws at w×h logical pixels
        // without a second scaling.
        QPixmap made = pic.scaled((target.size() * dpr).toSize(), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
        made.setDevicePixelRatio(dpr);
        found = scaled.insert(key, made);
    }
    p->drawPixmap(target.topLeft(), *found);
}

void drawHeart(QPainter* p, const QRectF& badge) {
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(255, 255, 255, 61));
    p->drawEllipse(badge);
    Assets::drawMaterialIcon(*p, badge, material::favorite, 16, QColor::fromRgba(kRed));
}

// The icon URL that the models also use as the picture cache's key.
QString urlOf(const QModelIndex& index) { return index.data(UrlRole).toString(); }

}  // namespace

// Waits 30 ms after the last scroll or row change; restarting the single-shot timer folds a burst
// of changes into one pass. It then collects the URLs of the rows that intersect the viewport. The
// QPointers keep the queued pass from touching a view or cache that is already gone. The timer is
// a child of the view, so it is destroyed along with the view.
void trackVisiblePictures(kit::LazyListView* view, PictureCache* cache) {
    if (!view || !cache)
        return;
    QPointer<kit::LazyListView> guarded(view);
    QPointer<PictureCache> pictures(cache);
    auto* timer = new QTimer(view);
    timer->setSingleShot(true);
    timer->setInterval(30);
    QObject::connect(timer, &QTimer::timeout, view, [guarded, pictures] {
        if (!guarded || !pictures || !guarded->model())
            return;
        QSet<QString> wanted;
        const QRect area = guarded->viewport()->rect();
        // Starts at the cell under the viewport's top-left corner (1 px inside). When that point
        // falls between cells, the walk starts at row 0. With no rows, the loop starts at `rows`
        // and runs zero times, so the cache gets an empty set.
        QModelIndex first = guarded->indexAt(area.topLeft() + QPoint(1, 1));
        const int rows = guarded->model()->rowCount();
        if (!first.isValid() && rows > 0)
            first = guarded->model()->index(0, 0);
        for (int row = first.isValid() ? first.row() : rows; row < rows; ++row) {
            const QModelIndex i = guarded->model()->index(row, 0);
            const QRect r = guarded->visualRect(i);
            // Rows above or to the left of the viewport are skipped. The first row lying past its
            // bottom or right edge ends the walk, because later rows are laid out further on.
            if (!r.intersects(area)) {
                if (r.top() > area.bottom() || r.left() > area.right())
                    break;
                continue;
            }
            wanted.insert(urlOf(i));
        }
        pictures->retain(wanted);
    });
    auto schedule = [timer] { timer->start(); };
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, timer, schedule);
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, timer, schedule);
    // Only the model set on the view at this call is followed, so the model must be in place
    // before the call.
    if (view->model()) {
        QObject::connect(view->model(), &QAbstractItemModel::modelReset, timer, schedule);
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, timer, schedule);
        // rowsReplaced also fires when setItems keeps the row count, which the standard row
        // signals would miss.
        if (auto* grid = qobject_cast<ContentGridModel*>(view->model()))
            QObject::connect(grid, &ContentGridModel::rowsReplaced, timer, schedule);
    }
}

namespace {

// A row's picture once the cache holds it; nothing draws the default picture.
QVariant cachedPicture(PictureCache* cache, const QString& url) {
    // A null pixmap turns into an invalid variant rather than an empty pixmap, so the delegates
    // can tell "not loaded" apart from a picture.
    if (cache) {
        const QPixmap p = cache->picture(url);
        if (!p.isNull())
            return p;
    }
    return {};
}

// Every row repaints when a picture comes.
void repaintOnPictures(QAbstractListModel* model, PictureCache* cache) {
    if (!cache)
        return;
    // Every load marks all rows changed, so the cost of one load grows with the list length. The
    // model is the connection's context, so the connection ends when the model is destroyed.
    QObject::connect(cache, &PictureCache::loaded, model, [model] {
        // An empty list emits nothing, because there is no valid last index.
        if (const int rows = model->rowCount(); rows > 0)
            emit model->dataChanged(model->index(0), model->index(rows - 1));
    });
}

}  // namespace

// ----- grid ------------------------------------------------------------------------------

ContentGridModel::ContentGridModel(ContentsType type, QObject* parent)
    : kit::LazyListModel(parent), m_type(type) {}

// Reloads are detected by storage identity and size: a list with other storage resets the model,
// while an implicitly shared copy of the current one goes the incremental way below. For example,
// shrinking from 120 shown positions to 30 removes rows 30 to 119. The repaint then redraws rows 0
// to 29 with their new items.
void ContentGridModel::setItems(QList<ContentModelPtr> catalogue, std::vector<int> positions) {
    if (catalogue.constData() != m_catalogue.constData() ||
        catalogue.size() != m_catalogue.size()) {
        beginResetModel();
        m_catalogue = std::move(catalogue);
        m_positions = std::move(positions);
        clampSelection();
        endResetModel();
        emit rowsReplaced();
        return;
    }
    // Identical positions over the same list emit nothing, not even rowsReplaced, so the
    // visible-picture pass is not rescheduled.
    if (positions == m_positions)
        return;
    // Over the same catalogue only the rows past the shorter list come or go and the rest repaint
    // (no reset; and no change of every row's data, which lays all rows out again).
    const int before = size(), after = int(positions.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_positions = std::move(positions);
        clampSelection();
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_positions = std::move(positions);
        endInsertRows();
    } else {
        // Same count but other items: no row signals, only the repaint.
        m_positions = std::move(positions);
    }
    emit repaintWanted();
    emit rowsReplaced();
}

// A plain repaint instead of dataChanged, so a loaded picture does not make every row be laid out
// again.
void ContentGridModel::refreshRows() { emit repaintWanted(); }

// Drops every connection from the old cache to this model first, so a replaced cache stops
// triggering repaints; a null cache detaches.
void ContentGridModel::setPictureCache(PictureCache* cache) {
    if (m_pictures)
        disconnect(m_pictures, nullptr, this, nullptr);
    m_pictures = cache;
    if (cache)
        connect(cache, &PictureCache::loaded, this, &ContentGridModel::refreshRows);
}

QVariant ContentGridModel::itemData(int row, int role) const {
    const ContentModel& c = *itemAt(row);
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return c.title;
    // The badge text is ratingText's formatting of the raw rating string.
    case kit::BadgeRole: return LikedWatchdWidget::ratingText(c.rating);
    case kit::PictureRole: return cachedPicture(m_pictures, c.icon);
    case UrlRole: return c.icon;
    case LikedRole: return c.liked;
    // Series report 0, so the delegate draws no progress strip on their tiles.
    case ProgressRole: return m_type == ContentsType::movie ? c.progress : 0.0;
    case IdRole: return c.id;
    default: return {};
    }
}

namespace {
// A marquee only when the delegate's parent is an item view; otherwise titles fall back to the
// elided single line in drawTitle.
TitleMarquee* marqueeFor(QObject* parent) {
    auto* view = qobject_cast<QAbstractItemView*>(parent);
    return view ? new TitleMarquee(view) : nullptr;
}

// The title centred in `box`, scrolling when it is too long (cut at its end without a marquee).
void drawTitle(QPainter* painter, TitleMarquee* titles, const QRectF& box, const QModelIndex& index,
               int maxLines = 1) {
    // The font is chosen for this title's text before either path draws it.
    const QString title = index.data(kit::TitleRole).toString();
    painter->setFont(fontForText(painter->font(), title));
    if (titles) {
        titles->draw(painter, box, title, index, maxLines);
        return;
    }
    painter->drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, int(box.width())));
}
}  // namespace

// The default cell is 200×235. Both fonts are built once here rather than on every paint.
ContentItemDelegate::ContentItemDelegate(QObject* parent)
    : kit::ItemDelegate(QSize(200, 235), parent),
      m_titles(marqueeFor(parent)),
      m_titleFont(AppFonts::textDarkTheme().titleMedium.withWeight(700).font()),
      m_badgeFont(AppFonts::textDarkTheme().bodySmall.withSize(11).withWeight(700).font()) {}

// Clears the chrome cache because the corner radius and bar height depend on m_large and the cache
// key does not include it.
void ContentItemDelegate::setLarge(bool large) {
    if (large != m_large)
        m_chrome.clear();
    m_large = large;
}

// The pixmaps are padded by kChromeMargin on each side so the 1 px shadow and glow offsets fit
// outside the tile.
const ContentItemDelegate::Chrome& ContentItemDelegate::chromeFor(QSizeF size, bool selected,
                                                                  qreal dpr) const {
    const QSize whole = (size + QSizeF(2 * kChromeMargin, 2 * kChromeMargin)).toSize();
    // Packs the key as the width from bit 34, the height from bit 4, the pixel ratio times four
    // (rounded) from bit 1 and selection in bit 0. For example, a selected tile at ratio 1.5 puts
    // 6 in bits 1 to 3 and 1 in bit 0.
    const quint64 key = (quint64(whole.width()) << 34) | (quint64(whole.height()) << 4) |
                        (selected ? 1 : 0) | (quint64(std::lround(dpr * 4)) << 1);
    auto found = m_chrome.constFind(key);
    if (found != m_chrome.cend())
        return *found;
    // Bounded at 8 entries; on overflow the whole cache is cleared.
    if (m_chrome.size() >= 8)
        m_chrome.clear();  // a resized window leaves sizes that never come back
    const qreal radius = m_large ? 10 : 6;
    const QRectF tile(kChromeMargin, kChromeMargin, size.width(), size.height());
    auto canvas = [&] {
        QPixmap pixmap(whole * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        return pixmap;
    };
    // Two transparent canvases in device pixels: `under` goes below the poster, `over` goes above
    // it.
    Chrome chrome{canvas(), canvas()};
    {
        // The raised look: a dark shadow below right, a purple glow above left.
        QPainter p(&chrome.under);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x61));
        // The shadow and the glow are the tile's own shape shifted 1 px each way, so only their
        // edges show around the poster.
        p.drawRoundedRect(tile.translated(1, 1), radius, radius);
        p.setBrush(QColor::fromRgba(kShadowLight));
        p.drawRoundedRect(tile.translated(-1, -1), radius, radius);
    }
    {
        QPainter p(&chrome.over);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal barHeight = m_large ? 50 : 40;
        // The same geometry as `bar` in paint: 5 in from each side, its bottom 10 above the tile's
        // bottom, 40 or 50 high. The two must stay equal or the title text leaves its bar.
        const QRectF bar(tile.left() + 5, tile.bottom() - 10 - barHeight, tile.width() - 10,
                         barHeight);
        QPainterPath barPath;
        barPath.setFillRule(Qt::WindingFill);
        // A rounded rect joined with a plain rect over its top half: the bar's top corners are
        // square and its bottom corners are rounded. The winding fill and simplified() merge the
        // two into one outline.
        barPath.addRoundedRect(bar, radius, radius);
        barPath.addRect(bar.adjusted(0, 0, 0, -bar.height() / 2));
        p.fillPath(barPath.simplified(),
                   selected ? QColor::fromRgba(kit::kAmber) : QColor::fromRgba(kTitleFill));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kAccent));
        // The rating badge's background; paint draws its text into the same 30×20 box.
        p.drawRoundedRect(QRectF(tile.left() + 10, tile.top() + 10, 30, 20), 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(
            QPen(selected ? QColor::fromRgba(kit::kAmber) : QColor::fromRgba(kFaintFrame), 1.5));
        // Inset by half the 1.5 pen width so the whole stroke stays inside the tile.
        p.drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
    return *m_chrome.insert(key, std::move(chrome));
}

// Removes half the spacing plus 5 on each side, then fits a 4:5 tile to the room's height unless
// that is too wide. For example, a 180×240 room gives w=192, which is too wide, so the tile
// becomes 180×225. Unselected tiles lose 2 on each side, so the selected one stands larger.
QRectF ContentItemDelegate::tileRect(const QRectF& cell, bool selected) const {
    const QRectF room = cell.adjusted(m_spacing / 2.0 + 5, m_spacing / 2.0 + 5,
                                      -m_spacing / 2.0 - 5, -m_spacing / 2.0 - 5);
    qreal h = room.height();
    qreal w = h * 0.8;
    if (w > room.width()) {
        w = room.width();
        h = w / 0.8;
    }
    QRectF tile(0, 0, w, h);
    tile.moveCenter(room.center());
    return selected ? tile : tile.adjusted(2, 2, -2, -2);
}

void ContentItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const bool selected = index.data(kit::SelectedRole).toBool();
    // Whole pixels, so that the tile's drawn-once parts line up with its poster.
    const QRectF exact = tileRect(option.rect, selected);
    const QRectF tile(qRound(exact.x()), qRound(exact.y()), qRound(exact.width()),
                      qRound(exact.height()));
    if (tile.width() <= 0 || tile.height() <= 0)
        return;  // a cell too small for a tile (before the grid's first layout)
    const qreal radius = m_large ? 10 : 6;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal barHeight = m_large ? 50 : 40;
    const QRectF bar(tile.left() + 5, tile.bottom() - 10 - barHeight, tile.width() - 10, barHeight);
    const Chrome& chrome = chromeFor(tile.size(), selected, painter->device()->devicePixelRatioF());
    // The chrome pixmap starts one margin up and to the left of the tile, so the tile inside it
    // meets the poster exactly.
    const QPoint origin = tile.topLeft().toPoint() - QPoint(kChromeMargin, kChromeMargin);
    painter->drawPixmap(origin, chrome.under);

    QPainterPath clip;
    clip.addRoundedRect(tile, radius, radius);
    painter->save();
    painter->setClipPath(clip);
    const QPixmap picture = pictureOf(index);
    // The placeholder is 50 wide and keeps 30 free below it, centring it above the title bar.
    if (picture.isNull())
        drawPlaceholder(painter, tile, kit::kPosterPlaceholder, "default.png", 50, 30);
    else
        kit::drawCover(painter, tile, picture);

    // The progress strip of a movie: tenths of red and of clear, each rounded down.
    const double progress = index.data(ProgressRole).toDouble();
    // The strip's width is red/(red+rest), not the raw progress. For example, 0.37 gives red 3 and
    // rest 6, so the strip is 3/9 of the tile. 1.0 gives 10/10, and 0.05 gives 0/9, a zero-wide
    // strip.
    if (progress > 0) {
        const int red = int(std::floor(progress * 10));
        const int rest = int(std::floor((1 - progress) * 10));
        if (red + rest > 0) {
            const QRectF strip(tile.left(), tile.bottom() - 5, tile.width() * red / (red + rest),
                               5);
            painter->fillRect(strip, QColor::fromRgba(kRed));
        }
    }
    // Ends the rounded clip, so the over chrome and the texts are drawn unclipped.
    painter->restore();

    // The title bar, the rating badge and the frame, then their texts and the heart.
    painter->drawPixmap(origin, chrome.over);
    painter->setFont(m_titleFont);
    painter->setPen(selected ? QColor(Qt::black) : QColor(Qt::white));
    drawTitle(painter, m_titles, bar.adjusted(6, 0, -6, 0), index);
    const QRectF rating(tile.left() + 10, tile.top() + 10, 30, 20);
    painter->setPen(Qt::white);
    painter->setFont(m_badgeFont);
    painter->drawText(rating, Qt::AlignCenter, index.data(kit::BadgeRole).toString());
    if (index.data(LikedRole).toBool())
        drawHeart(painter, QRectF(tile.right() - 10 - 25, tile.top() + 10, 25, 25));
    painter->restore();
}

// ----- cast ------------------------------------------------------------------------------

CastListModel::CastListModel(QObject* parent)
    : kit::VectorListModel<CastModelPtr>(
          [this](const CastModelPtr& c, int role) -> QVariant {
              switch (role) {
              case Qt::DisplayRole:
              case kit::TitleRole: return c->name;
              case UrlRole: return c->icon;
              case IdRole: return c->id;
              case kit::PictureRole: return cachedPicture(m_pictures, c->icon);
              default: return {};
              }
          },
          parent) {}

void CastListModel::setPictureCache(PictureCache* cache) {
    m_pictures = cache;
    repaintOnPictures(this, cache);
}

CastItemDelegate::CastItemDelegate(QObject* parent) : kit::ItemDelegate(QSize(150, 150), parent) {}

void CastItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = index.data(kit::SelectedRole).toBool();
    const QRectF cell = option.rect;
    // A card 0.9 of the width wide, as high as the width, 5 at each side.
    const qreal width = cell.width();
    // For a 150×150 cell the card is 125×115, 7.5 in from the left and 5 from the top. Unselected
    // cards lose 7 on each side, leaving 111×101.
    QRectF card(cell.left() + (width - width * 0.9) / 2, cell.top() + 5, width * 0.9 - 10,
                cell.height() - 35);
    if (!selected)
        card.adjust(7, 7, -7, -7);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(card, 8, 8);
    painter->fillPath(clip, QColor(0, 0, 0, 0x61));
    painter->save();
    painter->setClipPath(clip);
    const QPixmap picture = pictureOf(index);
    // The placeholder is 20 narrower than the card and keeps 50 free at the bottom for the name
    // band.
    if (picture.isNull())
        drawPlaceholder(painter, card.adjusted(10, 0, -10, 0), 0, "default_user.png",
                        card.width() - 20, 50);
    else
        kit::drawCover(painter, card, picture);
    const qreal band = m_large ? 50 : 45;
    const QRectF bandRect(card.left(), card.bottom() - band, card.width(), band);
    painter->fillRect(bandRect, QColor(0, 0, 0, 115));
    painter->setPen(Qt::white);
    painter->setFont(AppFonts::textDarkTheme().titleSmall.withSize(m_large ? 15 : 13).font());
    painter->drawText(bandRect.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap,
                      index.data(kit::TitleRole).toString());
    painter->restore();
    // The selection frame is drawn after the clip is lifted, so its stroke is not cut at the
    // rounded edge.
    if (selected) {
        painter->setPen(QPen(QColor::fromRgba(kit::kAmber), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 8, 8);
    }
    painter->restore();
}

// ----- episodes --------------------------------------------------------------------------

EpisodListModel::EpisodListModel(QObject* parent)
    : kit::VectorListModel<EpisodModelPtr>(
          [this](const EpisodModelPtr& e, int role) -> QVariant {
              switch (role) {
              case Qt::DisplayRole:
              case kit::TitleRole: return e->title;
              case UrlRole: return e->icon;
              case IdRole: return e->id;
              case DurationRole: return e->duration;
              case ProgressRole: return e->progress;
              case kit::PictureRole: return cachedPicture(m_pictures, e->icon);
              default: return {};
              }
          },
          parent) {}

void EpisodListModel::setPictureCache(PictureCache* cache) {
    m_pictures = cache;
    repaintOnPictures(this, cache);
}

// The default cell is 240×200; episode titles scroll in a marquee when the parent is an item view.
EpisodItemDelegate::EpisodItemDelegate(QObject* parent)
    : kit::ItemDelegate(QSize(240, 200), parent), m_titles(marqueeFor(parent)) {}

void EpisodItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const bool selected = index.data(kit::SelectedRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    // 1.2 wide to 1 high inside the cell, a gap of 10 to the next card.
    const QRectF cell = QRectF(option.rect).adjusted(5, 5, -5, -5);
    qreal h = cell.height();
    qreal w = h * 1.2;
    if (w > cell.width()) {
        w = cell.width();
        h = w / 1.2;
    }
    QRectF card(0, 0, w, h);
    card.moveCenter(cell.center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(card, 8, 8);
    painter->fillPath(clip, QColor(255, 255, 255, hovered ? 61 : 26));
    painter->save();
    painter->setClipPath(clip);
    const QPixmap picture = pictureOf(index);
    if (picture.isNull())
        drawPlaceholder(painter, card, 0, "default.png", 50, 0);
    else
        kit::drawCover(painter, card, picture);
    // A dark veil over the picture keeps the white mark and texts readable.
    painter->fillRect(card, QColor(0, 0, 0, 97));
    // Progress along the bottom edge, the title band above it.
    const double progress = std::clamp(index.data(ProgressRole).toDouble(), 0.0, 1.0);
    if (progress > 0)
        painter->fillRect(QRectF(card.left(), card.bottom() - 4, card.width() * progress, 4),
                          QColor::fromRgba(kRed));
    // 40 high and ending 4 above the card's bottom, so the progress strip stays visible under it.
    const QRectF band(card.left(), card.bottom() - 44, card.width(), 40);
    painter->fillRect(band, QColor(0, 0, 0, 138));
    painter->setPen(Qt::white);
    painter->setFont(AppFonts::textDarkTheme().titleSmall.withSize(14).font());
    // A title that takes two lines of the band stands whole; a longer one scrolls.
    drawTitle(painter, m_titles, band.adjusted(8, 0, -8, 0), index, 2);
    const QString duration = index.data(DurationRole).toString();
    // An empty duration draws no badge at all.
    if (!duration.isEmpty()) {
        const QRectF badge(card.right() - 8 - 70, card.top() + 8, 70, 30);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 120));
        painter->drawRoundedRect(badge, 6, 6);
        painter->setPen(Qt::white);
        painter->setFont(AppFonts::textDarkTheme().bodySmall.withSize(13).withWeight(600).font());
        painter->drawText(badge, Qt::AlignCenter, duration);
    }
    // The play mark.
    const QRectF mark(card.center().x() - 24, card.center().y() - 34, 48, 48);
    painter->setPen(QPen(Qt::white, 2.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(mark);
    QPolygonF triangle;
    triangle << QPointF(mark.center().x() - 7, mark.center().y() - 11)
             << QPointF(mark.center().x() + 12, mark.center().y())
             << QPointF(mark.center().x() - 7, mark.center().y() + 11);
    painter->drawPolygon(triangle);
    painter->restore();
    // The frame is drawn outside the clip; amber for the selected card wins over white for hover.
    if (selected || hovered) {
        painter->setPen(QPen(selected ? QColor::fromRgba(kit::kAmber) : QColor(Qt::white), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
    painter->restore();
}

}  // namespace vexaro::grid
