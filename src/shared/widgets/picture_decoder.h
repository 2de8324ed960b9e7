#pragma once

// Decoding of one network picture within fixed limits: raster formats only, neither side above
// kPictureMaxSide, at most kPictureMaxPixels in all (a few KB of PNG or GIF can describe a picture
// whose full decoding takes seconds and hundreds of MB), and no more decoder memory than
// kPictureDecodeLimitMb. Only pixels are read and kept: a PNG's text, colour profile and other
// ancillary chunks (a few KB of compressed text inflate to hundreds of MB) and a JPEG's comments
// and application segments are dropped before the format's reader sees them, and the picture
// given holds neither text nor colour profile. Safe on any thread; the loader runs it on a worker
// of its own.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace vexaro {

inline constexpr int kPictureMaxSide = 8192;
inline constexpr qint64 kPictureMaxPixels = qint64(4096) * 4096;
inline constexpr int kPictureDecodeLimitMb = 64;

// The picture in `data`, scaled down to fit `scaleTo` (to cover it with `cover`) when that is
// smaller, the aspect kept; an invalid or empty `scaleTo` keeps the size sent. Null when the data
// is no raster picture within the limits.
QImage decodePicture(const QByteArray& data, QSize scaleTo = {}, bool cover = false);

}  // namespace vexaro
