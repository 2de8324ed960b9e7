// The live page: its views and what of them is its own; the lists, the pane, the guide and the
// players are parts of their own (live_lists, live_preview_pane, live_guide, live_players).

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/small_views.h"
#include "views/channels/live_background_index.h"
#include "views/channels/live_guide.h"
#include "views/channels/live_lists.h"
#include "views/channels/live_players.h"
#include "views/channels/live_preview_pane.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

ChannelsScreen::ChannelsScreen(media::Player* player, bool refreshContents, Callbacks callbacks,
                               LivePageServices services, QWidget* parent)
    : QWidget(parent),
      m_refreshContents(refreshContents),
      m_callbacks(std::move(callbacks)),
      m_services(std::move(services)) {
    m_services.fillDefaults();
    setObjectName(QStringLiteral("channelsScreen"));
    setFocusPolicy(Qt::StrongFocus);
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingWidget(80, this);
    m_noContent =
        m_services.makeNoContentView ? m_services.makeNoContentView(this) : new QWidget(this);
    m_noContent->setObjectName(QStringLiteral("playlistNoContent"));
    m_columns = new QWidget(this);
    m_fullPage = new QWidget(this);
    auto* fullLayout = new QVBoxLayout(m_fullPage);
    fullLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_noContent);
    m_pages->addWidget(m_columns);
    m_pages->addWidget(m_fullPage);

    LiveLists::Hooks lists;
    lists.categoryChosen = [this] {
        m_guide->clear();
        if (m_services.bloc)
            build(m_services.bloc->state());
    };
    lists.channelChosen = [this](bool again) {
        if (again)
            openFullWindow();
        else
            followChannel();
    };
    lists.firstChannel = [this] { m_guide->request(m_lists->selectedChannel()); };
    lists.indexReady = [this] { build(m_services.bloc->state()); };
    lists.searchSubmitted = [this] { focusLists(); };
    lists.whenShown = [this](const QString& id, std::function<void()> record) {
        m_players->whenShown(id, std::move(record));
    };
    m_lists =
        new LiveLists({m_services.bloc, m_services.storage, m_services.util, m_services.opened},
                      std::move(lists), this, m_columns);

    m_pane = new LivePreviewPane(m_services.util, m_columns);
    // After a click on a pane button the keyboard is in the lists.
    connect(m_pane, &LivePreviewPane::favoriteClicked, this, [this] {
        focusLists();
        onFavorite();
    });
    connect(m_pane, &LivePreviewPane::catchUpClicked, this, [this] {
        focusLists();
        onCatchUp();
    });
    // A click on the preview opens the full window.
    connect(m_pane, &LivePreviewPane::pictureClicked, this, [this] {
        if (!m_players->fullWindow() && AppConstants::CHANNEL_AUTO_PLAY)
            openFullWindow();
    });

    auto* columns = new QHBoxLayout(m_columns);
    columns->setContentsMargins(10, 0, 10, 10);
    columns->setSpacing(15);
    columns->addWidget(m_lists->categoryColumn(), 20);
    columns->addWidget(m_lists->channelView(), 25);
    columns->addWidget(m_pane, 36);

    LiveGuide::Hooks guide;
    guide.selected = [this] { return m_lists->selectedChannel(); };
    guide.answered = [this] {
        updatePane();
        if (m_players->fullWindow())
            updatePlayers();
    };
    m_guide = new LiveGuide(m_services.guide, m_services.guideTimeout, std::move(guide), this);

    LivePlayers::Hooks players;
    players.onSkip = [this](bool next) { onSkip(next); };
    players.onRefresh = [this] {
        if (m_callbacks.onRefresh)
            m_callbacks.onRefresh();
    };
    players.onBack = [this] { closeFullWindow(); };
    players.onPictureMode = [this](bool pip) {
        if (m_callbacks.onBackground)
            m_callbacks.onBackground(pip);
    };
    m_players = new LivePlayers(player, m_services.playback, m_pane->previewArea(), m_fullPage,
                                std::move(players), this);

    retranslate();
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    }
}

ChannelsScreen::~ChannelsScreen() {
    // The player elements go first: they hold the hub's player, which outlives this page.
    delete m_players;
}

void ChannelsScreen::retranslate() {
    m_pane->retranslate();
    m_lists->retranslate();
}

void ChannelsScreen::setRefreshContents(bool refresh) {
    m_refreshContents = refresh;
    if (refresh && m_services.bloc)
        build(m_services.bloc->state());
}

void ChannelsScreen::rebuild() {
    if (m_services.bloc)
        build(m_services.bloc->state());
}

void ChannelsScreen::build(const ContentState& state) {
    if (state.status == ContentProcessStatus::LOADING) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (state.channels.isEmpty()) {
        if (auto* notice = qobject_cast<PlaylistNoContentView*>(m_noContent))
            notice->setFailed(state.catalogueFailed);
        m_pages->setCurrentWidget(m_noContent);
        return;
    }
    if (!m_lists->follow(state, m_refreshContents)) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // Whether the keyboard is free is asked before the columns show, and the lists take it once
    // the preview's control bar has shown (a later turn): the bar asks for the focus as it first
    // shows.
    const bool keyboardFree = m_keyboardPending && kit::keyboardFreeFor(this);
    m_pages->setCurrentWidget(m_players->fullWindow() ? m_fullPage : m_columns);
    updatePane();
    updatePlayers();
    // The keys taken while the loading view showed are carried out once the lists hold the
    // keyboard.
    if (m_keyboardPending)
        QTimer::singleShot(kit::DelayedFocus::kDelayMs, this,
                           [this, keyboardFree] { takePendingKeyboard(keyboardFree); });
    else
        replayHeldKeys();
}

// ----- the parts -----------------------------------------------------------------------------

void ChannelsScreen::followChannel() {
    m_guide->clear();
    // The stream switches first; the guide fills the pane in when it answers.
    updatePane();
    updatePlayers();
    m_guide->request(m_lists->selectedChannel());
}

void ChannelsScreen::updatePane() {
    m_pane->showChannel(m_lists->selectedChannel(), m_guide->rows());
}

void ChannelsScreen::updatePlayers() {
    if (const ChannelModelPtr channel = m_lists->selectedChannel())
        m_players->show(channel);
}

void ChannelsScreen::requestCategory(int index, bool willScroll) {
    m_lists->requestCategory(index, willScroll);
}
void ChannelsScreen::requestChannel(int index) { m_lists->requestChannel(index); }
void ChannelsScreen::onSkip(bool next) { m_lists->skip(next); }

void ChannelsScreen::onFavorite() {
    const ChannelModelPtr channel = m_lists->selectedChannel();
    if (!channel || !m_services.bloc)
        return;
    m_services.bloc->liked(ContentsType::channel, channel->id, !channel->liked);
    m_lists->deriveAgain();
}

void ChannelsScreen::onCatchUp() {
    const ChannelModelPtr channel = m_lists->selectedChannel();
    if (!channel || !m_services.openCatchUp)
        return;
    m_players->setActive(false);
    updatePlayers();
    auto run = [](QPointer<ChannelsScreen> self,
                  std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)> open,
                  ChannelModelPtr channel) -> QCoro::Task<> {
        co_await open(self.data(), channel);
        if (!self)
            co_return;
        self->m_players->setActive(true);
        self->updatePlayers();
    };
    QCoro::connect(run(QPointer<ChannelsScreen>(this), m_services.openCatchUp, channel), this,
                   [] {});
}

// ----- the full window -----------------------------------------------------------------------

void ChannelsScreen::openFullWindow() {
    const ChannelModelPtr channel = m_lists->selectedChannel();
    if (m_players->fullWindow() || !channel)
        return;
    m_backAllowed = false;
    m_players->openFullWindow(channel);
    m_pages->setCurrentWidget(m_fullPage);
    m_players->focusFullWindow();
    if (m_callbacks.onFullScreen)
        m_callbacks.onFullScreen(true);
    m_lists->addToRecent(*channel);
}

void ChannelsScreen::closeFullWindow() {
    if (!m_players->fullWindow())
        return;
    m_backAllowed = true;
    m_lists->deriveAgain();
    // The key that closed the full window is still on its way to the outer listeners.
    m_swallowKey = true;
    QTimer::singleShot(0, this, [this] { m_swallowKey = false; });
    m_players->closeFullWindow();
    if (m_callbacks.onFullScreen)
        m_callbacks.onFullScreen(false);
    if (m_services.bloc)
        build(m_services.bloc->state());
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(20, this, [this] {
        m_lists->scrollNear(m_lists->categoryIndex(), m_lists->channelIndex(), 8, 50);
        const ChannelModelPtr channel = m_lists->selectedChannel();
        if (channel && !channel->programs.isEmpty()) {
            live::GuideRows rows =
                live::rowsOnAir(channel->programs, QDateTime::currentSecsSinceEpoch());
            if (rows.current) {
                m_guide->setRows(std::move(rows));
                updatePane();
            }
        }
        m_lists->markChannelRow();
    });
}

// ----- the keyboard --------------------------------------------------------------------------

void ChannelsScreen::focusLists() {
    if (m_pages->currentWidget() == m_loading) {
        // The page holds the keyboard (Escape leaves) until its lists appear.
        m_keyboardPending = true;
        setFocus(Qt::OtherFocusReason);
        return;
    }
    m_keyboardPending = false;
    m_lists->focus();
}

void ChannelsScreen::goBack() {
    if (!m_backAllowed)
        return;
    m_backAllowed = false;
    if (m_callbacks.onBack)
        m_callbacks.onBack();
}

void ChannelsScreen::handleKeyboard(const kit::KeyPress& key) {
    // The keyboard's mark is the one that shows: a pane button under the pointer loses its look.
    m_pane->dropHover();
    // The full window's keys belong to its control bar, also the Escape that closes it.
    const bool full = m_players->fullWindow();
    if (full || m_swallowKey || m_pages->currentWidget() != m_columns) {
        if (key.is(kit::hid::kEscape) && m_pages->currentWidget() != m_columns && !full &&
            !m_swallowKey)
            goBack();
        else if (!full && !m_swallowKey && m_pages->currentWidget() == m_loading)
            holdKey(key);
        return;
    }
    if (key.is(kit::hid::kEscape)) {
        goBack();
        return;
    }
    // The preview's message says Enter tries again: so it does from either list (the channel
    // list's Enter would open the full window, the category list's nothing). The search box
    // keeps its Enter.
    if (key.is(kit::hid::kEnter) && !m_lists->searchView()->lineEdit()->hasFocus() &&
        m_players->retryPreview())
        return;
    m_lists->handleKey(key);
}

void ChannelsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstLayoutDone) {
        // Back from a screen pushed while the lists were still on their way: after the stack
        // has given the keyboard back.
        if (m_keyboardPending)
            QTimer::singleShot(0, this,
                               [this] { takePendingKeyboard(kit::keyboardFreeFor(this)); });
        return;
    }
    m_firstLayoutDone = true;
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &ChannelsScreen::afterFirstLayout);
}

void ChannelsScreen::afterFirstLayout() {
    if (!m_services.bloc)
        return;
    const ContentState& state = m_services.bloc->state();
    m_lists->scrollNear(state.selectedChannelCategoryIndex, state.selectedChannelIndex, 10, 100);
    if (m_pages->currentWidget() == m_loading) {
        // A large list's index is still being made: the page keeps the keyboard, so that Escape
        // leaves, and hands it to the lists when they appear.
        if (kit::keyboardFreeFor(this)) {
            m_keyboardPending = true;
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (m_pages->currentWidget() == m_columns)
        m_lists->focusCategories();
}

void ChannelsScreen::takePendingKeyboard(bool free) {
    if (!m_keyboardPending || m_pages->currentWidget() != m_columns || !isVisible())
        return;
    m_keyboardPending = false;
    // A control the user went to meanwhile (the hub's app bar) keeps it, and the keys held for
    // the lists go.
    if (free) {
        focusLists();
        replayHeldKeys();
    } else {
        m_heldKeys.clear();
    }
}

void ChannelsScreen::holdKey(const kit::KeyPress& key) {
    const bool forLists = key.is(kit::hid::kUp) || key.is(kit::hid::kDown) ||
                          key.is(kit::hid::kLeft) || key.is(kit::hid::kRight) ||
                          key.is(kit::hid::kEnter);
    // Every key, as typed ahead: the user counted the moves and expects all of them.
    if (forLists)
        m_heldKeys.push_back(key);
}

void ChannelsScreen::replayHeldKeys() {
    if (m_pages->currentWidget() != m_columns)
        return;
    const std::vector<kit::KeyPress> keys = std::move(m_heldKeys);
    m_heldKeys.clear();
    for (const kit::KeyPress& key : keys)
        m_lists->handleKey(key);
}

// ----- what the page shows -------------------------------------------------------------------

QThreadPool& ChannelsScreen::indexPool() { return live::indexPool(); }

const QList<CategoryModelPtr>& ChannelsScreen::shownCategories() const {
    return m_lists->categories();
}
int ChannelsScreen::shownChannelCount() const { return m_lists->shownChannelCount(); }
ChannelModelPtr ChannelsScreen::shownChannel(int row) const { return m_lists->shownChannel(row); }
int ChannelsScreen::categoryIndex() const { return m_lists->categoryIndex(); }
int ChannelsScreen::channelIndex() const { return m_lists->channelIndex(); }
CategoryModelPtr ChannelsScreen::selectedCategory() const { return m_lists->selectedCategory(); }
ChannelModelPtr ChannelsScreen::selectedChannel() const { return m_lists->selectedChannel(); }
const QList<ProgramModelPtr>& ChannelsScreen::programRows() const { return m_guide->rows(); }
bool ChannelsScreen::fullWindow() const { return m_players->fullWindow(); }
bool ChannelsScreen::inCategories() const { return m_lists->inCategories(); }
bool ChannelsScreen::guideLoaded() const { return m_guide->loaded(); }
bool ChannelsScreen::showsLoading() const { return m_pages->currentWidget() == m_loading; }
bool ChannelsScreen::showsNoContent() const { return m_pages->currentWidget() == m_noContent; }

kit::LazyListView* ChannelsScreen::categoryView() const { return m_lists->categoryView(); }
kit::LazyListView* ChannelsScreen::channelView() const { return m_lists->channelView(); }
live::CategoryListModel* ChannelsScreen::categoryModel() const { return m_lists->categoryModel(); }
live::ChannelListModel* ChannelsScreen::channelModel() const { return m_lists->channelModel(); }
SearchView* ChannelsScreen::searchView() const { return m_lists->searchView(); }
QWidget* ChannelsScreen::previewArea() const { return m_pane->previewArea(); }
ChannelPlayer* ChannelsScreen::previewPlayer() const { return m_players->preview(); }
ChannelPlayer* ChannelsScreen::fullWindowPlayer() const { return m_players->full(); }
QWidget* ChannelsScreen::programBox() const { return m_pane->programBox(); }
NormalBtn* ChannelsScreen::favoriteButton() const { return m_pane->favoriteButton(); }
NormalBtn* ChannelsScreen::catchUpButton() const { return m_pane->catchUpButton(); }

}  // namespace vexaro
