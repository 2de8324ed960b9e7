/*
 * Reads engine property maps, keyed as the engine names them, into the player's Track, VideoParams
 * and AudioParams types, and converts engine seconds to microseconds. A missing key gives empty
 * text through text(), or an empty optional through optInt and optDouble, so a value the engine
 * never reported stays distinct from a reported zero. Each converter reads one key per field and
 * keeps no state.
 */
#include "media/player_property_values.h"

#include <cmath>

namespace vexaro::media {

Microseconds secondsToMicros(double seconds) {
    // Truncates toward zero rather than rounding: 1.2345678 s gives 1234567.8, which becomes
    // 1234567 µs.
    return Microseconds(static_cast<qint64>(std::trunc(seconds * 1e6)));
}

namespace {

std::optional<int> optInt(const QVariantMap& m, const char* key) {
    // QVariantMap::value gives an invalid QVariant for a missing key, which is what marks the
    // value absent; a present value that cannot convert still yields 0.
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

std::optional<double> optDouble(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toDouble();
}

}  // namespace

QString text(const QVariantMap& m, const char* key) {
    // A missing key gives an invalid QVariant, whose toString() is empty, so absence and an empty
    // value read alike.
    return m.value(QString::fromLatin1(key)).toString();
}

Track trackFrom(const QVariantMap& m) {
    Track t;
    // The engine's number is rendered as decimal text; a missing id becomes "0", not Track's
    // default "auto".
    t.id = QString::number(m.value(QStringLiteral("id")).toLongLong());
    t.title = text(m, "title");
    t.language = text(m, "lang");
    // A missing flag reads as false.
    t.image = m.value(QStringLiteral("image")).toBool();
    t.albumart = m.value(QStringLiteral("albumart")).toBool();
    t.codec = text(m, "codec");
    t.decoder = text(m, "decoder-desc");
    // Track sizes come from the demuxer's keys ("demux-*"), not from the decoded output that
    // VideoParams describes.
    t.w = optInt(m, "demux-w");
    t.h = optInt(m, "demux-h");
    t.channelscount = optInt(m, "demux-channel-count");
    t.channels = text(m, "demux-channels");
    t.samplerate = optInt(m, "demux-samplerate");
    t.fps = optDouble(m, "demux-fps");
    t.bitrate = optInt(m, "demux-bitrate");
    t.rotate = optInt(m, "demux-rotation");
    t.par = optDouble(m, "demux-par");
    t.audiochannels = text(m, "audio-channels");
    return t;
}

VideoParams videoParamsFrom(const QVariantMap& m) {
    VideoParams p;
    p.pixelformat = text(m, "pixelformat");
    p.hwPixelformat = text(m, "hw-pixelformat");
    p.w = optInt(m, "w");
    p.h = optInt(m, "h");
    // dw and dh are separate keys from w and h, so each pair may be set while the other is absent.
    p.dw = optInt(m, "dw");
    p.dh = optInt(m, "dh");
    p.aspect = optDouble(m, "aspect");
    p.par = optDouble(m, "par");
    p.colormatrix = text(m, "colormatrix");
    p.colorlevels = text(m, "colorlevels");
    p.primaries = text(m, "primaries");
    p.gamma = text(m, "gamma");
    p.sigPeak = optDouble(m, "sig-peak");
    p.light = text(m, "light");
    p.chromaLocation = text(m, "chroma-location");
    p.rotate = optInt(m, "rotate");
    p.stereoIn = text(m, "stereo-in");
    p.averageBpp = optInt(m, "average-bpp");
    p.alpha = text(m, "alpha");
    return p;
}

AudioParams audioParamsFrom(const QVariantMap& m) {
    AudioParams p;
    p.format = text(m, "format");
    // AudioParams uses "samplerate" and "channel-count", unlike the "demux-" keys that Track
    // reads.
    p.sampleRate = optInt(m, "samplerate");
    p.channels = text(m, "channels");
    p.channelCount = optInt(m, "channel-count");
    p.hrChannels = text(m, "hr-channels");
    return p;
}

}  // namespace vexaro::media
