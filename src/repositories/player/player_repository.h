#pragma once

#include "models/program_model.h"
#include "shared/utils/contents_type.h"
#include "shared/utils/video_controls_theme.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace vexaro {

class StorageRepository;

// Playback data: stream and catch-up URLs of the selected provider account, the per-playlist
// favourite, watched and continue-watching lists, the stored subtitle and picture-in-picture
// settings, and the fixed volume and seek steps. UI thread only.
//
// The list operations answer true once the selected playlist's box holds the new list, false
// when anything failed (no playlist box selected, a write the store refused); the list then
// stays as stored.
class PlayerRepository {
public:
    // `storage` must outlive this repository.
    explicit PlayerRepository(StorageRepository& storage);

    // SERVER_URL + "/" + type + "/" + USERNAME + "/" + PASSWORD + "/" + streamId + "." + extension;
    // type is "movie", "series" (an episode) or "live", and a live stream is always ".ts". Every
    // segment is percent-encoded, so an id holding "/", "?" or "#" stays one segment.
    QString getPlayUrl(const QString& type, const QString& streamId,
                       const QString& extension) const;

    // SERVER_URL + "/streaming/timeshift.php?username=..&password=..&stream=..&start=..&duration=..",
    // start = local time of (start - TIME_OFFSET) as "yyyy-MM-dd:HH-mm", duration in whole minutes.
    // "" when the programme's start or stop is no whole number of seconds.
    QString getProgramPlayUrl(const QString& streamId, const ProgramModel& program) const;

    // Puts `id` at the front of the type's watched list unless it is listed (a listed id keeps its
    // place). Types without a watched list answer false.
    QCoro::Task<bool> watched(ContentsType type, QString id);
    // Makes the type's favourites hold `id` exactly when `liked`: sending the same value again
    // changes nothing. A new favourite goes to the end. Types without a list answer false.
    QCoro::Task<bool> liked(ContentsType type, QString id, bool liked);
    // Replaces the id's entry with "<id>-<fraction, two decimals>" at the front of the type's
    // continue-watching list ("continue-watch-episods" for episodes, else the movies' list).
    QCoro::Task<bool> saveToContinueWatching(ContentsType type, QString id, double fraction);
    // Removes the id's first entry from "continue-watch-movies".
    QCoro::Task<bool> removeFromContinueWatching(QString id);
    // The same for the type's list ("continue-watch-episods" for episodes).
    QCoro::Task<bool> removeFromContinueWatching(ContentsType type, QString id);

    // Core settings; an absent, empty or non-numeric value gives the default.
    double getSubtitleSize() const;                     // 40
    bool getSubtitleEnabled() const;                    // on
    quint32 getSubtitleColor(bool isBackground) const;  // 0xDD000000 behind, 0xFFFFFFFF text
    int getPicturePostion() const;                      // 0
    double getPictureSize() const;                      // 400

    // The one look of the video view's controls in both player hosts, for the normal and the
    // full-screen view.
    static VideoControlsTheme setPlayerTheme();

    // Fixed steps on a player that offers state() (with .volume, .position, .duration),
    // setVolume(double) and seek(std::chrono::microseconds).
    static constexpr double kVolumeStep = 10;
    static constexpr std::chrono::microseconds kSeekStep = std::chrono::seconds(10);

    template <typename Player>
    void volumDown(Player& player) const {
        player.setVolume(player.state().volume - kVolumeStep);
    }
    template <typename Player>
    void volumUp(Player& player) const {
        player.setVolume(player.state().volume + kVolumeStep);
    }
    template <typename Player>
    void seekPreview(Player& player) const {
        player.seek(seekPreviewTarget(player.state().position));
    }
    template <typename Player>
    void seekForward(Player& player) const {
        const auto& state = player.state();
        player.seek(seekForwardTarget(state.position, state.duration));
    }

    // 10 s back, or the start when less than 10 s have played.
    static std::chrono::microseconds seekPreviewTarget(std::chrono::microseconds position);
    // 10 s on, or the end when less than 10 s are left.
    static std::chrono::microseconds seekForwardTarget(std::chrono::microseconds position,
                                                       std::chrono::microseconds duration);

    // The storage keys of a type's lists; "" when the type has none.
    static QString watchedKey(ContentsType type);
    static QString favoriteKey(ContentsType type);
    static QString continueWatchingKey(ContentsType type);

private:
    // Saves the list and checks that the box now holds it.
    bool saveList(const QString& key, const QStringList& entries);

    StorageRepository& m_storage;
};

}  // namespace vexaro
