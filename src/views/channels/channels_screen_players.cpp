// The page's two player elements: the preview in the pane and the full window it turns into.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/utils/app_constants.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>

namespace vexaro {

// Switches the page to the full-window player and creates that player on first use with
// full-window params, which add the back and picture-mode callbacks. A second call while the full
// window is already open, or a call with no selected channel, does nothing. The opened channel is
// then offered to the recent list.
void ChannelsScreen::openFullWindow() {
    if (m_fullWindow || !m_selectedChannel)
        return;
    // With this false, goBack ignores Escape until closeFullWindow sets it true again.
    m_backAllowed = false;
    m_fullWindow = true;
    // closeFullWindow clears m_full, so each opening after a close builds a fresh player.
    if (!m_full) {
        m_full = new ChannelPlayer(playerParams(false), m_services.playback, m_fullPage);
        m_full->setObjectName(QStringLiteral("fullWindowPlayer"));
        m_fullPage->layout()->addWidget(m_full);
    }
    m_pages->setCurrentWidget(m_fullPage);
    // The bar takes the keys of the full window (it asks for the focus when first shown).
    QWidget* focused = QApplication::focusWidget();
    // Focus is moved only when it is not already inside the full player, so a bar that took focus
    // as it showed keeps it.
    if (!focused || !m_full->isAncestorOf(focused)) {
        if (QWidget* bar = m_full->controlBar())
            bar->setFocus(Qt::OtherFocusReason);
        else
            m_full->setFocus(Qt::OtherFocusReason);
    }
    if (m_callbacks.onFullScreen)
        m_callbacks.onFullScreen(true);
    addToRecent();
}

// Returns to the columns: back is allowed again, the full player is dropped, and build re-derives
// the lists. After 20 ms a row past 8 is scrolled to 3 rows above itself, e.g. channel index 12
// scrolls to row 9.
void ChannelsScreen::closeFullWindow() {
    if (!m_fullWindow)
        return;
    m_backAllowed = true;
    m_fullWindow = false;
    // Forces the build below to call getContentData even when the holder's state is unchanged.
    m_needsRefresh = true;
    // The key that closed the full window is still on its way to the outer listeners.
    m_swallowKey = true;
    // The flag clears on the next event-loop turn, after that key has been delivered; until then
    // handleKeyboard returns at once.
    QTimer::singleShot(0, this, [this] { m_swallowKey = false; });
    if (m_full) {
        ChannelPlayer* full = m_full;
        // Cleared before deletion, so updatePlayers and getPrograms stop sending params to the
        // player being removed.
        m_full = nullptr;
        full->hide();
        full->deleteLater();  // we are inside its back action
    }
    if (m_callbacks.onFullScreen)
        m_callbacks.onFullScreen(false);
    // m_fullWindow is already false here, so build shows the columns and updatePlayers feeds the
    // preview.
    if (m_services.bloc)
        build(m_services.bloc->state());
    setFocus(Qt::OtherFocusReason);
    QPointer<ChannelsScreen> self(this);
    QTimer::singleShot(20, this, [this] {
        if (m_categoryIndex > 8)
            m_categoryView->animateScrollToRow(m_categoryIndex - 3, 50);
        if (m_channelIndex > 8)
            m_channelView->animateScrollToRow(m_channelIndex - 3, 50);
        // Programmes that getPrograms stored on the channel are matched against the current time,
        // and the pane changes only if one is on air now.
        if (m_selectedChannel && !m_selectedChannel->programs.isEmpty()) {
            const live::GuideRows rows =
                live::rowsOnAir(m_selectedChannel->programs, QDateTime::currentSecsSinceEpoch());
            if (rows.current) {
                m_currentProgram = rows.current;
                m_programRows = rows.rows;
                updatePane();
            }
        }
        if (m_channelIndex >= 0)
            m_channelView->selectRow(m_channelIndex, nullptr);
    });
}

// The holder is told only when recordsAsRecent accepts the current category and channel.
void ChannelsScreen::addToRecent() {
    if (!m_selectedChannel || !m_services.bloc)
        return;
    if (live::recordsAsRecent(m_selectedCategory.get(), m_categories, *m_selectedChannel))
        m_services.bloc->watched(ContentsType::channel, m_selectedChannel->id);
}

// Builds the params for either player from the current selection. The callbacks hold a QPointer,
// so a player that outlives the page calls nothing. Only full-window params get onBack and
// onPictureMode.
ChannelPlayer::Params ChannelsScreen::playerParams(bool preview) {
    ChannelPlayer::Params p;
    p.player = m_player;
    p.contentType = ContentsType::channel;
    // onCatchUp turns this off while the catch-up screen is open and back on when it returns.
    p.active = m_previewActive;
    p.channel = m_selectedChannel;
    p.disposeOnExit = false;
    p.preview = preview;
    p.autoPlay = AppConstants::CHANNEL_AUTO_PLAY;
    QPointer<ChannelsScreen> self(this);
    p.onSkip = [self](bool next) {
        if (self)
            self->onSkip(next);
    };
    p.onRefresh = [self] {
        if (self && self->m_callbacks.onRefresh)
            self->m_callbacks.onRefresh();
    };
    if (!preview) {
        p.onBack = [self] {
            if (self)
                self->closeFullWindow();
        };
        p.onPictureMode = [self](bool pip) {
            if (self && self->m_callbacks.onBackground)
                self->m_callbacks.onBackground(pip);
        };
    }
    return p;
}

// In full-window mode only the full player gets new params. Otherwise the preview is created for
// the first selected channel and only has its params replaced after that.
void ChannelsScreen::updatePlayers() {
    if (!m_selectedChannel)
        return;
    // Only the element on screen builds, so one change opens the stream once.
    if (m_fullWindow) {
        if (m_full)
            m_full->setParams(playerParams(false));
        return;
    }
    if (!m_preview) {
        m_preview = new ChannelPlayer(playerParams(true), m_services.playback, m_previewArea);
        m_preview->setObjectName(QStringLiteral("previewPlayer"));
        m_previewArea->layout()->addWidget(m_preview);
    } else {
        m_preview->setParams(playerParams(true));
    }
}

bool ChannelsScreen::eventFilter(QObject* watched, QEvent* event) {
    // A click on the preview opens the full window; the small player catches no clicks itself.
    if (watched == m_previewArea && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // CHANNEL_AUTO_PLAY is set true by selectChannel, so a click opens the full window only
        // after a channel has been chosen that way.
        if (mouse->button() == Qt::LeftButton && !m_fullWindow && AppConstants::CHANNEL_AUTO_PLAY)
            openFullWindow();
    }
    // The event is never consumed here, so the area still receives the release.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vexaro
