#include "views/widgets/player/channel_logo.h"

#include "shared/widgets/small_views.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace vexaro {

namespace {

QNetworkAccessManager& network() {
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

}  // namespace

ChannelLogo::ChannelLogo(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize, kSize);
    ContentDefaultImage::Params params;
    params.width = kSize;
    m_placeholder = new ContentDefaultImage(params, this);
    m_placeholder->setGeometry(rect());
}

ChannelLogo::~ChannelLogo() {
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ChannelLogo::setUrl(const QString& url) {
    if (url == m_url)
        return;
    m_url = url;
    m_picture = QPixmap();
    m_placeholder->show();
    if (m_reply)
        m_reply->abort();
    const QUrl target(url);
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https")))
        return;
    QNetworkReply* reply = network().get(QNetworkRequest(target));
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_reply || reply->error() != QNetworkReply::NoError)
            return;
        QPixmap picture;
        if (picture.loadFromData(reply->readAll()) && !picture.isNull()) {
            m_picture = picture;
            m_placeholder->hide();
            update();
        }
    }, Qt::QueuedConnection);  // from the event loop, never inside an abort()
}

void ChannelLogo::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF shown = m_picture.size();
    shown.scale(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), shown);
    target.moveCenter(QRectF(rect()).center());
    QPainterPath clip;
    clip.addRoundedRect(target, 4, 4);
    p.setClipPath(clip);
    p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

}  // namespace vexaro
