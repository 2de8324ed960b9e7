#pragma once

// What the two control bars share: the once-a-second status machine, the loading and no-signal
// overlay, the two player listeners, showing and hiding the controls, the keyboard, the skip
// step, leaving, the settings drawer, picture-in-picture and the aspect choice.
//
// A bar is built once for its place over the video and then given fresh inputs by its host on
// every rebuild (setCallbacks and the subclasses' content setters). It reaches every service
// through ControlBarServices; the slots left empty are filled with the application's own (the
// state holders found through BlocLocator::of(bar), the utility repository's dialogs, the
// window shell), so hosts normally give only the two repositories.
//
// The class's jobs lie in control_bar.cpp (life and tick), control_bar_keys.cpp,
// control_bar_pointer.cpp, control_bar_choices.cpp (tracks, drawer, picture-in-picture, aspect)
// and control_bar_parts.cpp (the shared top and middle parts).

#include "shared/kit/key_router.h"
#include "shared/utils/contents_type.h"
#include "views/widgets/player/bar_button.h"
#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/control_bar_services.h"
#include "views/widgets/player/player_status_machine.h"
#include "views/widgets/player/player_window.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSlider;

namespace vexaro {

class LoadingWidget;
class NosignalWidget;
class PlaybackDrawer;

// The item a previous or next step would open, for the parental check.
struct SkipTarget {
    QString title;
    QString categoryName;
};

struct ControlBarCallbacks {
    std::function<void()> onBack;
    std::function<void(bool next)> onSkip;
    std::function<void()> onShowList;  // the episode strip; the movie bar only
    std::function<void()> onRefresh;   // re-open the current stream
    // Enter on the no-signal picture: open the failed stream anew. Empty: onRefresh.
    std::function<void()> onRetry;
    std::function<void(bool pip)> onPictureMode;
    // What onSkip(next) would open; nothing (or an empty function) when there is nothing to check.
    std::function<std::optional<SkipTarget>(bool next)> skipTarget;
};

// White text over the picture; the label stays transparent.
void setWhiteText(QWidget* label);

class ControlBar : public QWidget {
    Q_OBJECT

public:
    ~ControlBar() override;

    static constexpr int kHideMs = 7000;
    static constexpr int kTickMs = 1000;
    static constexpr double kMaxVolume = 200;

    void setCallbacks(ControlBarCallbacks callbacks) { m_callbacks = std::move(callbacks); }

    BarPlayer* player() const { return m_player; }
    ContentsType contentType() const { return m_contentType; }
    PlayerStatus playerStatus() const { return m_machine.status(); }
    bool stopped() const { return m_machine.stopped(); }
    bool showControls() const { return m_showControls; }
    bool isSmall() const { return m_isSmall; }
    bool isPip() const { return m_isPip; }
    double rate() const { return m_rate; }
    int aspectIndex() const { return m_aspectIndex; }
    PlayerWindow::Corner pipAlignment() const { return m_pipAlignment; }
    double pipSize() const { return m_pipSize; }
    PlayerStatusMachine::Overlay overlay() const;
    // Counts every redraw of the bar's state (the tick's, a button's, a listener's).
    int rebuilds() const { return m_rebuilds; }

    // One tick, as the one-second timer runs it.
    void tick();
    void onHover();
    void hideControls();
    void handleKeyboard(const kit::KeyPress& press);
    void onSkip(bool next);
    void goBack();
    void goBackAction();
    // Enter on the no-signal picture: the counters and the status start afresh and the host
    // opens the stream again.
    void retryAfterError();

    // The drawer (Part of both bars, opened by the movie bar's settings button).
    void openDrawer();
    void closeDrawer();
    bool drawerOpen() const;
    PlaybackDrawer* endDrawerWidget() const { return m_drawer; }
    void chooseSpeed(double rate);
    void chooseCorner(int corner);
    void chooseSize(double size);
    void chooseAspect(int aspectIndex);
    void setPictureMode(bool pip);
    static QSize aspectSize(int aspectIndex);

    QWidget* controlsWidget() const { return m_controls; }
    NosignalWidget* noSignalView() const { return m_noSignal; }
    QAbstractButton* pipOutButton() const { return m_pipOut; }

signals:
    void rebuilt();

protected:
    ControlBar(BarPlayer* player, ContentsType contentType, ControlBarServices services, QWidget* parent);

    // Builds the three parts into the controls column; called once by the subclass's constructor
    // after its own members are set (initState).
    void initState();
    virtual QWidget* topBar() = 0;
    virtual QWidget* middleBar() = 0;
    virtual QWidget* bottomBar() = 0;
    // Redraws the parts from the state.
    virtual void refreshParts() {}
    // Tick step 4 (the movie bar's continue-watching check).
    virtual void afterTick() {}
    virtual bool isLive() const { return false; }
    virtual bool spaceToggles() const { return false; }
    virtual void playOrPause() {}
    // The end of the item; the bar decides what follows.
    virtual void onCompleted() {}
    // A movie, an episode or a programme asks before leaving; a live channel does not.
    virtual bool asksBeforeLeaving() const { return true; }
    // The video view paused the player because the window went to the background.
    virtual void onBackgroundPause() {}

    void rebuild();
    void volumUp();
    void volumDown();
    void seekForward();
    void seekPreview();
    void setVolumeFraction(double fraction);
    void setSubtitle();
    void setAutioTrack();
    void setStopped(bool stopped) { m_machine.setStopped(stopped); }
    // Ends a rest: the status starts again from what the player reports now.
    void restartMachine();

    // Top-bar parts shared by both bars.
    QWidget* makeTopBar(QLabel** titleOut);
    // The middle area shared by both bars: volume column on the left, picture-in-picture right.
    QWidget* makeMiddleBar();
    void refreshVolume();

    ControlBarServices m_services;
    ControlBarCallbacks m_callbacks;
    QPointer<BarPlayer> m_player;
    ContentsType m_contentType;
    PlayerStatusMachine m_machine;

    QSlider* m_volumeSlider = nullptr;

    void resizeEvent(QResizeEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addListeners();
    void layoutLayers();
    void applyVisibility();
    bool onScreen() const;
    void watchBackgroundPause();

    kit::KeyListener* m_keys = nullptr;
    QWidget* m_controls = nullptr;
    LoadingWidget* m_loading = nullptr;
    NosignalWidget* m_noSignal = nullptr;
    QAbstractButton* m_pipOut = nullptr;
    QWidget* m_drawerBarrier = nullptr;
    PlaybackDrawer* m_drawer = nullptr;

    PlayerWindow::Corner m_pipAlignment = PlayerWindow::bottomRight;
    double m_pipSize = 400;
    double m_rate = 1;
    int m_aspectIndex = 0;
    bool m_isSmall = false;
    bool m_isPip = false;
    bool m_showControls = false;
    bool m_focusAsked = false;
    bool m_watchesBackground = false;
    int m_rebuilds = 0;
    // Picture-in-picture drag without a window manager taking the move.
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_windowAtPress;
};

}  // namespace vexaro
