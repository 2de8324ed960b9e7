#include "shared/widgets/picture_decoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>

namespace vexaro {

namespace {

// Formats that are pixels alone: a vector or document format may name other files to draw.
bool rasterFormat(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    return formats.contains(format.toLower());
}

}  // namespace

QImage decodePicture(const QByteArray& data, QSize scaleTo, bool cover) {
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!rasterFormat(reader.format()))
        return {};
    reader.setAllocationLimit(kPictureDecodeLimitMb);
    // The size comes from the header alone: a picture over the limits costs nothing more.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kPictureMaxSide || size.height() > kPictureMaxSide ||
        qint64(size.width()) * size.height() > kPictureMaxPixels)
        return {};
    QSize target = size;
    if (scaleTo.isValid() && !scaleTo.isEmpty()) {
        const QSize scaled = size.scaled(scaleTo, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (scaled.width() < size.width() && scaled.height() < size.height())
            target = scaled.expandedTo(QSize(1, 1));
    }
    // A format that can decode straight to the smaller size never holds the whole picture.
    if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage picture = reader.read();
    // Held to the limits whatever the header said.
    if (picture.isNull() || picture.width() > kPictureMaxSide || picture.height() > kPictureMaxSide ||
        qint64(picture.width()) * picture.height() > kPictureMaxPixels)
        return {};
    if (picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

}  // namespace vexaro
