/*
 * Holds the live page's preview and full-window channel players, each made on first need in its
 * host and fed params built from the channel, the shared media player and the page's hooks. show()
 * retargets whichever player is in front. whenShown() keeps one pending callback for a channel id.
 * It runs at once if that channel already shows a picture, otherwise later through pictureShown()
 * from the player's picture callback, and it is dropped when another channel is shown.
 */
#include "views/channels/live_players.h"

#include "shared/utils/app_constants.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QApplication>
#include <QLayout>

#include <utility>

namespace vexaro {

LivePlayers::LivePlayers(media::Player* player, PlaybackServices services, QWidget* previewHost,
                         QWidget* fullHost, Hooks hooks, QObject* parent)
    : QObject(parent),
      m_player(player),
      m_services(std::move(services)),
      m_previewHost(previewHost),
      m_fullHost(fullHost),
      m_hooks(std::move(hooks)) {}

LivePlayers::~LivePlayers() {
    delete m_full;
    delete m_preview;
}

void LivePlayers::show(const ChannelModelPtr& channel) {
    // A pending callback belongs to one channel: showing another one, or none, drops it, so a
    // channel left before its picture never runs it.
    if (m_whenShown && (!channel || channel->id != m_waitingId)) {
        m_waitingId.clear();
        m_whenShown = nullptr;
    }
    // While the full window is open only the full player follows; the preview keeps its old
    // channel.
    if (m_fullWindow) {
        if (m_full)
            m_full->setParams(params(channel, false));
        return;
    }
    if (!m_preview) {
        m_preview = new ChannelPlayer(params(channel, true), m_services, m_previewHost);
        m_preview->setObjectName(QStringLiteral("previewPlayer"));
        m_previewHost->layout()->addWidget(m_preview);
    } else {
        m_preview->setParams(params(channel, true));
    }
}

void LivePlayers::openFullWindow(const ChannelModelPtr& channel) {
    m_fullWindow = true;
    if (!m_full) {
        m_full = new ChannelPlayer(params(channel, false), m_services, m_fullHost);
        m_full->setObjectName(QStringLiteral("fullWindowPlayer"));
        m_fullHost->layout()->addWidget(m_full);
    }
}

void LivePlayers::focusFullWindow() {
    if (!m_full)
        return;
    // The bar takes the keys of the full window (it asks for the focus when first shown).
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !m_full->isAncestorOf(focused)) {
        if (QWidget* bar = m_full->controlBar())
            bar->setFocus(Qt::OtherFocusReason);
        else
            m_full->setFocus(Qt::OtherFocusReason);
    }
}

void LivePlayers::whenShown(const QString& id, std::function<void()> done) {
    ChannelPlayer* on = m_fullWindow ? m_full.data() : m_preview.data();
    if (on && on->params().channel && on->params().channel->id == id && on->showsPicture()) {
        m_waitingId.clear();
        m_whenShown = nullptr;
        if (done)
            done();
        return;
    }
    m_waitingId = id;
    m_whenShown = std::move(done);
}

void LivePlayers::pictureShown(const QString& id) {
    if (!m_whenShown || id != m_waitingId)
        return;
    m_waitingId.clear();
    // Taken out before it runs, so a callback that calls whenShown again replaces nothing it is
    // still running.
    const std::function<void()> done = std::exchange(m_whenShown, nullptr);
    done();
}

// Only a preview in front retries; with the full window open or no preview this is false.
bool LivePlayers::retryPreview() { return !m_fullWindow && m_preview && m_preview->retryFailed(); }

void LivePlayers::closeFullWindow() {
    m_fullWindow = false;
    if (m_full) {
        ChannelPlayer* full = m_full;
        // Cleared before hiding, so anything called during the hide finds no full player.
        m_full = nullptr;
        full->hide();
        full->deleteLater();  // we may be inside its back action
    }
}

ChannelPlayer::Params LivePlayers::params(const ChannelModelPtr& channel, bool preview) {
    ChannelPlayer::Params p;
    p.player = m_player;
    p.contentType = ContentsType::channel;
    p.active = m_active;
    p.channel = channel;
    p.disposeOnExit = false;
    p.preview = preview;
    p.autoPlay = AppConstants::CHANNEL_AUTO_PLAY;
    // The callbacks hold a guarded pointer, so a player outliving this object calls nothing.
    QPointer<LivePlayers> self(this);
    p.onSkip = [self](bool next) {
        if (self && self->m_hooks.onSkip)
            self->m_hooks.onSkip(next);
    };
    p.onRefresh = [self] {
        if (self && self->m_hooks.onRefresh)
            self->m_hooks.onRefresh();
    };
    // The id is fixed when the params are built, so a later picture names the channel these params
    // were made for.
    p.onPicture = [self, id = channel ? channel->id : QString()] {
        if (self)
            self->pictureShown(id);
    };
    if (!preview) {
        p.onBack = [self] {
            if (self && self->m_hooks.onBack)
                self->m_hooks.onBack();
        };
        p.onPictureMode = [self](bool pip) {
            if (self && self->m_hooks.onPictureMode)
                self->m_hooks.onPictureMode(pip);
        };
    }
    return p;
}

}  // namespace vexaro
