/*
 * Fills each ControlBarServices slot the host left empty with an implementation built from Qt
 * timers, the bloc locator, the repositories and the video view. Most bloc-backed defaults capture
 * the bar and look the bloc up at call time through BlocLocator::of; a missing locator or bloc
 * turns the call into a no-op or an empty result. Repository-backed defaults copy the storage and
 * playerRepository pointers as they stand when fillDefaults runs, so those fields must be set
 * before the call. Filled slots are left untouched, so a host can replace any single one.
 */
#include "views/widgets/player/control_bar.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "views/widgets/video/video_view.h"

#include <QDateTime>
#include <QTimer>

// The application's own services for the slots a host leaves empty.

namespace vexaro {

namespace {

// Looks the content bloc up from the bar's widget tree on each call; null when there is no locator
// or no bloc.
ContentBloc* contentBloc(const QWidget* bar) {
    BlocLocator* locator = BlocLocator::of(bar);
    return locator ? locator->find<ContentBloc>() : nullptr;
}

}  // namespace

void ControlBarServices::fillDefaults(QWidget* bar) {
    if (!startTicks) {
        startTicks = [](QObject* owner, std::function<void()> tick) {
            // The timer is parented to owner, so it stops and is deleted with it; each timeout
            // runs tick in owner's context.
            auto* timer = new QTimer(owner);
            timer->setInterval(ControlBar::kTickMs);
            QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
            timer->start();
        };
    }
    if (!delay) {
        delay = [](QObject* owner, int ms, std::function<void()> action) {
            // singleShot with a context object drops the action if owner is destroyed before the
            // delay ends.
            QTimer::singleShot(ms, owner, std::move(action));
        };
    }
    if (!nowSeconds)
        nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
    if (!confirmStop) {
        confirmStop = [](QWidget* context, std::function<void()> onYes) {
            const AppLocalizations* texts = AppLocalizations::of(context);
            // Without localized texts the question is not shown, and onYes never runs.
            if (!texts)
                return;
            UtilRepository::showYesNoAlertDialog(context, std::move(onYes),
                                                 texts->playback_description(),
                                                 texts->stop_playback(), 250);
        };
    }
    if (!askPin) {
        // Without the utility repository there is no PIN to check against: the item stays closed.
        askPin = [](QWidget* context, std::function<void()> onSuccess) {
            if (UtilRepository* util = UtilRepository::instance())
                util->showLockAlert(context, std::move(onSuccess));
        };
    }
    if (!pickTrack)
        pickTrack = showTrackPicker;
    if (!watched) {
        watched = [bar](ContentsType type, QString id) {
            if (ContentBloc* bloc = contentBloc(bar))
                bloc->watched(type, std::move(id));
        };
    }
    if (!episodWatched) {
        episodWatched = [bar](QString id) {
            BlocLocator* locator = BlocLocator::of(bar);
            // The episode bloc receives the locator along with the id.
            if (EpisodsBloc* bloc = locator ? locator->find<EpisodsBloc>() : nullptr)
                bloc->watched(locator, std::move(id));
        };
    }
    if (!removeFromContinueMovies) {
        removeFromContinueMovies = [bar](QString id) {
            if (ContentBloc* bloc = contentBloc(bar))
                bloc->removeFromContinueMovies(std::move(id));
        };
    }
    if (!liked) {
        liked = [bar](ContentsType type, QString id, bool on) {
            if (ContentBloc* bloc = contentBloc(bar))
                bloc->liked(type, std::move(id), on);
        };
    }
    if (!isFavorite) {
        // The pointer is copied now: a storage assigned after fillDefaults is not seen by this
        // slot.
        StorageRepository* s = storage;
        isFavorite = [s](ContentsType type, QString id) {
            // A null storage reports every item as not favorite.
            return s && s->getFavoriteContents(type).contains(id);
        };
    }
    if (!programSelection) {
        programSelection = [bar] {
            ProgramSelection selection;
            if (ContentBloc* bloc = contentBloc(bar)) {
                // Missing programs become an empty list; without a bloc the index keeps its
                // default of -1.
                selection.programs = bloc->state().programs.value_or(QList<ProgramModelPtr>{});
                selection.selectedProgramIndex = bloc->state().selectedProgramIndex;
            }
            return selection;
        };
    }
    if (!programTime) {
        // Uses the utility repository's formatting when it exists; otherwise it parses the text as
        // epoch seconds and formats local time as HH:mm, and non-numeric text gives an empty
        // string.
        programTime = [](const QString& epochSeconds) {
            if (UtilRepository* util = UtilRepository::instance())
                return util->getProgramTime(epochSeconds);
            bool ok = false;
            const qint64 s = epochSeconds.toLongLong(&ok);
            return ok ? QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("HH:mm"))
                      : QString();
        };
    }
    if (!picturePosition) {
        PlayerRepository* p = playerRepository;
        // Corner 0 without a player repository.
        picturePosition = [p] { return p ? p->getPicturePostion() : 0; };
    }
    if (!pictureSize) {
        PlayerRepository* p = playerRepository;
        // Size 400.0 without a player repository.
        pictureSize = [p] { return p ? p->getPictureSize() : 400.0; };
    }
    if (!saveCoreData) {
        StorageRepository* s = storage;
        // Without storage the value is dropped.
        saveCoreData = [s](const QString& key, const QString& value) {
            if (s)
                s->saveCoreData(key, value);
        };
    }
    if (!window)
        window = std::make_shared<ShellPlayerWindow>();
    if (!insideFullScreen) {
        insideFullScreen = [](const QWidget* w) {
            // Without an enclosing video view the bar never counts as full screen, and
            // leaveFullScreen does nothing.
            const VideoView* view = VideoView::of(w);
            return view && view->isFullScreen();
        };
    }
    if (!leaveFullScreen) {
        leaveFullScreen = [](QWidget* w) {
            if (VideoView* view = VideoView::of(w))
                view->exitFullScreen();
        };
    }
}

}  // namespace vexaro
