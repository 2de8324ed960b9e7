/*
 * Keeps the device's playlists and the selected one. updatePlayLists publishes a new list as
 * UPDATED. selectPlayList runs the injected selector unless the caller already did the work, then
 * publishes SELECTED with the id. A Supersession ticket lets only the latest selection publish.
 */
#include "blocs/playlist/playlist_bloc.h"

namespace vexaro {

PlayListBloc::PlayListBloc(PlaylistSelector selector, QObject* parent)
    : Bloc(PlayListState{}, parent), m_selector(std::move(selector)) {
    on(&PlayListBloc::_onUpdatePlayLists);
    on(&PlayListBloc::_onSelectPlayList);
}

void PlayListBloc::updatePlayLists(QList<PlayListModelPtr> playlists) {
    auto event = std::make_shared<UpdatePlayLists>();
    event->playlists = std::move(playlists);
    add(std::move(event));
}

void PlayListBloc::selectPlayList(BlocLocator* context, QString playlistId, bool alreadySelected) {
    auto event = std::make_shared<SelectPlayList>();
    event->context = context;
    event->playlistId = std::move(playlistId);
    event->alreadySelected = alreadySelected;
    add(std::move(event));
}

QCoro::Task<> PlayListBloc::_onUpdatePlayLists(const UpdatePlayLists& event) {
    publish(state().copyWith(PlayListProcessStatus::UPDATED, {.playlists = event.playlists}));
    co_return;
}

QCoro::Task<> PlayListBloc::_onSelectPlayList(const SelectPlayList& event) {
    // A selection made meanwhile decides; an older one that ends later must not name its
    // playlist over the box that is actually open.
    const auto ticket = m_selections.next();
    if (!event.alreadySelected) {
        // With no selector set yet, a selection that still needs its work done changes nothing.
        if (!m_selector)
            co_return;
        // The QPointer shows whether the holder was destroyed during the await; if so, nothing
        // more touches this.
        QPointer<BlocBase> self(this);
        const bool selected = co_await m_selector(event.context, event.playlistId);
        if (!self || !selected)
            co_return;
    }
    if (!ticket.isCurrent())
        co_return;
    publish(state().copyWith(PlayListProcessStatus::SELECTED,
                             {.selectedPlaylistId = event.playlistId}));
}

}  // namespace vexaro
