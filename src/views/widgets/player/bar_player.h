#pragma once

// What a control bar needs of its media player: the mirrored state, the two streams it listens
// to and the commands its buttons and keys issue. The bars talk to this and not to
// media::Player directly so that the status machine can be driven by a scripted player.

#include "media/player_state.h"

#include <QObject>
#include <QPointer>

namespace vexaro::media {
class Player;
}

namespace vexaro {

class BarPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual media::PlayerState state() const = 0;
    // Bars over the same engine handle share one key (a full-screen page's bar and the host's).
    virtual const void* key() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playOrPause() = 0;
    virtual void setVolume(double volume) = 0;
    virtual void seek(media::Microseconds position) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setPlaylistMode(media::PlaylistMode mode) = 0;
    virtual void setAudioTrack(const media::Track& track) = 0;
    virtual void setSubtitleTrack(const media::Track& track) = 0;

    // The ten-second steps of the keys and the buttons.
    void seekForward();
    void seekPreview();

signals:
    // Delivered only on a change, as the engine's streams are.
    void completedChanged(bool completed);
    void bufferingChanged(bool buffering);
};

// The bar side of a media::Player. The player stays the host's; a gone player reads as a
// default state and takes no commands.
class MediaBarPlayer : public BarPlayer {
    Q_OBJECT

public:
    explicit MediaBarPlayer(media::Player* player, QObject* parent = nullptr);

    media::Player* player() const;

    media::PlayerState state() const override;
    const void* key() const override;
    void play() override;
    void pause() override;
    void playOrPause() override;
    void setVolume(double volume) override;
    void seek(media::Microseconds position) override;
    void setRate(double rate) override;
    void setPlaylistMode(media::PlaylistMode mode) override;
    void setAudioTrack(const media::Track& track) override;
    void setSubtitleTrack(const media::Track& track) override;

private:
    QPointer<media::Player> m_player;
    const void* m_key = nullptr;
};

}  // namespace vexaro
