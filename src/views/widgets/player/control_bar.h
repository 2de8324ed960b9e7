#pragma once

// What the two control bars share: the once-a-second status machine, the loading and no-signal
// overlay, the two player listeners, the keyboard, the skip step and leaving. The bar arranges
// its parts and joins them by a signal or two; each part owns its state:
//   BarTopPanel and BarMiddlePanel (bar_panels.h): back and title, the volume column and the
//     picture-in-picture button;
//   BarChoices (bar_choices.h): tracks, the settings drawer, picture-in-picture and the aspect;
//   BarPointer (bar_pointer.h): hovering, leaving and the picture-in-picture drag.
// The subclass gives the top row and its own bottom row (initState); the movie bar also opens the
// settings drawer.
//
// A bar is built once for its place over the video and then given fresh inputs by its host on
// every rebuild (setCallbacks and the subclasses' content setters). It reaches every service
// through ControlBarServices; the slots left empty are filled with the application's own (the
// state holders found through BlocLocator::of(bar), the utility repository's dialogs, the
// window shell), so hosts normally give only the two repositories.

#include "shared/kit/key_router.h"
#include "shared/utils/contents_type.h"
#include "views/widgets/player/bar_button.h"
#include "views/widgets/player/bar_choices.h"
#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/bar_pointer.h"
#include "views/widgets/player/control_bar_services.h"
#include "views/widgets/player/player_status_machine.h"
#include "views/widgets/player/player_window.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexaro {

class BarMiddlePanel;
class BarTopPanel;
class LoadingWidget;
class NosignalWidget;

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

class ControlBar : public QWidget {
    Q_OBJECT

public:
    ~ControlBar() override;

    static constexpr int kTickMs = 1000;

    void setCallbacks(ControlBarCallbacks callbacks) { m_callbacks = std::move(callbacks); }

    BarPlayer* player() const { return m_player; }
    PlayerStatus playerStatus() const { return m_machine.status(); }
    bool stopped() const { return m_machine.stopped(); }
    PlayerStatusMachine::Overlay overlay() const;
    // Less than half the window's width: only the overlay shows.
    bool isSmall() const { return m_isSmall; }
    // Counts every redraw of the bar's state (the tick's, a button's, a listener's).
    int rebuilds() const { return m_rebuilds; }

    // One tick, as the one-second timer runs it.
    void tick();
    // Enter on the no-signal picture, wherever the keyboard is: opens the failed stream anew.
    // False (nothing done) unless the picture shows.
    bool retryIfFailed();
    void handleKeyboard(const kit::KeyPress& press);
    void onSkip(bool next);
    void goBack();
    void goBackAction();

    // The pointer's and the choices' state, as the hosts and the tests read it.
    bool showControls() const { return m_pointer->showControls(); }
    void onHover() { m_pointer->onHover(); }
    void hideControls() { m_pointer->hideControls(); }
    bool isPip() const { return m_choices->isPip(); }
    int aspectIndex() const { return m_choices->aspectIndex(); }
    PlayerWindow::Corner pipAlignment() const { return m_choices->pipAlignment(); }
    void setPictureMode(bool pip) { m_choices->setPictureMode(pip); }

    QWidget* controlsWidget() const { return m_controls; }
    NosignalWidget* noSignalView() const { return m_noSignal; }
    QAbstractButton* pipOutButton() const { return m_pipOut; }

protected:
    ControlBar(BarPlayer* player, ContentsType contentType, ControlBarServices services,
               QWidget* parent);

    // Builds the layers and the parts around the subclass's rows: `top` over the shared middle
    // area over `bottom`. Called once by the subclass's constructor after its own members are set.
    void initState(BarTopPanel* top, QWidget* bottom);
    // Redraws the subclass's rows from the state.
    virtual void refreshParts() {}
    // Tick step 4 (the movie bar's continue-watching check).
    virtual void afterTick() {}
    // Space: play or pause where the bar offers it (the movie bar).
    virtual void playOrPause() {}
    // The end of the item; the bar decides what follows.
    virtual void onCompleted() {}
    // A movie, an episode or a programme asks before leaving; a live channel does not.
    virtual bool asksBeforeLeaving() const { return true; }
    // The window went to the background, the player playing or not.
    virtual void onBackground() {}
    // The video view paused the player because the window went to the background.
    virtual void onBackgroundPause() {}
    // The window is back in the foreground.
    virtual void onForeground() {}

    BarChoices* choices() const { return m_choices; }
    void rebuild();
    void setStopped(bool stopped) { m_machine.setStopped(stopped); }
    // Ends a rest: the status starts again from what the player reports now.
    void restartMachine();

    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

    ControlBarServices m_services;
    ControlBarCallbacks m_callbacks;
    QPointer<BarPlayer> m_player;
    const ContentsType m_contentType;

private:
    // Enter on the no-signal picture: the counters and the status start afresh and the host
    // opens the stream again.
    void retryAfterError();
    void applyVisibility();

    PlayerStatusMachine m_machine;
    QWidget* m_controls = nullptr;
    BarMiddlePanel* m_middle = nullptr;
    LoadingWidget* m_loading = nullptr;
    NosignalWidget* m_noSignal = nullptr;
    QAbstractButton* m_pipOut = nullptr;
    BarChoices* m_choices = nullptr;
    BarPointer* m_pointer = nullptr;

    bool m_isSmall = false;
    bool m_focusAsked = false;
    bool m_watchesBackground = false;
    int m_rebuilds = 0;
};

}  // namespace vexaro
