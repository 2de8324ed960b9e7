/*
 * Holds one playlist's catalogue (categories, movies, series and channels) together with the
 * search, channel and programme selections. Each public adder wraps its arguments in an event and
 * queues it. The handlers usually publish a progress status and then a done or FAILED status.
 * Catalogue loads are guarded twice, by a ticket from m_loads and by the content source's
 * superseded callback, so only the newest load publishes. Lists that a load or clear drops are
 * released on a worker. Like, watch and continue-watching handlers write through the player
 * repository before they mark a model, while clearing local content edits storage lists directly.
 */
#include "blocs/content/content_bloc.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_source.h"
#include "blocs/playlist/playlist_bloc.h"
#include "repositories/content/worker.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/storage_values.h"

#include <QSet>

#include <chrono>
#include <utility>

namespace vexaro {

using namespace std::chrono_literals;
using Status = ContentProcessStatus;
namespace keys = storage_keys;

// usedCategories keeps categories with these ids even when no item names them.
const QStringList ContentBloc::kSpecialCategoryIds = {
    QStringLiteral("all"), QStringLiteral("recent"), QStringLiteral("continue-watching"),
    QStringLiteral("favorites")};

namespace {

// Keeps, in order, the special categories and those that at least one item belongs to.
template <typename Item>
QList<CategoryModelPtr> usedCategories(const QList<CategoryModelPtr>& categories,
                                       const QList<Item>& items) {
    // Example: items in categories "a", "a" and "b" give {a, b}. Categories [all, a, c, b] then
    // keep [all, a, b], in their original order, because "all" is special and "c" is unused.
    QSet<QString> used;
    used.reserve(items.size());
    for (const Item& item : items)
        if (item)
            used.insert(item->categoryId);
    QList<CategoryModelPtr> kept;
    for (const CategoryModelPtr& category : categories) {
        if (category && (ContentBloc::kSpecialCategoryIds.contains(category->id) ||
                         used.contains(category->id)))
            kept.append(category);
    }
    return kept;
}

// A linear scan where the first match wins when ids repeat. It returns null for an empty list, an
// unknown id or null items only.
template <typename Item>
std::shared_ptr<Item> firstWithId(const QList<std::shared_ptr<Item>>& items, const QString& id) {
    for (const auto& item : items)
        if (item && item->id == id)
            return item;
    return nullptr;
}

// Removes from the list under `key` every entry whose part before its first "-" is one of `ids`.
void removeOwnedEntries(StorageRepository& storage, const QString& key, const QStringList& ids) {
    // This is a read, filter and write of the whole list. Entries are compared by owner only, so
    // every entry that belongs to a listed id goes at once.
    QStringList entries = storage.getIds(key);
    entries.removeIf([&](const QString& entry) {
        return ids.contains(storage_values::continueWatchOwner(entry));
    });
    storage.saveIds(key, entries);
}

}  // namespace

// add() silently drops events without a handler, so every event type that an adder below creates
// needs its on() call here.
ContentBloc::ContentBloc(PlayerRepository& player, StorageRepository& storage,
                         ContentSource& content, QObject* parent)
    : Bloc(ContentState{}, parent), m_player(player), m_storage(storage), m_content(content) {
    on(&ContentBloc::_onLoadContents);
    on(&ContentBloc::_onSearchTitle);
    on(&ContentBloc::_onClearSearch);
    on(&ContentBloc::_onLike);
    on(&ContentBloc::_onWatch);
    on(&ContentBloc::_onAddToContinueMovies);
    on(&ContentBloc::_onRemoveFromContinueMovies);
    on(&ContentBloc::_onClearLocalContent);
    on(&ContentBloc::_onSelectChannel);
    on(&ContentBloc::_onUpdatePrograms);
    on(&ContentBloc::_onSelectProgram);
    on(&ContentBloc::_onClear);
}

// Adders.

void ContentBloc::loadContents(QString m3uUrl) {
    auto event = std::make_shared<LoadContents>();
    event->m3uUrl = std::move(m3uUrl);
    // Bound now, while the playlist that asked for it is the selected one.
    event->superseded = m_content.beginLoad();
    // The callback stored above later tells the handler, through replaced(), that a newer
    // beginLoad() has happened, even one whose event has not been handled yet.
    add(std::move(event));
}

void ContentBloc::searchTitle(bool isMain, QString title) {
    auto event = std::make_shared<SearchContentTitle>();
    event->isMain = isMain;
    event->title = std::move(title);
    add(std::move(event));
}

void ContentBloc::clearSearch(bool isMain) {
    auto event = std::make_shared<ClearContentSearch>();
    event->isMain = isMain;
    add(std::move(event));
}

void ContentBloc::liked(ContentsType contentType, QString id, bool liked) {
    auto event = std::make_shared<LikedContent>();
    event->contentType = contentType;
    event->id = std::move(id);
    event->liked = liked;
    add(std::move(event));
}

void ContentBloc::watched(ContentsType contentType, QString id) {
    auto event = std::make_shared<WatchedContent>();
    event->contentType = contentType;
    event->id = std::move(id);
    add(std::move(event));
}

void ContentBloc::addToContinueMovies(QString id, double progress) {
    auto event = std::make_shared<AddToContinueMovies>();
    event->id = std::move(id);
    event->progress = progress;
    add(std::move(event));
}

void ContentBloc::removeFromContinueMovies(QString id) {
    auto event = std::make_shared<RemoveFromContinueMovies>();
    event->id = std::move(id);
    add(std::move(event));
}

void ContentBloc::clearLocalContent(BlocLocator* context, ContentsType contentType,
                                    QStringList ids) {
    auto event = std::make_shared<ClearLocalContent>();
    event->context = context;
    event->contentType = contentType;
    event->ids = std::move(ids);
    add(std::move(event));
}

void ContentBloc::selectChannel(bool isCategory, int index) {
    auto event = std::make_shared<SelectChannel>();
    event->isCategory = isCategory;
    event->index = index;
    add(std::move(event));
}

void ContentBloc::updatePrograms(QList<ProgramModelPtr> programs) {
    auto event = std::make_shared<UpdatePrograms>();
    event->programs = std::move(programs);
    add(std::move(event));
}

void ContentBloc::selectProgram(int index) {
    auto event = std::make_shared<SelectProgram>();
    event->index = index;
    add(std::move(event));
}

void ContentBloc::clear() {
    // An emptied catalogue stays empty: a load still under way is stopped.
    (void)m_content.beginLoad();
    // The clear is guarded twice: beginLoad() above flags a running load through its callback, and
    // _onClear advances m_loads so that the ticket of a load already under way stops being
    // current.
    add(ClearContents::instance());
}

// Handlers.

QCoro::Task<> ContentBloc::_onLoadContents(const LoadContents& event) {
    // Only the newest load may go on and publish its catalogue: an older one finishing later
    // would show another playlist's items over the box that is open now.
    const auto ticket = m_loads.next();
    // The catalogue shown so far can be half a million models: whatever of it this state held
    // last is freed on a worker, not here.
    ContentState shown = state();
    // Emptying the lists at the LOADING status means listeners never see the previous playlist's
    // items beside the new status.
    publishWith(Status::LOADING, {.movieCategories = QList<CategoryModelPtr>{},
                                  .seriesCategories = QList<CategoryModelPtr>{},
                                  .channelCategories = QList<CategoryModelPtr>{},
                                  .movies = QList<ContentModelPtr>{},
                                  .series = QList<ContentModelPtr>{},
                                  .channels = QList<ChannelModelPtr>{},
                                  .searchTitle = QString(),
                                  .secondSearchTitle = QString(),
                                  .catalogueFailed = false});
    releaseOnWorker(std::move(shown));
    QPointer<BlocBase> self(this);
    // A load counts as replaced in three cases: the holder is gone, a later load or clear took a
    // newer ticket, or the content source's callback reports a newer beginLoad(). Example: load A
    // is waiting on movie categories when loadContents(B) is called. B's beginLoad() makes A's
    // callback true before B's handler even starts, so A stops at its next check.
    auto replaced = [&] {
        return !self || !ticket.isCurrent() || (event.superseded && event.superseded());
    };
    M3UCatalogue got;
    // A load that stops early lets go of what it has on a worker.
    auto dropped = [&got] { releaseOnWorker(std::exchange(got, M3UCatalogue{})); };
    bool failed = false;
    // Compared after the load: if the source's failure count grew (say from 3 to 4), LOADED is
    // still published with the lists it got, but with catalogueFailed set.
    const quint64 failuresBefore = m_content.failures();
    try {
        if (replaced())
            co_return;
        // A non-empty URL parses a whole M3U playlist into every list at once, and an empty one
        // takes the category and content calls below.
        if (!event.m3uUrl.isEmpty()) {
            got = co_await m_content.parseM3U(event.m3uUrl);
        } else {
            // Movie categories first, alone: the shared refresh stamp is decided by the first
            // call. The other five then run at once (each is read and parsed on workers), and are
            // taken in their order.
            got.movieCategories = co_await m_content.getCategories(ContentsType::movie);
            // A load replaced at this point has fetched only the movie categories, and it starts
            // none of the other five calls.
            if (replaced()) {
                dropped();
                co_return;
            }
            auto seriesCategories = m_content.getCategories(ContentsType::series);
            auto channelCategories = m_content.getCategories(ContentsType::channel);
            // The three large lists are read one at a time, in the order asked, each text written
            // before its models are made: the movies, whose text is the largest, last, when
            // the models of the others are all that is held beside it.
            auto series = m_content.getContents(ContentsType::series);
            auto channels = m_content.getChannels();
            auto movies = m_content.getContents(ContentsType::movie);
            // Every call is awaited, also after a replacement, so none is left running with
            // nobody to take its lists.
            got.seriesCategories = co_await std::move(seriesCategories);
            got.channelCategories = co_await std::move(channelCategories);
            got.movies = co_await std::move(movies);
            got.series = co_await std::move(series);
            got.channels = co_await std::move(channels);
        }
    } catch (...) {
        failed = true;
    }
    // Replacement is checked before failure. A load that was both replaced and failed publishes
    // nothing, so a late FAILED never covers the newer load's state.
    if (replaced()) {
        dropped();
        co_return;
    }
    if (failed) {
        dropped();
        // The lists stay as the LOADING state emptied them; only the flag and the status change.
        publishWith(Status::FAILED, {.catalogueFailed = true});
        co_return;
    }
    // Which categories hold items is a walk over every item: done on a worker.
    // (The work is made before the co_await: GCC 12 mishandles a lambda made inside one.)
    auto sorting = runOnWorker([lists = std::exchange(got, M3UCatalogue{})]() mutable {
        lists.movieCategories = usedCategories(lists.movieCategories, lists.movies);
        lists.seriesCategories = usedCategories(lists.seriesCategories, lists.series);
        lists.channelCategories = usedCategories(lists.channelCategories, lists.channels);
        return std::move(lists);
    });
    M3UCatalogue shownLists = co_await sorting;
    // Sorting can take a while, so replacement is checked again, and a stale result is freed on a
    // worker instead of published.
    if (replaced()) {
        releaseOnWorker(std::move(shownLists));
        co_return;
    }
    publishWith(Status::LOADED, {.movieCategories = shownLists.movieCategories,
                                 .seriesCategories = shownLists.seriesCategories,
                                 .channelCategories = shownLists.channelCategories,
                                 .movies = shownLists.movies,
                                 .series = shownLists.series,
                                 .channels = shownLists.channels,
                                 .catalogueFailed = m_content.failures() != failuresBefore});
    // This is reached only after a LOADED publish; every early return skips it.
    returnFreeMemoryOnWorker();
}

// SEARCH, then SEARCHED after a 10 ms pause, with the title going to the main or the second search
// field. pause() returns false when the holder was destroyed meanwhile.
QCoro::Task<> ContentBloc::_onSearchTitle(const SearchContentTitle& event) {
    publishWith(Status::SEARCH);
    const bool alive = co_await pause(10ms);
    if (!alive)
        co_return;
    if (event.isMain)
        publishWith(Status::SEARCHED, {.searchTitle = event.title});
    else
        publishWith(Status::SEARCHED, {.secondSearchTitle = event.title});
}

QCoro::Task<> ContentBloc::_onClearSearch(const ClearContentSearch& event) {
    publishWith(Status::SEARCH);
    const bool alive = co_await pause(10ms);
    if (!alive)
        co_return;
    // Clearing the main search also resets the channel category and channel selections to -1,
    // while clearing the second search leaves them as they are.
    if (event.isMain)
        publishWith(Status::SEARCHED, {.searchTitle = QString(),
                                       .selectedChannelCategoryIndex = -1,
                                       .selectedChannelIndex = -1});
    else
        publishWith(Status::SEARCHED, {.secondSearchTitle = QString()});
}

QCoro::Task<> ContentBloc::_onLike(const LikedContent& event) {
    publishWith(Status::LIKE);
    QPointer<BlocBase> self(this);
    // Kinds without a favourites list have nothing to store and no model to mark.
    bool stored = true;
    // An empty favourites key means the type has no stored list. stored stays true and the handler
    // goes on to LIKED.
    if (!PlayerRepository::favoriteKey(event.contentType).isEmpty()) {
        stored = co_await m_player.liked(event.contentType, event.id, event.liked);
        // self is checked before state() is read, since the holder may have been destroyed during
        // the await.
        if (!self)
            co_return;
    }
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    // These copies hold the same model pointers, so setting `liked` below also changes the model
    // seen through the current state. Publishing the lists again is what notifies listeners.
    auto movies = state().movies;
    auto series = state().series;
    auto channels = state().channels;
    // The model takes the event's value, which is what the store now holds.
    switch (event.contentType) {
    case ContentsType::movie:
        if (auto item = firstWithId(movies, event.id))
            item->liked = event.liked;
        break;
    case ContentsType::series:
        if (auto item = firstWithId(series, event.id))
            item->liked = event.liked;
        break;
    case ContentsType::channel:
        if (auto item = firstWithId(channels, event.id))
            item->liked = event.liked;
        break;
    default: break;
    }
    publishWith(Status::LIKED, {.movies = movies, .series = series, .channels = channels});
}

QCoro::Task<> ContentBloc::_onWatch(const WatchedContent& event) {
    publishWith(Status::WATCH);
    QPointer<BlocBase> self(this);
    bool stored = true;
    // This handler only ever sets watched to true; clearing the mark is left to the
    // ClearLocalContent handler.
    if (!PlayerRepository::watchedKey(event.contentType).isEmpty()) {
        stored = co_await m_player.watched(event.contentType, event.id);
        if (!self)
            co_return;
    }
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    auto movies = state().movies;
    auto series = state().series;
    auto channels = state().channels;
    switch (event.contentType) {
    case ContentsType::movie:
        if (auto item = firstWithId(movies, event.id))
            item->watched = true;
        break;
    case ContentsType::series:
        if (auto item = firstWithId(series, event.id))
            item->watched = true;
        break;
    case ContentsType::channel:
        if (auto item = firstWithId(channels, event.id))
            item->watched = true;
        break;
    default: break;
    }
    publishWith(Status::WATCHED, {.movies = movies, .series = series, .channels = channels});
}

// Movies only. It reuses the WATCH and WATCHED statuses, and a failed store publishes FAILED and
// leaves the model's progress unchanged.
QCoro::Task<> ContentBloc::_onAddToContinueMovies(const AddToContinueMovies& event) {
    publishWith(Status::WATCH);
    QPointer<BlocBase> self(this);
    const bool stored =
        co_await m_player.saveToContinueWatching(ContentsType::movie, event.id, event.progress);
    if (!self)
        co_return;
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    auto movies = state().movies;
    if (auto item = firstWithId(movies, event.id))
        item->progress = event.progress;
    publishWith(Status::WATCHED, {.movies = movies});
}

QCoro::Task<> ContentBloc::_onRemoveFromContinueMovies(const RemoveFromContinueMovies& event) {
    publishWith(Status::WATCH);
    QPointer<BlocBase> self(this);
    const bool stored = co_await m_player.removeFromContinueWatching(event.id);
    if (!self)
        co_return;
    if (!stored) {
        publishWith(Status::FAILED);
        co_return;
    }
    auto movies = state().movies;
    // Removing from continue watching shows as a progress of 0 on the model.
    if (auto item = firstWithId(movies, event.id))
        item->progress = 0;
    publishWith(Status::WATCHED, {.movies = movies});
}

// This is a helper awaited by the clear handler, not an event handler. It reads the playlist list
// from PlayListBloc through the context. Without a context, or without that holder, it clears only
// the core box and removes no other boxes.
QCoro::Task<bool> ContentBloc::clearAllBoxes(BlocLocator* context) {
    QList<PlayListModelPtr> playlists;
    bool listKnown = false;
    if (context) {
        if (auto* playlistBloc = context->find<PlayListBloc>()) {
            // The optional tells "not known yet" apart from an empty list. A known but empty list
            // still leads to removeOtherPlaylistBoxes with nothing to keep, while an unknown list
            // skips that step.
            playlists = playlistBloc->state().playlists.value_or(QList<PlayListModelPtr>{});
            listKnown = playlistBloc->state().playlists.has_value();
        }
    }
    QPointer<BlocBase> self(this);
    // The core box is cleared alongside the playlist boxes; the clear is done when all are.
    QCoro::Task<bool> core = m_storage.clearCoreData();
    bool allCleared = true;
    for (const PlayListModelPtr& playlist : playlists) {
        if (!playlist)
            continue;
        // Playlist boxes are cleared one at a time. A failure makes allCleared false, but the loop
        // still clears the rest.
        const bool cleared = co_await m_storage.clearPlaylistData(playlist->id);
        if (!self)
            co_return false;
        allCleared = allCleared && cleared;
    }
    const bool coreCleared = co_await std::move(core);
    if (!self)
        co_return false;
    // Boxes of playlists that are no longer listed would keep their history and favourites.
    QStringList keep;
    for (const PlayListModelPtr& playlist : playlists)
        if (playlist)
            keep << playlist->id;
    // Other boxes are removed only when every clear succeeded. The result of that removal does not
    // change the returned value.
    if (listKnown && allCleared && coreCleared)
        co_await m_storage.removeOtherPlaylistBoxes(keep);
    co_return allCleared&& coreCleared;
}

QCoro::Task<> ContentBloc::_onClearLocalContent(const ClearLocalContent& event) {
    publishWith(Status::CLEAR);
    QPointer<BlocBase> self(this);
    auto movies = state().movies;
    auto series = state().series;
    auto channels = state().channels;
    const QStringList& ids = event.ids;
    QString historyKey;
    bool ok = true;
    switch (event.contentType) {
    case ContentsType::movie:
        // An empty data box name marks the clear as failed. The storage lists are then left alone,
        // and the handler ends with FAILED.
        ok = !m_storage.dataBoxName().isEmpty();
        if (ok)
            removeOwnedEntries(m_storage, QLatin1String(keys::kContinueWatchMovies), ids);
        for (const auto& movie : movies) {
            if (movie && ids.contains(movie->id)) {
                movie->watched = false;
                movie->progress = 0;
            }
        }
        historyKey = QLatin1String(keys::kWatchedMovies);
        break;
    case ContentsType::series:
        ok = !m_storage.dataBoxName().isEmpty();
        if (ok)
            removeOwnedEntries(m_storage, QLatin1String(keys::kWatchedEpisods), ids);
        for (const auto& item : series) {
            if (item && ids.contains(item->id)) {
                item->watched = false;
                item->progress = 0;
            }
        }
        historyKey = QLatin1String(keys::kWatchedSeries);
        break;
    case ContentsType::channel:
        ok = !m_storage.dataBoxName().isEmpty();
        // Channels keep no progress list, so only the watched marks and the history are cleared.
        for (const auto& channel : channels)
            if (channel && ids.contains(channel->id))
                channel->watched = false;
        historyKey = QLatin1String(keys::kWatchedChannels);
        break;
    case ContentsType::none: {
        // ContentsType::none clears every box. historyKey stays empty, so the history step below
        // is skipped.
        ok = co_await clearAllBoxes(event.context);
        if (!self)
            co_return;
        if (!ok)
            break;  // the marks stay as long as some box still holds them
        for (const auto& list : {movies, series}) {
            for (const auto& item : list) {
                if (!item)
                    continue;
                item->liked = false;
                item->watched = false;
                item->progress = 0;
            }
        }
        for (const auto& channel : channels) {
            if (!channel)
                continue;
            channel->liked = false;
            channel->watched = false;
        }
        break;
    }
    default: break;
    }
    // History entries must equal an id exactly. The list is read back to check that it was saved.
    // Example: history [a, b, c] with ids [b] saves [a, c], and a read-back that differs from [a,
    // c] turns into FAILED.
    if (ok && !historyKey.isEmpty()) {
        QStringList history = m_storage.getIds(historyKey);
        history.removeIf([&](const QString& entry) { return ids.contains(entry); });
        m_storage.saveIds(historyKey, history);
        ok = m_storage.getIds(historyKey) == history;
    }
    if (!ok) {
        publishWith(Status::FAILED);
        co_return;
    }
    publishWith(Status::CLEARED, {.movies = movies, .series = series, .channels = channels});
}

// Nothing is published when the index is already selected. Choosing a new category resets the
// channel selection to -1, for example from category 2 with channel 5 to category 3 with no
// channel.
QCoro::Task<> ContentBloc::_onSelectChannel(const SelectChannel& event) {
    if (event.isCategory) {
        if (event.index != state().selectedChannelCategoryIndex)
            publishWith(Status::SELECTED_CATEGORY,
                        {.selectedChannelCategoryIndex = event.index, .selectedChannelIndex = -1});
    } else if (event.index != state().selectedChannelIndex) {
        publishWith(Status::SELECTED_CONTENT, {.selectedChannelIndex = event.index});
    }
    co_return;
}

QCoro::Task<> ContentBloc::_onUpdatePrograms(const UpdatePrograms& event) {
    // Both statuses are published before the handler returns, and a new programme list also resets
    // the selected programme to -1.
    publishWith(Status::UPDATE_PROGRAMS);
    publishWith(Status::UPDATED_PROGRAMS, {.programs = event.programs, .selectedProgramIndex = -1});
    co_return;
}

QCoro::Task<> ContentBloc::_onSelectProgram(const SelectProgram& event) {
    publishWith(Status::SELECT_PROGRAM);
    // The index is stored as given, with no check against the programme list.
    publishWith(Status::SELECTED_PROGRAM, {.selectedProgramIndex = event.index});
    co_return;
}

QCoro::Task<> ContentBloc::_onClear(const ClearContents&) {
    (void)m_loads.next();  // a load that started before may not publish over the empty lists
    // As in a load, the snapshot keeps the old lists alive past the publish so that they are
    // released on a worker.
    ContentState shown = state();
    publishWith(Status::INIT, {.movieCategories = QList<CategoryModelPtr>{},
                               .seriesCategories = QList<CategoryModelPtr>{},
                               .channelCategories = QList<CategoryModelPtr>{},
                               .movies = QList<ContentModelPtr>{},
                               .series = QList<ContentModelPtr>{},
                               .channels = QList<ChannelModelPtr>{}});
    releaseOnWorker(std::move(shown));
    co_return;
}

}  // namespace vexaro
