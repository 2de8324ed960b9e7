#pragma once

// Everything a control bar reaches outside itself: the repositories, the timers and clock, the
// questions it asks, the state holders it reports to and the window it changes. Slots a host
// leaves empty are filled with the application's own by fillDefaults.

#include "models/program_model.h"
#include "shared/utils/contents_type.h"
#include "views/widgets/player/player_window.h"
#include "views/widgets/player/track_picker.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace vexaro {

class PlayerRepository;
class StorageRepository;

struct ProgramSelection {
    QList<ProgramModelPtr> programs;
    int selectedProgramIndex = -1;
};

struct ControlBarServices {
    StorageRepository* storage = nullptr;
    PlayerRepository* playerRepository = nullptr;

    // Runs `tick` every second for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> tick)> startTicks;
    // Runs `action` once after `ms`, unless `owner` is gone by then.
    std::function<void(QObject* owner, int ms, std::function<void()> action)> delay;
    std::function<qint64()> nowSeconds;

    // The stop-playback question; `onYes` runs on YES.
    std::function<void(QWidget* context, std::function<void()> onYes)> confirmStop;
    // The parental PIN prompt; `onSuccess` runs after the right PIN.
    std::function<void(QWidget* context, std::function<void()> onSuccess)> askPin;
    std::function<void(QWidget* context, TrackKind kind, const QList<media::Track>& offered,
                       const media::Track& current,
                       std::function<void(const media::Track&)> onSelect)>
        pickTrack;

    std::function<void(ContentsType type, QString id)> watched;  // movies
    std::function<void(QString id)> episodWatched;               // "<seriesId>-<id>"
    std::function<void(QString id)> removeFromContinueMovies;
    std::function<void(ContentsType type, QString id, bool liked)> liked;
    std::function<bool(ContentsType type, QString id)> isFavorite;
    std::function<ProgramSelection()> programSelection;
    // A programme time (epoch seconds as text) as the user's clock shows it.
    std::function<QString(const QString& epochSeconds)> programTime;

    std::function<int()> picturePosition;
    std::function<double()> pictureSize;
    std::function<void(const QString& key, const QString& value)> saveCoreData;

    std::shared_ptr<PlayerWindow> window;
    // Whether the bar stands in the video view's full-screen page, and leaving that page.
    std::function<bool(const QWidget* bar)> insideFullScreen;
    std::function<void(QWidget* bar)> leaveFullScreen;

    // Fills every empty slot with the application's own implementation.
    void fillDefaults(QWidget* bar);
};

}  // namespace vexaro
