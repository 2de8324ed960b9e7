#pragma once

// The state a player mirrors from the engine, and its creation settings.

#include "media/media_item.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace vexaro::media {

using Microseconds = std::chrono::microseconds;

struct PlayerConfiguration {
    qint64 bufferSize = 33554432;  // demuxer forward and back buffer, bytes
    QString videoOutput = QStringLiteral("null");
    QString logLevel = QStringLiteral("error");
    // Sent as the real User-Agent header of every stream request (empty: the engine's own).
    QString userAgent;
    // Empty: the engine picks; tests pass "null".
    QString audioOutput;
    // The certificates https streams are checked against (empty: the system's CA bundle).
    QString caFile;
    // An https stream's redirects that stay on https are followed before the engine opens it
    // (off: such a stream follows none).
    bool followSecureRedirects = true;

    // The shared live player of the contents hub differs only in its buffer.
    static PlayerConfiguration sharedLive() {
        PlayerConfiguration c;
        c.bufferSize = 67108864;
        return c;
    }
};

// The system's CA bundle, "" when none of the usual files exists.
QString systemCaBundle();

// The protocols the demuxer may open, in the order they are listed to it.
inline const QStringList& demuxerProtocols() {
    static const QStringList p = {"udp",  "rtp",  "tcp",   "tls",   "data",
                                  "file", "http", "https", "crypto"};
    return p;
}
// Those an https stream may use: no plain http and no bare datagrams. tcp stays: a new TLS
// connection (a segment on another host) opens its tcp under the same list; the playlist
// demuxers open no tcp: address of their own.
inline const QStringList& secureDemuxerProtocols() {
    static const QStringList p = {"tcp", "tls", "data", "file", "https", "crypto"};
    return p;
}

enum class PlaylistMode { none, single, loop };

struct Track {
    QString id = QStringLiteral("auto");  // "auto", "no", or the engine's track number
    QString title;
    QString language;
    bool image = false;
    bool albumart = false;
    QString codec;
    QString decoder;
    std::optional<int> w, h;
    std::optional<int> channelscount;
    QString channels;
    std::optional<int> samplerate;
    std::optional<double> fps;
    std::optional<int> bitrate;
    std::optional<int> rotate;
    std::optional<double> par;
    QString audiochannels;

    static Track autoTrack() { return Track{}; }
    static Track noTrack() {
        Track t;
        t.id = QStringLiteral("no");
        return t;
    }
    // Tracks of one kind are the same track when their ids are.
    bool operator==(const Track& other) const { return id == other.id; }
};

struct Tracks {
    QList<Track> video{Track::autoTrack(), Track::noTrack()};
    QList<Track> audio{Track::autoTrack(), Track::noTrack()};
    QList<Track> subtitle{Track::autoTrack(), Track::noTrack()};
    bool operator==(const Tracks&) const = default;
};

struct CurrentTracks {
    Track video, audio, subtitle;
    bool operator==(const CurrentTracks&) const = default;
};

struct AudioParams {
    QString format;
    std::optional<int> sampleRate;
    QString channels;
    std::optional<int> channelCount;
    QString hrChannels;
    bool operator==(const AudioParams&) const = default;
};

struct VideoParams {
    QString pixelformat, hwPixelformat;
    std::optional<int> w, h, dw, dh;
    std::optional<double> aspect, par;
    QString colormatrix, colorlevels, primaries, gamma;
    std::optional<double> sigPeak;
    QString light, chromaLocation;
    std::optional<int> rotate;
    QString stereoIn;
    std::optional<int> averageBpp;
    QString alpha;
    bool operator==(const VideoParams&) const = default;
};

struct AudioDevice {
    QString name = QStringLiteral("auto");
    QString description;
    bool operator==(const AudioDevice&) const = default;
};

struct PlaylistState {
    QList<MediaItem> medias;
    int index = 0;
    bool operator==(const PlaylistState&) const = default;
};

struct PlayerState {
    PlaylistState playlist;
    bool playing = false;
    bool completed = false;
    Microseconds position{0};
    Microseconds duration{0};
    double volume = 100;
    double rate = 1;
    double pitch = 1;
    bool buffering = false;
    Microseconds buffer{0};
    PlaylistMode playlistMode = PlaylistMode::none;
    AudioParams audioParams;
    VideoParams videoParams;
    std::optional<double> audioBitrate;
    AudioDevice audioDevice;
    QList<AudioDevice> audioDevices{AudioDevice{}};
    CurrentTracks track;
    Tracks tracks;
    std::optional<int> width, height;  // picture size after rotation
    QString subtitle[2];               // primary and secondary line
};

}  // namespace vexaro::media
