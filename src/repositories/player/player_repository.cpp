/*
 * Builds the provider's stream and catch-up URLs from AppConstants and stored settings, and keeps
 * the per-playlist watched, favourite and continue-watching id lists in the selected playlist's
 * box. Every list operation reads the list fresh with getIds, edits it in memory and writes it
 * back through saveList, which reads the key back to confirm the write. Nothing is cached here, so
 * StorageRepository is the only shared state. The subtitle and picture-in-picture getters pass
 * stored values through. The seek helpers are plain arithmetic on microsecond positions, used by
 * the header's player templates.
 */
#include "repositories/player/player_repository.h"

#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/storage_values.h"
#include "shared/utils/app_constants.h"

#include <QDateTime>
#include <QUrl>

#include <cmath>

namespace vexaro {

namespace keys = storage_keys;
namespace values = storage_values;

namespace {

// One path segment or query value: everything but the unreserved characters is escaped, so
// ordinary ids ("1234", "ts") appear unchanged.
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Surrounding whitespace is accepted, but not a fraction or a unit: " 1700000000 " gives true,
// while "12.5" and "" give false. `out` is written even when parsing fails, so callers must check
// the result before using it.
bool readSeconds(const QString& text, qint64& out) {
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

PlayerRepository::PlayerRepository(StorageRepository& storage) : m_storage(storage) {}

// For type "live" the `extension` argument is ignored. A stored "stream-format" of "2" gives m3u8;
// any other value, or none, gives ts. Example: type "live", id "42", format "1" gives
// SERVER_URL/live/USERNAME/PASSWORD/42.ts with each segment escaped.
QString PlayerRepository::getPlayUrl(const QString& type, const QString& streamId,
                                     const QString& extension) const {
    // Live streams come as MPEG-TS unless the live settings chose HLS ("stream-format" "2").
    const QString ext =
        type != QLatin1String("live") ? extension
        : m_storage.getCoreData(QStringLiteral("stream-format")) == QLatin1String("2")
            ? QStringLiteral("m3u8")
            : QStringLiteral("ts");
    // SERVER_URL is appended as it stands and is not escaped. Only the segments after it pass
    // through `encoded`.
    return AppConstants::SERVER_URL + u'/' + encoded(type) + u'/' +
           encoded(AppConstants::USERNAME) + u'/' + encoded(AppConstants::PASSWORD) + u'/' +
           encoded(streamId) + u'.' + encoded(ext);
}

QString PlayerRepository::getProgramPlayUrl(const QString& streamId,
                                            const ProgramModel& program) const {
    qint64 start = 0;
    qint64 stop = 0;
    // Both times must parse. One bad value gives no URL rather than a guessed window.
    if (!readSeconds(program.start, start) || !readSeconds(program.stop, stop))
        return {};
    // The guide's times carry TIME_OFFSET; the provider wants its own clock back.
    const QString startText = QDateTime::fromSecsSinceEpoch(start - AppConstants::TIME_OFFSET)
                                  .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    // Example: a programme lasting 5399 s gives 89 minutes, because the leftover seconds are
    // dropped. A stop before the start gives a negative count, so -150 s gives -2.
    const qint64 minutes = (stop - start) / 60;  // truncated toward zero
    return AppConstants::SERVER_URL + QStringLiteral("/streaming/timeshift.php?username=") +
           encoded(AppConstants::USERNAME) + QStringLiteral("&password=") +
           encoded(AppConstants::PASSWORD) + QStringLiteral("&stream=") + encoded(streamId) +
           QStringLiteral("&start=") + startText + QStringLiteral("&duration=") +
           QString::number(minutes);
}

// Any type outside the four cases gives "". Callers take that as "no list" and answer false
// without touching the store.
QString PlayerRepository::watchedKey(ContentsType type) {
    switch (type) {
    case ContentsType::movie: return QLatin1String(keys::kWatchedMovies);
    case ContentsType::episod: return QLatin1String(keys::kWatchedEpisods);
    case ContentsType::series: return QLatin1String(keys::kWatchedSeries);
    case ContentsType::channel: return QLatin1String(keys::kWatchedChannels);
    default: return {};
    }
}

// The favourites counterpart of watchedKey, with the same "" result for types that have no list.
QString PlayerRepository::favoriteKey(ContentsType type) {
    switch (type) {
    case ContentsType::movie: return QLatin1String(keys::kFavoriteMovies);
    case ContentsType::episod: return QLatin1String(keys::kFavoriteEpisods);
    case ContentsType::series: return QLatin1String(keys::kFavoriteSeries);
    case ContentsType::channel: return QLatin1String(keys::kFavoriteChannels);
    default: return {};
    }
}

// Unlike the other two key functions, this one never returns "". Every type except episod,
// including types with no watched or favourite list, shares the movies' list.
QString PlayerRepository::continueWatchingKey(ContentsType type) {
    return type == ContentsType::episod ? QLatin1String(keys::kContinueWatchEpisods)
                                        : QLatin1String(keys::kContinueWatchMovies);
}

// Returns false without writing when no box is selected. Success is judged by reading the key back
// and comparing it with the joined text, not by anything saveStringData returns. A refused or
// altered value therefore shows up as false.
bool PlayerRepository::saveList(const QString& key, const QStringList& entries) {
    // Without a selected playlist box the store drops the save; so does a value it cannot hold.
    if (m_storage.dataBoxName().isEmpty())
        return false;
    const QString text = values::joinIds(entries);
    m_storage.saveStringData(key, text);
    return m_storage.getStringData(key) == text;
}

// An id already in the list answers true with no write, so it keeps its first position. A new id
// goes to the front. Example: watching a on [b, c] gives [a, b, c]; watching c leaves the list
// unchanged.
QCoro::Task<bool> PlayerRepository::watched(ContentsType type, QString id) {
    const QString key = watchedKey(type);
    if (key.isEmpty() || m_storage.dataBoxName().isEmpty())
        co_return false;
    QStringList list = m_storage.getIds(key);
    if (list.contains(id))
        co_return true;
    list.prepend(id);
    co_return saveList(key, list);
}

QCoro::Task<bool> PlayerRepository::liked(ContentsType type, QString id, bool liked) {
    const QString key = favoriteKey(type);
    if (key.isEmpty() || m_storage.dataBoxName().isEmpty())
        co_return false;
    QStringList list = m_storage.getIds(key);
    const bool listed = list.contains(id);
    // Skips the write only when the state already matches and the id appears at most once.
    // Example: [a, b, a] with liked true goes through removeAll and append and becomes [b, a].
    // Unliking a on [a, b] gives [b].
    if (listed == liked && list.count(id) <= 1)
        co_return true;
    list.removeAll(id);
    if (liked)
        list.append(id);
    co_return saveList(key, list);
}

// Only the first entry whose owner, as extracted by continueWatchOwner, is `id` is dropped. The
// new entry from continueWatchEntry then goes to the front. Example: [x's entry, a's entry] saving
// a gives [a's new entry, x's entry].
QCoro::Task<bool> PlayerRepository::saveToContinueWatching(ContentsType type, QString id,
                                                           double fraction) {
    if (m_storage.dataBoxName().isEmpty())
        co_return false;
    // A player that has no duration yet reports no fraction; "nan" would be stored otherwise.
    if (!std::isfinite(fraction))
        fraction = 0;
    const QString key = continueWatchingKey(type);
    QStringList list = m_storage.getIds(key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (values::continueWatchOwner(list.at(i)) == id) {
            list.removeAt(i);
            break;
        }
    }
    list.prepend(values::continueWatchEntry(id, fraction));
    co_return saveList(key, list);
}

// The form without a type always works on the movies' list, because ContentsType::movie maps to
// that key in continueWatchingKey.
QCoro::Task<bool> PlayerRepository::removeFromContinueWatching(QString id) {
    return removeFromContinueWatching(ContentsType::movie, std::move(id));
}

// When no entry matches, the unchanged list is still written. The answer then only reports whether
// the box accepts a save.
QCoro::Task<bool> PlayerRepository::removeFromContinueWatching(ContentsType type, QString id) {
    if (m_storage.dataBoxName().isEmpty())
        co_return false;
    const QString key = continueWatchingKey(type);
    QStringList list = m_storage.getIds(key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (values::continueWatchOwner(list.at(i)) == id) {
            list.removeAt(i);
            break;
        }
    }
    co_return saveList(key, list);
}

// These getters pass values straight through. Any default for a missing value is whatever
// StorageRepository applies.
double PlayerRepository::getSubtitleSize() const { return m_storage.subtitleSize(); }

bool PlayerRepository::getSubtitleEnabled() const { return m_storage.subtitleEnabled(); }

quint32 PlayerRepository::getSubtitleColor(bool isBackground) const {
    return isBackground ? m_storage.subtitleBackgroundColor() : m_storage.subtitleColor();
}

int PlayerRepository::getPicturePostion() const { return m_storage.pipPosition(); }

double PlayerRepository::getPictureSize() const { return m_storage.pipSize(); }

// The comparison comes before the subtraction, so the result never goes below zero. Example: 4 s
// gives 0; 25 s gives 15 s.
std::chrono::microseconds PlayerRepository::seekPreviewTarget(std::chrono::microseconds position) {
    return position >= kSeekStep ? position - kSeekStep : std::chrono::microseconds(0);
}

std::chrono::microseconds PlayerRepository::seekForwardTarget(std::chrono::microseconds position,
                                                              std::chrono::microseconds duration) {
    // The test is duration minus step against position. Example with a 100 s duration: at 95 s, 90
    // s < 95 s, so the result is 100 s; at 80 s the result is 90 s. A duration under 10 s, such as
    // 0, makes the left side negative, so any non-negative position jumps to the duration.
    return duration - kSeekStep >= position ? position + kSeekStep : duration;
}

}  // namespace vexaro

namespace vexaro {

// No stored setting feeds this. Every call returns the same constants, so changing the controls'
// look means changing these assignments.
VideoControlsTheme PlayerRepository::setPlayerTheme() {
    VideoControlsTheme theme;
    theme.seekBarMargin = 16;
    theme.seekBarHeight = 3.2;
    theme.seekBarHoverHeight = 5.6;
    theme.seekBarArea = 36;
    theme.seekBarColor = 0x3DFFFFFF;
    theme.seekBarBufferColor = 0x3DFFFFFF;
    theme.seekBarPositionColor = 0xFFFFFFFF;
    theme.seekBarThumbColor = 0xFFFFFFFF;
    theme.seekBarThumbSize = 12;
    theme.buttonSize = 28;
    theme.buttonColor = 0xFFFFFFFF;
    theme.topBarPadding = QMargins(10, 10, 20, 0);
    theme.hideControlsAfterMs = 3000;
    theme.bufferingIndicatorSize = 80;
    return theme;
}

}  // namespace vexaro
