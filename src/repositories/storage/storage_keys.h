#pragma once

// The storage keys. These texts name values in users' box files: never change them.
namespace vexaro::storage_keys {

// Core box.
inline constexpr char kDeviceMac[] = "device-mac";
inline constexpr char kDeviceKey[] = "device-key";
inline constexpr char kMacAddress[] = "mac-address";
inline constexpr char kSupportWhatsapp[] = "support-whatsapp";
inline constexpr char kSupportTelegram[] = "support-telegram";
inline constexpr char kSupportEmail[] = "support-email";
// The Viber contact's key is the empty text, "" on purpose: that is where the start-up run has
// always written it and where stored boxes hold it, so it keeps that key.
inline constexpr char kSupportViber[] = "";
inline constexpr char kPlaylists[] = "playlists";
inline constexpr char kThemeData[] = "theme-data";
inline constexpr char kReadNotifications[] = "read-notifications";
inline constexpr char kRecentPlaylistId[] = "recent-playlist-id";
inline constexpr char kSavedContentUpdateDate[] = "saved-content-update-date";
inline constexpr char kThemeCurrentId[] = "theme-current-id";
inline constexpr char kThemeCurrentModalColor[] = "theme-current-modal-color";
inline constexpr char kContentUpdatePeriod[] = "content-update-period";
inline constexpr char kLanguageCode[] = "language-code";
inline constexpr char kTimeFormat[] = "time-format";
inline constexpr char kLockCode[] = "lock-code";
// Wrong PINs in a row and the end of the wait they started (epoch milliseconds).
inline constexpr char kLockWrongCount[] = "lock-wrong-count";
inline constexpr char kLockWaitUntil[] = "lock-wait-until";
inline constexpr char kSubtitleSize[] = "subtitle-size";
inline constexpr char kSubtitleEnabled[] = "subtitle-enabled";
inline constexpr char kSubtitleColor[] = "subtitle-color";
inline constexpr char kSubtitleBackgroundColor[] = "subtitle-background-color";
inline constexpr char kPipPosition[] = "pip-position";
inline constexpr char kPipSize[] = "pip-size";
inline constexpr char kChannelAutoPlay[] = "channel-auto-play";
inline constexpr char kVisibleArchiveIcon[] = "visible-archive-icon";
inline constexpr char kSortChannelType[] = "sort-channel-type";
inline constexpr char kStreamFormat[] = "stream-format";

// A playlist's box.
inline constexpr char kUserAgent[] = "user-agent";
inline constexpr char kSavedMovieCategories[] = "saved-movie-categories";
inline constexpr char kSavedSeriesCategories[] = "saved-series-categories";
inline constexpr char kSavedChannelCategories[] = "saved-channel-categories";
inline constexpr char kSavedMovies[] = "saved-movies";
inline constexpr char kSavedSeries[] = "saved-series";
inline constexpr char kSavedChannels[] = "saved-channels";
inline constexpr char kSavedM3uData[] = "saved-m3u-data";
inline constexpr char kFavoriteMovies[] = "favorite-movies";
inline constexpr char kFavoriteSeries[] = "favorite-series";
inline constexpr char kFavoriteChannels[] = "favorite-channels";
inline constexpr char kFavoriteEpisods[] = "favorite-episods";
inline constexpr char kWatchedMovies[] = "watched-movies";
inline constexpr char kWatchedSeries[] = "watched-series";
inline constexpr char kWatchedChannels[] = "watched-channels";
inline constexpr char kWatchedEpisods[] = "watched-episods";
inline constexpr char kContinueWatchMovies[] = "continue-watch-movies";
inline constexpr char kContinueWatchEpisods[] = "continue-watch-episods";
inline constexpr char kLockedMovies[] = "locked-movies";
inline constexpr char kLockedSeries[] = "locked-series";
inline constexpr char kLockedChannels[] = "locked-channels";

}  // namespace vexaro::storage_keys
