/*
 * Paints list rows and poster tiles for the lazy list views. Each delegate reads the title,
 * subtitle, badge, mark, picture and selected roles, takes a shared look from the option's state
 * flags and the selected role, and draws inside a saved painter state. A HoverMarquee, made only
 * when the delegate's parent is a LazyListView, follows the hovered row and scrolls its overlong
 * title in place, repainting just the text box on a 33 ms tick while the text overflows.
 */
#include "shared/kit/item_delegates.h"

#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace vexaro::kit {

namespace {

constexpr QRgb kRowHover = 0x33000000;  // black at 20 %
constexpr QRgb kCategoryHover = 0x9B111111;
constexpr QRgb kCategoryBorder = 0x1FFFFFFF;  // white at 12 %
constexpr QRgb kRowRule = 0x4DFFFFFF;         // white at 30 %
constexpr QRgb kAccentPurple = 0xFF7000E1;
// Width of the focus frame's pen; the frame is inset by half of it.
constexpr int kFrame = 2;

// Accepts a QPixmap or a QImage under PictureRole; a null pixmap moves on to the image attempt,
// and anything else gives a null pixmap that callers treat as no picture.
QPixmap pictureOf(const QModelIndex& index) {
    const QVariant v = index.data(PictureRole);
    if (v.canConvert<QPixmap>()) {
        QPixmap p = v.value<QPixmap>();
        if (!p.isNull())
            return p;
    }
    if (v.canConvert<QImage>())
        return QPixmap::fromImage(v.value<QImage>());
    return {};
}

void drawFocusFrame(QPainter* painter, const QRectF& r, qreal radius) {
    painter->setPen(QPen(QColor::fromRgba(kAmber), kFrame));
    painter->setBrush(Qt::NoBrush);
    // Half the pen inward on each side: a 2 px pen on a box from 0 to 100 strokes its centre line
    // at 1 and 99, so the stroke covers exactly 0..100.
    painter->drawRoundedRect(r.adjusted(kFrame / 2.0, kFrame / 2.0, -kFrame / 2.0, -kFrame / 2.0),
                             radius, radius);
}

}  // namespace

HoverMarquee::HoverMarquee(LazyListView* view) : QObject(view), m_view(view) {
    // About 30 repaints a second.
    m_tick.setInterval(33);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // Only the scrolling text's box, not the whole row.
        if (m_view && m_view->model() && m_row >= 0 && m_scrolls)
            m_view->viewport()->update(m_box.toAlignedRect());
    });
    connect(view, &LazyListView::rowHovered, this, &HoverMarquee::onHovered);
}

// A new hover restarts the scroll; m_scrolls waits for the next draw to confirm that the title
// overflows.
void HoverMarquee::onHovered(int row) {
    m_row = row;
    m_scrolls = false;
    m_clock.restart();
    if (row >= 0)
        m_tick.start();
    else
        m_tick.stop();
}

void HoverMarquee::draw(QPainter* painter, const QRectF& box, const QString& text,
                        const QModelIndex& index, const QFontMetrics& metrics, bool rtl) const {
    const qreal width = metrics.horizontalAdvance(text);
    // Plain elided text unless this is the hovered row and the title is wider than a non-empty
    // box.
    if (index.row() != m_row || width <= box.width() || box.width() <= 0) {
        painter->drawText(box, int(Qt::AlignVCenter | Qt::AlignLeft),
                          metrics.elidedText(text, Qt::ElideRight, int(box.width())));
        return;
    }
    // Set from the const draw: the tick reads these to repaint only this box.
    m_scrolls = true;
    m_box = box;
    // A cycle is the text width plus kGap; the offset is the distance travelled at kSpeed px per
    // second, wrapped into one cycle: 340 px travelled in a 300 px cycle gives 40.
    const qreal cycle = width + kGap;
    const qreal offset = std::fmod(double(m_clock.elapsed()) * kSpeed / 1000.0, cycle);
    painter->save();
    painter->setClipRect(box);
    // Two copies one cycle apart, so as the first slides out the second slides in; right to left,
    // the motion mirrors from the box's right edge.
    for (const qreal start : {-offset, cycle - offset}) {
        const qreal left = rtl ? box.right() - start - width : box.left() + start;
        painter->drawText(QRectF(left, box.top(), width, box.height()),
                          int(Qt::AlignVCenter | Qt::AlignLeft), text);
    }
    painter->restore();
}

void drawCover(QPainter* painter, const QRectF& target, const QPixmap& picture) {
    // Scales to cover the target with the aspect kept, then crops the middle: a 200x100 picture on
    // a 100x100 target gives sx 1 and the source x 50..150.
    const QSizeF scaled =
        QSizeF(picture.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const qreal sx = picture.width() / scaled.width();
    const qreal sy = picture.height() / scaled.height();
    const QRectF source((scaled.width() - target.width()) / 2 * sx,
                        (scaled.height() - target.height()) / 2 * sy, target.width() * sx,
                        target.height() * sy);
    painter->drawPixmap(target, picture, source);
}

ItemDelegate::ItemDelegate(QSize defaultSize, QObject* parent)
    : QStyledItemDelegate(parent), m_defaultSize(defaultSize) {
    // Only a LazyListView parent gets a marquee; elsewhere titles are drawn elided.
    if (auto* view = qobject_cast<LazyListView*>(parent))
        m_marquee = new HoverMarquee(view);
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // A valid item size from the view overrides the delegate's default, so every item takes that
    // size.
    if (auto* view = qobject_cast<const LazyListView*>(option.widget);
        view && view->itemSize().isValid())
        return view->itemSize();
    return m_defaultSize;
}

ItemDelegate::Look ItemDelegate::lookOf(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    Look look;
    look.focused = option.state.testFlag(QStyle::State_HasFocus);
    look.hovered = option.state.testFlag(QStyle::State_MouseOver);
    look.selected = index.data(SelectedRole).toBool();
    look.text = (look.selected || look.focused) ? QColor::fromRgba(kAmber) : QColor(Qt::white);
    return look;
}

CategoryRowDelegate::CategoryRowDelegate(QObject* parent) : ItemDelegate(QSize(300, 50), parent) {}

void CategoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    // Inset 5 px at the sides and 3 px at top and bottom: a 300x50 row gives a 290x44 box.
    const QRectF box = QRectF(option.rect).adjusted(5, 3, -5, -3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (look.hovered) {
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        painter->fillPath(shape, QColor::fromRgba(kCategoryHover));
    }
    if (look.focused) {
        drawFocusFrame(painter, box, 4);
    } else {
        // A 1 px border, half a pixel inside the box, drawn only when there is no focus frame.
        painter->setPen(QPen(QColor::fromRgba(kCategoryBorder), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

    // Selected: the title style in amber; otherwise the view's body style in white.
    QFont font = option.font;
    if (look.selected) {
        font.setWeight(QFont::Medium);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    }
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setPen(look.text);
    const QRectF text = box.adjusted(20, 0, -20, 0);
    const QString count = index.data(SubtitleRole).toString();
    // The count's room includes a 20 px gap; without a count, the title takes the whole text
    // width.
    const qreal countWidth = count.isEmpty() ? 0 : metrics.horizontalAdvance(count) + 20;
    const bool rtl = option.direction == Qt::RightToLeft;
    // The title gives up the count's room at its end: on the right, or on the left right to left.
    const QRectF titleRect = text.adjusted(rtl ? countWidth : 0, 0, rtl ? 0 : -countWidth, 0);
    const QString title = index.data(TitleRole).toString();
    if (marquee())
        marquee()->draw(painter, titleRect, title, index, metrics, rtl);
    else
        painter->drawText(titleRect, int(Qt::AlignVCenter | Qt::AlignLeft),
                          metrics.elidedText(title, Qt::ElideRight, int(titleRect.width())));
    if (!count.isEmpty())
        painter->drawText(text, int(Qt::AlignVCenter | Qt::AlignRight),
                          count);  // the end, by the painter's direction
    painter->restore();
}

ChannelRowDelegate::ChannelRowDelegate(QObject* parent) : ItemDelegate(QSize(400, 60), parent) {}

void ChannelRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    const QRect r = option.rect;
    const bool rtl = option.direction == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (look.hovered)
        painter->fillRect(r, QColor::fromRgba(kRowHover));
    painter->setPen(QColor::fromRgba(kRowRule));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (look.focused)
        drawFocusFrame(painter, r, 4);

    // Laid out start to end: number, logo, title, mark; the boxes are mirrored right to left
    // here, the text alignment by the painter (AlignLeft means the start).
    auto place = [&](int start, int width) {
        // Mirrors a start-relative span: in a row from 0 to 399, start 10 and width 50 become x
        // 340..389.
        return rtl ? QRect(r.right() - start - width + 1, r.top(), width, r.height())
                   : QRect(r.left() + start, r.top(), width, r.height());
    };
    painter->setFont(option.font);
    painter->setPen(look.text);
    int x = 10;
    const QString badge = index.data(BadgeRole).toString();
    if (!badge.isEmpty()) {
        painter->drawText(place(x, 50), int(Qt::AlignCenter), badge);
        // The 50 px badge slot plus 5 px of spacing.
        x += 55;
    }
    // The logo is a square as wide as the row height minus 14, 7 px in from top and bottom: 46 px
    // in a 60 px row, its picture scaled to fit and centred.
    const int logo = r.height() - 14;
    const QPixmap picture = pictureOf(index);
    if (!picture.isNull()) {
        const QRect box = place(x, logo).adjusted(0, 7, 0, -7);
        const QPixmap scaled =
            picture.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter->drawPixmap(box.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    }
    // The logo's room is kept even without a picture, so titles line up across rows.
    x += logo + 10;
    const bool mark = index.data(MarkRole).toBool();
    const int markWidth = mark ? 30 : 0;
    // Clamped at 0, so a narrow row gets an empty title rather than a negative width.
    const int titleWidth = std::max(0, r.width() - x - markWidth - 10);
    const QString title =
        option.fontMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, titleWidth);
    painter->drawText(place(x, titleWidth), int(Qt::AlignVCenter | Qt::AlignLeft), title);
    if (mark) {
        // The mark is a 30 px slot 5 px from the end, drawn as a 10 px dot at its centre.
        const QRect m = place(r.width() - markWidth - 5, markWidth);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(kAmber));
        painter->drawEllipse(QRectF(m.center().x() - 5, m.center().y() - 5, 10, 10));
    }
    painter->restore();
}

PosterTileDelegate::PosterTileDelegate(QObject* parent) : ItemDelegate(QSize(180, 290), parent) {}

void PosterTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const Look look = lookOf(option, index);
    const QRectF cell = QRectF(option.rect).adjusted(5, 5, -5, -5);
    // Two text lines plus 10 px are kept below for the caption; the poster takes the rest, never
    // below 0.
    const qreal caption = std::max<qreal>(option.fontMetrics.height() * 2 + 10, 0);
    const QRectF poster(cell.left(), cell.top(), cell.width(),
                        std::max<qreal>(0, cell.height() - caption));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath clip;
    clip.addRoundedRect(poster, 6, 6);
    // A nested save, so the rounded clip ends before the badge, mark and frame are drawn.
    painter->save();
    painter->setClipPath(clip);
    const QPixmap picture = pictureOf(index);
    if (picture.isNull())
        painter->fillRect(poster, QColor::fromRgba(kPosterPlaceholder));
    else
        drawCover(painter, poster, picture);
    if (look.hovered)
        painter->fillRect(poster, QColor(255, 255, 255, 25));
    painter->restore();

    const QString rating = index.data(BadgeRole).toString();
    if (!rating.isEmpty()) {
        const QRectF badge(poster.left() + 5, poster.top() + 5, 30, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(kAccentPurple));
        painter->drawRoundedRect(badge, 3, 3);
        painter->setPen(Qt::white);
        QFont small = option.font;
        // 80 % of the font size, never below 6 points.
        small.setPointSizeF(std::max<qreal>(6, small.pointSizeF() * 0.8));
        painter->setFont(small);
        painter->drawText(badge, Qt::AlignCenter, rating);
    }
    if (index.data(MarkRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(0xFFF44336));
        painter->drawEllipse(QRectF(poster.right() - 20, poster.top() + 8, 12, 12));
    }
    // Tiles frame selected items as well as focused ones, unlike the two row delegates.
    if (look.focused || look.selected)
        drawFocusFrame(painter, poster, 6);

    painter->setFont(option.font);
    painter->setPen(look.text);
    const QRectF text(cell.left(), poster.bottom() + 5, cell.width(), caption - 5);
    const QString title = index.data(TitleRole).toString();
    // Elides to about two lines' width, twice the box minus 20 px, and word-wraps inside the
    // caption box.
    painter->drawText(
        text, int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap),
        option.fontMetrics.elidedText(title, Qt::ElideRight, int(text.width()) * 2 - 20));
    painter->restore();
}

}  // namespace vexaro::kit
