/*
 * Builds the search and favourites screen: a header with a search box above three rows of tiles
 * for channels, movies and series. Each ContentBloc state feeds the catalogue to a SearchRunner,
 * whose row answers come back through applyRow into that row's SearchRowModel; updateRows and
 * layoutRows then hide and size the rows. Arrows and hovering move one shared selection (row type
 * plus index), while m_rowTiles remembers the last tile of each row. Enter or a click goes through
 * a parental check in onClickItem, then openItem and schedulePush open the live hub or a details
 * screen.
 */
#include "views/search/search_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents_screen/contents_screen.h"
#include "views/search/search_items.h"
#include "views/search/search_logic.h"
#include "views/search/search_runner.h"
#include "views/widgets/list/list_elements.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

// Row order on screen; rowOf maps each type back to its index here.
constexpr ContentsType kRowTypes[3] = {ContentsType::channel, ContentsType::movie,
                                       ContentsType::series};
// Where the page stands when a row's first tile is chosen with scrolling (small, large layout).
constexpr int kPageOffsets[3][2] = {{0, 0}, {210, 240}, {420, 480}};

// The 1-pixel white rule drawn above each row.
class Line : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// Gives null for an unknown id, and skips null entries.
CategoryModelPtr categoryOf(const QList<CategoryModelPtr>& categories, const QString& id) {
    for (const CategoryModelPtr& c : categories)
        if (c && c->id == id)
            return c;
    return nullptr;
}

SearchServices withDefaults(SearchServices services) {
    services.fillDefaults();
    return services;
}

}  // namespace

// Fills only what the caller left empty: the blocs from the default locator, the storage
// repository when one is registered, the util singleton, and a hub factory that opens a channel
// ContentsScreen carrying the unlocked channels and categories.
void SearchServices::fillDefaults() {
    BlocLocator* locator = BlocLocator::defaultLocator();
    if (!bloc && locator)
        bloc = locator->find<ContentBloc>();
    if (!episods && locator)
        episods = locator->find<EpisodsBloc>();
    if (!storage && ServiceRegistry::instance().isRegistered<StorageRepository>())
        storage = &ServiceRegistry::instance().get<StorageRepository>();
    if (!util)
        util = UtilRepository::instance();
    if (!makeHub)
        makeHub = [](const live::Unlocked& opened) {
            ContentsServices services;
            services.live.opened = opened;
            return new ContentsScreen(ContentsType::channel, true, std::move(services));
        };
}

// These process-wide factories start empty, and while they are empty openItem does nothing for
// movies or series.
std::function<kit::Screen*(ContentModelPtr)>& SearchScreen::movieDetails() {
    static std::function<kit::Screen*(ContentModelPtr)> make;
    return make;
}

std::function<kit::Screen*(ContentModelPtr)>& SearchScreen::seriesDetails() {
    static std::function<kit::Screen*(ContentModelPtr)> make;
    return make;
}

SearchScreen::SearchScreen(bool favoritesMode, std::optional<QString> initialSearchText,
                           SearchServices services, QWidget* parent)
    : kit::Screen(parent),
      m_favoritesMode(favoritesMode),
      m_services(withDefaults(std::move(services))),
      m_parental(this, m_services.util) {
    setObjectName(favoritesMode ? QStringLiteral("favoritesScreen")
                                : QStringLiteral("searchScreen"));
    // The same initial text goes into m_text and into the search box below, so both start from one
    // string.
    m_text = initialSearchText.value_or(QString());
    m_focus = new kit::DelayedFocus(this);
    m_runner = new search::SearchRunner(this);
    QPointer<SearchScreen> self(this);
    // Each row answer is applied as it arrives, so the rows fill in one by one.
    m_runner->setRowHandler([self](ContentsType type, search::Positions positions) {
        if (self)
            self->applyRow(type, std::move(positions));
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    m_header = new HeaderView(QString(), 0, 0, 0, content);
    connect(m_header, &HeaderView::back, this, &SearchScreen::goBack);
    SearchView::Params box;
    box.contentType = ContentsType::none;
    box.leadingIcon = true;
    box.rounded = true;
    box.initialText = m_text;
    box.onSearch = [self](const QString& text) {
        if (self)
            self->setSearchText(text);
    };
    m_search = new SearchView(box, content);
    m_search->setFixedWidth(500);
    header->addWidget(m_header, 1);
    header->addWidget(m_search, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Shows either the loading widget or the scroll area; build switches between them.
    m_body = new QStackedLayout;
    m_loading = new LoadingWidget(80, content);
    m_scroll = new QScrollArea(content);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // One logo cache serves all three rows, so a logo loaded for one row is reused by the others.
    auto* pictures = new live::ChannelLogoCache(this, 130);
    const char* icons[3] = {"icon_live.png", "icon_movie.png", "icon_series.png"};
    for (int i = 0; i < 3; ++i) {
        Row& row = m_rows[std::size_t(i)];
        row.type = kRowTypes[i];
        row.box = new QWidget(rows);
        auto* boxLayout = new QVBoxLayout(row.box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->setSpacing(0);
        row.line = new Line(row.box);
        row.line->setFixedHeight(1);
        boxLayout->addWidget(row.line);
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        IconBtn::Params head;
        head.icon = QLatin1String(icons[i]);
        head.iconSize = 40;
        head.labelStyle = AppFonts::textDarkTheme().titleMedium;
        row.head = new IconBtn(head, row.box);
        row.head->setFocusPolicy(Qt::NoFocus);
        row.view = new kit::LazyListView(row.box, kit::LazyListView::Shape::Strip);
        row.view->setObjectName(QStringLiteral("searchRow%1").arg(i));
        row.model = new search::SearchRowModel(row.type, this);
        row.model->setPictureCache(pictures);
        row.view->setModel(row.model);
        row.delegate = new search::SearchItem(row.view);
        row.view->setItemDelegate(row.delegate);
        const ContentsType type = row.type;
        // Hovering only selects. An index below zero is ignored rather than clearing the
        // selection.
        connect(row.view, &kit::LazyListView::rowHovered, this, [this, type](int index) {
            if (index >= 0)
                selectItem(type, index);
        });
        // The tile is selected first because onClickItem reads the row from m_selectedRow.
        connect(row.view, &kit::LazyListView::rowActivated, this, [this, type](int index) {
            selectItem(type, index);
            onClickItem(index);
        });
        line->addWidget(row.head);
        line->addWidget(row.view, 1);
        boxLayout->addLayout(line);
        rowsLayout->addWidget(row.box);
    }
    rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    // setWidget turns the page's fill on; the frame's colour shows through it instead.
    rows->setAutoFillBackground(false);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_scroll);
    column->addLayout(m_body, 1);

    auto* frame = new BackgroundWidget(content, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    UtilRepository::setScrollBehavior(content);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    retranslate();
    // Runs before any answer exists. All models are empty then, so in search mode every row starts
    // hidden and in favourites mode every row is shown.
    updateRows();
    if (m_services.bloc) {
        // The current state is applied at once, as well as every later one.
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    }
    // The box takes the keyboard once the stack has given it to the screen.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

SearchScreen::~SearchScreen() = default;

void SearchScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    m_header->setTitle(m_favoritesMode ? l->favorites() : l->search());
    m_rows[0].head->setLabel(l->live_tv());
    m_rows[1].head->setLabel(l->movies());
    m_rows[2].head->setLabel(l->series());
    m_search->retranslate();
}

// Gives -1 for any type other than the three rows, and every caller treats that as no row.
int SearchScreen::rowOf(ContentsType type) {
    switch (type) {
    case ContentsType::channel: return 0;
    case ContentsType::movie: return 1;
    case ContentsType::series: return 2;
    default: return -1;
    }
}

search::SearchRowModel* SearchScreen::rowModel(ContentsType row) const {
    const int i = rowOf(row);
    return i < 0 ? nullptr : m_rows[std::size_t(i)].model;
}

kit::LazyListView* SearchScreen::rowView(ContentsType row) const {
    const int i = rowOf(row);
    return i < 0 ? nullptr : m_rows[std::size_t(i)].view;
}

bool SearchScreen::rowShown(ContentsType row) const {
    const int i = rowOf(row);
    return i >= 0 && !m_rows[std::size_t(i)].box->isHidden();
}

bool SearchScreen::showsLoading() const { return m_body->currentWidget() == m_loading; }
// The screen has settled when no text is waiting for the catalogue and the runner has no rows or
// index pending.
bool SearchScreen::settled() const { return !m_needsFiltering && !m_runner->busy(); }

// ----- building ------------------------------------------------------------------------------

void SearchScreen::build(const ContentState& state) {
    // While loading, the old rows stay in the hidden scroll area and the runner keeps its
    // catalogue.
    if (state.status == ContentProcessStatus::LOADING) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    m_body->setCurrentWidget(m_scroll);
    // This is a no-op for the same shared lists; new lists start a new index and replay the
    // current search.
    m_runner->setCatalogue(state.channels, state.movies, state.series);
    // The favourites follow a like changed here or in a page opened from here at once.
    if (m_needsFiltering || (m_favoritesMode && state.status == ContentProcessStatus::LIKED))
        runSearch();
    // Liked flags change in place on the items, so every row is repainted to update hearts even
    // when its hits stay the same.
    if (state.status == ContentProcessStatus::LIKED)
        for (Row& row : m_rows)
            row.model->refreshRows();
}

void SearchScreen::setSearchText(const QString& text) {
    m_text = text;
    m_needsFiltering = true;
    // Without a bloc, or while loading, the text waits in m_needsFiltering until build runs it.
    if (m_services.bloc && m_services.bloc->state().status != ContentProcessStatus::LOADING)
        runSearch();
}

void SearchScreen::runSearch() {
    m_needsFiltering = false;
    m_runner->search(m_text, m_favoritesMode);
}

void SearchScreen::applyRow(ContentsType type, search::Positions positions) {
    const int i = rowOf(type);
    if (i < 0)
        return;
    Row& row = m_rows[std::size_t(i)];
    // The model gets the runner's current list, because that is the list the positions were
    // computed against.
    const bool changed =
        type == ContentsType::channel
            ? row.model->setChannelHits(m_runner->channels(), std::move(positions))
            : row.model->setContentHits(
                  type == ContentsType::movie ? m_runner->movies() : m_runner->series(),
                  std::move(positions));
    if (!changed)
        return;  // the same hits: nothing to lay out or paint again
    // A tile kept for other hits would name another item.
    if (m_selectedRow != type)
        m_rowTiles[std::size_t(i)] = 0;
    // Only the selected row needs its selection fixed. Example: tile 9 was selected and the new
    // answer has 6 hits, so the selection and the remembered tile become 5.
    if (m_selectedRow == type) {
        if (row.model->size() == 0) {
            // The selected row has no tiles left: the selection goes, so that the next arrow
            // marks the first row shown (and the keyboard, if the row held it, is in the box).
            const bool hadKeyboard = row.view->hasFocus();
            m_focus->cancel();
            m_selectedRow = ContentsType::none;
            m_selectedIndex = -1;
            if (hadKeyboard)
                m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
        } else if (m_selectedIndex >= row.model->size()) {
            // Fewer tiles than before: the last one stands for the one that went.
            m_selectedIndex = row.model->size() - 1;
            m_rowTiles[std::size_t(i)] = m_selectedIndex;
            if (row.view->hasFocus())
                row.view->setCurrentRow(m_selectedIndex);
        }
    }
    // After a reset only the first batch is exposed, so the selected tile's batch is exposed
    // again.
    if (m_selectedRow == type && m_selectedIndex >= 0)
        row.model->ensureShown(m_selectedIndex);
    // Each row's model gets its own selected tile, or -1 where the selection is in another row.
    row.model->setSelectedRow(m_selectedRow == type ? m_selectedIndex : -1);
    updateRows();
}

// Favourites keep all three rows visible even when empty; search shows only rows with hits.
void SearchScreen::updateRows() {
    for (Row& row : m_rows)
        row.box->setVisible(m_favoritesMode || row.model->size() > 0);
    layoutRows();
}

// Everything is sized from the window height. A 900-high window gives max(120, 750 / 3) = 250, so
// tiles are 200x250 and rows 251 high including the rule. A 400-high window gives 83, raised to
// 120, so tiles are 96x120.
void SearchScreen::layoutRows() {
    const bool large = UtilRepository::isFullScreen(this);
    m_search->setFixedWidth(large ? 600 : 500);
    const int windowHeight = window() ? window()->height() : height();
    const int rowHeight = std::max(120, (windowHeight - 150) / 3);
    for (Row& row : m_rows) {
        row.box->setFixedHeight(rowHeight + 1);
        row.head->setFixedSize(rowHeight, rowHeight);
        row.delegate->setLarge(large);
        const QSize tile(int(rowHeight * 0.8), rowHeight);
        if (row.view->itemSize() != tile)
            row.view->setItemSize(tile);
    }
}

void SearchScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    layoutRows();
}

// ----- selection and keys --------------------------------------------------------------------

void SearchScreen::selectItem(ContentsType row, int index, bool willScroll) {
    // The selection is stored before any check, so ContentsType::none or -1 clears every row's
    // highlight.
    m_selectedRow = row;
    m_selectedIndex = index;
    // ensureShown runs before setSelectedRow so the selected tile exists in the view.
    for (Row& r : m_rows) {
        if (r.type == row && index >= 0 && index < r.model->size())
            r.model->ensureShown(index);
        r.model->setSelectedRow(r.type == row ? index : -1);
    }
    const int i = rowOf(row);
    if (i < 0)
        return;
    Row& r = m_rows[std::size_t(i)];
    if (index < 0 || index >= r.model->size())
        return;  // an empty row: nothing to scroll to or focus
    // Remembered so that leaving and re-entering the row by keyboard lands on the same tile.
    m_rowTiles[std::size_t(i)] = index;
    // Only entering a row by keyboard scrolls the page; moving within a row and hovering leave it
    // where it is.
    if (willScroll) {
        r.view->animateScrollToRow(index, 200);
        // The page stands at the row's offset among the rows shown.
        int above = 0;
        // Counts the shown rows above this one. Example: for movies with channels hidden, above is
        // 0 and the offset 0; with channels shown, above is 1 and the offset 210, or 240 in the
        // large layout.
        for (int k = 0; k < i; ++k)
            above += m_rows[std::size_t(k)].box->isHidden() ? 0 : 1;
        auto* animation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::InBounce);
        animation->setEndValue(kPageOffsets[above][UtilRepository::isFullScreen(this) ? 1 : 0]);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The callback sets the current row only if the view still exists when m_focus runs it.
    QPointer<kit::LazyListView> view(r.view);
    m_focus->focus(r.view, [view, index] {
        if (view)
            view->setCurrentRow(index);
    });
}

void SearchScreen::handleKeyboard(const kit::KeyPress& key) {
    namespace hid = kit::hid;
    if (key.is(hid::kEscape)) {
        goBack();
        return;
    }
    // i below zero means no selection: the keyboard is in the search box, or nothing has been
    // picked yet.
    const int i = rowOf(m_selectedRow);
    const bool none = i < 0;
    if (key.is(hid::kEnter)) {
        if (!none)
            onClickItem(m_selectedIndex);
        return;
    }
    if (!key.is(hid::kRight) && !key.is(hid::kLeft) && !key.is(hid::kDown) && !key.is(hid::kUp))
        return;
    if (none) {
        // The first arrow goes to the first row shown, never to a hidden or empty one.
        const int first = nextRow(-1, 1);
        if (first >= 0)
            enterRow(first);
        return;
    }
    // Left and right stop at the row's ends; they neither wrap nor move to another row.
    const int size = m_rows[std::size_t(i)].model->size();
    if (key.is(hid::kRight)) {
        if (m_selectedIndex + 1 < size)
            selectItem(m_selectedRow, m_selectedIndex + 1);
    } else if (key.is(hid::kLeft)) {
        if (m_selectedIndex - 1 >= 0)
            selectItem(m_selectedRow, m_selectedIndex - 1);
    } else if (key.is(hid::kDown)) {
        const int below = nextRow(i, 1);
        if (below >= 0)
            enterRow(below);
    } else if (key.is(hid::kUp)) {
        // Up from the topmost row with hits leaves the rows: the selection is cleared and the
        // search box takes the keyboard.
        const int above = nextRow(i, -1);
        if (above >= 0) {
            enterRow(above);
        } else {
            m_focus->cancel();
            selectItem(ContentsType::none, -1);
            m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Finds the next row from `from` in direction `step` that is visible and has hits; from -1 with
// step 1 finds the first such row.
int SearchScreen::nextRow(int from, int step) const {
    for (int i = from + step; i >= 0 && i < int(m_rows.size()); i += step) {
        const Row& row = m_rows[std::size_t(i)];
        if (!row.box->isHidden() && row.model->size() > 0)
            return i;
    }
    return -1;
}

void SearchScreen::enterRow(int i) {
    const Row& row = m_rows[std::size_t(i)];
    // The remembered tile is clamped to the current hits, so 12 with 5 hits gives 4. nextRow
    // offers only rows with hits, so the lower bound 0 is a real tile.
    const int kept = std::clamp(m_rowTiles[std::size_t(i)], 0, std::max(0, row.model->size() - 1));
    selectItem(row.type, kept, true);
}

// ----- opening -------------------------------------------------------------------------------

void SearchScreen::onClickItem(int index) {
    // The index is read in the row of m_selectedRow, which the callers set just before.
    search::SearchRowModel* model = rowModel(m_selectedRow);
    if (!model || !m_services.bloc || m_leaving)
        return;
    const ChannelModelPtr channel = model->channelAt(index);
    const ContentModelPtr content = model->contentAt(index);
    if (!channel && !content)
        return;
    const ContentState& state = m_services.bloc->state();
    // An item's category is looked up in its own row's category list.
    const QList<CategoryModelPtr>& categories =
        m_selectedRow == ContentsType::channel ? state.channelCategories
        : m_selectedRow == ContentsType::movie ? state.movieCategories
                                               : state.seriesCategories;
    const CategoryModelPtr category = categoryOf(categories, model->categoryIdAt(index));
    if (!category)
        return;  // an item of no known category cannot be chosen
    const ContentsType row = m_selectedRow;
    // An item is restricted when either its category title or its own title is flagged adult.
    const bool allowed = !UtilRepository::isAdult(category->title) &&
                         !UtilRepository::isAdult(model->titleAt(index));
    m_parental.pass(allowed, [this, row, channel, content, allowed] {
        // What the PIN opened goes to the page that opens: the channel and its own category, so
        // that the page lands on them and plays the channel without asking again.
        live::Unlocked opened;
        // Only a restricted channel records what was unlocked; allowed items, movies and series
        // pass an empty set.
        if (!allowed && channel) {
            opened.channels.insert(channel->id);
            opened.categories.insert(channel->categoryId);
        }
        openItem(row, channel, content, std::move(opened));
    });
}

void SearchScreen::openItem(ContentsType row, const ChannelModelPtr& channel,
                            const ContentModelPtr& content, live::Unlocked opened) {
    // The open is dropped silently while leaving, when m_push cannot navigate, or without a bloc.
    if (m_leaving || !m_push.canNavigate() || !m_services.bloc)
        return;
    // One open at a time: another activation before the scheduled push fires is ignored.
    if (m_opening)
        return;
    if (row == ContentsType::channel && channel) {
        // The page view is built fresh from the current state and storage, so liveTargetOf sees
        // the same hidden categories, search texts and sort as the page.
        const live::ListsView page =
            live::ListsView::of(m_services.bloc->state(), m_services.storage);
        // Placed by its id in the page's own lists, so the hub selects exactly this channel.
        const search::LiveTarget target = search::liveTargetOf(page, channel->id, m_favoritesMode);
        // The PIN opens the channel chosen: its own category only where the page lands on it (a
        // hit), not where it lands elsewhere (a favourite, on Favorites).
        const QList<CategoryModelPtr> shown =
            live::shownCategories(page.categories, page.categorySearch, page.hiddenIds);
        // Example: a liked channel of category "news" opened in favourites mode lands on
        // favourites, so "news" leaves the unlocked categories and only the channel stays
        // unlocked.
        if (target.categoryIndex < 0 || target.categoryIndex >= shown.size() ||
            shown[target.categoryIndex]->id != channel->categoryId)
            opened.categories.remove(channel->categoryId);
        // The bloc gets the category index first, then the channel index; both are -1 when the
        // channel is in no shown list.
        m_services.bloc->selectChannel(true, target.categoryIndex);
        m_services.bloc->selectChannel(false, target.channelIndex);
        auto make = m_services.makeHub;
        schedulePush(100, [make, opened = std::move(opened)] { return make(opened); });
    } else if (row == ContentsType::movie && content) {
        auto make = movieDetails();
        if (!make)
            return;
        schedulePush(0, [make, content] { return make(content); });
    } else if (row == ContentsType::series && content) {
        auto make = seriesDetails();
        if (!make)
            return;
        int wait = 0;
        // For M3U catalogues the episodes are requested first, and the push waits 50 ms instead of
        // 0.
        if (AppConstants::IS_M3U && m_services.episods) {
            // The series' own seasons and episodes come with the catalogue item.
            m_services.episods->loadEpisods(BlocLocator::of(this), content, QJsonObject());
            wait = 50;
        }
        schedulePush(wait, [make, content] { return make(content); });
    }
}

void SearchScreen::schedulePush(int delayMs, std::function<kit::Screen*()> build) {
    // Set here and cleared by the timer callback, even when leaving, so openItem stays blocked in
    // between.
    m_opening = true;
    QPointer<SearchScreen> self(this);
    auto push = [self, build = std::move(build)] {
        if (!self)
            return;
        self->m_opening = false;
        if (self->m_leaving)
            return;
        // The result of the pushed screen is ignored.
        QCoro::connect(self->m_push.push(self.data(), build), self.data(),
                       [](const std::optional<QVariant>&) {});
    };
    // Never from inside the caller: after the PIN prompt the prompt is still closing, and a
    // screen pushed then was left without the keyboard.
    QTimer::singleShot(std::max(0, delayMs), this, push);
}

void SearchScreen::goBack() {
    // Only the top screen of the route stack may leave; without a stack it always may.
    if (m_leaving || (routeStack() && routeStack()->top() != this))
        return;
    // Set first, so clicks, pushes and another back during the exit do nothing.
    m_leaving = true;
    // Both bloc selections that openItem sets are reset to -1 on the way out.
    if (m_services.bloc) {
        m_services.bloc->selectChannel(true, -1);
        m_services.bloc->selectChannel(false, -1);
    }
    leave();
}

}  // namespace vexaro
