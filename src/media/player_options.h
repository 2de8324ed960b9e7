#pragma once

// The engine options a player sets: on a new handle, and per file (the load hooks in
// PlayerCore::handleHook).

#include "media/player_state.h"

#include <QStringList>

struct mpv_handle;

namespace vexaro::media {

struct PlayerCore;

struct StartOptions {
    // The player plays through the null output (asked for, or the machine has no sound output).
    bool noSound = false;
    // The options the engine refused (unknown names on older libmpv).
    QStringList skipped;
};

// Every option a player sets, on a new handle before it starts.
StartOptions setStartOptions(mpv_handle* handle, const PlayerConfiguration& configuration);

}  // namespace vexaro::media
