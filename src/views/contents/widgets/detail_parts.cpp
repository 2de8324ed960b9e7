/*
 * Paints the pieces shared by the detail pages. RatingBar draws five star glyphs from its value
 * rounded to halves, then the value as text. PictureBox and BackdropView keep only an address,
 * read the picture from a PictureCache on each paint, and repaint when the cache's loaded signal
 * names their current address. PictureBox uses a cache from outside and watches it through a
 * QPointer; BackdropView builds and owns its own cache. ClampedLabel cuts its full text again
 * whenever the text or its width changes.
 */
#include "views/contents/widgets/detail_parts.h"

#include "shared/kit/item_delegates.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "views/widgets/list/picture_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace vexaro {

namespace {

constexpr int kStar = 20;
constexpr int kStarGap = 5;
constexpr char16_t kStarFull = 0xe838;   // Material "star"
constexpr char16_t kStarHalf = 0xe839;   // "star_half"
constexpr char16_t kStarEmpty = 0xe83a;  // "star_border"

}  // namespace

RatingBar::RatingBar(double value, QWidget* parent)
    : QWidget(parent), m_value(std::clamp(value, 0.0, 5.0)) {
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QString RatingBar::valueText() const { return QString::number(m_value, 'f', 1); }

// 5 × 25 = 125 for the stars, 20 of gap and 40 for the text: 185 wide by 30 high.
QSize RatingBar::sizeHint() const { return QSize(5 * (kStar + kStarGap) + 20 + 40, 30); }

void RatingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor amber = QColor::fromRgba(kit::kAmber);
    const QColor grey(0x9E, 0x9E, 0x9E);
    // Halves are drawn from the value rounded to the nearest half.
    const double halves = std::round(m_value * 2);
    for (int i = 0; i < 5; ++i) {
        const QRectF r(i * (kStar + kStarGap), (height() - kStar) / 2.0, kStar, kStar);
        // Example: 3.3 gives 7 halves, so filled is 7, 5, 3, 1, −1; stars 0 to 2 are full, star 3
        // is half and star 4 is empty.
        const double filled = halves - i * 2;
        const char16_t glyph = filled >= 2 ? kStarFull : filled >= 1 ? kStarHalf : kStarEmpty;
        Assets::drawMaterialIcon(p, r, glyph, kStar, filled >= 1 ? amber : grey);
    }
    p.setPen(Qt::white);
    p.setFont(AppFonts::textDarkTheme().titleMedium.withSize(18).font());
    p.drawText(QRectF(5 * (kStar + kStarGap) + 20, 0, 60, height()),
               Qt::AlignLeft | Qt::AlignVCenter, valueText());
}

PictureBox::PictureBox(PictureCache* cache, QString placeholder, qreal placeholderWidth,
                       qreal radius, QWidget* parent)
    : QWidget(parent),
      m_cache(cache),
      m_placeholder(std::move(placeholder)),
      m_placeholderWidth(placeholderWidth),
      m_radius(radius) {
    // Without a cache nothing is loaded, so the box always shows its placeholder.
    if (m_cache)
        connect(m_cache, &PictureCache::loaded, this, [this](const QString& url) {
            // Loads of other addresses are ignored.
            if (url == m_url)
                update();
        });
}

void PictureBox::setUrl(const QString& url) {
    m_url = url;
    update();
}

bool PictureBox::showsPicture() const { return m_cache && !m_cache->picture(m_url).isNull(); }

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    QPainterPath clip;
    clip.addRoundedRect(r, m_radius, m_radius);
    // The clip rounds the corners of both the picture and the placeholder.
    p.setClipPath(clip);
    const QPixmap picture = m_cache ? m_cache->picture(m_url) : QPixmap();
    if (!picture.isNull()) {
        kit::drawCover(&p, r, picture);
        return;
    }
    p.fillRect(r, QColor(0x42, 0x42, 0x42));
    const QPixmap pic = Assets::pixmap(m_placeholder);
    // The width check keeps the aspect division below from dividing by zero.
    if (pic.isNull() || pic.width() <= 0)
        return;
    // Example: a 200×100 placeholder with width 80 in a 60-wide card is drawn 60×30, centred.
    const qreal w = std::min(m_placeholderWidth, r.width());
    QRectF target(0, 0, w, w * pic.height() / pic.width());
    target.moveCenter(r.center());
    p.drawPixmap(target, pic, QRectF(pic.rect()));
}

namespace {
PictureCache::Options backdropOptions() {
    PictureCache::Options o;
    o.scaleTo = QSize(1920, 1080);
    o.cover = true;
    o.keptBytes = 24ll * 1024 * 1024;
    o.parallel = 1;
    o.maxBytes = 8ll * 1024 * 1024;
    return o;
}
}  // namespace

BackdropView::BackdropView(QWidget* parent)
    : QWidget(parent), m_cache(new PictureCache(backdropOptions(), this)) {
    connect(m_cache, &PictureCache::loaded, this, [this](const QString& url) {
        if (url == m_url)
            update();
    });
}

void BackdropView::setUrl(const QString& url) {
    m_url = url;
    update();
}

bool BackdropView::showsPicture() const {
    return !m_url.isEmpty() && !m_cache->picture(m_url).isNull();
}

void BackdropView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_url.isEmpty()) {
        const QPixmap picture = m_cache->picture(m_url);
        if (!picture.isNull())
            p.drawPixmap(rect(), picture);
    }
    // The veil is always drawn, so without a picture the widget is near black.
    p.fillRect(rect(), QColor(0, 0, 0, 222));
}

ClampedLabel::ClampedLabel(int lines, QWidget* parent) : QLabel(parent), m_lines(lines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The Ignored horizontal policy stops long text from widening the layout; the width comes from
    // the layout, and resizeEvent cuts again.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ClampedLabel::setFullText(const QString& text) {
    m_full = text;
    relayout();
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ClampedLabel::relayout() {
    // Kept at least 1 so that lines still get a positive width before the label has a size.
    const int width = std::max(1, contentsRect().width());
    QTextLayout layout(m_full, font());
    layout.beginLayout();
    QString shown = m_full;
    // Lays out lines until the text runs out. When line m_lines still leaves text after it, the
    // earlier lines are kept as they are and the rest is flattened to one line and elided to the
    // width.
    for (int n = 1;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (n == m_lines && line.textStart() + line.textLength() < m_full.size()) {
            const QString rest = m_full.mid(line.textStart()).simplified();
            shown = m_full.left(line.textStart()) +
                    fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
    }
    layout.endLayout();
    // The height is capped at m_lines lines plus 4 pixels.
    setMaximumHeight(fontMetrics().lineSpacing() * m_lines + 4);
    // Skipped when the cut is unchanged, so resizes that give the same cut leave the text alone.
    if (text() != shown)
        setText(shown);
}

}  // namespace vexaro
