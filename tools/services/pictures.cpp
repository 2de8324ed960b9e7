/*
 * Draws a placeholder picture that depends only on its kind and id. The kind picks the size, and a
 * hash of "kind/id" picks the base colour and three translucent circles. The image is then encoded
 * to PNG in memory.
 */
#include "pictures.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace vexaro::services {

QByteArray picturePng(const QString& kind, const QString& id) {
    // Any kind not named below, a logo for instance, gets a 160×160 square.
    QSize size(160, 160);
    if (kind == "poster" || kind == "profile")
        size = QSize(200, 300);
    else if (kind == "backdrop")
        size = QSize(480, 270);
    else if (kind == "theme")
        size = QSize(640, 360);

    // Each derived value comes from a different slice of this one hash: hue from seed % 360,
    // saturation 150..229, value 120..219.
    const size_t seed = qHash(kind + "/" + id);
    const QColor base =
        QColor::fromHsv(int(seed % 360), 150 + int(seed / 360 % 80), 120 + int(seed / 7 % 100));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, base.lighter(130));
    gradient.setColorAt(1, base.darker(200));
    painter.fillRect(image.rect(), gradient);
    // A few shapes from the seed tell pictures apart at a glance; no text, so no fonts are needed.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // Shifting by 0, 8 and 16 bits gives each of the three circles its own alpha (40..99),
        // radius and centre from the same seed.
        const size_t s = seed >> (i * 8);
        painter.setBrush(QColor(255, 255, 255, 40 + int(s % 60)));
        const int r = size.width() / 6 + int(s % size_t(size.width() / 4));
        painter.drawEllipse(
            QPoint(int(s % size_t(size.width())), int((s / 13) % size_t(size.height()))), r, r);
    }
    painter.end();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace vexaro::services
