#pragma once

// The choices a control bar offers: the audio and subtitle tracks, and in the settings drawer the
// speed, the picture-in-picture corner and size and the window's aspect; entering and leaving
// picture-in-picture. It owns the drawer and the click-away layer under it (both children of the
// bar, so they lie over its controls) and keeps the chosen values.

#include "views/widgets/player/control_bar_services.h"
#include "views/widgets/player/player_window.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QRect;
class QWidget;

namespace vexaro {

class BarPlayer;
class PlaybackDrawer;

class BarChoices : public QObject {
    Q_OBJECT

public:
    // The corner and the size start from what `services` has stored.
    BarChoices(QWidget* bar, BarPlayer* player, const ControlBarServices& services);

    double rate() const { return m_rate; }
    int aspectIndex() const { return m_aspectIndex; }
    PlayerWindow::Corner pipAlignment() const { return m_pipAlignment; }
    double pipSize() const { return m_pipSize; }
    bool isPip() const { return m_isPip; }
    static QSize aspectSize(int aspectIndex);

    void pickSubtitle();
    void pickAudioTrack();

    void openDrawer();
    void closeDrawer();
    bool drawerOpen() const;
    PlaybackDrawer* drawer() const { return m_drawer; }
    // The drawer and the layer under it, which the pointer does not count as the bar.
    bool ownsWidget(const QWidget* widget) const;
    void chooseSpeed(double rate);
    void chooseCorner(int corner);
    void chooseSize(double size);
    void chooseAspect(int aspectIndex);
    void setPictureMode(bool pip);
    // Leaving the player: the window's normal size again, and normal speed.
    void resetForLeaving();

    // The drawer at the right edge of `rect`, vertically centred; the layer over all of it.
    void layout(const QRect& rect);
    // Keeps an open drawer over whatever the bar just showed.
    void raiseOpenDrawer();

signals:
    // A value the bar shows changed.
    void changed();
    void pictureModeChanged(bool pip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_bar;
    QPointer<BarPlayer> m_player;
    decltype(ControlBarServices::pickTrack) m_pickTrack;
    decltype(ControlBarServices::saveCoreData) m_saveCoreData;
    std::shared_ptr<PlayerWindow> m_window;
    QWidget* m_barrier = nullptr;
    PlaybackDrawer* m_drawer = nullptr;

    PlayerWindow::Corner m_pipAlignment = PlayerWindow::bottomRight;
    double m_pipSize = 400;
    double m_rate = 1;
    int m_aspectIndex = 0;
    bool m_isPip = false;
};

}  // namespace vexaro
