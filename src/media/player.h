#pragma once

// A media player over one libmpv handle.
//
// Threading: a Player lives on the GUI thread. Its operations run on the process-wide operation
// worker (OperationQueue) in the order they are called, each after the player is ready and any
// render-surface attachment made on the worker has ended; they return at once with a future of
// the outcome. The
// engine's events are taken on a thread of the player's own and handled on the GUI thread one
// at a time, in order: what arrived since the last wake-up is handled in one batch, so a stream
// costs the GUI thread one wake-up per batch, not one per event. The GUI thread never makes a
// blocking libmpv call.

#include "media/media_item.h"
#include "media/media_status.h"
#include "media/player_state.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

struct mpv_handle;

namespace vexaro::media {

struct MediaEvent;
struct PlayerCore;

class Player : public QObject {
    Q_OBJECT

public:
    // Creation runs in the background; every operation waits for it. Call startMediaEngine()
    // or startMediaEngineInBackground() first (creation waits for a load in progress): without
    // libmpv every operation fails.
    explicit Player(PlayerConfiguration configuration = {}, QObject* parent = nullptr);
    ~Player() override;

    QFuture<MediaStatus> open(const MediaItem& item);
    QFuture<MediaStatus> play();
    QFuture<MediaStatus> pause();
    QFuture<MediaStatus> playOrPause();
    QFuture<MediaStatus> seek(Microseconds position);
    QFuture<MediaStatus> setVolume(double volume);
    QFuture<MediaStatus> setRate(double rate);  // rate > 0
    QFuture<MediaStatus> setAudioTrack(const Track& track);
    QFuture<MediaStatus> setSubtitleTrack(const Track& track);
    QFuture<MediaStatus> setPlaylistMode(PlaylistMode mode);
    // Ends the player; every later operation fails. The engine handle is destroyed 5 s later.
    QFuture<MediaStatus> dispose();

    // Reads an engine property as text, in turn with the operations (inspection and tests).
    QFuture<QString> propertyText(const QString& name);

    // The state as last handled on the GUI thread.
    PlayerState state() const;
    bool isDisposed() const;
    const PlayerConfiguration& configuration() const { return m_configuration; }
    // Creation properties the installed engine refused (unknown names on older libmpv).
    QStringList skippedProperties() const;

    // Attaches a render surface. Operations issued after this call wait until it has ended.
    // `create` runs on the operation worker with the engine handle once the engine has h264;
    // on success the engine's video output is switched to "libmpv".
    QFuture<MediaStatus> attachRenderer(std::function<MediaStatus(mpv_handle*)> create);
    // The same for a surface made on the GUI thread (OpenGL): `create` runs there, and the
    // operations issued after this call do not wait for it. A stream opened meanwhile loads and
    // is probed; the engine picks its tracks once the attachment has ended, so its video goes
    // to the new surface.
    QFuture<MediaStatus> attachRendererOnGuiThread(std::function<MediaStatus(mpv_handle*)> create);
    // The same with `create` run on the operation worker after the operations issued meanwhile
    // (a software surface): an open issued right after this call loads its stream while the
    // surface is made.
    QFuture<MediaStatus> attachRendererDeferred(std::function<MediaStatus(mpv_handle*)> create);
    // Hardware decoding ("hwdec" auto) for the surfaces attached from now on; on by default.
    static void setHardwareDecoding(bool on);
    static bool hardwareDecoding();

    // A key that identifies the engine handle: surfaces are shared per handle.
    const void* handleKey() const { return m_core.get(); }

signals:
    void ready();
    void playlistChanged(const vexaro::media::PlaylistState& playlist);
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void positionChanged(std::chrono::microseconds position);
    void durationChanged(std::chrono::microseconds duration);
    void volumeChanged(double volume);
    void rateChanged(double rate);
    void pitchChanged(double pitch);
    void bufferingChanged(bool buffering);
    void bufferChanged(std::chrono::microseconds buffer);
    void playlistModeChanged(vexaro::media::PlaylistMode mode);
    void audioParamsChanged(const vexaro::media::AudioParams& params);
    void videoParamsChanged(const vexaro::media::VideoParams& params);
    void audioBitrateChanged(std::optional<double> bitrate);
    void audioDeviceChanged(const vexaro::media::AudioDevice& device);
    void audioDevicesChanged(const QList<vexaro::media::AudioDevice>& devices);
    void trackChanged(const vexaro::media::CurrentTracks& track);
    void tracksChanged(const vexaro::media::Tracks& tracks);
    void widthChanged(std::optional<int> width);
    void heightChanged(std::optional<int> height);
    void subtitleChanged(const QStringList& lines);
    // The engine has the opened stream's first picture (or its picture after a seek) for the
    // video output: from here on the frames it draws are this stream's.
    void pictureStarted();
    // Engine messages. They carry stream URLs with credentials: never print them.
    void logMessage(const QString& prefix, const QString& level, const QString& text);
    void error(const QString& message);
    // Render surfaces must free their engine render contexts now (GUI thread, synchronous).
    void surfaceReleaseRequested();
    void disposed();

private:
    friend struct PlayerCore;
    QFuture<MediaStatus> enqueue(std::function<MediaStatus(PlayerCore&)> body);
    QFuture<MediaStatus> attachLater(std::function<MediaStatus(mpv_handle*)> create,
                                     bool onGuiThread);
    void drainEvents();
    // Applies one event to the state; true when the player became ready with it.
    bool handleEvent(const MediaEvent& event);
    void creationFinished();
    void publish();

    PlayerConfiguration m_configuration;
    std::shared_ptr<PlayerCore> m_core;
    PlayerState m_published;
    bool m_creationFinished = false;
    bool m_sawIdle = false;
    bool m_streamsClosed = false;
};

}  // namespace vexaro::media

Q_DECLARE_METATYPE(std::chrono::microseconds)
