/*
 * Lists the watched channels, movies or series found in the ContentBloc's current state and hands
 * their ids and titles to CheckListDialog. YES passes the ticked ids to clearLocalContent and then
 * closes.
 */
#include "views/setting/widgets/setting_clear_widget.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"

namespace vexaro {

namespace {

struct Watched {
    QStringList ids;
    QStringList titles;
};

// Without a bloc both lists are empty; null entries are skipped, and movies and series share the
// content-model path.
Watched watchedOf(ContentsType contentType, const ContentBloc* bloc) {
    Watched out;
    if (!bloc)
        return out;
    const ContentState& state = bloc->state();
    if (contentType == ContentsType::channel) {
        for (const ChannelModelPtr& channel : state.channels)
            if (channel && channel->watched) {
                out.ids << channel->id;
                out.titles << channel->title;
            }
        return out;
    }
    for (const ContentModelPtr& item :
         contentType == ContentsType::movie ? state.movies : state.series)
        if (item && item->watched) {
            out.ids << item->id;
            out.titles << item->title;
        }
    return out;
}

}  // namespace

// watchedOf runs twice, once for the ids and once for the titles; both read the same state, so the
// two lists line up by position.
SettingClearWidget::SettingClearWidget(ContentsType contentType, ContentBloc* bloc, QWidget* parent)
    : CheckListDialog(watchedOf(contentType, bloc).ids, watchedOf(contentType, bloc).titles, {},
                      TickList::Rule::notAllTicked, parent),
      m_contentType(contentType),
      m_bloc(bloc) {}

void SettingClearWidget::clear() {
    // Without a bloc nothing is cleared, but the dialog still closes.
    if (m_bloc)
        m_bloc->clearLocalContent(BlocLocator::of(this), m_contentType, ticks().ticked());
    close();
}

}  // namespace vexaro
