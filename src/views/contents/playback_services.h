#pragma once

// What the player screen and the live and catch-up host reach outside themselves. Every empty
// slot is filled with the application's own (fillDefaults): the repositories from the service
// registry, the utility repository's yes/no dialog and toast, and a real video view. Tests fill
// the slots they want to watch.

#include "media/player_state.h"
#include "views/widgets/player/control_bar.h"
#include "views/widgets/video/video_view.h"

#include <functional>

namespace vexaro {

class PlayerRepository;
class StorageRepository;

struct PlaybackServices {
    PlayerRepository* playerRepository = nullptr;
    StorageRepository* storage = nullptr;
    // The configuration of the players these screens make for themselves (32 MiB buffer).
    media::PlayerConfiguration playerConfiguration;
    // Copied into every control bar the screens build; its repositories default to ours.
    ControlBarServices barServices;

    // A yes/no question; `onYes` runs on YES, NO just closes it.
    std::function<void(QWidget* context, const QString& title, const QString& message, qreal height,
                       std::function<void()> onYes)>
        askYesNo;
    std::function<void(QWidget* context, const QString& text)> toast;
    // The view that shows `controller`'s picture with `options` (its controls included).
    std::function<QWidget*(std::shared_ptr<VideoController> controller, VideoViewOptions options,
                           QWidget* parent)>
        makeVideoView;

    void fillDefaults();

    // The subtitle look the user stored (on, size, colours), with the host's own padding.
    SubtitleViewConfiguration storedSubtitles(QMargins padding) const;
};

}  // namespace vexaro
