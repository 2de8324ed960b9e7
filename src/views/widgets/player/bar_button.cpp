/*
 * A flat player-bar button drawn either from an image asset or from a Material icon glyph. The
 * image() and glyph() factories build it and fix its size. A hover flag, set on enter and cleared
 * on leave, dims the painting to 75 % opacity. The setters repaint only when the content actually
 * changes.
 */
#include "views/widgets/player/bar_button.h"

#include "shared/widgets/assets.h"

#include <QPainter>

namespace vexaro {

BarButton::BarButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // With no focus policy, a click never takes the keyboard focus from the player.
    setFocusPolicy(Qt::NoFocus);
}

BarButton* BarButton::image(const QString& asset, int height, QWidget* parent, int width) {
    auto* b = new BarButton(parent);
    b->m_asset = asset;
    const QPixmap picture = Assets::pixmap(asset);
    int w = width;
    // Without a given width, the width follows the asset's aspect: a 120×60 picture at height 30
    // gives 60. A missing or zero-height picture gives a square.
    if (w <= 0)
        w = picture.isNull() || picture.height() == 0
                ? height
                : qRound(height * double(picture.width()) / picture.height());
    b->m_size = QSize(w, height);
    b->setFixedSize(b->m_size);
    return b;
}

BarButton* BarButton::glyph(char16_t glyph, int size, QWidget* parent, QColor color) {
    auto* b = new BarButton(parent);
    b->m_glyph = glyph;
    b->m_color = color;
    b->m_size = QSize(size, size);
    b->setFixedSize(b->m_size);
    return b;
}

void BarButton::setAsset(const QString& asset) {
    if (m_asset == asset)
        return;
    m_asset = asset;
    update();
}

void BarButton::setGlyph(char16_t glyph, QColor color) {
    if (m_glyph == glyph && m_color == color)
        return;
    m_glyph = glyph;
    m_color = color;
    update();
}

void BarButton::enterEvent(QEnterEvent*) {
    m_hover = true;
    update();
}

void BarButton::leaveEvent(QEvent*) {
    m_hover = false;
    update();
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_hover)
        p.setOpacity(0.75);
    // A nonzero glyph takes precedence over the asset.
    if (m_glyph) {
        Assets::drawMaterialIcon(p, rect(), m_glyph, m_size.height(), m_color);
        return;
    }
    // The asset is drawn as a white silhouette at the button's width and the screen's pixel ratio,
    // so it stays sharp on high-density displays.
    const QPixmap picture = Assets::silhouette(m_asset, width(), Qt::white, devicePixelRatioF());
    if (picture.isNull())
        return;
    // The picture's logical size is fitted into the button with its aspect kept, then centred.
    QSizeF shown = picture.deviceIndependentSize();
    shown.scale(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shown);
    target.moveCenter(QRectF(rect()).center());
    p.drawPixmap(target, picture, QRectF(picture.rect()));
}

}  // namespace vexaro
