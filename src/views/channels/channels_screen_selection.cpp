// Choosing a category or a channel, by key, click or the players' skip, each through the
// parental test.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/utils/app_constants.h"
#include "views/channels/widgets/channel_list_model.h"

namespace vexaro {

// An allowed category is selected at once; a locked one is selected only after the PIN prompt
// succeeds. An out-of-range index, or having no util service, does nothing.
void ChannelsScreen::requestCategory(int index, bool willScroll) {
    if (index < 0 || index >= m_categories.size())
        return;
    const CategoryModelPtr category = m_categories[index];
    if (live::categoryAllowed(category.get(), {})) {
        selectCategory(index, willScroll);
        return;
    }
    if (!m_services.util)
        return;
    QPointer<ChannelsScreen> self(this);
    // The id is captured rather than the row, so the prompt's callback finds the category again
    // after the lists change.
    const QString id = category->id;
    m_services.util->showLockAlert(this, [self, id, willScroll] {
        if (!self)
            return;
        // The lists may have changed while the prompt was open.
        const int row = self->rowOfCategory(id);
        // If the category is gone by then, the PIN opens nothing.
        if (row >= 0)
            self->selectCategory(row, willScroll);
    });
}

// Makes the row the selected category and clears the guide state. It then calls build, where
// m_needsRefresh forces a new derivation, so the channel list becomes this category's. Picking a
// different category stops following the old channel. Focus then moves to the category list and
// the channel list scrolls to its top.
void ChannelsScreen::selectCategory(int index, bool willScroll) {
    if (index < 0 || index >= m_categories.size())
        return;
    const bool another = m_categories[index] != m_selectedCategory;
    m_selectedCategory = m_categories[index];
    m_categoryIndex = index;
    if (another)
        m_followChannel = false;
    m_programRows.clear();
    m_currentProgram.reset();
    m_guideLoaded = false;
    m_inCategories = true;
    m_needsRefresh = true;
    if (m_services.bloc)
        build(m_services.bloc->state());
    QPointer<kit::LazyListView> channels(m_channelView);
    QPointer<kit::LazyListView> categories(m_categoryView);
    // The scrolling waits for the focus callback; both lists are held by QPointer because they may
    // be gone when it runs.
    m_focus->focus(m_categoryView, [channels, categories, index, willScroll] {
        if (channels)
            channels->animateScrollToRow(0, 100);
        if (categories) {
            categories->setCurrentRow(index);
            // With willScroll the row is reached by an animated scroll; without it the row jumps
            // into view.
            if (willScroll)
                categories->animateScrollToRow(index, 100);
            else
                categories->scrollToRow(index);
        }
    });
}

// Runs selectChannel through gateChannel. After a PIN prompt the channel is found again by id, and
// the original index is used only if the id is no longer listed.
void ChannelsScreen::requestChannel(int index) {
    const ChannelModelPtr channel = shownChannel(index);
    if (!channel)
        return;
    QPointer<ChannelsScreen> self(this);
    const QString id = channel->id;
    gateChannel(channel, [self, id, index] {
        if (!self)
            return;
        const int row = self->rowOfChannel(id);
        self->selectChannel(row >= 0 ? row : index);
    });
}

// Choosing the row that is already selected opens the full window. Any other row becomes the
// selection: the retry and buffering counters and the guide state are reset, the stream switches,
// the guide is asked for and the holder is told. In both cases focus moves to the channel list.
void ChannelsScreen::selectChannel(int index) {
    const ChannelModelPtr channel = shownChannel(index);
    if (!channel)
        return;
    m_inCategories = false;
    AppConstants::CHANNEL_AUTO_PLAY = true;
    // Both the row and the model must match, so after a reload a new model at the same row counts
    // as a new selection.
    if (index == m_channelIndex && channel == m_selectedChannel) {
        openFullWindow();
    } else {
        AppConstants::RETRY_COUNT = 0;
        AppConstants::BUFFERING_COUNT = 0;
        m_selectedChannel = channel;
        m_channelIndex = index;
        m_followChannel = true;
        m_channelModel->setSelectedRow(index);
        m_programRows.clear();
        m_currentProgram.reset();
        m_guideLoaded = false;
        // The stream switches first; the guide fills the pane in when it answers.
        updatePane();
        updatePlayers();
        getPrograms();
        // syncBloc sends only indices that differ from the last ones sent.
        syncBloc();
    }
    QPointer<kit::LazyListView> channels(m_channelView);
    m_focus->focus(m_channelView, [channels, index] {
        if (channels) {
            channels->setCurrentRow(index);
            channels->scrollToRow(index);
        }
    });
}

// Steps one row from the current channel and stops at either end: with 5 channels, next from row 4
// or previous from row 0 does nothing. With no selection (-1), next goes to row 0 and previous
// does nothing.
void ChannelsScreen::onSkip(bool next) {
    int i = m_channelIndex;
    const int last = m_channelModel->size() - 1;
    if (next) {
        if (i >= last)
            return;
        ++i;
    } else {
        if (i < 1)
            return;
        --i;
    }
    const ChannelModelPtr channel = shownChannel(i);
    QPointer<ChannelsScreen> self(this);
    // Unlike selectChannel, this never opens the full window or moves focus, so the player that
    // asked keeps the keys.
    gateChannel(channel, [self, channel, i] {
        if (!self)
            return;
        const int row = self->rowOfChannel(channel->id);
        self->m_selectedChannel = channel;
        self->m_channelIndex = row >= 0 ? row : i;
        // The selection is followed through reloads only when the channel is still listed.
        self->m_followChannel = row >= 0;
        self->m_channelModel->setSelectedRow(self->m_channelIndex);
        self->m_channelView->setCurrentRow(self->m_channelIndex);
        self->m_programRows.clear();
        self->m_currentProgram.reset();
        self->m_guideLoaded = false;
        self->updatePane();
        self->updatePlayers();
        self->getPrograms();
        self->syncBloc();
        // A channel reached by a skip joins the recent list by the same rule as the full window.
        if (self->m_services.bloc && live::recordsAsRecent(self->m_selectedCategory.get(), self->m_categories, *channel))
            self->m_services.bloc->watched(ContentsType::channel, channel->id);
    });
}

}  // namespace vexaro
