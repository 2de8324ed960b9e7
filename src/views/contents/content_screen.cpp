#include "views/contents/content_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/screen.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/player_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents/widgets/content_item.h"
#include "views/contents/widgets/poster_flight.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/list/picture_cache.h"

#include <QApplication>
#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr int kCategoryRow = 50;
constexpr char16_t kSortIcon = 0xe164;  // Material "sort"
constexpr qreal kSortWidth = 200;
// Lists from this size have their index made off the UI thread.
constexpr int kBackgroundIndexSize = 20000;
// A title search through this many items runs on a worker.
constexpr qsizetype kBackgroundSearchSize = 20000;
// Items whose flags are counted in one turn of the event loop.
constexpr qsizetype kFlagSlice = 50000;

// The white lines along a column's top and, for the left one, its right side.
class RuledPanel : public QWidget {
public:
    RuledPanel(bool right, QWidget* parent) : QWidget(parent), m_right(right) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 2), Qt::white);
        if (m_right)
            p.fillRect(QRect(width() - 2, 0, 2, height()), Qt::white);
    }

private:
    bool m_right;
};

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

ContentScreen::ContentScreen(ContentsType contentType, bool refreshContents, std::function<void()> onBack,
                             CatalogServices services, QWidget* parent)
    : QWidget(parent),
      m_type(contentType == ContentsType::series ? ContentsType::series : ContentsType::movie),
      m_refreshContents(refreshContents),
      m_onBack(std::move(onBack)),
      m_services(std::move(services)) {
    m_services.fillDefaults(parent ? static_cast<const QObject*>(parent) : this);
    setObjectName(QStringLiteral("contentScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_focus = new kit::DelayedFocus(this);
    m_flagTimer = new QTimer(this);
    m_flagTimer->setSingleShot(true);
    m_flagTimer->setInterval(0);
    connect(m_flagTimer, &QTimer::timeout, this, [this] { countFlags(false); });
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });
    if (!m_services.pictures) {
        m_ownPictures = new PictureCache(PictureCache::Options{}, this);
        m_services.pictures = m_ownPictures;
    }

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingWidget(80, this);
    m_noContent = m_services.makeNoContentView ? m_services.makeNoContentView(this) : new QWidget(this);
    m_noContent->setObjectName(QStringLiteral("playlistNoContent"));
    m_columnsPage = new QWidget(this);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_noContent);
    m_pages->addWidget(m_columnsPage);

    auto* columns = new QHBoxLayout(m_columnsPage);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Categories.
    auto* left = new RuledPanel(true, m_columnsPage);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 2, 2, 0);
    leftLayout->setSpacing(0);
    SearchView::Params search;
    search.contentType = m_type;
    search.isMain = false;
    search.leadingIcon = true;
    search.rounded = false;
    const AppLocalizations* l = AppLocalizations::of(this);
    search.hint = l ? l->search_category() : QString();
    m_search = new SearchView(search, left);
    m_categoryView = new kit::LazyListView(left);
    m_categoryView->setObjectName(QStringLiteral("categoryList"));
    m_categoryView->setItemSize(QSize(0, kCategoryRow));
    m_categoryModel = new live::CategoryListModel(this);
    m_categoryView->setModel(m_categoryModel);
    m_categoryView->setItemDelegate(new kit::CategoryRowDelegate(m_categoryView));
    AppFonts::textDarkTheme().bodyLarge.withSize(18).applyTo(*m_categoryView);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_categoryView, 1);
    connect(m_categoryView, &kit::LazyListView::rowActivated, this, [this](int row) { requestCategory(row); });

    // Sort button, header and grid.
    auto* right = new RuledPanel(false, m_columnsPage);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(20, 22, 20, 20);
    rightLayout->setSpacing(20);
    auto* bar = new QWidget(right);
    bar->setFixedHeight(50);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    NormalBtn::Params sort;
    sort.width = kSortWidth;
    sort.height = 40;
    auto* icon = new QLabel(QString(QChar(kSortIcon)));
    icon->setFont(Assets::materialFont(22));
    icon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    sort.icon = icon;
    m_sort = new NormalBtn(sort, bar);
    m_sort->setObjectName(QStringLiteral("sortButton"));
    connect(m_sort, &QAbstractButton::clicked, this, &ContentScreen::selectOrderType);
    m_header = new QLabel(bar);
    m_header->setObjectName(QStringLiteral("categoryHeader"));
    m_header->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().titleLarge.withSize(22).withWeight(700).applyTo(*m_header);
    barLayout->addWidget(m_sort);
    barLayout->addStretch(1);
    barLayout->addWidget(m_header);
    rightLayout->addWidget(bar);

    m_gridView = new kit::LazyListView(right, kit::LazyListView::Shape::Grid);
    m_gridView->setObjectName(QStringLiteral("contentGrid"));
    m_gridModel = new grid::ContentGridModel(m_type, this);
    m_gridModel->setPictureCache(m_services.pictures);
    m_gridView->setModel(m_gridModel);
    connect(m_gridModel, &grid::ContentGridModel::repaintWanted, m_gridView->viewport(), qOverload<>(&QWidget::update));
    m_delegate = new grid::ContentItemDelegate(m_gridView);
    m_gridView->setItemDelegate(m_delegate);
    m_gridView->viewport()->installEventFilter(this);
    grid::trackVisiblePictures(m_gridView, m_services.pictures);
    connect(m_gridView, &kit::LazyListView::rowHovered, this, [this](int row) {
        if (row >= 0 && row != m_tileIndex)
            selectContent(row);
    });
    connect(m_gridView, &kit::LazyListView::rowActivated, this, [this](int row) { onClickContent(row); });
    rightLayout->addWidget(m_gridView, 1);

    columns->addWidget(left, 1);
    columns->addWidget(right, 3);

    retranslate();
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    }
}

ContentScreen::~ContentScreen() {
    if (m_sortDialog)
        m_sortDialog->dismiss();
}

PictureCache* ContentScreen::pictures() const { return m_services.pictures; }

QRect ContentScreen::posterRect(const ContentModelPtr& item) const {
    if (!item || !m_gridView->isVisible())
        return {};
    const QRect area = m_gridView->viewport()->rect();
    const int rows = m_gridModel->size();
    auto rectOf = [&](int row) { return m_gridView->visualRect(m_gridModel->index(row)); };
    int row = -1;
    if (m_tileIndex >= 0 && m_tileIndex < rows && m_gridModel->itemAt(m_tileIndex) == item) {
        row = m_tileIndex;
    } else {
        // Only the tiles in view can be the one.
        const QModelIndex first = m_gridView->indexAt(area.topLeft() + QPoint(1, 1));
        for (int r = first.isValid() ? first.row() : 0; r < rows && row < 0; ++r) {
            const QRect cell = rectOf(r);
            if (cell.top() > area.bottom())
                break;
            if (m_gridModel->itemAt(r) == item)
                row = r;
        }
    }
    if (row < 0)
        return {};
    const QRect cell = rectOf(row);
    if (!cell.intersects(area))
        return {};
    const QRect tile = m_delegate->tileRect(cell, row == m_gridModel->selectedRow()).toAlignedRect();
    return QRect(m_gridView->viewport()->mapToGlobal(tile.topLeft()), tile.size());
}

void ContentScreen::retranslate() {
    const QStringList names = OrderTypeSelectWidget::orderNames(this);
    // The button grows to the language's longest order name, so that none of them scrolls.
    qreal width = kSortWidth;
    for (const QString& name : names)
        width = std::max(width, m_sort->widthFor(name));
    m_sort->setWidth(width);
    m_sort->setText(names.value(int(m_order)));
    m_search->retranslate();
    m_categoryModel->relabel();
    updateHeader();
}

const QList<ContentModelPtr>& ContentScreen::catalogue(const ContentState& state) const {
    return m_type == ContentsType::series ? state.series : state.movies;
}

int ContentScreen::shownItemCount() const { return m_gridModel->size(); }

ContentModelPtr ContentScreen::shownItem(int row) const {
    return row >= 0 && row < m_gridModel->size() ? m_gridModel->itemAt(row) : nullptr;
}

bool ContentScreen::showsLoading() const { return m_pages->currentWidget() == m_loading; }
bool ContentScreen::showsNoContent() const { return m_pages->currentWidget() == m_noContent; }

QString ContentScreen::headerText() const { return m_header->text(); }

// ----- build and derivation --------------------------------------------------------------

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
    // One worker per catalogue; the page shows its loading view until the keys are adopted.
    static quint64 inFlight[2] = {0, 0};
    quint64& running = inFlight[m_type == ContentsType::series ? 1 : 0];
    const quint64 generation = index.generation();
    if (running == generation)
        return false;
    running = generation;
    QPointer<ContentScreen> self(this);
    const ContentsType type = m_type;
    // The keys are read from the models there too: the texts they come from never change.
    QThreadPool::globalInstance()->start([self, type, generation, items = index.items()] {
        grid::GridIndex::Precomputed made = grid::GridIndex::precompute(grid::GridIndex::sourceOf(items));
        QMetaObject::invokeMethod(
            qApp,
            [self, type, generation, made = std::move(made)]() mutable {
                sharedIndex(type).adopt(generation, std::move(made));
                if (self && self->m_type == type && self->m_services.bloc)
                    self->build(self->m_services.bloc->state());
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

void ContentScreen::updateHeader() {
    if (m_categories.isEmpty() || !m_selectedCategory) {
        m_header->clear();
        return;
    }
    m_header->setText(CategoryItem::labelFor(*m_selectedCategory, this) + QStringLiteral("(") +
                      QString::number(m_gridModel->size()) + QStringLiteral(")"));
}

void ContentScreen::layoutGrid() {
    m_large = UtilRepository::isFullScreen(this);
    m_columns = m_large ? 6 : 5;
    const int spacing = m_large ? 10 : 0;
    m_delegate->setLarge(m_large);
    m_delegate->setSpacing(spacing);
    if (m_gridView->wrapWidth() <= 1)
        return;
    const int cell = m_gridView->columnWidth(m_columns);
    const QSize size(cell, int(cell / 0.85));
    if (size != m_gridView->itemSize())
        m_gridView->setItemSize(size);
}

bool ContentScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_gridView->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { layoutGrid(); });
    return QWidget::eventFilter(watched, event);
}

void ContentScreen::scrollGridToTop() {
    if (m_gridModel->size() > 0)
        m_gridView->animateScrollToRow(0, 300, QEasingCurve::InBounce);
}

// ----- selection -------------------------------------------------------------------------

void ContentScreen::requestCategory(int index) {
    if (index < 0 || index >= m_categories.size())
        return;
    const CategoryModelPtr category = m_categories[index];
    if (grid::categoryAllowed(*category, m_unlocked)) {
        selectCategory(index);
        return;
    }
    if (!m_services.util)
        return;  // without the prompt an adult category stays locked
    QPointer<ContentScreen> self(this);
    const QString id = category->id;
    m_services.util->showLockAlert(this, [self, id] {
        if (!self)
            return;
        self->m_unlocked.categories.insert(id);
        // The list may have changed while the prompt was open.
        for (int i = 0; i < self->m_categories.size(); ++i)
            if (self->m_categories[i]->id == id) {
                self->selectCategory(i);
                return;
            }
    });
}

void ContentScreen::selectCategory(int index, bool isResetContentIndex) {
    if (index < 0 || index >= m_categories.size())
        return;
    m_categoryIndex = index;
    m_selectedCategory = m_categories[index];
    if (isResetContentIndex)
        m_tileIndex = -1;
    m_inCategories = true;
    m_needsRefresh = true;
    if (m_services.bloc)
        build(m_services.bloc->state());
    QPointer<ContentScreen> self(this);
    m_focus->focus(m_categoryView, [self, isResetContentIndex] {
        if (!self)
            return;
        if (isResetContentIndex)
            self->scrollGridToTop();
        self->m_categoryView->setCurrentRow(self->m_categoryIndex);
        self->m_categoryView->scrollToRow(self->m_categoryIndex);
    });
}

void ContentScreen::selectContent(int index) {
    if (index < 0 || index >= m_gridModel->size())
        return;
    m_tileIndex = index;
    m_inCategories = false;
    m_gridModel->setSelectedRow(index);
    QPointer<ContentScreen> self(this);
    m_focus->focus(m_gridView, [self, index] {
        if (!self || index >= self->m_gridModel->size())
            return;
        self->m_gridView->setCurrentRow(index);
        self->m_gridView->scrollToRow(index);
    });
}

void ContentScreen::onClickContent(int index) {
    const ContentModelPtr item = shownItem(index);
    // While a newer list is on its way the shown tiles may not be the selected category's.
    if (!item || !m_canNavigate || m_itemsPending)
        return;
    if (grid::itemAllowed(m_selectedCategory.get(), *item, m_unlocked, m_adultCategories)) {
        goToDetail(item);
        return;
    }
    if (!m_services.util)
        return;
    QPointer<ContentScreen> self(this);
    m_services.util->showLockAlert(this, [self, item] {
        if (!self)
            return;
        self->m_unlocked.items.insert(item->id);
        self->goToDetail(item);
    });
}

void ContentScreen::goToDetail(ContentModelPtr item) {
    if (!m_canNavigate || !item || m_leaving)
        return;
    m_canNavigate = false;
    const bool player = m_type == ContentsType::movie && m_selectedCategory &&
                        m_selectedCategory->id == QLatin1String(grid::kContinueId);
    auto run = [](QPointer<ContentScreen> self, ContentModelPtr item, bool player) -> QCoro::Task<> {
        if (self->m_type == ContentsType::series && AppConstants::IS_M3U && self->m_services.episods) {
            // The series' own seasons and episodes become current before its page reads them.
            self->m_services.episods->loadEpisods(self->m_services.locator, item, QJsonObject());
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self)
                co_return;
        }
        kit::Screen* from = enclosingScreen(self);
        if (!from || !isTopScreen(self) || self->m_leaving) {
            self->m_canNavigate = true;
            co_return;
        }
        kit::Screen* next = nullptr;
        DetailScreen* details = nullptr;
        if (self->m_type == ContentsType::series)
            next = details = new SeriesDetailScreen(ContentsType::series, item, self->m_services);
        else if (player)
            next = new PlayerScreen(ContentsType::movie, item, nullptr, self->m_services.playback);
        else
            next = details = new ContentDetailScreen(ContentsType::movie, item, self->m_services);
        // The tile's poster travels into the details page and back.
        auto path = std::make_shared<PosterPath>();
        path->tag = QStringLiteral("content-") + item->id;
        path->url = item->icon;
        path->tile = self->posterRect(item);
        if (details)
            details->setPosterPath(path);
        co_await from->push(next);
        if (!self)
            co_return;
        self->m_canNavigate = true;
        if (player) {
            // The tiles show the new progress.
            self->m_needsRefresh = true;
            if (self->m_services.bloc)
                self->build(self->m_services.bloc->state());
        } else {
            self->m_gridModel->refreshRows();
            if (self->isVisible() && !path->poster.isEmpty())
                PosterFlight::fly(self, self->m_services.pictures, path->url, path->poster, self->posterRect(item), {});
        }
    };
    QCoro::connect(run(QPointer<ContentScreen>(this), std::move(item), player), this, [] {});
}

void ContentScreen::goBack() {
    if (m_leaving)
        return;
    m_leaving = true;
    m_canNavigate = false;
    if (m_onBack)
        m_onBack();
}

// ----- sort dialog -----------------------------------------------------------------------

void ContentScreen::selectOrderType() {
    if (m_sortDialog)
        return;
    QPointer<ContentScreen> self(this);
    auto* body = new OrderTypeSelectWidget(int(m_order), [self](int order) {
        if (self)
            self->setOrder(order);
    }, this);
    AlertOptions options;
    options.contentPadding = QMargins(5, 10, 5, 10);
    options.centred = true;
    const AppLocalizations* l = AppLocalizations::of(this);
    m_sortDialog = UtilRepository::showAlertDialog(body, this, l ? l->order_by() : QString(), 500, 600, options);
    // The keys come back to the page where they left it, the sort button.
    connect(m_sortDialog, &kit::Overlay::closed, this, [self] {
        QTimer::singleShot(0, self.data(), [self] {
            QWidget* focused = QApplication::focusWidget();
            if (self && self->isVisible() && (!focused || !self->isAncestorOf(focused)))
                self->m_sort->setFocus(Qt::OtherFocusReason);
        });
    });
}

void ContentScreen::setOrder(int orderIndex) {
    if (orderIndex < 0 || orderIndex >= grid::kOrderCount)
        return;
    m_order = grid::Order(orderIndex);
    m_sort->setText(OrderTypeSelectWidget::orderNames(this).value(orderIndex));
    m_needsRefresh = true;
    if (m_services.bloc)
        build(m_services.bloc->state());
    scrollGridToTop();
}

// ----- keys and focus --------------------------------------------------------------------

void ContentScreen::handleKeyboard(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape)) {
        goBack();
        return;
    }
    if (m_pages->currentWidget() != m_columnsPage)
        return;
    const bool down = key.is(kit::hid::kDown), up = key.is(kit::hid::kUp);
    if (m_search->lineEdit()->hasFocus() && !down && !up)
        return;  // the category search box keeps its own keys
    const int tiles = m_gridModel->size();
    // The sort button is reached with Up from the first category row; Enter opens its dialog.
    if (m_sort->hasFocus()) {
        if (key.is(kit::hid::kEnter))
            selectOrderType();
        else if (down)
            focusLists();
        return;
    }
    if (m_inCategories) {
        if (m_categories.isEmpty())
            return;
        if (up && m_categoryIndex == 0) {
            m_focus->cancel();
            m_sort->setFocus(Qt::OtherFocusReason);
        } else if (down || up) {
            const int next = m_categoryIndex + (down ? 1 : -1);
            if (next >= 0 && next < m_categories.size())
                requestCategory(next);
        } else if (key.is(kit::hid::kRight)) {
            if (tiles > 0)
                selectContent(0);
        }
        return;
    }
    // In the grid. A tile index left past the end by a narrowing moves nowhere but back; while a
    // newer list is on its way only Left does something.
    const bool stale = m_tileIndex < 0 || m_tileIndex >= tiles || m_itemsPending;
    if (key.is(kit::hid::kLeft)) {
        if (stale || m_tileIndex % m_columns == 0)
            selectCategory(m_categoryIndex, false);
        else
            selectContent(m_tileIndex - 1);
        return;
    }
    if (stale)
        return;
    if (key.is(kit::hid::kRight)) {
        if (m_tileIndex + 1 < tiles)
            selectContent(m_tileIndex + 1);
    } else if (down || up) {
        const int next = m_tileIndex + (down ? m_columns : -m_columns);
        if (next < 0 || next >= tiles)
            return;
        const ContentModelPtr item = m_gridModel->itemAt(next);
        if (grid::itemAllowed(m_selectedCategory.get(), *item, m_unlocked, m_adultCategories) || !m_services.util) {
            if (grid::itemAllowed(m_selectedCategory.get(), *item, m_unlocked, m_adultCategories))
                selectContent(next);
            return;
        }
        QPointer<ContentScreen> self(this);
        m_services.util->showLockAlert(this, [self, item] {
            if (!self)
                return;
            self->m_unlocked.items.insert(item->id);
            for (int i = 0; i < self->m_gridModel->size(); ++i)
                if (self->m_gridModel->itemAt(i) == item) {
                    self->selectContent(i);
                    return;
                }
        });
    } else if (key.is(kit::hid::kEnter)) {
        onClickContent(m_tileIndex);
    }
}

void ContentScreen::focusLists() {
    if (m_inCategories || m_tileIndex < 0 || m_tileIndex >= m_gridModel->size()) {
        if (m_categoryIndex >= 0)
            m_categoryView->setCurrentRow(m_categoryIndex);
        m_inCategories = true;
        m_categoryView->setFocus(Qt::OtherFocusReason);
    } else {
        m_gridView->setCurrentRow(m_tileIndex);
        m_gridView->setFocus(Qt::OtherFocusReason);
    }
}

void ContentScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutGrid();
    if (m_firstLayoutDone)
        return;
    m_firstLayoutDone = true;
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &ContentScreen::afterFirstLayout);
}

void ContentScreen::afterFirstLayout() {
    if (m_categoryIndex >= 0 && m_pages->currentWidget() == m_columnsPage) {
        m_categoryView->setCurrentRow(m_categoryIndex);
        m_categoryView->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vexaro
