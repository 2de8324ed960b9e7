#pragma once

// The audio and subtitle track pickers of the control bars: a toast when the player offers no
// real track yet, else a dialog of the offered tracks that reports the chosen one.

#include "media/player_state.h"

#include <QList>

#include <functional>

class QWidget;

namespace vexaro {

enum class TrackKind { audio, subtitle };

struct TrackChoices {
    QList<media::Track> tracks;
    int selected = -1;  // index of the current track in `tracks`, -1 when not there
};

// The player's order kept: "no" and "auto", and every other track with a title or a language.
// Empty when there is no track but "no" and "auto".
TrackChoices trackChoices(const QList<media::Track>& offered, const media::Track& current);

void showTrackPicker(QWidget* context, TrackKind kind, const QList<media::Track>& offered,
                     const media::Track& current,
                     std::function<void(const media::Track&)> onSelect);

}  // namespace vexaro
