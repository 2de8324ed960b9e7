#include "views/contents/content_catalogue.h"

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_teardown.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/widgets/content_item.h"

#include <QApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace vexaro {

namespace {

// Lists from this size have their index made off the UI thread.
constexpr int kBackgroundIndexSize = 20000;
// A title search through this many items runs on a worker.
constexpr qsizetype kBackgroundSearchSize = 20000;
// Items whose flags are counted in one turn of the event loop.
constexpr qsizetype kFlagSlice = 50000;

}  // namespace

QThreadPool* ContentCatalogue::searchPool() {
    // Not the global pool: Qt's raster engine splits fills over that one and waits for them.
    static QThreadPool pool;
    // Its tasks answer to the UI thread: they end before the application object.
    static const bool ends = (AppTeardown::add(+[] { searchPool()->waitForDone(); }), true);
    (void)ends;
    return &pool;
}

grid::GridIndex& ContentCatalogue::sharedIndex(ContentsType type) {
    static grid::GridIndex movies, series;
    return type == ContentsType::series ? series : movies;
}

const QList<ContentModelPtr>& ContentCatalogue::catalogue(const ContentState& state) const {
    return m_type == ContentsType::series ? state.series : state.movies;
}

ContentCatalogue::ContentCatalogue(ContentsType type, StorageRepository* storage,
                                   live::CategoryListModel* categories,
                                   grid::ContentGridModel* items, QObject* parent)
    : QObject(parent),
      m_type(type),
      m_storage(storage),
      m_categoryModel(categories),
      m_gridModel(items) {
    m_flagTimer = new QTimer(this);
    m_flagTimer->setSingleShot(true);
    m_flagTimer->setInterval(0);
    connect(m_flagTimer, &QTimer::timeout, this, [this] { countFlags(false); });
}

void ContentCatalogue::setType(ContentsType type) {
    m_adultCategories.clear();
    m_needsRefresh = true;
    m_type = type;
    // The other index numbers its generations on its own: nothing of the last type's lists
    // (the counts, the list a search narrows) may pass for this one's.
    m_countedGeneration = 0;
    m_earlierGeneration = 0;
    m_counts.clear();
    m_gridModel->setType(type);
}

bool ContentCatalogue::prepareIndex(const QList<ContentModelPtr>& items) {
    grid::GridIndex& index = sharedIndex(m_type);
    if (!index.fits(items))
        index.sync(items, items.size() >= kBackgroundIndexSize);
    if (index.ready())
        return true;
    // One worker per catalogue; the pages show their loading view until the keys are adopted.
    // Every page opened meanwhile waits for it, not only the one that started it (which may be
    // gone by then).
    static quint64 inFlight[2] = {0, 0};
    static QList<QPointer<ContentCatalogue>> waiting[2];
    const int slot = m_type == ContentsType::series ? 1 : 0;
    if (!waiting[slot].contains(this))
        waiting[slot].append(this);
    quint64& running = inFlight[slot];
    const quint64 generation = index.generation();
    if (running == generation)
        return false;
    running = generation;
    const ContentsType type = m_type;
    // The keys are read from the models there too: the texts they come from never change.
    QThreadPool::globalInstance()->start([type, slot, generation, items = index.items()] {
        grid::GridIndex::Precomputed made =
            grid::GridIndex::precompute(grid::GridIndex::sourceOf(items));
        QMetaObject::invokeMethod(
            qApp,
            [type, slot, generation, made = std::move(made)]() mutable {
                sharedIndex(type).adopt(generation, std::move(made));
                if (inFlight[slot] == generation)
                    inFlight[slot] = 0;
                const QList<QPointer<ContentCatalogue>> waiters = std::exchange(waiting[slot], {});
                // A page still short of an index (a newer catalogue) asks again as it updates.
                for (const QPointer<ContentCatalogue>& waiter : waiters)
                    if (waiter && waiter->m_type == type)
                        emit waiter->indexReady();
            },
            Qt::QueuedConnection);
    });
    return false;
}

ContentCatalogue::View ContentCatalogue::update(const ContentState& state, const Choice& choice,
                                                bool refresh) {
    if (state.status == ContentProcessStatus::LOADING)
        return m_view = View::loading;
    const QList<ContentModelPtr>& items = catalogue(state);
    if (items.isEmpty())
        return m_view = View::noContent;
    if (!prepareIndex(items))
        return m_view = View::loading;
    const grid::GridIndex& index = sharedIndex(m_type);
    const bool catalogueChanged = m_countedGeneration != index.generation();
    // A like changed while the favourites are shown: the list follows it at once.
    const bool favoritesChanged = state.status == ContentProcessStatus::LIKED && choice.category &&
                                  choice.category->id == QLatin1String(grid::kFavoritesId);
    if (refresh || m_needsRefresh || catalogueChanged || favoritesChanged ||
        m_searchCopy != state.searchTitle || m_secondSearchCopy != state.secondSearchTitle)
        derive(state, choice);
    if (catalogueChanged || state.status == ContentProcessStatus::LIKED ||
        state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED)
        recount(state);
    if (state.status == ContentProcessStatus::LIKED ||
        state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED)
        m_gridModel->refreshRows();
    return m_view = View::lists;
}

void ContentCatalogue::derive(const ContentState& state, const Choice& choice) {
    const grid::GridIndex& index = sharedIndex(m_type);
    grid::GridInput in;
    in.type = m_type;
    in.categories = m_type == ContentsType::series ? state.seriesCategories : state.movieCategories;
    in.items = catalogue(state);
    in.searchTitle = state.searchTitle;
    in.secondSearchTitle = state.secondSearchTitle;
    if (m_storage) {
        in.hiddenIds = m_storage->getLockedCategories(m_type);
        in.continueList = m_storage->getStringData(
            QLatin1String(m_type == ContentsType::series ? storage_keys::kContinueWatchEpisods
                                                         : storage_keys::kContinueWatchMovies));
    }
    in.categoryIndex = choice.categoryIndex;
    if (choice.category && choice.categoryIndex >= 0)
        in.followCategoryId = choice.category->id;
    in.order = m_order;
    in.unlocked = choice.unlocked;
    m_adultCategories = grid::adultCategoryIds(in.categories);
    if (m_earlierGeneration == index.generation())
        in.earlier = &m_earlier;
    grid::GridResult out = grid::deriveCategories(in);
    // Every derivation supersedes the one still running on a worker.
    const quint64 request = ++m_itemsRequest;
    m_itemsPending = 0;

    m_searchCopy = state.searchTitle;
    m_secondSearchCopy = state.secondSearchTitle;
    m_categories = out.categories;
    m_categoryModel->setCategories(m_categories);
    emit categoriesDerived(out.categoryIndex, out.selectedCategory);
    m_needsRefresh = false;
    m_countedGeneration = index.generation();

    std::optional<grid::ItemsQuery> query;
    if (out.selectedCategory)
        query = grid::itemsQuery(in, index, *out.selectedCategory);
    if (!query || query->cost() < kBackgroundSearchSize) {
        grid::deriveItems(in, index, out);
        showItems(in.items, std::move(out), state.searchTitle);
        return;
    }
    // A search through a large list runs on a worker; the grid keeps the last list until the
    // newest request's result comes, and an older one is dropped.
    m_itemsPending = request;
    QPointer<ContentCatalogue> self(this);
    const ContentsType type = m_type;
    const quint64 generation = index.generation();
    searchPool()->start([self, type, generation, request, query = std::move(*query),
                         items = std::move(in.items), out = std::move(out),
                         search = state.searchTitle]() mutable {
        out.positions = query.run();
        // The copy a later key narrows is made here too, not on the UI thread.
        std::vector<int> kept = out.positions;
        QMetaObject::invokeMethod(
            qApp,
            [self, type, generation, request, items = std::move(items), out = std::move(out),
             search = std::move(search), kept = std::move(kept)]() mutable {
                if (!self || self->m_itemsRequest != request || self->m_type != type ||
                    sharedIndex(type).generation() != generation)
                    return;
                self->m_itemsPending = 0;
                self->showItems(items, std::move(out), search, std::move(kept));
            },
            Qt::QueuedConnection);
    });
}

void ContentCatalogue::showItems(const QList<ContentModelPtr>& items, grid::GridResult out,
                                 const QString& search, std::optional<std::vector<int>> kept) {
    // Only a list found by a title search is narrowed later; the others are not kept twice.
    const bool narrowable = out.selectedCategory && !search.isEmpty();
    m_earlierGeneration = narrowable ? sharedIndex(m_type).generation() : 0;
    if (narrowable) {
        m_earlier.categoryId = out.selectedCategory->id;
        m_earlier.order = m_order;
        m_earlier.searchTitle = search;
        m_earlier.positions = kept ? std::move(*kept) : out.positions;
    } else {
        m_earlier = {};
    }
    m_gridModel->setItems(items, std::move(out.positions));
    emit itemsShown();
}

void ContentCatalogue::recount(const ContentState& state) {
    // The provider categories and "all" come from the index's pass on the worker; the three
    // pseudo-categories follow flags changed in place, counted here in slices between events
    // (until then their last counts stay).
    const grid::GridIndex& index = sharedIndex(m_type);
    QHash<QString, int> counts = index.categoryCounts();
    counts.insert(QLatin1String(grid::kAllId), index.size());
    for (const char* id : {grid::kContinueId, grid::kFavoritesId, grid::kRecentId})
        if (auto old = m_counts.constFind(QLatin1String(id)); old != m_counts.cend())
            counts.insert(old.key(), old.value());
    m_counts = std::move(counts);
    m_countedGeneration = index.generation();
    m_flags = FlagCount{catalogue(state)};
    countFlags(true);
}

void ContentCatalogue::countFlags(bool first) {
    FlagCount& f = m_flags;
    for (const qsizetype end = std::min(f.items.size(), f.next + kFlagSlice); f.next < end;
         ++f.next) {
        const ContentModel& item = *f.items.at(f.next);  // at(): the list is shared, never detached
        f.continuing += item.progress > 0;
        f.liked += item.liked;
        f.watched += item.watched;
    }
    if (f.next < f.items.size()) {
        if (first)
            m_categoryModel->setCounts(m_counts);
        m_flagTimer->start();
        return;
    }
    m_counts.insert(QLatin1String(grid::kContinueId), f.continuing);
    m_counts.insert(QLatin1String(grid::kFavoritesId), f.liked);
    m_counts.insert(QLatin1String(grid::kRecentId), f.watched);
    f = {};
    m_categoryModel->setCounts(m_counts);
}

}  // namespace vexaro
