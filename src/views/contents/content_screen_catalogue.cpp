#include "views/contents/content_screen.h"

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "shared/kit/lazy_list_view.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/widgets/content_item.h"

#include <QApplication>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>

// The page's lists: the shared index of a catalogue, the categories and items derived from it
// (large title searches on a worker) and the categories' counts.

namespace vexaro {

namespace {

// Lists from this size have their index made off the UI thread.
constexpr int kBackgroundIndexSize = 20000;
// A title search through this many items runs on a worker.
constexpr qsizetype kBackgroundSearchSize = 20000;
// Items whose flags are counted in one turn of the event loop.
constexpr qsizetype kFlagSlice = 50000;

}  // namespace

QThreadPool* ContentScreen::searchPool() {
    // Not the global pool: Qt's raster engine splits fills over that one and waits for them.
    static QThreadPool pool;
    return &pool;
}

grid::GridIndex& ContentScreen::sharedIndex(ContentsType type) {
    static grid::GridIndex movies, series;
    return type == ContentsType::series ? series : movies;
}

const QList<ContentModelPtr>& ContentScreen::catalogue(const ContentState& state) const {
    return m_type == ContentsType::series ? state.series : state.movies;
}

void ContentScreen::setContentType(ContentsType type, bool refreshContents) {
    m_refreshContents = refreshContents;
    if (type != ContentsType::movie && type != ContentsType::series)
        return;
    if (type != m_type) {
        m_categoryIndex = -1;
        m_tileIndex = -1;
        m_selectedCategory.reset();
        m_unlocked = {};
        m_adultCategories.clear();
        m_needsRefresh = true;
        m_inCategories = true;
        m_type = type;
        // The other index numbers its generations on its own: nothing of the last type's lists
        // (the counts, the list a search narrows) may pass for this one's.
        m_countedGeneration = 0;
        m_earlierGeneration = 0;
        m_counts.clear();
        m_gridModel->setType(type);
        const bool shown = !m_categories.isEmpty() && m_gridModel->size() > 0;
        if (m_services.bloc)
            build(m_services.bloc->state());
        if (shown) {
            m_categoryView->animateScrollToRow(0, 300);
            scrollGridToTop();
        }
        return;
    }
    if (m_services.bloc)
        build(m_services.bloc->state());
}

bool ContentScreen::prepareIndex(const QList<ContentModelPtr>& items) {
    grid::GridIndex& index = sharedIndex(m_type);
    if (!index.fits(items))
        index.sync(items, items.size() >= kBackgroundIndexSize);
    if (index.ready())
        return true;
    // One worker per catalogue; the pages show their loading view until the keys are adopted.
    // Every page opened meanwhile waits for it, not only the one that started it (which may be
    // gone by then).
    static quint64 inFlight[2] = {0, 0};
    static QList<QPointer<ContentScreen>> waiting[2];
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
        grid::GridIndex::Precomputed made = grid::GridIndex::precompute(grid::GridIndex::sourceOf(items));
        QMetaObject::invokeMethod(
            qApp,
            [type, slot, generation, made = std::move(made)]() mutable {
                sharedIndex(type).adopt(generation, std::move(made));
                if (inFlight[slot] == generation)
                    inFlight[slot] = 0;
                const QList<QPointer<ContentScreen>> pages = std::exchange(waiting[slot], {});
                // A page still short of an index (a newer catalogue) asks again as it builds.
                for (const QPointer<ContentScreen>& page : pages)
                    if (page && page->m_type == type && page->m_services.bloc)
                        page->build(page->m_services.bloc->state());
            },
            Qt::QueuedConnection);
    });
    return false;
}

void ContentScreen::build(const ContentState& state) {
    if (state.status == ContentProcessStatus::LOADING) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    const QList<ContentModelPtr>& items = catalogue(state);
    if (items.isEmpty()) {
        m_pages->setCurrentWidget(m_noContent);
        return;
    }
    if (!prepareIndex(items)) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    const grid::GridIndex& index = sharedIndex(m_type);
    const bool catalogueChanged = m_countedGeneration != index.generation();
    // A like changed while the favourites are shown: the list follows it at once.
    const bool favoritesChanged = state.status == ContentProcessStatus::LIKED && m_selectedCategory &&
                                  m_selectedCategory->id == QLatin1String(grid::kFavoritesId);
    if (m_refreshContents || m_needsRefresh || catalogueChanged || favoritesChanged ||
        m_searchCopy != state.searchTitle || m_secondSearchCopy != state.secondSearchTitle)
        getContentData(state);
    if (catalogueChanged || state.status == ContentProcessStatus::LIKED ||
        state.status == ContentProcessStatus::WATCHED || state.status == ContentProcessStatus::CLEARED)
        recount(state);
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED)
        m_gridModel->refreshRows();
    m_pages->setCurrentWidget(m_columnsPage);
    layoutGrid();
    takePendingKeyboard();
}

void ContentScreen::getContentData(const ContentState& state) {
    const grid::GridIndex& index = sharedIndex(m_type);
    grid::GridInput in;
    in.type = m_type;
    in.categories = m_type == ContentsType::series ? state.seriesCategories : state.movieCategories;
    in.items = catalogue(state);
    in.searchTitle = state.searchTitle;
    in.secondSearchTitle = state.secondSearchTitle;
    if (m_services.storage) {
        in.hiddenIds = m_services.storage->getLockedCategories(m_type);
        in.continueList = m_services.storage->getStringData(QLatin1String(
            m_type == ContentsType::series ? storage_keys::kContinueWatchEpisods : storage_keys::kContinueWatchMovies));
    }
    in.categoryIndex = m_categoryIndex;
    if (m_selectedCategory && m_categoryIndex >= 0)
        in.followCategoryId = m_selectedCategory->id;
    in.order = m_order;
    in.unlocked = m_unlocked;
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
    if (!m_categories.isEmpty()) {
        m_categoryIndex = out.categoryIndex;
        m_selectedCategory = out.selectedCategory;
    }
    m_categoryModel->setSelectedRow(m_categories.isEmpty() ? -1 : m_categoryIndex);
    m_categoryView->setCurrentRow(m_categories.isEmpty() ? -1 : m_categoryIndex);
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
    QPointer<ContentScreen> self(this);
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

void ContentScreen::showItems(const QList<ContentModelPtr>& items, grid::GridResult out, const QString& search,
                              std::optional<std::vector<int>> kept) {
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
    m_lastWatchedId = out.lastWatchedId;
    m_gridModel->setItems(items, std::move(out.positions));
    // The tile index survives a narrowing; a stale one shows no highlight and opens nothing.
    m_gridModel->setSelectedRow(m_tileIndex < m_gridModel->size() ? m_tileIndex : -1);
    m_gridView->setCurrentRow(m_tileIndex < m_gridModel->size() ? m_tileIndex : -1);
    updateHeader();
}

void ContentScreen::recount(const ContentState& state) {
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

void ContentScreen::countFlags(bool first) {
    FlagCount& f = m_flags;
    for (const qsizetype end = std::min(f.items.size(), f.next + kFlagSlice); f.next < end; ++f.next) {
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
