#pragma once

// The look of the video view's ready-made controls: the seek bar and the full-screen button the
// control bars embed, and the full ready-made controls the hosts replace with their own bar
// (described for completeness, never shown). Colours are ARGB.

#include <QMargins>
#include <QtGlobal>

namespace vexaro {

struct VideoControlsTheme {
    // Seek bar: kept `seekBarMargin` from each side, a track `seekBarHeight` high (the hover
    // height under the pointer) in an area `seekBarArea` high.
    int seekBarMargin = 0;
    double seekBarHeight = 0;
    double seekBarHoverHeight = 0;
    int seekBarArea = 0;
    quint32 seekBarColor = 0;
    quint32 seekBarBufferColor = 0;
    quint32 seekBarPositionColor = 0;
    quint32 seekBarThumbColor = 0;
    int seekBarThumbSize = 0;
    // Buttons (the full-screen button without a picture of the caller's).
    int buttonSize = 0;
    quint32 buttonColor = 0;
    // The ready-made full controls.
    QMargins topBarPadding;
    int hideControlsAfterMs = 0;
    int bufferingIndicatorSize = 0;

    bool operator==(const VideoControlsTheme&) const = default;
};

}  // namespace vexaro
