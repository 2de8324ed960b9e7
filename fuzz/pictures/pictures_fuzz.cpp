// Any bytes as a fetched picture, decoded as the picture loader decodes them, unscaled and
// scaled to a tile: decoding must never crash, and a picture it gives keeps within the loader's
// side limit and, when scaled, within the tile. Thin on purpose: only `decode` below names the
// decoder, so the target follows it wherever it moves.
#include "shared/widgets/picture_loader.h"

#include <QCoreApplication>

#include <cstdlib>

using namespace vexaro;

namespace {

QImage decode(const QByteArray& bytes, const PictureLimits& limits) { return PictureLoader::decode(bytes, limits); }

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
    PictureLimits plain;
    const QImage whole = decode(bytes, plain);
    if (!whole.isNull() && (whole.width() > PictureLoader::kMaxSide || whole.height() > PictureLoader::kMaxSide))
        std::abort();
    PictureLimits tile;
    tile.scaleTo = QSize(64, 48);
    const QImage scaled = decode(bytes, tile);
    if (!scaled.isNull() && scaled.width() > 64 || scaled.height() > 48)
        std::abort();
    return 0;
}
