#pragma once

#include "models/play_list_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace vexaro {

enum class PlayListProcessStatus { INIT, UPDATED, SELECTED };

// The device's playlists and the selected one. Every field counts for equality; the models
// compare by identity.
struct PlayListState {
    PlayListProcessStatus status = PlayListProcessStatus::INIT;
    std::optional<QList<PlayListModelPtr>> playlists;  // absent until the portal's list arrives
    std::optional<QString> selectedPlaylistId;         // absent until a selection

    struct Changes {
        std::optional<QList<PlayListModelPtr>> playlists;
        std::optional<QString> selectedPlaylistId;
    };
    PlayListState copyWith(PlayListProcessStatus nextStatus, Changes changes = {}) const {
        PlayListState next = *this;
        next.status = nextStatus;
        if (changes.playlists)
            next.playlists = std::move(changes.playlists);
        if (changes.selectedPlaylistId)
            next.selectedPlaylistId = std::move(changes.selectedPlaylistId);
        return next;
    }

    bool operator==(const PlayListState&) const = default;
};

}  // namespace vexaro
