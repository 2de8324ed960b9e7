#pragma once

// mpv as the anchor of the app's playback: the arguments a user would start it with on the same
// stream, with the app's own choices (no scripts, nor the built-in statistics and console ones,
// no hardware decoding, the cheap scalers; the quiet audio output where the machine has no
// sound). With "cplayer=v" it prints "first video frame after restart shown" at its first frame.

#include "media/media_devices.h"

#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vexaro::bench {

inline QString mpvPath() { return QStandardPaths::findExecutable(QStringLiteral("mpv")); }

inline constexpr char kMpvFirstFrame[] = "first video frame after restart shown";

inline QStringList mpvArguments(const QString& vo, const QRect& geometry, const QString& stream) {
    QStringList args = {"--no-config",
                        "--load-scripts=no",
                        "--ytdl=no",
                        "--osc=no",
                        "--load-stats-overlay=no",
                        "--load-osd-console=no",
                        "--load-auto-profiles=no",
                        "--hwdec=no",
                        "--no-border",
                        "--msg-level=all=warn,cplayer=v",
                        "--keep-open=no",
                        QStringLiteral("--geometry=%1x%2+%3+%4")
                            .arg(geometry.width())
                            .arg(geometry.height())
                            .arg(geometry.x())
                            .arg(geometry.y()),
                        "--vo=" + vo,
                        "--sws-scaler=fast-bilinear",
                        "--sws-fast=yes",
                        "--zimg-scaler=bilinear",
                        "--zimg-fast=yes",
                        "--scale=bilinear",
                        "--dscale=bilinear",
                        "--dither=no"};
    if (vo == QLatin1String("gpu"))
        args << "--gpu-sw=yes";
    if (media::audioOutputFor({}, media::presentMediaDevices()) == QLatin1String("null"))
        args << "--ao=null";
    args << stream;
    return args;
}

}  // namespace vexaro::bench
