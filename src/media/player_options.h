#pragma once

// The engine options a player sets: on a new handle, once it has started, and per file (the load
// hooks in PlayerCore::handleHook).

#include "media/player_state.h"

#include <QStringList>

struct mpv_handle;

namespace vexaro::media {

struct PlayerCore;

// The options a new handle takes before it starts. True when the machine has no sound output and
// the quiet null output was chosen for it.
bool setStartOptions(mpv_handle* handle, const PlayerConfiguration& configuration);
// The properties every player sets once its handle has started; answers the names the engine
// refused.
QStringList setPlayerProperties(PlayerCore& core);

}  // namespace vexaro::media
