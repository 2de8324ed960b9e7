/*
 * Applies the choices the bar offers: audio and subtitle tracks from the track picker, and the
 * drawer's speed, picture-in-picture corner, size and aspect, plus switching picture-in-picture on
 * and off. Each choice updates a ControlBar field (m_rate, m_pipAlignment, m_pipSize,
 * m_aspectIndex, m_isPip). It then pushes the value to the player, storage or window through
 * m_services and calls rebuild. openDrawer seeds the drawer from those same fields, so they must
 * be current before it shows. Most choices close the drawer afterwards, while chooseSize leaves it
 * open and seeds it again.
 */
#include "views/widgets/player/control_bar.h"

#include "views/widgets/player/playback_drawer.h"

// The choices the bar offers: audio and subtitle tracks, and the drawer's speed, picture-in-picture
// corner and size and aspect; entering and leaving picture-in-picture.

namespace vexaro {

void ControlBar::setSubtitle() {
    if (!m_player)
        return;
    // One state snapshot, so the offered list and the current track come from the same moment.
    const media::PlayerState s = m_player->state();
    m_services.pickTrack(this, TrackKind::subtitle, s.tracks.subtitle, s.track.subtitle,
                         [self = QPointer<ControlBar>(this)](const media::Track& track) {
                             // The picker can answer after the bar or its player is gone; the
                             // QPointer check turns such a late answer into a no-op.
                             if (!self || !self->m_player)
                                 return;
                             self->m_player->setSubtitleTrack(track);
                             // The subtitle path rebuilds after switching; the audio path in
                             // setAutioTrack does not.
                             self->rebuild();
                         });
}

void ControlBar::setAutioTrack() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    m_services.pickTrack(this, TrackKind::audio, s.tracks.audio, s.track.audio,
                         [self = QPointer<ControlBar>(this)](const media::Track& track) {
                             // Same late-answer guard as setSubtitle: a destroyed bar or a cleared
                             // player drops the choice.
                             if (self && self->m_player)
                                 self->m_player->setAudioTrack(track);
                         });
}

void ControlBar::openDrawer() {
    // Seeds the drawer so its selected rows match the bar, e.g. m_rate 1.0 marks the x1.0 row.
    m_drawer->setValues(m_rate, m_pipAlignment, m_pipSize, m_aspectIndex);
    m_drawerBarrier->show();
    m_drawer->show();
    // Raising the barrier first and the drawer second keeps the drawer on top, so clicks on it
    // reach its rows and clicks beside it hit the barrier.
    m_drawerBarrier->raise();
    m_drawer->raise();
}

void ControlBar::closeDrawer() {
    m_drawer->hide();
    m_drawerBarrier->hide();
}

// False when no drawer exists, so callers need no null check of their own.
bool ControlBar::drawerOpen() const { return m_drawer && !m_drawer->isHidden(); }

void ControlBar::chooseSpeed(double rate) {
    // Choosing the current rate again skips the player and the rebuild but still closes the
    // drawer.
    if (rate != m_rate) {
        if (m_player)
            m_player->setRate(rate);
        m_rate = rate;
        rebuild();
    }
    closeDrawer();
}

void ControlBar::chooseCorner(int corner) {
    // Accepts only 0 to 3, the drawer's four corner rows; out-of-range or unchanged values just
    // close the drawer.
    if (corner >= 0 && corner <= 3 && corner != m_pipAlignment) {
        // The corner is stored as text, e.g. corner 2 is saved as "2".
        m_services.saveCoreData(QStringLiteral("pip-position"), QString::number(corner));
        m_pipAlignment = static_cast<PlayerWindow::Corner>(corner);
        rebuild();
    }
    closeDrawer();
}

void ControlBar::chooseSize(double size) {
    // Runs on each settled slider step and keeps the drawer open; the size is saved with one
    // decimal, e.g. 350 becomes "350.0".
    m_pipSize = size;
    m_services.saveCoreData(QStringLiteral("pip-size"), QString::number(size, 'f', 1));
    // Seeding again refreshes the size heading; the drawer's m_setting guard keeps this from
    // emitting sizeChanged a second time.
    m_drawer->setValues(m_rate, m_pipAlignment, m_pipSize, m_aspectIndex);
    rebuild();
}

// Index 1 gives 1080x800, and every other index gives 1280x720.
QSize ControlBar::aspectSize(int aspectIndex) { return aspectIndex == 1 ? QSize(1080, 800) : QSize(1280, 720); }

void ControlBar::chooseAspect(int aspectIndex) {
    // Only indexes 0 and 1 are taken, and only when they differ from the current one.
    if (aspectIndex != m_aspectIndex && (aspectIndex == 0 || aspectIndex == 1)) {
        m_aspectIndex = aspectIndex;
        rebuild();
        // The window service resizes the window after the bar has rebuilt.
        m_services.window->setSizeCentered(this, aspectSize(aspectIndex));
    }
    closeDrawer();
}

void ControlBar::setPictureMode(bool pip) {
    m_isPip = pip;
    // The drawer is closed in both directions, before the window changes.
    closeDrawer();
    if (pip)
        m_services.window->enterPictureInPicture(this, m_pipAlignment);
    else
        m_services.window->leavePictureInPicture(this);
    rebuild();
    // The host callback is copied and called last, after the window has switched and the bar
    // rebuilt.
    if (const auto pictureMode = m_callbacks.onPictureMode)
        pictureMode(pip);
}

}  // namespace vexaro
