#include "shared/widgets/picture_decoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QList>
#include <QtEndian>

namespace vexaro {

namespace {

// Formats that are pixels alone: a vector or document format may name other files to draw.
bool rasterFormat(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    return formats.contains(format.toLower());
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The chunks that make the pixels: the critical ones (an unknown one included, which libpng
// refuses) and the transparency. libpng inflates every compressed text chunk and colour profile,
// up to 8 MB each, before the first row, and Qt copies the text into the picture: a few KB of them
// cost hundreds of MB. The others only tag the picture (gamma, profile, time, physical size).
QByteArray pngPixelChunks(const QByteArray& png) {
    const auto kept = [](const char* type) {
        return !(type[0] >= 'a' && type[0] <= 'z') || qstrncmp(type, "tRNS", 4) == 0;
    };
    QByteArray out;
    qsizetype at = kPngSignature.size();
    qsizetype copiedTo = 0;  // the bytes from it to `at` are kept, and not yet copied
    bool dropped = false;
    while (at < png.size()) {
        const char* chunk = png.constData() + at;
        const qsizetype left = png.size() - at;
        const quint32 length = left >= 8 ? qFromBigEndian<quint32>(chunk) : 0;
        // A chunk cut short or of an impossible length ends the walk: libpng judges the rest.
        if (left < 12 || length > 0x7fffffffu || qsizetype(length) > left - 12) {
            if (left < 8 || kept(chunk + 4))
                at = png.size();
            break;
        }
        const qsizetype end = at + 12 + qsizetype(length);
        if (!kept(chunk + 4)) {
            if (!dropped)
                out.reserve(png.size());
            dropped = true;
            out.append(png.constData() + copiedTo, at - copiedTo);
            copiedTo = end;
        }
        at = end;
        if (qstrncmp(chunk + 4, "IEND", 4) == 0)
            break;
    }
    if (!dropped && at == png.size())
        return png;
    out.append(png.constData() + copiedTo, at - copiedTo);
    return out;
}

// The segments ahead of the first scan without the comments and the application segments but
// JFIF's (APP0) and Adobe's (APP14, which names the colour transform). Qt keeps each comment as
// the picture's text (up to 64 KB each, as many as the body holds) and reads a colour profile and
// Exif that a tile never uses.
QByteArray jpegWithoutMetadata(const QByteArray& jpeg) {
    const auto dropped = [](uchar marker) {
        return marker == 0xfe || (marker >= 0xe1 && marker <= 0xef && marker != 0xee);
    };
    QByteArray out;
    bool any = false;
    qsizetype at = 2;  // after the start marker
    qsizetype copiedTo = 0;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xff) {
        qsizetype markerAt = at + 1;
        while (markerAt < jpeg.size() && uchar(jpeg[markerAt]) == 0xff)  // fill bytes
            ++markerAt;
        if (markerAt + 3 > jpeg.size())
            break;
        const uchar marker = uchar(jpeg[markerAt]);
        // The scan, and the markers without a length, end the walk: the rest is copied as sent.
        if (marker == 0xda || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9))
            break;
        const qsizetype end =
            markerAt + 1 + qFromBigEndian<quint16>(jpeg.constData() + markerAt + 1);
        if (end > jpeg.size())
            break;
        if (dropped(marker)) {
            if (!any)
                out.reserve(jpeg.size());
            any = true;
            out.append(jpeg.constData() + copiedTo, at - copiedTo);
            copiedTo = end;
        }
        at = end;
    }
    if (!any)
        return jpeg;
    out.append(jpeg.constData() + copiedTo, jpeg.size() - copiedTo);
    return out;
}

// The pixels alone, for what a format reads beside them despite the above: it would stay with
// the picture in the cache for as long as its tile shows.
QImage pixelsOnly(QImage picture) {
    picture.setColorSpace(QColorSpace());
    if (picture.textKeys().isEmpty())
        return picture;
    QImage bare(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                picture.format());
    bare.setColorTable(picture.colorTable());
    return bare.copy();
}

QByteArray withoutMetadata(const QByteArray& data) {
    if (data.startsWith(kPngSignature))
        return pngPixelChunks(data);
    if (data.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return jpegWithoutMetadata(data);
    return data;
}

}  // namespace

QImage decodePicture(const QByteArray& sent, QSize scaleTo, bool cover) {
    if (sent.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(withoutMetadata(sent));
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    if (!rasterFormat(reader.format()))
        return {};
    reader.setAllocationLimit(kPictureDecodeLimitMb);
    // The size comes from the header alone: a picture over the limits costs nothing more.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kPictureMaxSide ||
        size.height() > kPictureMaxSide || qint64(size.width()) * size.height() > kPictureMaxPixels)
        return {};
    QSize target = size;
    if (scaleTo.isValid() && !scaleTo.isEmpty()) {
        const QSize scaled =
            size.scaled(scaleTo, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        if (scaled.width() < size.width() && scaled.height() < size.height())
            target = scaled.expandedTo(QSize(1, 1));
    }
    // A format that can decode straight to the smaller size never holds the whole picture.
    if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage picture = reader.read();
    // Held to the limits whatever the header said.
    if (picture.isNull() || picture.width() > kPictureMaxSide ||
        picture.height() > kPictureMaxSide ||
        qint64(picture.width()) * picture.height() > kPictureMaxPixels)
        return {};
    if (picture.size() != target)
        picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pixelsOnly(std::move(picture));
}

}  // namespace vexaro
