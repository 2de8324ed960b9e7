/*
 * Holds the seasons and episodes of one open series and handles the events its adders queue.
 * Loading reads the provider's series reply with readEpisods, inline for small replies and on a
 * worker for large ones, and a counter of loads and clears drops a worker result that a newer load
 * or a clear has overtaken. The like, watch and continue-watching handlers await the player
 * repository, then change the matching episode model in place and publish the episode list again.
 * The selection handlers publish a pending status, pause briefly and then publish the new index.
 */
#include "blocs/episods/episods_bloc.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "models/json_reader.h"
#include "repositories/content/worker.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/app_constants.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vexaro {

using namespace std::chrono_literals;
using Status = EpisodsProcessStatus;

// Returns the episodes whose season equals the selected season's number, in episode-list order; an
// out-of-range index or a null season gives an empty list, and null episodes are skipped.
QList<EpisodModelPtr> EpisodsState::selectedSeasonEpisods() const {
    if (selectedSeasonIndex < 0 || selectedSeasonIndex >= seasons.size() ||
        !seasons.at(selectedSeasonIndex))
        return {};
    const QString number = seasons.at(selectedSeasonIndex)->seasonNumber;
    QList<EpisodModelPtr> out;
    for (const EpisodModelPtr& episod : episods)
        if (episod && episod->season == number)
            out.append(episod);
    return out;
}

namespace {

// Episode groups, episodes and seasons of a reply: what reading it costs.
qsizetype replyWeight(const QJsonObject& info) {
    // Counts one per season, plus one per episode group and one per entry in it: 3 seasons and
    // groups of 10 and 5 episodes weigh 3 + 11 + 6 = 20.
    qsizetype weight = info.value(QLatin1String("seasons")).toArray().size();
    const QJsonValue episodes = info.value(QLatin1String("episodes"));
    auto add = [&](const QJsonValue& group) {
        weight += 1 + (group.isObject() ? group.toObject().size() : group.toArray().size());
    };
    // The groups may come as an object or as an array; any other value reads as an empty array and
    // adds nothing.
    if (episodes.isObject()) {
        for (const QJsonValue& group : episodes.toObject())
            add(group);
    } else {
        for (const QJsonValue& group : episodes.toArray())
            add(group);
    }
    return weight;
}

// From this weight, or this size of the answer, on, a reply is read off the UI thread (a few
// milliseconds of work): a few episodes can carry megabytes of text.
constexpr qsizetype kWorkerWeight = 2000;
constexpr qsizetype kWorkerBytes = 256 * 1024;

}  // namespace

// Registers one handler for each of the nine event types the adders queue.
EpisodsBloc::EpisodsBloc(PlayerRepository& player, StorageRepository& storage,
                         SeasonLabel seasonLabel, QObject* parent)
    : Bloc(EpisodsState{}, parent),
      m_player(player),
      m_storage(storage),
      m_seasonLabel(std::move(seasonLabel)) {
    on(&EpisodsBloc::_onLoadEpisods);
    on(&EpisodsBloc::_onSearchTitle);
    on(&EpisodsBloc::_onClearSearch);
    on(&EpisodsBloc::_onClear);
    on(&EpisodsBloc::_onLike);
    on(&EpisodsBloc::_onWatch);
    on(&EpisodsBloc::_onAddToContinueEpisods);
    on(&EpisodsBloc::_onRemoveFromContinueEpisods);
    on(&EpisodsBloc::_onSelectEpisod);
}

// Adders.

void EpisodsBloc::loadEpisods(BlocLocator* context, ContentModelPtr content, QJsonObject info,
                              qsizetype replyBytes) {
    auto event = std::make_shared<LoadEpisods>();
    event->context = context;
    event->content = std::move(content);
    event->info = std::move(info);
    event->replyBytes = replyBytes;
    add(std::move(event));
}

void EpisodsBloc::searchTitle(QString title) {
    auto event = std::make_shared<SearchEpisodsTitle>();
    event->title = std::move(title);
    add(std::move(event));
}

// Events without fields are shared single instances instead of new allocations.
void EpisodsBloc::clearSearch() { add(ClearEpisodsSearch::instance()); }

void EpisodsBloc::clear() { add(ClearEpisods::instance()); }

void EpisodsBloc::liked(BlocLocator* context, QString id, bool liked) {
    auto event = std::make_shared<LikedEpisod>();
    event->context = context;
    event->id = std::move(id);
    event->liked = liked;
    add(std::move(event));
}

void EpisodsBloc::watched(BlocLocator* context, QString id) {
    auto event = std::make_shared<WatchedEpisod>();
    event->context = context;
    event->id = std::move(id);
    add(std::move(event));
}

void EpisodsBloc::removeFromContinueEpisods(QString id) {
    auto event = std::make_shared<RemoveFromContinueEpisods>();
    event->id = std::move(id);
    add(std::move(event));
}

void EpisodsBloc::addToContinueEpisods(QString id, double progress) {
    auto event = std::make_shared<AddToContinueEpisods>();
    event->id = std::move(id);
    event->progress = progress;
    add(std::move(event));
}

void EpisodsBloc::selectEpisod(bool isSeason, int index) {
    auto event = std::make_shared<SelectEpisod>();
    event->isSeason = isSeason;
    event->index = index;
    add(std::move(event));
}

// Handlers.

QCoro::Task<> EpisodsBloc::_onLoadEpisods(const LoadEpisods& event) {
    // Empties both lists first, so the previous series' seasons are not shown while this one
    // loads.
    publishWith(Status::LOADING,
                {.seasons = QList<SeasonModelPtr>{}, .episods = QList<EpisodModelPtr>{}});
    // A null series ends the load as FAILED with both lists left empty.
    if (!event.content) {
        publishWith(Status::FAILED);
        co_return;
    }
    // For a plain M3U playlist the reply is not read at all.
    if (AppConstants::IS_M3U) {
        // The M3U parser built the seasons and episodes with the series.
        publishWith(Status::LOADED,
                    {.seasons = event.content->seasons, .episods = event.content->episods});
        co_return;
    }
    // Numbers this load; a worker result is published only if its number still matches when the
    // worker returns.
    const quint64 load = ++m_loads;
    // The favourites, watched ids and continue-watching entries are read here, on the calling
    // thread, and handed to the reading on either path.
    QStringList favorites = m_storage.getFavoriteContents(ContentsType::episod);
    QStringList watched = m_storage.getWatchedContents(ContentsType::episod);
    QStringList continueEntries =
        m_storage.getIds(QLatin1String(storage_keys::kContinueWatchEpisods));
    // Reads inline only when the answer is under 256 KiB and the weight is under 2000; a
    // replyBytes of 0 leaves the choice to the weight alone. Any std::exception from readEpisods
    // ends the load as FAILED.
    if (event.replyBytes < kWorkerBytes && replyWeight(event.info) < kWorkerWeight) {
        try {
            EpisodsReading read = readEpisods(*event.content, event.info, favorites, watched,
                                              continueEntries, m_seasonLabel);
            publishWith(Status::LOADED,
                        {.seasons = std::move(read.seasons), .episods = std::move(read.episods)});
        } catch (const std::exception&) {
            publishWith(Status::FAILED);
        }
        co_return;
    }
    // A large reply is read on a worker, so the screen stays responsive. The label belongs to
    // this thread: the seasons it names are named here once the reading is done.
    QPointer<BlocBase> self(this);
    // The worker gets copies of the series model and of the three lists, and turns a thrown
    // std::exception into an empty optional, which becomes FAILED below.
    auto job = runOnWorker(
        [series = *event.content, info = event.info, favorites = std::move(favorites),
         watched = std::move(watched),
         continueEntries = std::move(continueEntries)]() -> std::optional<EpisodsReading> {
            try {
                // The identity label passes each season key through unchanged; the naming happens
                // after the await.
                return readEpisods(series, info, favorites, watched, continueEntries,
                                   [](const QString& key) { return key; });
            } catch (const std::exception&) {
                return std::nullopt;
            }
        });
    std::optional<EpisodsReading> read = co_await job;
    // The QPointer becomes null if the bloc is destroyed during the await; a mismatched number
    // means a later load or clear has incremented the counter.
    if (!self || load != m_loads)
        co_return;  // gone, or another series (or a clear) came since
    if (!read) {
        publishWith(Status::FAILED);
        co_return;
    }
    // Names each season the reading made from its key, using the label's answer or "Season " plus
    // the key when no label is set (key 2 gives "Season 2"); an empty name becomes "Unknown".
    for (const auto& [season, key] : read->madeSeasons) {
        const QString name = m_seasonLabel ? m_seasonLabel(key) : QStringLiteral("Season ") + key;
        season->title = name.isEmpty() ? QStringLiteral("Unknown") : name;
    }
    publishWith(Status::LOADED,
                {.seasons = std::move(read->seasons), .episods = std::move(read->episods)});
}

QCoro::Task<> EpisodsBloc::_onSearchTitle(const SearchEpisodsTitle& event) {
    publishWith(Status::SEARCH, {.searchTitle = event.title});
    co_return;
}

QCoro::Task<> EpisodsBloc::_onClearSearch(const ClearEpisodsSearch&) {
    publishWith(Status::SEARCH, {.searchTitle = QString()});
    co_return;
}

QCoro::Task<> EpisodsBloc::_onClear(const ClearEpisods&) {
    // Incrementing the counter makes any worker reading still in progress be dropped when it
    // returns.
    ++m_loads;
    publishWith(Status::INIT, {.seasons = QList<SeasonModelPtr>{},
                               .episods = QList<EpisodModelPtr>{},
                               .searchTitle = QString(),
                               .selectedSeasonIndex = 0,
                               .selectedEpisodIndex = -1});
    co_return;
}

QCoro::Task<> EpisodsBloc::_onLike(const LikedEpisod& event) {
    publishWith(Status::LIKE);
    QPointer<BlocBase> self(this);
    // If the player cannot store the change, FAILED is published and the episode models are left
    // untouched.
    const bool stored = co_await m_player.liked(ContentsType::episod, event.id, event.liked);
    if (!self)
        co_return;
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    // The episode id is the part after the last "-": "12-34" gives "34", and an id with no dash is
    // used whole.
    const QString episodeId = event.id.mid(event.id.lastIndexOf(u'-') + 1);
    // The copied list holds the same shared models, so setting `liked` changes the model the
    // screens already hold; only the first match is changed.
    auto episods = state().episods;
    for (const auto& episod : episods) {
        if (episod && episod->id == episodeId) {
            episod->liked = event.liked;
            break;
        }
    }
    publishWith(Status::LIKED, {.episods = episods});
}

QCoro::Task<> EpisodsBloc::_onWatch(const WatchedEpisod& event) {
    publishWith(Status::WATCH);
    // The series id is the part before the first dash and the episode id the part after the last
    // one: "12-34" gives series "12" and episode "34"; with no dash both are the whole id.
    const qsizetype firstDash = event.id.indexOf(u'-');
    const QString seriesId = firstDash < 0 ? event.id : event.id.left(firstDash);
    const QString episodeId = event.id.mid(event.id.lastIndexOf(u'-') + 1);

    // A series becomes watched with its first watched episode, and is not marked again while it
    // or any of its episodes is in the history.
    const QStringList watchedSeries = m_storage.getWatchedContents(ContentsType::series);
    const QStringList watchedEpisods = m_storage.getWatchedContents(ContentsType::episod);
    // Watched episode ids are matched on their part before the first dash, the same split as
    // above.
    const bool seriesKnown =
        watchedSeries.contains(seriesId) ||
        std::any_of(watchedEpisods.begin(), watchedEpisods.end(), [&](const QString& e) {
            const qsizetype dash = e.indexOf(u'-');
            return (dash < 0 ? e : e.left(dash)) == seriesId;
        });
    // The series is queued on ContentBloc, found through the locator, before the episode is
    // stored; nothing is queued when no locator was given or it holds no ContentBloc.
    if (!seriesKnown && event.context) {
        if (auto* content = event.context->find<ContentBloc>())
            content->watched(ContentsType::series, seriesId);
    }

    QPointer<BlocBase> self(this);
    const bool stored = co_await m_player.watched(ContentsType::episod, event.id);
    if (!self)
        co_return;
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    // As in _onLike, the first matching model is marked in place and the list is published again.
    auto episods = state().episods;
    for (const auto& episod : episods) {
        if (episod && episod->id == episodeId) {
            episod->watched = true;
            break;
        }
    }
    publishWith(Status::WATCHED, {.episods = episods});
}

QCoro::Task<> EpisodsBloc::_onAddToContinueEpisods(const AddToContinueEpisods& event) {
    publishWith(Status::WATCH);
    QPointer<BlocBase> self(this);
    const bool stored =
        co_await m_player.saveToContinueWatching(ContentsType::episod, event.id, event.progress);
    if (!self)
        co_return;
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    publishProgress(event.id, event.progress);
}

QCoro::Task<> EpisodsBloc::_onRemoveFromContinueEpisods(const RemoveFromContinueEpisods& event) {
    publishWith(Status::WATCH);
    QPointer<BlocBase> self(this);
    const bool stored =
        co_await m_player.removeFromContinueWatching(ContentsType::episod, event.id);
    if (!self)
        co_return;
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    // Removing an episode from continue watching shows as a progress of 0.
    publishProgress(event.id, 0);
}

void EpisodsBloc::publishProgress(const QString& id, double progress) {
    // Continue-watching ids use ":" instead of "-": "12:34" names episode "34", and an id with no
    // colon is matched whole.
    const QString episodeId = id.mid(id.lastIndexOf(u':') + 1);
    auto episods = state().episods;
    for (const auto& episod : episods) {
        if (episod && episod->id == episodeId) {
            episod->progress = progress;
            break;
        }
    }
    publishWith(Status::WATCHED, {.episods = episods});
}

QCoro::Task<> EpisodsBloc::_onSelectEpisod(const SelectEpisod& event) {
    // Compared with the state at the start; the done state is made from the state after the pause.
    if (event.isSeason) {
        // Selecting the index that is already selected does nothing, not even the pending status.
        if (event.index == state().selectedSeasonIndex)
            co_return;
        publishWith(Status::SELECT_SEASON);
        // A false answer from the pause ends the handler without publishing the selected status.
        const bool alive = co_await pause(10ms);
        if (!alive)
            co_return;
        // Changing the season also clears the episode selection.
        publishWith(Status::SELECTED_SEASON,
                    {.selectedSeasonIndex = event.index, .selectedEpisodIndex = -1});
    } else {
        if (event.index == state().selectedEpisodIndex)
            co_return;
        publishWith(Status::SELECT_EPISOD);
        const bool alive = co_await pause(10ms);
        if (!alive)
            co_return;
        publishWith(Status::SELECTED_EPISOD, {.selectedEpisodIndex = event.index});
    }
}

}  // namespace vexaro
