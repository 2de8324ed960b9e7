#pragma once

// The element that plays a live channel (channel mode) or a catch-up programme of a channel
// (programme mode): a video view with the live control bar over it.
//
// The host builds it once and hands it fresh fields on every rebuild (setParams). Each build
// works out the stream address and opens it only when the player should play (active, auto-play,
// its page on top and the window in front) and is not already playing that address, so hosts may rebuild as often as they like
// without opening the provider stream again (many accounts allow one connection); otherwise the
// build only plays or pauses the player.
//
// A given player (the contents hub's shared live player) is never disposed here unless
// `disposeOnExit` says so; without one the element makes its own player (32 MiB buffer) and,
// with `disposeOnExit`, disposes it on leave.

#include "models/channel_model.h"
#include "shared/kit/screen.h"
#include "shared/utils/contents_type.h"
#include "views/contents/playback_services.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace vexaro::media {
class Player;
}

namespace vexaro {

class ChannelPlayerControlBar;
class MediaBarPlayer;

class ChannelPlayer : public QWidget {
    Q_OBJECT

public:
    struct Params {
        media::Player* player = nullptr;                   // none: an own player
        ContentsType contentType = ContentsType::channel;  // channel or program
        bool active = true;
        ChannelModelPtr channel;
        bool disposeOnExit = false;
        bool preview = false;  // the live TV screen's pane; changes nothing here
        bool autoPlay = true;  // false shows a black box and keeps the player paused
        std::function<void()> onBack;
        std::function<void(bool next)> onSkip;
        std::function<void()> onRefresh;
        std::function<void(bool pip)> onPictureMode;
        // The player shows a picture of this element's stream (its first, or after a seek); a
        // stream that never plays never calls it.
        std::function<void()> onPicture;
    };

    // What the live bar's catch-up (0), movies (1), series (2) and search (3) buttons push over
    // the current screens; set once by the application. Without it the buttons only pause.
    using NextScreenFactory = std::function<kit::Screen*(int index)>;
    static void setNextScreenFactory(NextScreenFactory factory);

    explicit ChannelPlayer(Params params, PlaybackServices services = {},
                           QWidget* parent = nullptr);
    ~ChannelPlayer() override;

    // The host's rebuild: takes the new fields and builds.
    void setParams(Params params);
    const Params& params() const { return m_params; }
    // One build: address, open when needed, play or pause, content.
    void rebuild();

    // Chooses the address and opens it when needed.
    void init();
    // Previous or next catch-up programme, without wrap-around.
    void onProgramSkip(bool next);
    // The bar's retry: opens the stream again on the same player, then tells the host.
    void retry();
    // The bar's leave: disposes the player with `disposeOnExit`, tells the host once.
    void leave();
    // Enter where the keyboard is not in the bar (the live page's lists): retries the channel
    // when its no-signal picture shows. False when it does not show.
    bool retryFailed();
    // Paused because the window went to the background: builds keep it paused and open nothing
    // until the window is back.
    bool inBackground() const { return m_inBackground; }
    // Under another route of the stack (a screen pushed over the page): builds keep the player
    // paused and open nothing, so a page nobody sees never takes the provider's connection.
    bool covered() const;
    // The player has shown a picture of the stream this element plays since it was opened.
    bool showsPicture() const;

    media::Player* player() const { return m_player; }
    bool ownsPlayer() const { return m_own != nullptr; }
    bool programMode() const { return m_programMode; }
    // The address the last build worked out ("" when it found none).
    QString playUrl() const { return m_playUrl; }
    // The bar over the normal view (null while auto-play is off).
    ChannelPlayerControlBar* controlBar() const;
    QWidget* videoView() const { return m_view; }
    bool showsBlackBox() const;

    // The address of a channel or of the selected programme; "" when there is none.
    static QString channelUrl(PlayerRepository* repository, const ChannelModel& channel);
    static QString programUrl(PlayerRepository* repository, const ChannelModel& channel,
                              const QList<ProgramModelPtr>& programs, int selectedProgramIndex);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeBar(QWidget* parent);
    ControlBarCallbacks callbacks();
    void refreshBars();
    void ensureView();
    void watchPrograms();
    // Narrower than half the window (the preview pane): no bars and no clicks of its own.
    void updateSmall();

    Params m_params;
    PlaybackServices m_services;
    std::unique_ptr<media::Player> m_own;
    QPointer<media::Player> m_player;
    MediaBarPlayer* m_barPlayer = nullptr;
    bool m_programMode = false;
    bool m_firstBack = true;
    // The user asked to try again: the next build opens the stream even where the player still
    // names it (a refused address stays in its playlist).
    bool m_reopen = false;
    bool m_inBackground = false;
    // The background pause stopped a playing player (a failing one is only kept from retrying).
    bool m_pausedPlaying = false;
    // A build under cover wanted another stream than the player holds: opened once uncovered.
    bool m_openWhenUncovered = false;
    QString m_playUrl;
    SubtitleViewConfiguration m_subtitles;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_black = nullptr;
    QWidget* m_view = nullptr;
    QList<QPointer<ChannelPlayerControlBar>> m_bars;
    int m_watchedProgramIndex = -2;
};

// The full-window route of a ChannelPlayer, as the catch-up screen pushes it. Without an
// `onBack` of the caller's, leaving pops this route.
class ChannelPlayerPage : public kit::Screen {
    Q_OBJECT

public:
    explicit ChannelPlayerPage(ChannelPlayer::Params params, PlaybackServices services = {},
                               QWidget* parent = nullptr);

    ChannelPlayer* channelPlayer() const { return m_player; }

private:
    ChannelPlayer* m_player = nullptr;
};

}  // namespace vexaro
