#pragma once

#include "blocs/bloc/bloc.h"
#include "blocs/playlist/playlist_event.h"
#include "blocs/playlist/playlist_state.h"

#include <functional>

namespace vexaro {

// Runs a playlist selection without navigating (the portal client's select): opens the box,
// sets the user agent and playlist kind, reloads the catalogue. True when it succeeded.
using PlaylistSelector = std::function<QCoro::Task<bool>(BlocLocator* context, QString playlistId)>;

// The device's playlists and the selected one.
class PlayListBloc : public Bloc<PlayListState, PlayListEvent> {
public:
    // `selector` may be set later (the portal client is made after the holders).
    explicit PlayListBloc(PlaylistSelector selector = {}, QObject* parent = nullptr);

    void setSelector(PlaylistSelector selector) { m_selector = std::move(selector); }

    void updatePlayLists(QList<PlayListModelPtr> playlists);
    void selectPlayList(BlocLocator* context, QString playlistId, bool alreadySelected);

private:
    QCoro::Task<> _onUpdatePlayLists(const UpdatePlayLists& event);
    QCoro::Task<> _onSelectPlayList(const SelectPlayList& event);

    PlaylistSelector m_selector;
    Supersession m_selections;
};

}  // namespace vexaro
