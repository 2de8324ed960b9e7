#pragma once

// The two player elements of the live page over the hub's live player: the preview in the pane
// and the full window it turns into. Only the one on screen builds, so one change of the
// channel opens the stream once.

#include "models/channel_model.h"
#include "views/channels/channel_player.h"
#include "views/contents/playback_services.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace vexaro {

class LivePlayers : public QObject {
    Q_OBJECT

public:
    // What the players' bars ask of the page; every slot may be empty.
    struct Hooks {
        std::function<void(bool next)> onSkip;
        std::function<void()> onRefresh;
        // The full window's back.
        std::function<void()> onBack;
        // The full window's picture-in-picture.
        std::function<void(bool pip)> onPictureMode;
    };

    // `player` is the hub's; it must outlive this. The preview stands in `previewHost`, the full
    // window in `fullHost` (each with a layout).
    LivePlayers(media::Player* player, PlaybackServices services, QWidget* previewHost,
                QWidget* fullHost, Hooks hooks, QObject* parent = nullptr);
    // The elements go first: they hold the hub's player, which outlives the page.
    ~LivePlayers() override;

    // The element on screen plays `channel` (the preview is made at the first one).
    void show(const ChannelModelPtr& channel);
    // The full window plays `channel`, and its bar takes the keys once its host shows.
    void openFullWindow(const ChannelModelPtr& channel);
    void focusFullWindow();
    // Enter in the lists while the preview says its channel cannot play: tries it again there.
    bool retryPreview();
    // Leaves the full window (from inside its back action too).
    void closeFullWindow();
    // False while another screen over the page plays (the catch-up screen): the preview pauses.
    void setActive(bool active) { m_active = active; }
    // Runs `done` once the element on screen shows a picture of the channel `id`, at once when
    // it shows one already. Another call, or another channel on screen, drops it: a channel that
    // never plays never runs it.
    void whenShown(const QString& id, std::function<void()> done);

    bool fullWindow() const { return m_fullWindow; }
    ChannelPlayer* preview() const { return m_preview; }
    ChannelPlayer* full() const { return m_full; }

private:
    ChannelPlayer::Params params(const ChannelModelPtr& channel, bool preview);
    void pictureShown(const QString& id);

    media::Player* m_player;
    PlaybackServices m_services;
    QWidget* m_previewHost;
    QWidget* m_fullHost;
    Hooks m_hooks;
    QPointer<ChannelPlayer> m_preview;
    QPointer<ChannelPlayer> m_full;
    bool m_active = true;
    bool m_fullWindow = false;
    QString m_waitingId;  // the channel whenShown waits for
    std::function<void()> m_whenShown;
};

}  // namespace vexaro
