/*
 * Draws three tap buttons from pictures. IconBtn is a bordered tile with a silhouette icon and a
 * label beside or below it. IconBtn1 is a square icon with an optional notification dot and focus
 * ring, and BackBtn is the back arrow. All three paint their icons through Assets::silhouette and
 * follow right-to-left layouts. IconBtn animates changes to its tile size over 100 ms, and each
 * change of size, selection, label or direction re-runs place(), which lays out the label against
 * the icon from iconRect.
 */
#include "shared/widgets/icon_btn.h"

#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/marquee_label.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vexaro {

namespace {

const QColor kAmber(0xFFFFC107);
constexpr qreal kIconGap = 10;

}  // namespace

// ----- IconBtn ---------------------------------------------------------------------------------

IconBtn::IconBtn(Params params, QWidget* parent) : TapButton(parent), m_params(std::move(params)) {
    m_label = new MarqueeLabel(m_params.label, m_params.labelStyle, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setMaxLines(m_params.labelLines);
    m_label->setVisible(!m_params.label.isEmpty());
    // Each linear step of the 100 ms animation calls applySize, so the widget size and the label
    // placement change frame by frame.
    m_resize.setDuration(100);
    m_resize.setEasingCurve(QEasingCurve::Linear);
    connect(&m_resize, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applySize(v.toSizeF()); });
    m_size = QSizeF(m_params.width, m_params.height);
    applySize(m_size);
}

void IconBtn::applySize(QSizeF size) {
    // The outer padding is added once to each dimension; contentRect and paintEvent take half of
    // it back on each side.
    const qreal o = m_params.outerPadding;
    // Outer box: the tile and its padding; an unset dimension fills what the layout gives.
    if (size.width() > 0)
        setFixedWidth(int(std::lround(size.width() + o)));
    else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (size.height() > 0)
        setFixedHeight(int(std::lround(size.height() + o)));
    else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    place();
}

void IconBtn::setTileSize(qreal width, qreal height) {
    const QSizeF target(width, height);
    if (target == m_size)
        return;
    m_params.width = width;
    m_params.height = height;
    m_resize.stop();
    // The change is animated only between two set sizes. If either size is 0 or less, there is
    // nothing to interpolate, so the size is applied at once.
    if (m_size.width() > 0 && m_size.height() > 0 && width > 0 && height > 0) {
        m_resize.setStartValue(m_size);
        m_resize.setEndValue(target);
        m_resize.start();
    } else {
        applySize(target);
    }
    // m_size takes the target at once, even while the animation runs, so a later call compares
    // with and animates from this target.
    m_size = target;
}

void IconBtn::setSelected(bool selected) {
    if (selected == m_params.selected)
        return;
    m_params.selected = selected;
    // Selection changes the icon width (iconRect adds 5), so the label is placed again before the
    // repaint.
    place();
    update();
}

void IconBtn::setLabel(const QString& label) {
    m_params.label = label;
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    place();
}

QSize IconBtn::sizeHint() const {
    const qreal o = m_params.outerPadding;
    // A dimension that is not set falls back to 160 in the hint.
    return QSize(int(std::lround((m_params.width > 0 ? m_params.width : 160) + o)),
                 int(std::lround((m_params.height > 0 ? m_params.height : 160) + o)));
}

QColor IconBtn::frameColor() const { return m_params.selected ? kAmber : m_params.borderColor; }

QRectF IconBtn::contentRect() const {
    // The padding sits on all four sides inside the outer box.
    const qreal o = m_params.outerPadding;
    // Example: outer padding 10 on a 130 by 130 widget gives a frame from 5 to 125, which
    // `padding` then shrinks further.
    const QRectF frame = QRectF(rect()).adjusted(o / 2, o / 2, -o / 2, -o / 2);
    return frame.marginsRemoved(QMarginsF(m_params.padding));
}

qreal IconBtn::iconHeight(qreal width) const {
    const QPixmap natural = Assets::pixmap(m_params.icon);
    // Without a readable picture, the icon is taken as square.
    if (natural.isNull() || natural.width() == 0)
        return width;
    return width * natural.height() / natural.width();
}

QRectF IconBtn::iconRect() const {
    // A selected icon is 5 pixels wider, and its height follows the picture's aspect.
    const qreal w = m_params.iconSize + (m_params.selected ? 5 : 0);
    const qreal h = iconHeight(w);
    const QRectF c = contentRect();
    if (m_params.axis == Qt::Horizontal)  // the icon leads: on the right in a right-to-left window
        return visualRect(layoutDirection(), rect(), {c.left(), c.center().y() - h / 2, w, h});
    const qreal labelH = m_label->sizeHint().height();
    // Icon, gap and label are centred together. Example: an icon 40 high and a label 20 high give
    // a total of 70, so the icon's top sits 35 above the centre.
    const qreal total = h + kIconGap + labelH;
    return {c.center().x() - w / 2, c.center().y() - total / 2, w, h};
}

void IconBtn::place() {
    const QRectF c = contentRect();
    const QRectF icon = iconRect();
    const int labelH = m_label->sizeHint().height();
    if (m_params.axis == Qt::Horizontal) {
        // Mirroring iconRect's rect again brings it back to left-to-right coordinates; the label
        // is laid out there and mirrored once at the end.
        const QRectF leading = visualRect(layoutDirection(), rect(), icon);
        const qreal left = leading.right() + kIconGap;
        const qreal room = std::max<qreal>(0, c.right() - left);
        const int height =
            std::min(m_label->heightFor(int(room)), std::max(labelH, int(c.height())));
        m_label->setGeometry(visualRect(layoutDirection(), rect(),
                                        QRectF(left, c.center().y() - height / 2.0, room, height))
                                 .toAlignedRect());
    } else {
        // The 10-pixel space under the icon is kept even without a label.
        m_label->setGeometry(
            QRectF(c.left(), icon.bottom() + kIconGap, c.width(), labelH).toAlignedRect());
    }
}

void IconBtn::resizeEvent(QResizeEvent*) { place(); }

void IconBtn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        place();
    TapButton::changeEvent(event);
}

void IconBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal o = m_params.outerPadding;
    // The frame is inset 1 pixel more on each side, so the 2-pixel pen is not clipped at the
    // widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(o / 2 + 1, o / 2 + 1, -o / 2 - 1, -o / 2 - 1);
    p.setPen(QPen(frameColor(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, m_params.radius, m_params.radius);
    const QRectF icon = iconRect();
    // The silhouette is drawn at the icon rect's width, so its height by aspect matches
    // iconHeight.
    const QPixmap pm =
        Assets::silhouette(m_params.icon, icon.width(), Qt::white, devicePixelRatioF());
    if (!pm.isNull())
        p.drawPixmap(icon.topLeft(), pm);
}

// ----- IconBtn1 --------------------------------------------------------------------------------

IconBtn1::IconBtn1(QString icon, qreal size, bool highlighted, bool hasNoti, QWidget* parent)
    : TapButton(parent),
      m_icon(std::move(icon)),
      m_size(size),
      m_highlighted(highlighted),
      m_hasNoti(hasNoti) {
    setFixedSize(sizeHint());
}

QSize IconBtn1::sizeHint() const { return {int(std::ceil(m_size)), int(std::ceil(m_size))}; }

void IconBtn1::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void IconBtn1::setHasNoti(bool hasNoti) {
    if (hasNoti == m_hasNoti)
        return;
    m_hasNoti = hasNoti;
    update();
}

void IconBtn1::setMarksFocus(bool on) {
    m_marksFocus = on;
    update();
}

QColor IconBtn1::iconColor() const { return m_highlighted ? kAmber : QColor(Qt::white); }

// A 12-pixel dot, 4 pixels in from the top and right edges.
QRectF IconBtn1::dotRect() const { return {width() - 4.0 - 12.0, 4.0, 12.0, 12.0}; }

void IconBtn1::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPixmap pm = Assets::silhouette(m_icon, m_size, iconColor(), devicePixelRatioF());
    if (!pm.isNull()) {
        const QSizeF s = pm.deviceIndependentSize();
        p.save();
        // Only pictures that Assets marks as pointing a way are mirrored. save and restore keep
        // the mirror off the dot and the focus ring.
        if (isRightToLeft() && Assets::pointsAWay(m_icon))
            Assets::mirrorFor(p, 0, width());
        p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), pm);
        p.restore();
    }
    if (m_hasNoti) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFF44336));
        p.drawEllipse(dotRect());
    }
    if (focusMarked()) {
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        // The ring is inset 1 pixel so the 2-pixel pen stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// ----- BackBtn ---------------------------------------------------------------------------------

BackBtn::BackBtn(QString text, QWidget* parent) : TapButton(parent) {
    // The text is only the accessible name; nothing draws it.
    setAccessibleName(text);
    setFixedSize(sizeHint());
}

QSize BackBtn::sizeHint() const { return {50, 30}; }

QColor BackBtn::iconColor() const { return highlightedByUser() ? kAmber : QColor(Qt::white); }

void BackBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap pm =
        Assets::silhouette(QStringLiteral("icon_back.png"), 30, iconColor(), devicePixelRatioF());
    // The whole painter is mirrored, so the fixed 10-pixel left offset becomes 10 pixels from the
    // right in a right-to-left layout.
    if (isRightToLeft())
        Assets::mirrorFor(p, 0, width());
    if (!pm.isNull())
        p.drawPixmap(QPointF(10, (height() - pm.deviceIndependentSize().height()) / 2), pm);
}

}  // namespace vexaro
