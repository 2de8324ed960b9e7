/*
 * Implements the ten-second steps shared by every BarPlayer, and the adapter that passes a bar's
 * commands on to a media::Player. MediaBarPlayer holds the player through a QPointer, so once the
 * player is destroyed each command does nothing and state() returns a default PlayerState. Its key
 * is read once, at construction, and stays the same afterwards.
 */
#include "views/widgets/player/bar_player.h"

#include "media/player.h"
#include "repositories/player/player_repository.h"

namespace vexaro {

void BarPlayer::seekForward() {
    const media::PlayerState s = state();
    // The target comes from PlayerRepository; only the forward step is given the duration as well
    // as the position.
    seek(PlayerRepository::seekForwardTarget(s.position, s.duration));
}

void BarPlayer::seekPreview() { seek(PlayerRepository::seekPreviewTarget(state().position)); }

MediaBarPlayer::MediaBarPlayer(media::Player* player, QObject* parent)
    : BarPlayer(parent), m_player(player), m_key(player ? player->handleKey() : nullptr) {
    if (!player)
        return;
    // Signal-to-signal connections: the engine's changes reach the bar's listeners unchanged.
    connect(player, &media::Player::completedChanged, this, &BarPlayer::completedChanged);
    connect(player, &media::Player::bufferingChanged, this, &BarPlayer::bufferingChanged);
}

media::Player* MediaBarPlayer::player() const { return m_player.data(); }

media::PlayerState MediaBarPlayer::state() const {
    return m_player ? m_player->state() : media::PlayerState{};
}

const void* MediaBarPlayer::key() const { return m_key; }

void MediaBarPlayer::play() {
    if (m_player)
        m_player->play();
}

void MediaBarPlayer::pause() {
    if (m_player)
        m_player->pause();
}

void MediaBarPlayer::playOrPause() {
    if (m_player)
        m_player->playOrPause();
}

void MediaBarPlayer::setVolume(double volume) {
    if (m_player)
        m_player->setVolume(volume);
}

void MediaBarPlayer::seek(media::Microseconds position) {
    if (m_player)
        m_player->seek(position);
}

void MediaBarPlayer::setRate(double rate) {
    if (m_player)
        m_player->setRate(rate);
}

void MediaBarPlayer::setPlaylistMode(media::PlaylistMode mode) {
    if (m_player)
        m_player->setPlaylistMode(mode);
}

void MediaBarPlayer::setAudioTrack(const media::Track& track) {
    if (m_player)
        m_player->setAudioTrack(track);
}

void MediaBarPlayer::setSubtitleTrack(const media::Track& track) {
    if (m_player)
        m_player->setSubtitleTrack(track);
}

}  // namespace vexaro
