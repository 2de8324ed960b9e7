#pragma once

#include "blocs/bloc/bloc_locator.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/playlist/playlist_bloc.h"

namespace vexaro {

class ContentSource;
class PlayerRepository;
class StorageRepository;

// What the seven holders take from the service registry. Everything must outlive the locator.
struct AppBlocServices {
    PlayerRepository& player;
    StorageRepository& storage;
    ContentSource& content;
    // The portal client's selection without navigation; may be set later on PlayListBloc.
    PlaylistSelector selectPlaylist = {};
    // The catalogue's "season" message.
    EpisodsBloc::SeasonLabel seasonLabel = {};
};

// Registers the holders of the whole window on `locator`, in the root element's order:
// LocalizationBloc, PlayListBloc, EpisodsBloc, UserBloc, ContentBloc, ThemeBloc,
// NotificationBloc. Each is made at its first lookup and lives as long as the locator.
void provideAppBlocs(BlocLocator& locator, AppBlocServices services);

}  // namespace vexaro
