#pragma once

#include "shared/utils/header_text.h"

#include <QtGlobal>
#include <QString>

namespace vexaro {

// The process-wide values of the run. Any code reads and assigns them directly, on the UI thread;
// nothing is notified of a change, so readers take the value when they run.
struct AppConstants {
    // Playback user agent of the selected playlist, sent as "http-user-agent" with every stream.
    static inline HeaderText USER_AGENT{"Vexaro"};
    // The portal's user agent ("Vexaro" when it names none); used when a playlist has none of its own.
    static inline HeaderText USER_AGENT_DEFAULT{"Vexaro"};
    // Fill of the dialog boxes, 0xAARRGGBB.
    static inline quint32 MODAL_COLOR = 0xFF161C24;

    static inline QString APP_TYPE;
    static inline QString APP_VERSION;
    static inline QString LATEST_VERSION;
    static inline QString MAC_ADDRESS;
    static inline QString DEVICE_ID;
    static inline QString DEVICE_KEY;
    static inline QString LOCAL_DATA_PATH;
    static inline QString USERNAME;
    static inline QString PASSWORD;
    static inline QString SERVER_URL;
    static inline QString PLAYER_API_URL;
    static inline bool IS_M3U = false;
    static inline QString TMDB_KEY;
    // Provider time minus local time, in seconds.
    static inline qint64 TIME_OFFSET = 0;
    static inline QString SUPPORT_TELEGRAM;
    static inline QString SUPPORT_WHATSAPP;
    static inline QString SUPPORT_EMAIL;
    static inline QString SUPPORT_VIBER;
    static inline QString LOGO_URL;
    static inline bool CHANNEL_AUTO_PLAY = true;
    static inline bool VISIBLE_ARCHIVE_ICON = true;
    // Shared by both control bars: whichever player is on screen uses and resets them.
    static inline int RETRY_COUNT = 0;
    static inline int BUFFERING_COUNT = 0;
    static inline QString LANGUAGE_CODE;
    static inline bool IS_BUILD_FOR_STORE = false;
    static inline QString API_URL;
    static inline QString MANAGEMENT_URL;

    // The default dialog colour, also used when the stored theme colour is empty or no number.
    static constexpr quint32 kDefaultModalColor = 0xFF161C24;
};

}  // namespace vexaro
