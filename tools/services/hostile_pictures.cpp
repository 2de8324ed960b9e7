#include "hostile_pictures.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace vexaro::services {

using loopback::HttpResponse;

namespace {

void appendChunk(QByteArray& png, const char type[4], const QByteArray& data) {
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(length, 4);
    QByteArray typed(type, 4);
    typed += data;
    png += typed;
    char crc[4];
    qToBigEndian<quint32>(
        quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
        crc);
    png.append(crc, 4);
}

// An all-zero RGBA PNG of width × height with `extra` (type and data of each) ahead of its pixels.
QByteArray makeZeroPngWith(int width, int height,
                           const QList<QPair<QByteArray, QByteArray>>& extra) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 6;  // RGBA
    // The rows (a filter byte, then four zero bytes a pixel) are deflated one at a time, so the
    // 256 MiB of pixels never exist here.
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    const std::vector<Bytef> row(size_t(width) * 4 + 1, 0);
    QByteArray idat;
    std::vector<Bytef> out(64 * 1024);
    for (int y = 0; y < height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()),
                        qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    for (const auto& [type, data] : extra)
        appendChunk(png, type.constData(), data);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray makeZeroPng(int width, int height) { return makeZeroPngWith(width, height, {}); }

QByteArray deflated(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()),
              Z_BEST_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

QByteArray be32(quint32 value) {
    char bytes[4];
    qToBigEndian<quint32>(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray makeTextBombPng(int chunks) {
    // Each chunk the same 7 MiB of text, deflated once; a keyword of its own keeps every one.
    static const QByteArray text = deflated(QByteArray(kTextBombChunkText, 'a'));
    QList<QPair<QByteArray, QByteArray>> extra;
    for (int i = 0; i < chunks; ++i)
        extra.append({"zTXt", "Comment " + QByteArray::number(i) + QByteArray("\0\0", 2) + text});
    return makeZeroPngWith(64, 64, extra);
}

QByteArray makeProfileBombPng() {
    // A header as a colour profile's, claiming all the bytes that follow (zeros), which libpng
    // inflates whole before it looks at the profile's tags.
    QByteArray profile(kProfileBombSize, '\0');
    profile.replace(0, 4, be32(quint32(kProfileBombSize)));
    profile.replace(8, 4, be32(0x04300000));  // version 4.3
    profile.replace(12, 12, "mntrRGB XYZ ");
    profile.replace(36, 4, "acsp");
    // The D50 white point, as every profile names it.
    profile.replace(68, 12, be32(0xf6d6) + be32(0x10000) + be32(0xd32d));
    profile.replace(128, 4, be32(1));  // one tag, out of the profile's bounds
    profile.replace(132, 12, QByteArray("desc") + be32(quint32(kProfileBombSize)) + be32(64));
    return makeZeroPngWith(64, 64, {{"iCCP", QByteArray("Profile\0\0", 9) + deflated(profile)}});
}

QByteArray makeCommentedJpeg(int comments) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // Comment segments right after the start marker, each "keyN: " and then text to its most.
    QByteArray segments;
    for (int i = 0; i < comments; ++i) {
        QByteArray comment = "key" + QByteArray::number(i) + ": ";
        comment += QByteArray(65533 - comment.size(), 'c');
        segments += QByteArray("\xff\xfe", 2);
        segments += char((comment.size() + 2) >> 8);
        segments += char((comment.size() + 2) & 0xff);
        segments += comment;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// GIF's LZW over `count` pixels of colour 0, as giflib writes it: for one colour the table is a
// chain of ever longer runs, so each code covers one pixel more than the one before.
QByteArray lzwZeros(qint64 count) {
    constexpr int kMinCodeSize = 2, kClear = 1 << kMinCodeSize, kEnd = kClear + 1, kMaxCode = 4095;
    QByteArray out;
    quint32 bits = 0;
    int bitCount = 0;
    int width = kMinCodeSize + 1, limit = 1 << width, next = kEnd + 1;
    auto put = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            out.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
        if (next >= limit && code <= kMaxCode)
            limit = 1 << ++width;
    };
    auto reset = [&] {
        next = kEnd + 1;
        width = kMinCodeSize + 1;
        limit = 1 << width;
    };
    put(kClear);
    // `successor` of the current code: the run one pixel longer, when the table has it.
    std::vector<int> successor(kMaxCode + 1, -1);
    int current = 0;
    for (qint64 i = 1; i < count; ++i) {
        if (successor[size_t(current)] >= 0) {
            current = successor[size_t(current)];
            continue;
        }
        put(current);
        if (next >= kMaxCode) {
            put(kClear);
            reset();
            std::fill(successor.begin(), successor.end(), -1);
        } else {
            successor[size_t(current)] = next++;
        }
        current = 0;
    }
    put(current);
    put(kEnd);
    if (bitCount > 0)
        out.append(char(bits & 0xff));
    return out;
}

QByteArray makeFlatGif(int width, int height) {
    QByteArray gif("GIF89a");
    auto le16 = [&gif](int v) {
        gif.append(char(v & 0xff));
        gif.append(char((v >> 8) & 0xff));
    };
    le16(width);
    le16(height);
    gif.append(char(0x91));  // a global table of 4 colours, 2 bits of colour resolution
    gif.append('\0');
    gif.append('\0');
    gif.append(QByteArray::fromHex("203040ffffff000000000000"));
    gif.append(',');
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    gif.append('\0');
    gif.append(char(2));  // LZW minimum code size
    const QByteArray data = lzwZeros(qint64(width) * height);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

template <typename Make>
QByteArray madeOnce(QHash<QPair<int, int>, QByteArray>& made, int width, int height, Make make) {
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    auto it = made.find({width, height});
    if (it == made.end())
        it = made.insert({width, height}, make(width, height));
    return *it;
}

int lastDigit(const QString& id) {
    return !id.isEmpty() && id.back().isDigit() ? id.back().digitValue() : 0;
}

}  // namespace

QByteArray zeroPng(int width, int height) {
    static QHash<QPair<int, int>, QByteArray> made;
    return madeOnce(made, width, height, makeZeroPng);
}

QByteArray textBombPng(int chunks) {
    static QHash<QPair<int, int>, QByteArray> made;
    return madeOnce(made, chunks, 0, [](int n, int) { return makeTextBombPng(n); });
}

QByteArray profileBombPng() {
    static QHash<QPair<int, int>, QByteArray> made;
    return madeOnce(made, 0, 0, [](int, int) { return makeProfileBombPng(); });
}

QByteArray commentedJpeg(int comments) {
    static QHash<QPair<int, int>, QByteArray> made;
    return madeOnce(made, comments, 0, [](int n, int) { return makeCommentedJpeg(n); });
}

QByteArray flatGif(int width, int height) {
    static QHash<QPair<int, int>, QByteArray> made;
    return madeOnce(made, width, height, makeFlatGif);
}

HttpResponse hugePicture(const QString& id) {
    if (lastDigit(id) % 2 == 0)
        return HttpResponse::text(zeroPng(8192, 8192), "image/png");
    return HttpResponse::text(flatGif(4096, 4096), "image/gif");
}

HttpResponse metadataPicture(const QString& id) {
    switch (lastDigit(id) % 3) {
    case 0: return HttpResponse::text(textBombPng(40), "image/png");
    case 1: return HttpResponse::text(profileBombPng(), "image/png");
    default: return HttpResponse::text(commentedJpeg(60), "image/jpeg");
    }
}

int pictureRedirects(const QString& id) { return lastDigit(id) % 5 + 1; }

QString redirectHopPath(const QString& kind, const QString& id, int hop) {
    return QStringLiteral("/redirect/%1/%2/%3.png").arg(hop).arg(kind, id);
}

HttpResponse redirectToHop(const QString& kind, const QString& id, int hop) {
    return HttpResponse::text("", "text/plain", 302)
        .withHeader("Location", redirectHopPath(kind, id, hop).toUtf8());
}

bool parseRedirectHop(const QStringList& segments, int* hop, QString* kind, QString* id) {
    if (segments.size() != 4 || segments[0] != QLatin1String("redirect") ||
        !segments[3].endsWith(QLatin1String(".png")))
        return false;
    bool ok = false;
    *hop = segments[1].toInt(&ok);
    *kind = segments[2];
    *id = segments[3].chopped(4);
    return ok && *hop >= 1 && *hop <= 5;
}

}  // namespace vexaro::services
