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

#include "models/program_model.h"
#include "shared/kit/key_router.h"
#include "shared/utils/contents_type.h"
#include "views/widgets/player/bar_player.h"
#include "views/widgets/player/player_status_machine.h"
#include "views/widgets/player/player_window.h"
#include "views/widgets/player/track_picker.h"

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
class PlayerRepository;
class StorageRepository;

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
    std::function<void(bool pip)> onPictureMode;
    // What onSkip(next) would open; nothing (or an empty function) when there is nothing to check.
    std::function<std::optional<SkipTarget>(bool next)> skipTarget;
};

struct ProgramSelection {
    QList<ProgramModelPtr> programs;
    int selectedProgramIndex = -1;
};

struct ControlBarServices {
    StorageRepository* storage = nullptr;
    PlayerRepository* playerRepository = nullptr;

    // Runs `tick` every second for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> tick)> startTicks;
    // Runs `action` once after `ms`, unless `owner` is gone by then.
    std::function<void(QObject* owner, int ms, std::function<void()> action)> delay;
    std::function<qint64()> nowSeconds;

    // The stop-playback question; `onYes` runs on YES.
    std::function<void(QWidget* context, std::function<void()> onYes)> confirmStop;
    // The parental PIN prompt; `onSuccess` runs after the right PIN.
    std::function<void(QWidget* context, std::function<void()> onSuccess)> askPin;
    std::function<void(QWidget* context, TrackKind kind, const QList<media::Track>& offered,
                       const media::Track& current, std::function<void(const media::Track&)> onSelect)>
        pickTrack;

    std::function<void(ContentsType type, QString id)> watched;        // movies
    std::function<void(QString id)> episodWatched;                      // "<seriesId>-<id>"
    std::function<void(QString id)> removeFromContinueMovies;
    std::function<void(ContentsType type, QString id, bool liked)> liked;
    std::function<bool(ContentsType type, QString id)> isFavorite;
    std::function<ProgramSelection()> programSelection;
    // A programme time (epoch seconds as text) as the user's clock shows it.
    std::function<QString(const QString& epochSeconds)> programTime;

    std::function<int()> picturePosition;
    std::function<double()> pictureSize;
    std::function<void(const QString& key, const QString& value)> saveCoreData;

    std::shared_ptr<PlayerWindow> window;
    // Whether the bar stands in the video view's full-screen page, and leaving that page.
    std::function<bool(const QWidget* bar)> insideFullScreen;
    std::function<void(QWidget* bar)> leaveFullScreen;

    // Fills every empty slot with the application's own implementation.
    void fillDefaults(QWidget* bar);
};

// White text over the picture; the label stays transparent.
void setWhiteText(QWidget* label);

// A flat picture button of the bars: an asset tinted white fitted to its height, or a Material
// glyph.
class BarButton : public QAbstractButton {
    Q_OBJECT

public:
    static BarButton* image(const QString& asset, int height, QWidget* parent, int width = 0);
    static BarButton* glyph(char16_t glyph, int size, QWidget* parent, QColor color = Qt::white);
    void setAsset(const QString& asset);
    void setGlyph(char16_t glyph, QColor color = Qt::white);
    QString asset() const { return m_asset; }
    char16_t glyphCode() const { return m_glyph; }
    QColor glyphColor() const { return m_color; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    explicit BarButton(QWidget* parent);
    QString m_asset;
    char16_t m_glyph = 0;
    QColor m_color = Qt::white;
    QSize m_size;
    bool m_hover = false;
};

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
    int m_rebuilds = 0;
    // Picture-in-picture drag without a window manager taking the move.
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_windowAtPress;
};

}  // namespace vexaro
