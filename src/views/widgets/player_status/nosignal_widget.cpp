#include "views/widgets/player_status/nosignal_widget.h"

#include <QPainter>

namespace vexaro {

NosignalWidget::NosignalWidget(QWidget* parent)
    : QWidget(parent), m_picture(QStringLiteral(":/assets/images/no_signal.png")) {}

QRect NosignalWidget::pictureRect() const {
    if (m_picture.isNull())
        return {};
    const QSize size = m_picture.size().scaled(kPictureWidth, kPictureWidth * 100, Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void NosignalWidget::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(pictureRect(), m_picture);
}

}  // namespace vexaro
