#pragma once

// The controls over a movie or an episode: the title, volume, picture-in-picture, the seek bar
// and time line, tracks, previous and next, ten-second steps, play and pause, loop, settings,
// full screen, and for episodes the episode-strip button.

#include "models/content_model.h"
#include "models/episod_model.h"
#include "views/widgets/player/control_bar.h"

class QLabel;

namespace vexaro {

class BarTopPanel;
class PlaybackDrawer;

class PlayerControlBar : public ControlBar {
    Q_OBJECT

public:
    // `contentType` is movie (with `movie`) or episod (with `episod`). The bar marks the item it
    // is created with as watched.
    PlayerControlBar(BarPlayer* player, ContentsType contentType, ContentModelPtr movie,
                     EpisodModelPtr episod, ControlBarCallbacks callbacks,
                     ControlBarServices services, QWidget* parent = nullptr);

    // The host's item now (taken on every rebuild).
    void setContent(ContentModelPtr movie, EpisodModelPtr episod);

    bool isLoop() const { return m_isLoop; }

    // The settings drawer: speed, picture-in-picture corner and size, aspect.
    void openDrawer() { choices()->openDrawer(); }
    void closeDrawer() { choices()->closeDrawer(); }
    bool drawerOpen() const { return choices()->drawerOpen(); }
    PlaybackDrawer* endDrawerWidget() const { return choices()->drawer(); }
    void chooseSpeed(double rate) { choices()->chooseSpeed(rate); }
    void chooseCorner(int corner) { choices()->chooseCorner(corner); }
    void chooseAspect(int aspectIndex) { choices()->chooseAspect(aspectIndex); }

    QString title() const;
    void playOrPause() override;
    void toggleLoop();

    // Named parts, for the host's tests and the screenshots.
    QAbstractButton* playPauseButton() const { return m_playPause; }
    QAbstractButton* loopButton() const { return m_loop; }
    QAbstractButton* settingsButton() const { return m_settings; }
    QAbstractButton* listButton() const { return m_list; }
    QString positionText() const;
    QString durationText() const;

protected:
    void refreshParts() override;
    void afterTick() override;
    void onCompleted() override;
    void onBackgroundPause() override;

private:
    QWidget* makeBottomBar();
    void removeFromContinueWatch();

    ContentModelPtr m_movie;
    EpisodModelPtr m_episod;
    bool m_isLoop = false;

    BarTopPanel* m_top = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_duration = nullptr;
    BarButton* m_playPause = nullptr;
    BarButton* m_loop = nullptr;
    BarButton* m_settings = nullptr;
    BarButton* m_list = nullptr;
};

}  // namespace vexaro
