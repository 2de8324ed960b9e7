/*
 * Paints the cards, poster and stars of an actor's films page. CastMovieListModel holds the film
 * list and answers the title and picture roles, asking a logo cache for pictures; when the cache
 * reports a load, it marks the picture role of every row as changed so the views repaint.
 * CastMovieItem draws each card from those roles and falls back to a placeholder picture on a flat
 * fill. PosterView draws one picture from a cache of its own, and RatingStars turns a value out of
 * five into full, half and outline glyphs.
 */
#include "views/contents/widgets/cast_movie_item.h"

#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "views/channels/widgets/channel_list_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace vexaro::cast {

namespace {

constexpr QRgb kCaption = 0x73000000;    // black at 45 %
constexpr QRgb kRestFrame = 0x42000000;  // black at 26 %
constexpr QRgb kCardGrey = 0xFF3A3A44;
constexpr QRgb kPlaceholder = 0xFF400089;
constexpr char16_t kStar = 0xe838;         // Material "star"
constexpr char16_t kStarHalf = 0xe839;     // Material "star_half"
constexpr char16_t kStarOutline = 0xe83a;  // Material "star_border"

// Fills `target` with the picture scaled to cover it, keeping the aspect ratio and cutting the
// overflow equally from both sides; sx and sy convert the scaled size back to picture pixels.
// Example: a 400x200 picture in a 100x100 target scales to 200x100, sx = sy = 2, and the source is
// x 100, y 0, 200 by 200, the middle half of the picture.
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

void CastMovieListModel::setMovies(QList<CastMovieModelPtr> movies) {
    beginResetModel();
    m_movies = std::move(movies);
    // Runs between the begin and end of the reset, so the adjusted selection reaches views as part
    // of the same reset.
    clampSelection();
    endResetModel();
}

void CastMovieListModel::setPictureCache(live::ChannelLogoCache* cache) {
    m_pictures = cache;
    // Whether the picture that just loaded belongs to any row is not checked: every load announces
    // the picture role of all rows as changed.
    if (cache)
        connect(cache, &live::ChannelLogoCache::loaded, this, [this] {
            if (size() > 0)
                emit dataChanged(index(0), index(size() - 1), {kit::PictureRole});
        });
}

QVariant CastMovieListModel::itemData(int row, int role) const {
    const CastMovieModelPtr& m = m_movies[row];
    // A null entry gives no data for any role.
    if (!m)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case kit::TitleRole: return m->title;
    case kit::PictureRole:
        if (m_pictures) {
            const QPixmap p = m_pictures->logo(m->icon);
            if (!p.isNull())
                return p;
        }
        // With no cache, or no picture for the icon yet, the role is empty and the delegate paints
        // the placeholder.
        return {};
    default: return {};
    }
}

CastMovieItem::CastMovieItem(QObject* parent)
    : kit::ItemDelegate(QSize(170, 230), parent),
      m_placeholder(Assets::pixmap(QStringLiteral("default.png"))) {}

void CastMovieItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    // The card is inset 7 px at the sides (10 when large) and 5 at top and bottom; an unselected
    // card shrinks the picture a further 5 px (7) on every side. Example: a 170x230 cell, not
    // large, gives a 156x220 card and a 146x210 picture when not selected.
    const qreal side = m_large ? 10 : 7;
    const QRectF card = QRectF(option.rect).adjusted(side, 5, -side, -5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF inner = look.selected ? card
                                       : card.adjusted(m_large ? 7 : 5, m_large ? 7 : 5,
                                                       -(m_large ? 7 : 5), -(m_large ? 7 : 5));
    // Picture, placeholder and caption are all clipped to the inner rounded rectangle, so they
    // share its corners.
    QPainterPath clip;
    clip.addRoundedRect(inner, 8, 8);
    painter->setClipPath(clip);
    const QPixmap picture = index.data(kit::PictureRole).value<QPixmap>();
    if (!picture.isNull()) {
        drawCover(painter, inner, picture);
    } else {
        painter->fillRect(inner, QColor::fromRgba(kPlaceholder));
        if (!m_placeholder.isNull()) {
            QSizeF s = m_placeholder.deviceIndependentSize();
            // The placeholder is fitted into 60x60, keeping its ratio, and centred on the card.
            s.scale(QSizeF(60, 60), Qt::KeepAspectRatio);
            QRectF target(QPointF(), s);
            target.moveCenter(inner.center());
            painter->drawPixmap(target, m_placeholder, QRectF(m_placeholder.rect()));
        }
    }
    const qreal captionHeight = m_large ? 50 : 45;
    const QRectF caption(inner.left(), inner.bottom() - captionHeight, inner.width(),
                         captionHeight);
    painter->fillRect(caption, QColor::fromRgba(kCaption));
    const QFont font = AppFonts::textDarkTheme().titleSmall.withSize(m_large ? 15 : 13).font();
    painter->setFont(font);
    painter->setPen(Qt::white);
    // Two lines at most, the second cut with an ellipsis.
    const QFontMetricsF fm(font);
    const QRectF text = caption.adjusted(5, 2, -5, -2);
    QString title = index.data(kit::TitleRole).toString();
    // Lays out one line at the text width only to learn how many characters fit on it; the rest of
    // the title goes on a second line elided to the same width. A title that fits on one line is
    // shown unchanged.
    QTextLayout layout(title, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid())
        first.setLineWidth(text.width());
    layout.endLayout();
    QString shown = title;
    if (first.isValid() && first.textLength() < title.size())
        shown = title.left(first.textLength()) + QLatin1Char('\n') +
                fm.elidedText(title.mid(first.textLength()), Qt::ElideRight, text.width());
    painter->drawText(text, int(Qt::AlignCenter), shown);
    // Clipping is turned off before the frame so the inner clip cannot cut it; the frame is drawn
    // 1 px inside the card so the 2-px pen stays within the cell.
    painter->setClipping(false);
    painter->setPen(look.selected ? QPen(QColor::fromRgba(kit::kAmber), 2)
                                  : QPen(QColor::fromRgba(kRestFrame), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(card.adjusted(1, 1, -1, -1), 8, 8);
    painter->restore();
}

PosterView::PosterView(QWidget* parent)
    : QWidget(parent),
      m_cache(new live::ChannelLogoCache(this, 200)),
      m_logo(Assets::pixmap(QStringLiteral("logo.png"))) {
    // Any load reported by this poster's cache repaints it, whether or not it was the current URL.
    connect(m_cache, &live::ChannelLogoCache::loaded, this, qOverload<>(&QWidget::update));
}

void PosterView::setUrl(const QString& url) {
    m_url = url;
    update();
}

bool PosterView::showsPicture() const { return !m_cache->logo(m_url).isNull(); }

void PosterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 10, 10);
    // The grey card is filled first, so a picture with transparency and the logo are both seen on
    // it.
    p.fillPath(card, QColor::fromRgba(kCardGrey));
    p.setClipPath(card);
    const QPixmap picture = m_cache->logo(m_url);
    if (!picture.isNull()) {
        drawCover(&p, QRectF(rect()), picture);
    } else if (!m_logo.isNull()) {
        QSizeF s = m_logo.deviceIndependentSize();
        // The logo is fitted into half the widget's width and height, keeping its ratio, and
        // centred.
        s.scale(QSizeF(width() / 2.0, height() / 2.0), Qt::KeepAspectRatio);
        QRectF target(QPointF(), s);
        target.moveCenter(QRectF(rect()).center());
        p.drawPixmap(target, m_logo, QRectF(m_logo.rect()));
    }
}

RatingStars::RatingStars(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Fixed at the size hint: 5 stars of 20 plus 4 gaps of 5, 120 by 20.
    setFixedSize(sizeHint());
}

void RatingStars::setValue(double value) {
    m_value = std::clamp(value, 0.0, 5.0);
    update();
}

// The 1e-9 lets a value a hair below a whole number count as that number. Example: 3.7 gives 3
// full stars and a half, since 0.7 >= 0.5; 3.4 gives 3 and no half; at 5 every star is full.
int RatingStars::fullStars() const { return int(std::floor(m_value + 1e-9)); }

bool RatingStars::halfStar() const { return m_value - fullStars() >= 0.5 - 1e-9; }

void RatingStars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor amber = QColor::fromRgba(kit::kAmber);
    const int full = fullStars();
    const bool half = halfStar();
    for (int i = 0; i < 5; ++i) {
        // Star i starts at 25 * i: 20 across and a gap of 5.
        const QRectF box(i * 25, 0, 20, 20);
        const char16_t glyph = i < full ? kStar : (i == full && half ? kStarHalf : kStarOutline);
        Assets::drawMaterialIcon(p, box, glyph, 20,
                                 i < full || (i == full && half) ? amber : QColor(Qt::white));
    }
}

}  // namespace vexaro::cast
