/*
 * Builds the movies or series page: a stacked layout switching between a loading widget, a
 * no-content view and two ruled columns, the category search and list on the left, the sort
 * button, header and poster grid on the right. Three helpers share the work: ContentCatalogue
 * derives categories and items into the page's models, ContentSelection keeps the chosen category
 * and tile, and ContentKeys maps keys and focus. Every bloc state, chosen category, finished index
 * and order change ends in build, which asks the catalogue to update and shows the page it names.
 * A tile opens through the selection into goToDetail, which pushes a details or player screen and,
 * once that push finishes, refreshes the tiles and flies the poster back.
 */
#include "views/contents/content_screen.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/screen.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/bidi.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/content_catalogue.h"
#include "views/contents/content_detail_screen.h"
#include "views/contents/content_keys.h"
#include "views/contents/content_selection.h"
#include "views/contents/player_screen.h"
#include "views/contents/series_detail_screen.h"
#include "views/contents/widgets/choice_list_widget.h"
#include "views/contents/widgets/content_item.h"
#include "views/contents/widgets/poster_flight.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/list/picture_cache.h"

#include <QApplication>
#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

// Height in pixels of each category row.
constexpr int kCategoryRow = 50;
constexpr char16_t kSortIcon = 0xe164;  // Material "sort"
// The sort button's least width; retranslate widens it for longer order names.
constexpr qreal kSortWidth = 200;

// The white lines along a column's top and, for the left one, its right side.
class RuledPanel : public QWidget {
public:
    // `right` also draws the line along the right edge.
    RuledPanel(bool right, QWidget* parent) : QWidget(parent), m_right(right) {}

protected:
    // Lines are 2 px wide; the left column's layout margins (0, 2, 2, 0) keep its children off
    // both of them.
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

ContentScreen::ContentScreen(ContentsType contentType, bool refreshContents,
                             std::function<void()> onBack, CatalogServices services,
                             QWidget* parent)
    : QWidget(parent),
      m_refreshContents(refreshContents),
      m_onBack(std::move(onBack)),
      m_services(std::move(services)) {
    // The parent serves as the defaults' context when there is one, else the page itself.
    m_services.fillDefaults(parent ? static_cast<const QObject*>(parent) : this);
    setObjectName(QStringLiteral("contentScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // Any type other than series is treated as movie.
    const ContentsType type =
        contentType == ContentsType::series ? ContentsType::series : ContentsType::movie;
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });
    // Without a given cache the page owns one, and the grid and tile tracking share it.
    if (!m_services.pictures)
        m_services.pictures = new PictureCache(PictureCache::Options{}, this);

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingWidget(80, this);
    m_noContent =
        m_services.makeNoContentView ? m_services.makeNoContentView(this) : new QWidget(this);
    m_noContent->setObjectName(QStringLiteral("playlistNoContent"));
    m_columnsPage = new QWidget(this);
    // build switches pages by widget, not by index, so this order only sets which shows first.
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
    search.contentType = type;
    search.isMain = false;
    search.leadingIcon = true;
    search.rounded = false;
    const AppLocalizations* l = AppLocalizations::of(this);
    // The hint may be empty without localizations; retranslate sets it again.
    search.hint = l ? l->search_category() : QString();
    m_search = new SearchView(search, left);
    m_categoryView = new kit::LazyListView(left);
    m_categoryView->setObjectName(QStringLiteral("categoryList"));
    m_categoryView->setItemSize(QSize(0, kCategoryRow));
    auto* categoryModel = new live::CategoryListModel(this);
    m_categoryView->setModel(categoryModel);
    m_categoryView->setItemDelegate(new kit::CategoryRowDelegate(m_categoryView));
    AppFonts::textDarkTheme().bodyLarge.withSize(18).applyTo(*m_categoryView);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_categoryView, 1);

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
    m_gridModel = new grid::ContentGridModel(type, this);
    m_gridModel->setPictureCache(m_services.pictures);
    m_gridView->setModel(m_gridModel);
    // Repaint requests from the model go straight to the grid's viewport.
    connect(m_gridModel, &grid::ContentGridModel::repaintWanted, m_gridView->viewport(),
            qOverload<>(&QWidget::update));
    m_delegate = new grid::ContentItemDelegate(m_gridView);
    m_gridView->setItemDelegate(m_delegate);
    // eventFilter lays the grid out again after each viewport resize.
    m_gridView->viewport()->installEventFilter(this);
    grid::trackVisiblePictures(m_gridView, m_services.pictures);
    rightLayout->addWidget(m_gridView, 1);

    columns->addWidget(left, 1);
    // Stretch 1 to 3: the categories get a quarter of the width.
    columns->addWidget(right, 3);

    // The parts, joined: the selection follows what the catalogue derives, the catalogue
    // derives again for what the selection chose.
    m_catalogue = new ContentCatalogue(type, m_services.storage, categoryModel, m_gridModel, this);
    m_selection =
        new ContentSelection(this, m_services.util, m_catalogue, m_categoryView, m_gridView);
    ContentKeys::Targets targets;
    targets.search = m_search->lineEdit();
    targets.sort = m_sort;
    targets.columns = [this] { return m_columns; };
    targets.back = [this] { goBack(); };
    targets.openSort = [this] { selectOrderType(); };
    targets.open = [this](int tile) { onClickContent(tile); };
    m_keys = new ContentKeys(this, m_catalogue, m_selection, std::move(targets));
    // The header shows the item count, so it is redone each time items are shown.
    connect(m_catalogue, &ContentCatalogue::itemsShown, this, &ContentScreen::updateHeader);
    // A large catalogue's index finished on a worker; building again derives the lists from it.
    connect(m_catalogue, &ContentCatalogue::indexReady, this, &ContentScreen::rebuild);
    // Choosing a category always derives again, not only when the state changed.
    connect(m_selection, &ContentSelection::categoryChosen, this, [this] {
        m_catalogue->invalidate();
        rebuild();
    });
    connect(m_categoryView, &kit::LazyListView::rowActivated, m_selection,
            &ContentSelection::requestCategory);
    connect(m_gridView, &kit::LazyListView::rowHovered, this, [this](int row) {
        // A hover on the tile already selected is skipped, so it is not selected again.
        if (row >= 0 && row != m_selection->tileIndex())
            m_selection->selectContent(row);
    });
    connect(m_gridView, &kit::LazyListView::rowActivated, this, &ContentScreen::onClickContent);

    // Sets the sort button's width and text, the search hint and the header before the first
    // build.
    retranslate();
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        // The page is also built at once from the bloc's current state.
        build(m_services.bloc->state());
    }
}

ContentScreen::~ContentScreen() {
    // An open sort dialog is dismissed with the page.
    if (m_sortDialog)
        m_sortDialog->dismiss();
}

// The on-screen rectangle of an item's poster in global coordinates, or an empty one when the grid
// is hidden or the item is not in view. The selected tile is tried first; otherwise only rows from
// the first visible one down to the viewport's bottom are searched.
QRect ContentScreen::posterRect(const ContentModelPtr& item) const {
    if (!item || !m_gridView->isVisible())
        return {};
    const QRect area = m_gridView->viewport()->rect();
    const int rows = m_gridModel->size();
    auto rectOf = [&](int row) { return m_gridView->visualRect(m_gridModel->index(row)); };
    int row = -1;
    if (const int tile = m_selection->tileIndex();
        tile >= 0 && tile < rows && m_gridModel->itemAt(tile) == item) {
        row = tile;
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
    // A tile scrolled out of the viewport gives no rectangle.
    if (!cell.intersects(area))
        return {};
    // The delegate's tile differs for the selected row, so the rectangle matches what is painted.
    const QRect tile =
        m_delegate->tileRect(cell, row == m_gridModel->selectedRow()).toAlignedRect();
    return QRect(m_gridView->viewport()->mapToGlobal(tile.topLeft()), tile.size());
}

void ContentScreen::retranslate() {
    const QStringList names = OrderTypeSelectWidget::orderNames(this);
    // The button grows to the language's longest order name, so that none of them scrolls.
    qreal width = kSortWidth;
    for (const QString& name : names)
        width = std::max(width, m_sort->widthFor(name));
    m_sort->setWidth(width);
    // value gives empty text for an index outside the list.
    m_sort->setText(names.value(orderIndex()));
    const AppLocalizations* l = AppLocalizations::of(this);
    m_search->setHint(l ? l->search_category() : QString());
    // The category rows take the new language's labels.
    m_catalogue->categoryModel()->relabel();
    updateHeader();
}

// ----- the parts' state ------------------------------------------------------------------

ContentsType ContentScreen::contentType() const { return m_catalogue->type(); }
// These read the parts' state for callers of the page without exposing the parts.
const QList<CategoryModelPtr>& ContentScreen::shownCategories() const {
    return m_catalogue->categories();
}
int ContentScreen::shownItemCount() const { return m_gridModel->size(); }

// An out-of-range row gives null, which onClickContent uses to ignore the click.
ContentModelPtr ContentScreen::shownItem(int row) const {
    return row >= 0 && row < m_gridModel->size() ? m_gridModel->itemAt(row) : nullptr;
}

int ContentScreen::categoryIndex() const { return m_selection->categoryIndex(); }
int ContentScreen::tileIndex() const { return m_selection->tileIndex(); }
CategoryModelPtr ContentScreen::selectedCategory() const { return m_selection->category(); }
int ContentScreen::orderIndex() const { return int(m_catalogue->order()); }
bool ContentScreen::inCategories() const { return m_selection->inCategories(); }
bool ContentScreen::findsItems() const { return m_catalogue->findsItems(); }
bool ContentScreen::showsLoading() const { return m_pages->currentWidget() == m_loading; }
QString ContentScreen::headerText() const { return m_header->text(); }

grid::GridIndex& ContentScreen::sharedIndex(ContentsType type) {
    return ContentCatalogue::sharedIndex(type);
}
QThreadPool* ContentScreen::searchPool() { return ContentCatalogue::searchPool(); }

void ContentScreen::requestCategory(int index) { m_selection->requestCategory(index); }
void ContentScreen::selectCategory(int index, bool isResetContentIndex) {
    m_selection->selectCategory(index, isResetContentIndex);
}
void ContentScreen::selectContent(int index) { m_selection->selectContent(index); }
void ContentScreen::handleKeyboard(const kit::KeyPress& key) { m_keys->handle(key); }
void ContentScreen::focusLists() { m_keys->focusLists(); }

// ----- building --------------------------------------------------------------------------

void ContentScreen::setContentType(ContentsType type, bool refreshContents) {
    // The refresh flag is kept even when the type is rejected below.
    m_refreshContents = refreshContents;
    if (type != ContentsType::movie && type != ContentsType::series)
        return;
    // Same type: only build again, with the new refresh flag.
    if (type == m_catalogue->type()) {
        rebuild();
        return;
    }
    // The selection is reset before the type changes, so no old category index is used on the new
    // lists.
    m_selection->reset();
    m_catalogue->setType(type);
    // Read before rebuild: only when lists were already on screen are both lists scrolled back to
    // the top.
    const bool shown = !m_catalogue->categories().isEmpty() && m_gridModel->size() > 0;
    rebuild();
    if (shown) {
        m_categoryView->animateScrollToRow(0, 300);
        m_selection->scrollGridToTop();
    }
}

void ContentScreen::rebuild() {
    if (m_services.bloc)
        build(m_services.bloc->state());
}

void ContentScreen::build(const ContentState& state) {
    using View = ContentCatalogue::View;
    // With m_refreshContents set, update derives the lists on every build, not only on changes.
    const View view = m_catalogue->update(state, m_selection->choice(), m_refreshContents);
    m_pages->setCurrentWidget(view == View::loading     ? m_loading
                              : view == View::noContent ? m_noContent
                                                        : m_columnsPage);
    // Loading and no-content pages need neither grid layout nor keyboard.
    if (view != View::lists)
        return;
    layoutGrid();
    // A keyboard that came to the page during loading goes to the lists now, if still free.
    m_keys->takePendingKeyboard();
}

void ContentScreen::updateHeader() {
    const CategoryModelPtr& category = m_selection->category();
    // Without categories or a selected category the header is empty.
    if (m_catalogue->categories().isEmpty() || !category) {
        m_header->clear();
        return;
    }
    // The name is the provider's: a direction override in it must not take the count along.
    const AppLocalizations* l = AppLocalizations::of(this);
    // The count is the grid's item count, so the header reads the category name followed by, e.g.,
    // "(42)".
    const QString count =
        QStringLiteral("(") + QString::number(m_gridModel->size()) + QStringLiteral(")");
    m_header->setText(isolated(CategoryItem::labelFor(*category, this)) +
                      (l ? l->isolatedValue(count) : count));
}

void ContentScreen::layoutGrid() {
    const bool large = UtilRepository::isFullScreen(this);
    // Six columns in full screen, five otherwise; only full screen spaces tiles 10 px apart.
    m_columns = large ? 6 : 5;
    const int spacing = large ? 10 : 0;
    m_delegate->setLarge(large);
    m_delegate->setSpacing(spacing);
    // A wrap width of 1 or less means the grid has no usable width yet, so no cell size is set.
    if (m_gridView->wrapWidth() <= 1)
        return;
    const int cell = m_gridView->columnWidth(m_columns);
    // Height is width / 0.85, truncated, e.g. a 160-px column gives 160×188.
    const QSize size(cell, int(cell / 0.85));
    // Set only on a change, so an unchanged size causes no relayout.
    if (size != m_gridView->itemSize())
        m_gridView->setItemSize(size);
}

bool ContentScreen::eventFilter(QObject* watched, QEvent* event) {
    // Deferred so layoutGrid runs after the resize event has been handled.
    if (watched == m_gridView->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { layoutGrid(); });
    return QWidget::eventFilter(watched, event);
}

void ContentScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutGrid();
    // ContentKeys decides where the keyboard goes on showing.
    m_keys->shown();
}

// ----- what a tile opens ----------------------------------------------------------------

void ContentScreen::onClickContent(int index) {
    const ContentModelPtr item = shownItem(index);
    // While a newer list is on its way the shown tiles may not be the selected category's.
    if (!item || !m_canNavigate || m_catalogue->findsItems())
        return;
    // The selection gets the item and a callback; goToDetail runs only when the selection calls
    // it.
    m_selection->passItem(item, [this, item] { goToDetail(item); });
}

void ContentScreen::goToDetail(ContentModelPtr item) {
    // After goBack no detail screen opens.
    if (!m_canNavigate || !item || m_leaving)
        return;
    // Every path of run sets it back while the page lives: the early return and the end of the
    // push.
    m_canNavigate = false;
    const CategoryModelPtr& category = m_selection->category();
    // In movies, the continue category goes straight to the player instead of the details page.
    const bool player = contentType() == ContentsType::movie && category &&
                        category->id == QLatin1String(grid::kContinueId);
    // The coroutine takes the page as a QPointer argument, so its frame never holds a raw this and
    // each await is followed by a check of self.
    auto run = [](QPointer<ContentScreen> self, ContentModelPtr item,
                  bool player) -> QCoro::Task<> {
        if (self->contentType() == ContentsType::series && AppConstants::IS_M3U &&
            self->m_services.episods) {
            // The series' own seasons and episodes become current before its page reads them.
            self->m_services.episods->loadEpisods(self->m_services.locator, item, QJsonObject());
            // A 50 ms pause after loadEpisods; the page may be gone afterwards, hence the check.
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
            if (!self)
                co_return;
        }
        kit::Screen* from = enclosingScreen(self);
        // No push when the page is not inside a screen, not on top or leaving; navigation is
        // allowed again.
        if (!from || !isTopScreen(self) || self->m_leaving) {
            self->m_canNavigate = true;
            co_return;
        }
        kit::Screen* next = nullptr;
        DetailScreen* details = nullptr;
        if (self->contentType() == ContentsType::series)
            next = details = new SeriesDetailScreen(ContentsType::series, item, self->m_services);
        else if (player)
            next = new PlayerScreen(ContentsType::movie, item, nullptr, self->m_services.playback);
        else
            next = details = new ContentDetailScreen(ContentsType::movie, item, self->m_services);
        // The tile's poster travels into the details page and back.
        auto path = std::make_shared<PosterPath>();
        path->tag = QStringLiteral("content-") + item->id;
        path->url = item->icon;
        // Measured before the push; empty when the tile is out of view.
        path->tile = self->posterRect(item);
        if (details)
            details->setPosterPath(path);
        // Resumes when the push's task finishes.
        co_await from->push(next);
        if (!self)
            co_return;
        self->m_canNavigate = true;
        if (player) {
            // The tiles show the new progress.
            self->m_catalogue->invalidate();
            self->rebuild();
        } else {
            // Rows are redrawn for what the details page may have changed, and a poster rectangle
            // carried back in the path flies from there to the tile.
            self->m_gridModel->refreshRows();
            if (self->isVisible() && !path->poster.isEmpty())
                PosterFlight::fly(self, self->m_services.pictures, path->url, path->poster,
                                  self->posterRect(item), {});
        }
    };
    // The item is moved into the coroutine.
    QCoro::connect(run(QPointer<ContentScreen>(this), std::move(item), player), this, [] {});
}

void ContentScreen::goBack() {
    if (m_leaving)
        return;
    // Set once: a second goBack does nothing, and goToDetail refuses to push afterwards.
    m_leaving = true;
    m_canNavigate = false;
    if (m_onBack)
        m_onBack();
}

// ----- sort dialog -----------------------------------------------------------------------

void ContentScreen::selectOrderType() {
    // Only one sort dialog at a time.
    if (m_sortDialog)
        return;
    QPointer<ContentScreen> self(this);
    auto* body = new OrderTypeSelectWidget(
        orderIndex(),
        [self](int order) {
            // The dialog may outlive the page, so the callback checks it first.
            if (self)
                self->setOrder(order);
        },
        this);
    AlertOptions options;
    options.contentPadding = QMargins(5, 10, 5, 10);
    options.centred = true;
    const AppLocalizations* l = AppLocalizations::of(this);
    m_sortDialog = UtilRepository::showAlertDialog(body, this, l ? l->order_by() : QString(), 500,
                                                   600, options);
    // The keys come back to the page where they left it, the sort button.
    connect(m_sortDialog, &kit::Overlay::closed, this, [self] {
        // After the close is handled, the sort button takes focus again unless the page is hidden
        // or focus already lies inside the page.
        QTimer::singleShot(0, self.data(), [self] {
            QWidget* focused = QApplication::focusWidget();
            if (self && self->isVisible() && (!focused || !self->isAncestorOf(focused)))
                self->m_sort->setFocus(Qt::OtherFocusReason);
        });
    });
}

void ContentScreen::setOrder(int orderIndex) {
    // An index outside the order list is ignored.
    if (orderIndex < 0 || orderIndex >= grid::kOrderCount)
        return;
    m_catalogue->setOrder(grid::Order(orderIndex));
    m_sort->setText(OrderTypeSelectWidget::orderNames(this).value(orderIndex));
    // A new order always derives again, and the grid scrolls back to its top.
    m_catalogue->invalidate();
    rebuild();
    m_selection->scrollGridToTop();
}

}  // namespace vexaro
