#pragma once

#include <QImage>
#include <QString>

namespace vexaro::testing {

// Whether the QR decoder (zbarimg) can be run.
bool haveQrDecoder();

// What zbarimg reads in `picture` ("" when it finds no code). `invert` first turns a light code
// on a dark ground into a dark one on white. A white quiet zone is added around it.
QString decodeQr(const QImage& picture, bool invert = false);

}  // namespace vexaro::testing
