// Any bytes as a fetched picture, decoded as the picture loader decodes them, unscaled and
// scaled to a tile: decoding must never crash, and a picture it gives keeps within the loader's
// side limit and, when scaled, within the tile, and holds its pixels alone (no text). Thin on purpose: only `decode` below names the
// decoder, so the target follows it wherever it moves.
#include "shared/widgets/picture_decoder.h"

#include <QCoreApplication>

#include <cstdlib>

using namespace vexaro;

namespace {

QImage decode(const QByteArray& bytes, QSize scaleTo) { return decodePicture(bytes, scaleTo); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plugins (GIF, JPEG, WebP) are found through the application. The
    // decoders' complaints about each broken input would drown libFuzzer's own lines.
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage whole = decode(bytes, QSize());
    if (!whole.isNull() && (whole.width() > kPictureMaxSide || whole.height() > kPictureMaxSide ||
                            qint64(whole.width()) * whole.height() > kPictureMaxPixels))
        std::abort();
    const QImage scaled = decode(bytes, QSize(64, 48));
    if (!scaled.isNull() && (scaled.width() > 64 || scaled.height() > 48))
        std::abort();
    if (!whole.textKeys().isEmpty() || !scaled.textKeys().isEmpty())
        std::abort();
    return 0;
}
