#pragma once

// Engine property values, as the node conversion hands them over, read into the player's state types.

#include "media/player_state.h"

#include <QString>
#include <QVariantMap>

namespace vexaro::media {

Microseconds secondsToMicros(double seconds);
// The text under `key`, empty when absent.
QString text(const QVariantMap& m, const char* key);
// One entry of "track-list".
Track trackFrom(const QVariantMap& m);
// "video-out-params".
VideoParams videoParamsFrom(const QVariantMap& m);
// "audio-params".
AudioParams audioParamsFrom(const QVariantMap& m);

}  // namespace vexaro::media
