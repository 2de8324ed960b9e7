#pragma once

#include "models/play_list_model.h"

#include <QList>
#include <QString>

namespace vexaro {

class BlocLocator;

struct PlayListEvent {
    virtual ~PlayListEvent() = default;
};

struct UpdatePlayLists final : PlayListEvent {
    QList<PlayListModelPtr> playlists;
    bool operator==(const UpdatePlayLists&) const = default;
};

// `alreadySelected`: the caller has done the selection's work; only the state changes.
struct SelectPlayList final : PlayListEvent {
    BlocLocator* context = nullptr;
    QString playlistId;
    bool alreadySelected = false;
    bool operator==(const SelectPlayList&) const = default;
};

}  // namespace vexaro
