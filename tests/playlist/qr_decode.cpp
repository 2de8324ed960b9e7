/*
 * Runs zbarimg on a QR image. decodeQr converts it to RGB32, optionally inverts it, pads it with
 * white, saves it as a PNG in a temporary directory and returns the decoder's trimmed output.
 * haveQrDecoder tells whether zbarimg is on the PATH.
 */
#include "playlist/qr_decode.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace vexaro::testing {

bool haveQrDecoder() { return !QStandardPaths::findExecutable("zbarimg").isEmpty(); }

QString decodeQr(const QImage& picture, bool invert) {
    QImage code = picture.convertToFormat(QImage::Format_RGB32);
    if (invert)
        code.invertPixels();
    // 40 pixels on each side, so a 100x100 code becomes a 180x180 image with a white border.
    const int margin = 40;
    QImage padded(code.width() + 2 * margin, code.height() + 2 * margin, QImage::Format_RGB32);
    padded.fill(Qt::white);
    {
        QPainter painter(&padded);
        painter.drawImage(margin, margin, code);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("code.png");
    if (!padded.save(path))
        return {};
    // For looking at a code that does not decode.
    if (const QString keep = qEnvironmentVariable("QR_DEBUG_DIR"); !keep.isEmpty())
        padded.save(keep + QStringLiteral("/code-%1.png").arg(qHash(path) ^ quintptr(&padded)));
    QProcess zbar;
    zbar.start("zbarimg", {"--raw", "-q", "-Sdisable", "-Sqrcode.enable", path});
    // If zbarimg does not start or has not exited after 30 seconds, the result is empty.
    if (!zbar.waitForFinished(30000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

}  // namespace vexaro::testing
