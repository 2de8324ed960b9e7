#pragma once

// The engine's events as a player takes them: the event loop (PlayerCore::eventLoop), their
// hand-off to the GUI thread and their handling there (Player::drainEvents).

#include "media/player_state.h"

struct mpv_handle;

namespace vexaro::media {

// Asks the engine for the property changes, log messages and load hooks the player handles.
// `noSound`: the player plays through the null output, so no devices are listed.
void observeEngine(mpv_handle* handle, const PlayerConfiguration& configuration, bool noSound);

}  // namespace vexaro::media
