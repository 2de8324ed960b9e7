#include "views/channels/channels_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/channels/widgets/program_item.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"
#include "views/widgets/player/channel_player_control_bar.h"

#include <QApplication>
#include <QThreadPool>
#include <QElapsedTimer>
#include <cstdio>
#include <QCoroTask>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

template <typename T>
T* registered() {
    ServiceRegistry& r = ServiceRegistry::instance();
    return r.isRegistered<T>() ? &r.get<T>() : nullptr;
}

constexpr int kCategoryRow = 56;  // a 50-high box with 3 above and below
constexpr int kChannelRow = 65;
constexpr char16_t kHeartOutline = 0xe87e;  // Material "favorite_border"
constexpr char16_t kClock = 0xe8b5;         // Material "schedule"
// Lists from this size have their index made off the UI thread.
constexpr int kBackgroundIndexSize = 20000;

}  // namespace

void LivePageServices::fillDefaults() {
    if (!bloc)
        if (BlocLocator* locator = BlocLocator::defaultLocator())
            bloc = locator->find<ContentBloc>();
    if (!storage)
        storage = registered<StorageRepository>();
    if (!util)
        util = UtilRepository::instance();
    if (!guide) {
        if (ContentRepository* content = registered<ContentRepository>())
            guide = [content](QString id) { return content->getPrograms(std::move(id)); };
    }
    if (!playback.storage)
        playback.storage = storage;
    if (!makeNoContentView)
        makeNoContentView = [](QWidget* parent) { return new PlaylistNoContentView(parent); };
    if (!openCatchUp)
        openCatchUp = defaultOpenCatchUp();
}

std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)>& LivePageServices::defaultOpenCatchUp() {
    static std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)> open;
    return open;
}

ChannelsScreen::ChannelsScreen(media::Player* player, bool refreshContents, Callbacks callbacks,
                               LivePageServices services, QWidget* parent)
    : QWidget(parent),
      m_player(player),
      m_refreshContents(refreshContents),
      m_callbacks(std::move(callbacks)),
      m_services(std::move(services)) {
    m_services.fillDefaults();
    setObjectName(QStringLiteral("channelsScreen"));
    setFocusPolicy(Qt::StrongFocus);
    m_focus = new kit::DelayedFocus(this);
    new kit::KeyListener(this, [this](const kit::KeyPress& key) { handleKeyboard(key); });

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_loading = new LoadingWidget(80, this);
    m_noContent = m_services.makeNoContentView ? m_services.makeNoContentView(this) : new QWidget(this);
    m_noContent->setObjectName(QStringLiteral("playlistNoContent"));
    m_columns = new QWidget(this);
    m_fullPage = new QWidget(this);
    auto* fullLayout = new QVBoxLayout(m_fullPage);
    fullLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_noContent);
    m_pages->addWidget(m_columns);
    m_pages->addWidget(m_fullPage);

    auto* columns = new QHBoxLayout(m_columns);
    columns->setContentsMargins(10, 0, 10, 10);
    columns->setSpacing(15);

    // Categories.
    auto* left = new QWidget(m_columns);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(10);
    SearchView::Params search;
    search.contentType = ContentsType::channel;
    search.isMain = false;
    search.leadingIcon = true;
    search.rounded = false;
    search.hint = AppLocalizations::of(this) ? AppLocalizations::of(this)->search_category() : QString();
    m_search = new SearchView(search, left);
    connect(m_search, &SearchView::submitted, this, [this] {
        m_inCategories = true;
        focusLists();
    });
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

    // Channels.
    m_channelView = new kit::LazyListView(m_columns);
    m_channelView->setObjectName(QStringLiteral("channelList"));
    m_channelView->setItemSize(QSize(0, kChannelRow));
    m_channelModel = new live::ChannelListModel(this);
    m_channelModel->setLogoCache(new live::ChannelLogoCache(this));
    m_channelView->setModel(m_channelModel);
    m_channelView->setItemDelegate(new live::ChannelItemDelegate(m_channelView));
    AppFonts::textDarkTheme().bodyLarge.withSize(17).applyTo(*m_channelView);
    connect(m_channelView, &kit::LazyListView::rowActivated, this, [this](int row) { requestChannel(row); });

    // Preview pane.
    m_pane = new QWidget(m_columns);
    auto* pane = new QVBoxLayout(m_pane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(10);
    m_previewArea = new QWidget(m_pane);
    m_previewArea->setObjectName(QStringLiteral("previewArea"));
    auto* previewLayout = new QVBoxLayout(m_previewArea);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewArea->installEventFilter(this);
    auto* lower = new QWidget(m_pane);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(8);
    m_title = new QLabel(lower);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AppFonts::textDarkTheme().titleLarge.withSize(22).applyTo(*m_title);
    m_programBox = new QWidget(lower);
    m_programLayout = new QVBoxLayout(m_programBox);
    m_programLayout->setContentsMargins(0, 0, 0, 0);
    m_programLayout->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    const AppLocalizations* l = AppLocalizations::of(this);
    auto glyph = [](char16_t code) {
        auto* icon = new QLabel(QString(QChar(code)));
        icon->setFont(Assets::materialFont(22));
        icon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        return icon;
    };
    NormalBtn::Params button;
    button.width = 180;
    button.text = l ? l->add_to_favorite() : QString();
    m_heart = glyph(kHeartOutline);
    button.icon = m_heart;
    m_favorite = new NormalBtn(button, lower);
    m_favorite->setObjectName(QStringLiteral("favoriteButton"));
    button.text = l ? l->catch_up() : QString();
    button.icon = glyph(kClock);
    m_catchUp = new NormalBtn(button, lower);
    m_catchUp->setObjectName(QStringLiteral("catchUpButton"));
    buttons->addStretch();
    buttons->addWidget(m_favorite);
    buttons->addWidget(m_catchUp);
    buttons->addStretch();
    connect(m_favorite, &QAbstractButton::clicked, this, &ChannelsScreen::onFavorite);
    connect(m_catchUp, &QAbstractButton::clicked, this, &ChannelsScreen::onCatchUp);
    lowerLayout->addWidget(m_title);
    lowerLayout->addWidget(m_programBox);
    lowerLayout->addStretch();
    lowerLayout->addLayout(buttons);
    pane->addWidget(m_previewArea, 1);
    pane->addWidget(lower, 1);

    columns->addWidget(left, 20);
    columns->addWidget(m_channelView, 25);
    columns->addWidget(m_pane, 36);

    retranslate();
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        m_sentCategoryIndex = m_services.bloc->state().selectedChannelCategoryIndex;
        m_sentChannelIndex = m_services.bloc->state().selectedChannelIndex;
        build(m_services.bloc->state());
    }
}

ChannelsScreen::~ChannelsScreen() {
    m_previewArea->removeEventFilter(this);
    // The player elements go first: they hold the hub's player, which outlives this page.
    delete m_full;
    delete m_preview;
}

void ChannelsScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    m_catchUp->setText(l->catch_up());
    m_search->setHint(l->search_category());
    m_favorite->setText(m_selectedChannel && m_selectedChannel->liked ? l->remove_favorites() : l->add_to_favorite());
    m_categoryModel->relabel();
}

void ChannelsScreen::focusLists() {
    kit::LazyListView* view = m_inCategories ? m_categoryView : m_channelView;
    const int row = m_inCategories ? m_categoryIndex : m_channelIndex;
    if (view->model()->rowCount() > 0)
        view->setCurrentRow(row < 0 ? 0 : row);
    view->setFocus(Qt::OtherFocusReason);
}

void ChannelsScreen::setRefreshContents(bool refresh) {
    m_refreshContents = refresh;
    if (refresh && m_services.bloc)
        build(m_services.bloc->state());
}

void ChannelsScreen::rebuild() {
    if (m_services.bloc)
        build(m_services.bloc->state());
}

int ChannelsScreen::shownChannelCount() const { return m_channelModel->size(); }

ChannelModelPtr ChannelsScreen::shownChannel(int row) const {
    return row >= 0 && row < m_channelModel->size() ? m_channelModel->channelAt(row) : nullptr;
}

bool ChannelsScreen::showsLoading() const { return m_pages->currentWidget() == m_loading; }
bool ChannelsScreen::showsNoContent() const { return m_pages->currentWidget() == m_noContent; }

// ----- build and derivation --------------------------------------------------------------

void ChannelsScreen::build(const ContentState& state) {
    if (state.status == ContentProcessStatus::LOADING) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (state.channels.isEmpty()) {
        if (auto* notice = qobject_cast<PlaylistNoContentView*>(m_noContent))
            notice->setFailed(state.catalogueFailed);
        m_pages->setCurrentWidget(m_noContent);
        return;
    }
    const bool catalogueChanged = !m_index.fits(state.channels) || m_countedGeneration != m_index.generation();
    // A like changed while the favourites are shown: the list follows it at once (the progress
    // state before it still carries the old flags).
    const bool favoritesChanged = state.status == ContentProcessStatus::LIKED && m_selectedCategory &&
                                  m_selectedCategory->id == QLatin1String(live::kFavoritesId);
    if (m_refreshContents || m_needsRefresh || m_awaitingIndex || catalogueChanged || favoritesChanged ||
        m_channelSearch != state.searchTitle || m_categorySearch != state.secondSearchTitle) {
        // The first lists wait for the index on the loading view; later ones on what is shown.
        if (!getContentData(state) && m_firstLoad) {
            m_pages->setCurrentWidget(m_loading);
            return;
        }
    }
    if (catalogueChanged || m_countedGeneration != m_index.generation() ||
        state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED)
        recount(state.channels);
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED)
        m_channelModel->refreshRows();
    m_pages->setCurrentWidget(m_fullWindow ? m_fullPage : m_columns);
    updatePane();
    updatePlayers();
}

bool ChannelsScreen::getContentData(const ContentState& state) {
    live::DeriveInput in;
    in.categories = state.channelCategories;
    in.channels = state.channels;
    in.channelSearch = state.searchTitle;
    in.categorySearch = state.secondSearchTitle;
    if (m_services.storage) {
        in.sort = live::channelSortOf(m_services.storage->getCoreData(QLatin1String(storage_keys::kSortChannelType)));
        in.hiddenIds = m_services.storage->getLockedCategories(ContentsType::channel);
        in.watchedIds = m_services.storage->getWatchedContents(ContentsType::channel);
    }
    in.blocCategoryIndex = state.selectedChannelCategoryIndex;
    in.blocChannelIndex = state.selectedChannelIndex;
    in.firstLoad = m_firstLoad;
    if (!m_firstLoad && m_selectedCategory)
        in.followCategoryId = m_selectedCategory->id;
    if (m_followChannel && m_selectedChannel)
        in.followChannelId = m_selectedChannel->id;

    m_index.sync(state.channels);
    prepareIndex(in.sort);
    // A large list's search texts or order are made off the UI thread: until they are in, the
    // page keeps what it shows, and the state of then (the newest text) is derived.
    if (m_index.size() >= kBackgroundIndexSize && !m_index.readyFor(!in.channelSearch.isEmpty(), in.sort)) {
        m_awaitingIndex = true;
        return false;
    }
    m_awaitingIndex = false;
    live::DeriveResult out = live::deriveLists(in, m_index);

    m_channelSearch = state.searchTitle;
    m_categorySearch = state.secondSearchTitle;
    m_categories = out.categories;
    m_categoryIndex = out.categoryIndex;
    if (out.selectedCategory)
        m_selectedCategory = out.selectedCategory;
    m_categoryModel->setCategories(m_categories);
    m_categoryModel->setSelectedRow(m_categoryIndex);
    m_categoryView->setCurrentRow(m_categoryIndex);

    m_channelModel->setChannels(state.channels, std::move(out.channels));
    m_channelIndex = out.channelIndex;
    // After a reload the same id may stand for a new model: the pane follows the listed one.
    if (!m_firstLoad && m_followChannel && m_channelIndex >= 0)
        m_selectedChannel = m_channelModel->channelAt(m_channelIndex);
    m_channelModel->setSelectedRow(m_channelIndex);
    m_channelView->setCurrentRow(m_channelIndex);
    const bool first = m_firstLoad;
    // The channel picked by the first load is the selected one of its category; later the
    // selection is followed until the user chooses another category.
    if (first)
        m_followChannel = m_channelIndex >= 0;
    m_firstLoad = false;
    m_needsRefresh = false;
    if (first) {
        if (out.firstChannel) {
            m_selectedChannel = out.firstChannel;
            getPrograms();
        }
    } else {
        syncBloc();
    }
    return true;
}

void ChannelsScreen::recount(const QList<ChannelModelPtr>& channels) {
    static const QHash<QString, int> none;
    // Until the index is ready (a large list, worked out off the UI thread) only the
    // pseudo-categories have their counts; the rest follow when it is adopted.
    m_categoryModel->count(channels, m_index.ready() ? m_index.categoryCounts() : none);
    m_countedGeneration = m_index.generation();
}

QThreadPool& ChannelsScreen::indexPool() {
    // A worker of its own: the index is not queued behind other background work.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

void ChannelsScreen::prepareIndex(live::ChannelSort sort) {
    // Pages waiting for the index in flight; each derives again when it is in.
    static QList<QPointer<ChannelsScreen>> waiting;
    static quint64 inFlightGeneration = 0;
    static int inFlightSort = -1;
    if (m_index.readyFor(true, sort))
        return;
    if (m_index.size() < kBackgroundIndexSize) {
        m_index.categoryCounts();
        return;
    }
    if (!waiting.contains(this))
        waiting.append(this);
    // The search texts and the counts cost a pass over every title, an order a sort of them:
    // made off the UI thread so that neither opening a large list nor a key waits for them.
    const quint64 generation = m_index.generation();
    if (inFlightGeneration == generation && inFlightSort == int(sort))
        return;
    inFlightGeneration = generation;
    inFlightSort = int(sort);
    indexPool().start([generation, source = m_index.source(sort)] {
        live::ChannelIndex::Precomputed made = live::ChannelIndex::precompute(source);
        QMetaObject::invokeMethod(
            qApp,
            [generation, made = std::move(made)]() mutable {
                live::ChannelIndex& index = live::ChannelIndex::shared();
                index.adopt(generation, std::move(made));
                if (inFlightGeneration == generation) {
                    inFlightGeneration = 0;
                    inFlightSort = -1;
                }
                const QList<QPointer<ChannelsScreen>> pages = std::exchange(waiting, {});
                for (const QPointer<ChannelsScreen>& page : pages) {
                    if (!page || !page->m_services.bloc)
                        continue;
                    const ContentState& state = page->m_services.bloc->state();
                    if (index.generation() == generation)
                        page->recount(state.channels);
                    // Derives the newest state; a page still short of something asks again.
                    if (page->m_awaitingIndex)
                        page->build(state);
                }
            },
            Qt::QueuedConnection);
    });
}

void ChannelsScreen::syncBloc() {
    if (!m_services.bloc)
        return;
    if (m_categoryIndex >= 0 && m_categoryIndex != m_sentCategoryIndex) {
        m_services.bloc->selectChannel(true, m_categoryIndex);
        m_sentCategoryIndex = m_categoryIndex;
        m_sentChannelIndex = -1;
    }
    if (m_channelIndex >= 0 && m_channelIndex != m_sentChannelIndex) {
        m_services.bloc->selectChannel(false, m_channelIndex);
        m_sentChannelIndex = m_channelIndex;
    }
}

// ----- parental test ---------------------------------------------------------------------

CategoryModelPtr ChannelsScreen::ownCategoryOf(const ChannelModel& channel) const {
    // All categories, hidden and filtered ones too: a hidden adult category still locks.
    return m_services.bloc ? live::ownCategory(m_services.bloc->state().channelCategories, channel)
                           : live::ownCategory(m_categories, channel);
}

bool ChannelsScreen::allowed(const ChannelModel& channel) const {
    return live::channelAllowed(m_selectedCategory.get(), ownCategoryOf(channel).get(), channel, {});
}

void ChannelsScreen::gateChannel(const ChannelModelPtr& channel, std::function<void()> action) {
    if (!channel)
        return;
    if (allowed(*channel)) {
        action();
        return;
    }
    if (!m_services.util)
        return;  // without the prompt a locked channel stays locked
    // The PIN opens this one action; the channel stays locked for the next one.
    QPointer<ChannelsScreen> self(this);
    m_services.util->showLockAlert(this, [self, action = std::move(action)] {
        if (self)
            action();
    });
}

int ChannelsScreen::rowOfChannel(const QString& id) const {
    for (int i = 0; i < m_channelModel->size(); ++i)
        if (m_channelModel->channelAt(i)->id == id)
            return i;
    return -1;
}

int ChannelsScreen::rowOfCategory(const QString& id) const {
    for (int i = 0; i < m_categories.size(); ++i)
        if (m_categories[i]->id == id)
            return i;
    return -1;
}

// ----- selection -------------------------------------------------------------------------

void ChannelsScreen::requestCategory(int index, bool willScroll) {
    if (index < 0 || index >= m_categories.size())
        return;
    const CategoryModelPtr category = m_categories[index];
    if (live::categoryAllowed(category.get(), {})) {
        selectCategory(index, willScroll);
        return;
    }
    if (!m_services.util)
        return;
    QPointer<ChannelsScreen> self(this);
    const QString id = category->id;
    m_services.util->showLockAlert(this, [self, id, willScroll] {
        if (!self)
            return;
        // The lists may have changed while the prompt was open.
        const int row = self->rowOfCategory(id);
        if (row >= 0)
            self->selectCategory(row, willScroll);
    });
}

void ChannelsScreen::selectCategory(int index, bool willScroll) {
    if (index < 0 || index >= m_categories.size())
        return;
    const bool another = m_categories[index] != m_selectedCategory;
    m_selectedCategory = m_categories[index];
    m_categoryIndex = index;
    if (another)
        m_followChannel = false;
    m_programRows.clear();
    m_currentProgram.reset();
    m_guideLoaded = false;
    m_inCategories = true;
    m_needsRefresh = true;
    if (m_services.bloc)
        build(m_services.bloc->state());
    QPointer<kit::LazyListView> channels(m_channelView);
    QPointer<kit::LazyListView> categories(m_categoryView);
    m_focus->focus(m_categoryView, [channels, categories, index, willScroll] {
        if (channels)
            channels->animateScrollToRow(0, 100);
        if (categories) {
            categories->setCurrentRow(index);
            if (willScroll)
                categories->animateScrollToRow(index, 100);
            else
                categories->scrollToRow(index);
        }
    });
}

void ChannelsScreen::requestChannel(int index) {
    const ChannelModelPtr channel = shownChannel(index);
    if (!channel)
        return;
    QPointer<ChannelsScreen> self(this);
    const QString id = channel->id;
    gateChannel(channel, [self, id, index] {
        if (!self)
            return;
        const int row = self->rowOfChannel(id);
        self->selectChannel(row >= 0 ? row : index);
    });
}

void ChannelsScreen::selectChannel(int index) {
    const ChannelModelPtr channel = shownChannel(index);
    if (!channel)
        return;
    m_inCategories = false;
    AppConstants::CHANNEL_AUTO_PLAY = true;
    if (index == m_channelIndex && channel == m_selectedChannel) {
        openFullWindow();
    } else {
        AppConstants::RETRY_COUNT = 0;
        AppConstants::BUFFERING_COUNT = 0;
        m_selectedChannel = channel;
        m_channelIndex = index;
        m_followChannel = true;
        m_channelModel->setSelectedRow(index);
        m_programRows.clear();
        m_currentProgram.reset();
        m_guideLoaded = false;
        // The stream switches first; the guide fills the pane in when it answers.
        updatePane();
        updatePlayers();
        getPrograms();
        syncBloc();
    }
    QPointer<kit::LazyListView> channels(m_channelView);
    m_focus->focus(m_channelView, [channels, index] {
        if (channels) {
            channels->setCurrentRow(index);
            channels->scrollToRow(index);
        }
    });
}

void ChannelsScreen::onSkip(bool next) {
    int i = m_channelIndex;
    const int last = m_channelModel->size() - 1;
    if (next) {
        if (i >= last)
            return;
        ++i;
    } else {
        if (i < 1)
            return;
        --i;
    }
    const ChannelModelPtr channel = shownChannel(i);
    QPointer<ChannelsScreen> self(this);
    gateChannel(channel, [self, channel, i] {
        if (!self)
            return;
        const int row = self->rowOfChannel(channel->id);
        self->m_selectedChannel = channel;
        self->m_channelIndex = row >= 0 ? row : i;
        self->m_followChannel = row >= 0;
        self->m_channelModel->setSelectedRow(self->m_channelIndex);
        self->m_channelView->setCurrentRow(self->m_channelIndex);
        self->m_programRows.clear();
        self->m_currentProgram.reset();
        self->m_guideLoaded = false;
        self->updatePane();
        self->updatePlayers();
        self->getPrograms();
        self->syncBloc();
        // A channel reached by a skip joins the recent list by the same rule as the full window.
        if (self->m_services.bloc && live::recordsAsRecent(self->m_selectedCategory.get(), self->m_categories, *channel))
            self->m_services.bloc->watched(ContentsType::channel, channel->id);
    });
}

// ----- full window -----------------------------------------------------------------------

void ChannelsScreen::openFullWindow() {
    if (m_fullWindow || !m_selectedChannel)
        return;
    m_backAllowed = false;
    m_fullWindow = true;
    if (!m_full) {
        m_full = new ChannelPlayer(playerParams(false), m_services.playback, m_fullPage);
        m_full->setObjectName(QStringLiteral("fullWindowPlayer"));
        m_fullPage->layout()->addWidget(m_full);
    }
    m_pages->setCurrentWidget(m_fullPage);
    // The bar takes the keys of the full window (it asks for the focus when first shown).
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !m_full->isAncestorOf(focused)) {
        if (QWidget* bar = m_full->controlBar())
            bar->setFocus(Qt::OtherFocusReason);
        else
            m_full->setFocus(Qt::OtherFocusReason);
    }
    if (m_callbacks.onFullScreen)
        m_callbacks.onFullScreen(true);
    addToRecent();
}

void ChannelsScreen::closeFullWindow() {
    if (!m_fullWindow)
        return;
    m_backAllowed = true;
    m_fullWindow = false;
    m_needsRefresh = true;
    // The key that closed the full window is still on its way to the outer listeners.
    m_swallowKey = true;
    QTimer::singleShot(0, this, [this] { m_swallowKey = false; });
    if (m_full) {
        ChannelPlayer* full = m_full;
        m_full = nullptr;
        full->hide();
        full->deleteLater();  // we are inside its back action
    }
    if (m_callbacks.onFullScreen)
        m_callbacks.onFullScreen(false);
    if (m_services.bloc)
        build(m_services.bloc->state());
    setFocus(Qt::OtherFocusReason);
    QPointer<ChannelsScreen> self(this);
    QTimer::singleShot(20, this, [this] {
        if (m_categoryIndex > 8)
            m_categoryView->animateScrollToRow(m_categoryIndex - 3, 50);
        if (m_channelIndex > 8)
            m_channelView->animateScrollToRow(m_channelIndex - 3, 50);
        if (m_selectedChannel && !m_selectedChannel->programs.isEmpty()) {
            const live::GuideRows rows =
                live::rowsOnAir(m_selectedChannel->programs, QDateTime::currentSecsSinceEpoch());
            if (rows.current) {
                m_currentProgram = rows.current;
                m_programRows = rows.rows;
                updatePane();
            }
        }
        if (m_channelIndex >= 0)
            m_channelView->selectRow(m_channelIndex, nullptr);
    });
}

void ChannelsScreen::addToRecent() {
    if (!m_selectedChannel || !m_services.bloc)
        return;
    if (live::recordsAsRecent(m_selectedCategory.get(), m_categories, *m_selectedChannel))
        m_services.bloc->watched(ContentsType::channel, m_selectedChannel->id);
}

ChannelPlayer::Params ChannelsScreen::playerParams(bool preview) {
    ChannelPlayer::Params p;
    p.player = m_player;
    p.contentType = ContentsType::channel;
    p.active = m_previewActive;
    p.channel = m_selectedChannel;
    p.disposeOnExit = false;
    p.preview = preview;
    p.autoPlay = AppConstants::CHANNEL_AUTO_PLAY;
    QPointer<ChannelsScreen> self(this);
    p.onSkip = [self](bool next) {
        if (self)
            self->onSkip(next);
    };
    p.onRefresh = [self] {
        if (self && self->m_callbacks.onRefresh)
            self->m_callbacks.onRefresh();
    };
    if (!preview) {
        p.onBack = [self] {
            if (self)
                self->closeFullWindow();
        };
        p.onPictureMode = [self](bool pip) {
            if (self && self->m_callbacks.onBackground)
                self->m_callbacks.onBackground(pip);
        };
    }
    return p;
}

void ChannelsScreen::updatePlayers() {
    if (!m_selectedChannel)
        return;
    // Only the element on screen builds, so one change opens the stream once.
    if (m_fullWindow) {
        if (m_full)
            m_full->setParams(playerParams(false));
        return;
    }
    if (!m_preview) {
        m_preview = new ChannelPlayer(playerParams(true), m_services.playback, m_previewArea);
        m_preview->setObjectName(QStringLiteral("previewPlayer"));
        m_previewArea->layout()->addWidget(m_preview);
    } else {
        m_preview->setParams(playerParams(true));
    }
}

// ----- guide -----------------------------------------------------------------------------

void ChannelsScreen::getPrograms() {
    if (m_guideLoaded || !m_selectedChannel)
        return;
    const quint64 request = ++m_guideRequest;
    const ChannelModelPtr channel = m_selectedChannel;
    auto finish = [this, request, channel](std::optional<ProgramGuide> guide) {
        // An answer for an earlier request or another channel is dropped.
        if (request != m_guideRequest || channel != m_selectedChannel)
            return;
        ++m_guideRequest;
        if (guide) {
            const live::GuideRows rows = live::guideRows(*guide);
            m_programRows = rows.rows;
            m_currentProgram = rows.current;
            if (rows.current) {
                channel->programs = rows.rows;
                channel->currentProgram = rows.current;
            }
        }
        m_guideLoaded = true;
        updatePane();
        if (m_fullWindow && m_full)
            m_full->setParams(playerParams(false));
    };
    QTimer::singleShot(m_services.guideTimeout, this, [finish] { finish(std::nullopt); });
    if (!m_services.guide) {
        finish(ProgramGuide{});
        return;
    }
    QCoro::connect(m_services.guide(channel->id), this,
                   [finish](ProgramGuide guide) { finish(std::optional<ProgramGuide>(std::move(guide))); });
}

// ----- pane ------------------------------------------------------------------------------

void ChannelsScreen::updatePane() {
    const bool any = m_selectedChannel != nullptr;
    m_previewArea->setVisible(any);
    m_title->setVisible(any);
    m_favorite->setVisible(any);
    m_catchUp->setVisible(any);
    m_programBox->setVisible(any);
    if (!any)
        return;
    m_title->setText(m_selectedChannel->title);
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * (m_programRows.isEmpty() ? 6 : 2) + 4);
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_favorite->setText(m_selectedChannel->liked ? l->remove_favorites() : l->add_to_favorite());
    m_heart->setText(QString(QChar(m_selectedChannel->liked ? material::favorite : kHeartOutline)));

    // The rows are remade only when the programmes changed.
    QList<ProgramModelPtr> shown = m_programRows.mid(0, live::kShownPrograms);
    QList<ProgramModelPtr> current;
    for (ProgramItem* item : m_programBox->findChildren<ProgramItem*>(Qt::FindDirectChildrenOnly))
        current.append(item->program());
    if (current == shown)
        return;
    for (ProgramItem* item : m_programBox->findChildren<ProgramItem*>(Qt::FindDirectChildrenOnly))
        delete item;
    for (int i = 0; i < shown.size(); ++i)
        m_programLayout->addWidget(new ProgramItem(shown[i], i == 0, m_services.util, m_programBox));
}

void ChannelsScreen::onFavorite() {
    if (!m_selectedChannel || !m_services.bloc)
        return;
    m_services.bloc->liked(ContentsType::channel, m_selectedChannel->id, !m_selectedChannel->liked);
    m_needsRefresh = true;
}

void ChannelsScreen::onCatchUp() {
    if (!m_selectedChannel || !m_services.openCatchUp)
        return;
    m_previewActive = false;
    updatePlayers();
    QPointer<ChannelsScreen> self(this);
    auto run = [](QPointer<ChannelsScreen> self, std::function<QCoro::Task<>(QWidget*, ChannelModelPtr)> open,
                  ChannelModelPtr channel) -> QCoro::Task<> {
        co_await open(self.data(), channel);
        if (!self)
            co_return;
        self->m_previewActive = true;
        self->updatePlayers();
    };
    QCoro::connect(run(self, m_services.openCatchUp, m_selectedChannel), this, [] {});
}

// ----- keys and focus --------------------------------------------------------------------

bool ChannelsScreen::checkFocusExist() {
    if (QApplication::focusWidget())
        return true;
    // Through the parental test, as the keys go: the recovered row may be a locked one.
    if (m_inCategories)
        requestCategory(m_categoryIndex < 0 ? 0 : m_categoryIndex, false);
    else
        requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
    return false;
}

void ChannelsScreen::goBack() {
    if (!m_backAllowed)
        return;
    m_backAllowed = false;
    if (m_callbacks.onBack)
        m_callbacks.onBack();
}

void ChannelsScreen::handleKeyboard(const kit::KeyPress& key) {
    // The full window's keys belong to its control bar, also the Escape that closes it.
    if (m_fullWindow || m_swallowKey || m_pages->currentWidget() != m_columns) {
        if (key.is(kit::hid::kEscape) && m_pages->currentWidget() != m_columns && !m_fullWindow && !m_swallowKey)
            goBack();
        return;
    }
    if (key.is(kit::hid::kEscape)) {
        goBack();
        return;
    }
    if (m_search->lineEdit()->hasFocus() && !key.is(kit::hid::kDown) && !key.is(kit::hid::kUp))
        return;  // the category search box keeps its own keys
    const bool down = key.is(kit::hid::kDown);
    const bool up = key.is(kit::hid::kUp);
    if (m_inCategories) {
        if (down || up) {
            const int i = m_categoryIndex < 0 ? 0 : m_categoryIndex + (down ? 1 : -1);
            if (i >= 0 && i < m_categories.size())
                requestCategory(i);
        } else if (key.is(kit::hid::kRight)) {
            requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
        } else if (key.is(kit::hid::kEnter)) {
            checkFocusExist();
        }
        return;
    }
    if (down || up) {
        const int i = m_channelIndex < 0 ? (down ? 0 : -1) : m_channelIndex + (down ? 1 : -1);
        if (i >= 0 && i < m_channelModel->size())
            requestChannel(i);
    } else if (key.is(kit::hid::kLeft)) {
        requestCategory(m_categoryIndex < 0 ? 0 : m_categoryIndex, true);
    } else if (key.is(kit::hid::kEnter)) {
        if (checkFocusExist())
            requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
    }
}

void ChannelsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstLayoutDone)
        return;
    m_firstLayoutDone = true;
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &ChannelsScreen::afterFirstLayout);
}

void ChannelsScreen::afterFirstLayout() {
    if (!m_services.bloc)
        return;
    const ContentState& state = m_services.bloc->state();
    if (state.selectedChannelIndex > 10)
        m_channelView->animateScrollToRow(state.selectedChannelIndex - 3, 100);
    if (state.selectedChannelCategoryIndex > 10)
        m_categoryView->animateScrollToRow(state.selectedChannelCategoryIndex - 3, 100);
    const int row = m_categoryIndex >= 0 ? m_categoryIndex : (m_categories.isEmpty() ? -1 : 0);
    if (row >= 0 && m_pages->currentWidget() == m_columns) {
        m_categoryView->setCurrentRow(row);
        m_categoryView->setFocus(Qt::OtherFocusReason);
    }
}

bool ChannelsScreen::eventFilter(QObject* watched, QEvent* event) {
    // A click on the preview opens the full window; the small player catches no clicks itself.
    if (watched == m_previewArea && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !m_fullWindow && AppConstants::CHANNEL_AUTO_PLAY)
            openFullWindow();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vexaro
