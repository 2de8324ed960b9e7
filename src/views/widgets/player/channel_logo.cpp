/*
 * Shows a channel's logo fetched through PictureLoader, with a placeholder covering the widget
 * until a picture arrives. setUrl drops the shown picture and starts a new fetch. Each fetch's
 * handler checks that it is still the current fetch, so a late answer for an older address is
 * ignored. paintEvent fits the picture into the square, keeping its aspect, and clips it to
 * rounded corners.
 */
#include "views/widgets/player/channel_logo.h"

#include "shared/widgets/picture_loader.h"
#include "shared/widgets/small_views.h"

#include <QPainter>
#include <QPainterPath>

namespace vexaro {

ChannelLogo::ChannelLogo(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    ContentDefaultImage::Params params;
    params.width = kSize;
    m_placeholder = new ContentDefaultImage(params, this);
    m_placeholder->setGeometry(rect());
}

ChannelLogo::~ChannelLogo() = default;  // the fetch, a child, goes with it

void ChannelLogo::setUrl(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    // The old logo is dropped at once, so it never shows beside a new channel while the new one
    // loads.
    m_picture = QPixmap();
    m_placeholder->show();
    delete m_fetch;
    PictureLoader::Limits limits;
    limits.maxBytes = kMaxBytes;
    // Decoded no larger than three times the side, 150 x 150.
    limits.scaleTo = QSize(kSize * 3, kSize * 3);
    m_fetch = PictureLoader::fetch(url, limits, this);
    // No fetch leaves the placeholder up.
    if (!m_fetch)
        return;
    connect(m_fetch, &PictureFetch::finished, this,
            [this, fetch = m_fetch.data()](const QImage& picture) {
                // Every finished fetch is scheduled for deletion, including a stale or failed one.
                fetch->deleteLater();
                if (fetch != m_fetch || picture.isNull())
                    return;
                m_picture = QPixmap::fromImage(picture);
                m_placeholder->hide();
                update();
            });
}

void ChannelLogo::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF shown = m_picture.size();
    // Example: a 200 x 100 picture becomes 50 x 25 and is centred, 12.5 pixels from the top.
    shown.scale(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shown);
    target.moveCenter(QRectF(rect()).center());
    QPainterPath clip;
    clip.addRoundedRect(target, 4, 4);
    p.setClipPath(clip);
    p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

}  // namespace vexaro
