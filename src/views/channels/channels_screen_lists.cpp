// The page's lists: derived from the holder's state, shown through their models, and the
// selection told back to the holder.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "views/channels/channels_screen_constants.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"

#include <QStackedLayout>
#include <QTimer>

namespace vexaro {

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
    const bool catalogueChanged = !m_index.fits(state.channels) || m_countedGeneration != m_index.generation();
    // A like changed while the favourites are shown: the list follows it at once (the progress
    // state before it still carries the old flags).
    const bool favoritesChanged = state.status == ContentProcessStatus::LIKED && m_selectedCategory &&
                                  m_selectedCategory->id == QLatin1String(live::kFavoritesId);
    if (m_refreshContents || m_needsRefresh || m_awaitingIndex || catalogueChanged || favoritesChanged ||
        m_channelSearch != state.searchTitle || m_categorySearch != state.secondSearchTitle) {
        // The first lists wait for the index on the loading view; later ones on what is shown.
        if (!getContentData(state) && m_firstLoad) {
            m_pages->setCurrentWidget(m_loading);
            return;
        }
    }
    if (catalogueChanged || m_countedGeneration != m_index.generation() ||
        state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED)
        recount(state.channels);
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED)
        m_channelModel->refreshRows();
    // Whether the keyboard is free is asked before the columns show, and the lists take it once
    // the preview's control bar has shown (a later turn): the bar asks for the focus as it first
    // shows.
    const bool keyboardFree = m_keyboardPending && kit::keyboardFreeFor(this);
    m_pages->setCurrentWidget(m_fullWindow ? m_fullPage : m_columns);
    updatePane();
    updatePlayers();
    if (m_keyboardPending)
        QTimer::singleShot(kit::DelayedFocus::kDelayMs, this, [this, keyboardFree] { takePendingKeyboard(keyboardFree); });
}

bool ChannelsScreen::getContentData(const ContentState& state) {
    live::DeriveInput in;
    in.categories = state.channelCategories;
    in.channels = state.channels;
    in.channelSearch = state.searchTitle;
    in.categorySearch = state.secondSearchTitle;
    if (m_services.storage) {
        in.sort = live::channelSortOf(m_services.storage->getCoreData(QLatin1String(storage_keys::kSortChannelType)));
        in.hiddenIds = m_services.storage->getLockedCategories(ContentsType::channel);
        in.watchedIds = m_services.storage->getWatchedContents(ContentsType::channel);
    }
    in.blocCategoryIndex = state.selectedChannelCategoryIndex;
    in.blocChannelIndex = state.selectedChannelIndex;
    in.firstLoad = m_firstLoad;
    if (!m_firstLoad && m_selectedCategory)
        in.followCategoryId = m_selectedCategory->id;
    if (m_followChannel && m_selectedChannel)
        in.followChannelId = m_selectedChannel->id;

    m_index.sync(state.channels);
    prepareIndex(in.sort);
    // A large list's search texts or order are made off the UI thread: until they are in, the
    // page keeps what it shows, and the state of then (the newest text) is derived.
    if (m_index.size() >= live::kBackgroundIndexSize && !m_index.readyFor(!in.channelSearch.isEmpty(), in.sort)) {
        m_awaitingIndex = true;
        return false;
    }
    m_awaitingIndex = false;
    live::DeriveResult out = live::deriveLists(in, m_index);

    m_channelSearch = state.searchTitle;
    m_categorySearch = state.secondSearchTitle;
    m_categories = out.categories;
    m_categoryIndex = out.categoryIndex;
    if (out.selectedCategory)
        m_selectedCategory = out.selectedCategory;
    m_categoryModel->setCategories(m_categories);
    m_categoryModel->setSelectedRow(m_categoryIndex);
    m_categoryView->setCurrentRow(m_categoryIndex);

    m_channelModel->setChannels(state.channels, std::move(out.channels));
    m_channelIndex = out.channelIndex;
    // After a reload the same id may stand for a new model: the pane follows the listed one.
    if (!m_firstLoad && m_followChannel && m_channelIndex >= 0)
        m_selectedChannel = m_channelModel->channelAt(m_channelIndex);
    m_channelModel->setSelectedRow(m_channelIndex);
    m_channelView->setCurrentRow(m_channelIndex);
    const bool first = m_firstLoad;
    // The channel picked by the first load is the selected one of its category; later the
    // selection is followed until the user chooses another category.
    if (first)
        m_followChannel = m_channelIndex >= 0;
    m_firstLoad = false;
    m_needsRefresh = false;
    if (first) {
        if (out.firstChannel) {
            m_selectedChannel = out.firstChannel;
            getPrograms();
        }
    } else {
        syncBloc();
    }
    return true;
}

void ChannelsScreen::recount(const QList<ChannelModelPtr>& channels) {
    static const QHash<QString, int> none;
    // Until the index is ready (a large list, worked out off the UI thread) only the
    // pseudo-categories have their counts; the rest follow when it is adopted.
    m_categoryModel->count(channels, m_index.ready() ? m_index.categoryCounts() : none);
    m_countedGeneration = m_index.generation();
}

void ChannelsScreen::syncBloc() {
    if (!m_services.bloc)
        return;
    if (m_categoryIndex >= 0 && m_categoryIndex != m_sentCategoryIndex) {
        m_services.bloc->selectChannel(true, m_categoryIndex);
        m_sentCategoryIndex = m_categoryIndex;
        m_sentChannelIndex = -1;
    }
    if (m_channelIndex >= 0 && m_channelIndex != m_sentChannelIndex) {
        m_services.bloc->selectChannel(false, m_channelIndex);
        m_sentChannelIndex = m_channelIndex;
    }
}

int ChannelsScreen::rowOfChannel(const QString& id) const {
    for (int i = 0; i < m_channelModel->size(); ++i)
        if (m_channelModel->channelAt(i)->id == id)
            return i;
    return -1;
}

int ChannelsScreen::rowOfCategory(const QString& id) const {
    for (int i = 0; i < m_categories.size(); ++i)
        if (m_categories[i]->id == id)
            return i;
    return -1;
}

}  // namespace vexaro
