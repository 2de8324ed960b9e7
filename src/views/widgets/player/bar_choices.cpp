/*
 * Holds the control bar's playback choices and carries them out. The track pickers go through the
 * services' pickTrack, and the settings drawer's four signals land in the choose methods. Those
 * apply the value to the player or the window, store the picture-in-picture corner and size
 * through saveCoreData, emit changed and, except for the size, close the drawer. The barrier is an
 * empty child of the bar whose press closes the drawer. openDrawer seeds the drawer from the kept
 * values every time. layout places both widgets and must follow the bar's size.
 */
#include "views/widgets/player/bar_choices.h"

#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/playback_drawer.h"

#include <QEvent>
#include <QWidget>

namespace vexaro {

BarChoices::BarChoices(QWidget* bar, BarPlayer* player, const ControlBarServices& services)
    : QObject(bar),
      m_bar(bar),
      m_player(player),
      m_pickTrack(services.pickTrack),
      m_saveCoreData(services.saveCoreData),
      m_window(services.window) {
    m_pipSize = services.pictureSize();
    // Stored position code to corner: 1 top right, 2 top left, 3 bottom left, and 0 or any other
    // value bottom right.
    switch (services.picturePosition()) {
    case 1: m_pipAlignment = PlayerWindow::topRight; break;
    case 2: m_pipAlignment = PlayerWindow::topLeft; break;
    case 3: m_pipAlignment = PlayerWindow::bottomLeft; break;
    default: m_pipAlignment = PlayerWindow::bottomRight; break;
    }

    // Hidden until the drawer opens; the event filter sees its presses, so a click beside the
    // drawer reaches no control under it.
    m_barrier = new QWidget(bar);
    m_barrier->installEventFilter(this);
    m_barrier->hide();
    m_drawer = new PlaybackDrawer(bar);
    m_drawer->hide();
    // Every drawer choice comes back through these slots, which keep the value here and not in the
    // drawer.
    connect(m_drawer, &PlaybackDrawer::speedChosen, this, &BarChoices::chooseSpeed);
    connect(m_drawer, &PlaybackDrawer::cornerChosen, this, &BarChoices::chooseCorner);
    connect(m_drawer, &PlaybackDrawer::sizeChanged, this, &BarChoices::chooseSize);
    connect(m_drawer, &PlaybackDrawer::aspectChosen, this, &BarChoices::chooseAspect);
}

void BarChoices::pickSubtitle() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    // The picker may answer after this object is gone, hence the QPointer check in the callback; a
    // subtitle pick emits changed, an audio pick does not.
    m_pickTrack(m_bar, TrackKind::subtitle, s.tracks.subtitle, s.track.subtitle,
                [self = QPointer<BarChoices>(this)](const media::Track& track) {
                    if (!self || !self->m_player)
                        return;
                    self->m_player->setSubtitleTrack(track);
                    emit self->changed();
                });
}

void BarChoices::pickAudioTrack() {
    if (!m_player)
        return;
    const media::PlayerState s = m_player->state();
    m_pickTrack(m_bar, TrackKind::audio, s.tracks.audio, s.track.audio,
                [self = QPointer<BarChoices>(this)](const media::Track& track) {
                    if (self && self->m_player)
                        self->m_player->setAudioTrack(track);
                });
}

void BarChoices::openDrawer() {
    // Seeded on every open, so the drawer always starts from the values kept here.
    m_drawer->setValues(m_rate, m_pipAlignment, m_pipSize, m_aspectIndex);
    m_barrier->show();
    m_drawer->show();
    // The barrier is raised first and the drawer after it, so the drawer ends on top and the
    // barrier covers the bar's other controls.
    m_barrier->raise();
    m_drawer->raise();
}

void BarChoices::closeDrawer() {
    m_drawer->hide();
    m_barrier->hide();
}

// isHidden rather than isVisible, so the answer holds even while the bar itself is hidden.
bool BarChoices::drawerOpen() const { return !m_drawer->isHidden(); }

bool BarChoices::ownsWidget(const QWidget* widget) const {
    // isAncestorOf also counts the drawer's own buttons and sliders.
    return widget == m_barrier || widget == m_drawer || m_drawer->isAncestorOf(widget);
}

void BarChoices::chooseSpeed(double rate) {
    // Picking the current rate only closes the drawer. Without a player the rate is still kept, so
    // the drawer shows it next time.
    if (rate != m_rate) {
        if (m_player)
            m_player->setRate(rate);
        m_rate = rate;
        emit changed();
    }
    closeDrawer();
}

void BarChoices::chooseCorner(int corner) {
    // Only corners 0 to 3 that differ from the current one are stored; anything else just closes
    // the drawer.
    if (corner >= 0 && corner <= 3 && corner != m_pipAlignment) {
        m_saveCoreData(QStringLiteral("pip-position"), QString::number(corner));
        m_pipAlignment = static_cast<PlayerWindow::Corner>(corner);
        emit changed();
    }
    closeDrawer();
}

void BarChoices::chooseSize(double size) {
    // The drawer stays open here, and is re-seeded so it shows the stored size. The size is saved
    // with one decimal, e.g. 412.37 is saved as "412.4".
    m_pipSize = size;
    m_saveCoreData(QStringLiteral("pip-size"), QString::number(size, 'f', 1));
    m_drawer->setValues(m_rate, m_pipAlignment, m_pipSize, m_aspectIndex);
    emit changed();
}

QSize BarChoices::aspectSize(int aspectIndex) {
    // Index 1 gives 1080 x 800; 0 and any other index give 1280 x 720.
    return aspectIndex == 1 ? QSize(1080, 800) : QSize(1280, 720);
}

void BarChoices::chooseAspect(int aspectIndex) {
    // Only indexes 0 and 1 are taken. changed is emitted before the window is resized.
    if (aspectIndex != m_aspectIndex && (aspectIndex == 0 || aspectIndex == 1)) {
        m_aspectIndex = aspectIndex;
        emit changed();
        m_window->setSizeCentered(m_bar, aspectSize(aspectIndex));
    }
    closeDrawer();
}

void BarChoices::setPictureMode(bool pip) {
    m_isPip = pip;
    // The drawer is closed before the window changes mode, so it is not carried into the new size.
    closeDrawer();
    if (pip)
        m_window->enterPictureInPicture(m_bar, m_pipAlignment);
    else
        m_window->leavePictureInPicture(m_bar);
    emit changed();
    emit pictureModeChanged(pip);
}

void BarChoices::resetForLeaving() {
    // Only the taller aspect changed the window size, so only then is the normal size put back.
    if (m_aspectIndex == 1)
        m_window->setSizeCentered(m_bar, PlayerWindow::kNormalSize);
    if (m_player)
        m_player->setRate(1);
}

void BarChoices::layout(const QRect& r) {
    m_barrier->setGeometry(r);
    // r.right() + 1 is the rect's right edge, so the drawer sits flush with it: for r 1280 wide at
    // x 0 and a drawer 300 wide, x is 980. y centres the drawer in r's height and never goes above
    // 0.
    m_drawer->move(r.right() + 1 - m_drawer->width(),
                   qMax(0, (r.height() - m_drawer->height()) / 2));
}

void BarChoices::raiseOpenDrawer() {
    // A closed drawer is left alone; raising does not show it.
    if (m_drawer->isHidden())
        return;
    m_barrier->raise();
    m_drawer->raise();
}

bool BarChoices::eventFilter(QObject* watched, QEvent* event) {
    // A click beside the open drawer closes it and goes no further.
    if (watched == m_barrier && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        // Returning true swallows the press, so it reaches nothing under the barrier.
        return true;
    }
    return false;
}

}  // namespace vexaro
