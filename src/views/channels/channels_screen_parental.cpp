// The parental test of the page's rows: a locked channel or category asks for the PIN first.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "repositories/util/util_repository.h"

namespace vexaro {

CategoryModelPtr ChannelsScreen::ownCategoryOf(const ChannelModel& channel) const {
    // All categories, hidden and filtered ones too: a hidden adult category still locks.
    return m_services.bloc ? live::ownCategory(m_services.bloc->state().channelCategories, channel)
                           : live::ownCategory(m_categories, channel);
}

bool ChannelsScreen::allowed(const ChannelModel& channel) const {
    return live::channelAllowed(m_selectedCategory.get(), ownCategoryOf(channel).get(), channel, {});
}

void ChannelsScreen::gateChannel(const ChannelModelPtr& channel, std::function<void()> action) {
    if (!channel)
        return;
    if (allowed(*channel)) {
        action();
        return;
    }
    if (!m_services.util)
        return;  // without the prompt a locked channel stays locked
    // The PIN opens this one action; the channel stays locked for the next one.
    QPointer<ChannelsScreen> self(this);
    m_services.util->showLockAlert(this, [self, action = std::move(action)] {
        if (self)
            action();
    });
}

}  // namespace vexaro
