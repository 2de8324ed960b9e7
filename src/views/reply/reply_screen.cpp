#include "views/reply/reply_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/small_views.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/reply/reply_items.h"
#include "views/reply/reply_logic.h"
#include "views/widgets/list/list_elements.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr int kSearchWidth = 500;

// The frame, the header line and the body (loading view or grid) shared by both screens.
struct Layout {
    QHBoxLayout* header = nullptr;
    QStackedLayout* body = nullptr;
    QWidget* loading = nullptr;
};

Layout makeLayout(kit::Screen* screen, reply::ColumnGrid* grid) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 10);
    column->setSpacing(15);
    Layout out;
    out.header = new QHBoxLayout;
    out.header->setSpacing(15);
    column->addLayout(out.header);
    out.body = new QStackedLayout;
    out.loading = new LoadingWidget(80, content);
    out.body->addWidget(out.loading);
    grid->setParent(content);
    out.body->addWidget(grid);
    column->addLayout(out.body, 1);
    auto* frame = new BackgroundWidget(content, false, true, screen);
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    UtilRepository::setScrollBehavior(content);
    return out;
}

// Made without a parent: the box reads its start text once it stands in the window, under the
// window's holders (a box made with a parent reads it at once).
SearchView* makeSearch(bool isMain) {
    SearchView::Params search;
    search.contentType = ContentsType::channel;
    search.isMain = isMain;
    search.leadingIcon = true;
    search.rounded = true;
    auto* view = new SearchView(search);
    view->setFixedWidth(kSearchWidth);
    return view;
}

}  // namespace

void ReplyServices::fillDefaults() {
    if (!bloc)
        if (BlocLocator* locator = BlocLocator::defaultLocator())
            bloc = locator->find<ContentBloc>();
    if (!storage && ServiceRegistry::instance().isRegistered<StorageRepository>())
        storage = &ServiceRegistry::instance().get<StorageRepository>();
    if (!util)
        util = UtilRepository::instance();
    if (!makeCatchUp)
        makeCatchUp = [](ChannelModelPtr channel) { return new CatchUpScreen(std::move(channel)); };
}

// ----- categories ----------------------------------------------------------------------------

ReplyScreen::ReplyScreen(ReplyServices services, QWidget* parent)
    : kit::Screen(parent), m_services(std::move(services)) {
    m_services.fillDefaults();
    setObjectName(QStringLiteral("replyScreen"));
    if (m_services.storage)
        m_hiddenIds = m_services.storage->getLockedCategories(ContentsType::channel);

    m_grid = new reply::ColumnGrid(reply::kCategoryColumns, reply::ReplyCategoryItem::kHeight);
    m_grid->setObjectName(QStringLiteral("categoryGrid"));
    m_model = new reply::ReplyCategoryModel(this);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new reply::ReplyCategoryItem(m_grid));
    connect(m_grid, &kit::LazyListView::rowActivated, this, [this](int row) { goToChannels(row); });
    const Layout layout = makeLayout(this, m_grid);
    m_body = layout.body;
    m_loading = layout.loading;
    m_header = new HeaderView(QString(), 0, 0, 0, this);
    connect(m_header, &HeaderView::back, this, &ReplyScreen::goBack);
    m_search = makeSearch(true);
    layout.header->addWidget(m_header, 1);
    layout.header->addWidget(m_search, 0, Qt::AlignVCenter);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    retranslate();
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    }
}

void ReplyScreen::retranslate() {
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_header->setTitle(l->catch_up());
    m_search->retranslate();
}

const QList<CategoryModelPtr>& ReplyScreen::shownCategories() const { return m_model->categories(); }
int ReplyScreen::countOf(int row) const { return m_model->countOf(row); }
bool ReplyScreen::showsLoading() const { return m_body->currentWidget() == m_loading; }

void ReplyScreen::build(const ContentState& state) {
    if (state.status == ContentProcessStatus::LOADING) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    getContentData(state);
    m_body->setCurrentWidget(m_grid);
    // The grid opens with its first tile marked: Enter opens it, the first arrow moves from it.
    if (m_selected < 0 && m_model->size() > 0)
        setSelected(0);
}

void ReplyScreen::getContentData(const ContentState& state) {
    m_filter = state.searchTitle;
    // Counting walks the whole catalogue: done again only for another list.
    if (m_countedList != state.channels.constData() || m_countedSize != state.channels.size()) {
        m_counts = reply::archiveCounts(state.channels);
        m_countedList = state.channels.constData();
        m_countedSize = state.channels.size();
    }
    m_model->setCategories(reply::shownCategories(state.channelCategories, m_counts, m_hiddenIds, m_filter), m_counts);
    // The selection stays where it was; past the end no tile is drawn selected.
    m_model->setSelectedRow(m_selected < m_model->size() ? m_selected : -1);
}

void ReplyScreen::setSelected(int index) {
    m_selected = index;
    const bool shown = index >= 0 && index < m_model->size();
    m_model->setSelectedRow(shown ? index : -1);
    // The tile the keys reach stays in view.
    if (shown)
        m_grid->scrollToRow(index);
}

void ReplyScreen::handleKeyboard(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape)) {
        goBack();
    } else if (key.is(kit::hid::kEnter)) {
        goToChannels();
    } else {
        const int target = reply::gridMove(key.usage, m_selected, m_model->size(), reply::kCategoryColumns);
        if (target >= 0)
            setSelected(target);
    }
}

void ReplyScreen::goToChannels(std::optional<int> index) {
    if (index)
        setSelected(*index);
    if (m_selected < 0 || m_selected >= m_model->size())
        return;
    const CategoryModelPtr category = m_model->categoryAt(m_selected);
    if (live::categoryAllowed(category.get(), m_unlocked)) {
        open(category);
        return;
    }
    if (!m_services.util)
        return;  // without the prompt a locked category stays locked
    QPointer<ReplyScreen> self(this);
    m_services.util->showLockAlert(this, [self, category] {
        if (!self)
            return;
        self->m_unlocked.categories.insert(category->id);
        self->open(category);
    });
}

void ReplyScreen::open(const CategoryModelPtr& category) {
    const QList<ChannelModelPtr> channels =
        m_services.bloc ? reply::archivedChannelsOf(m_services.bloc->state().channels, category->id)
                        : QList<ChannelModelPtr>{};
    const live::Unlocked unlocked = m_unlocked;
    const ReplyServices services = m_services;
    QCoro::connect(m_push.push(this,
                               [category, channels, unlocked, services]() -> kit::Screen* {
                                   return new ReplyChannelScreen(category, channels, unlocked, services);
                               }),
                   this, [](const std::optional<QVariant>&) {});
}

void ReplyScreen::goBack() {
    if (routeStack() && routeStack()->top() != this)
        return;
    if (m_services.bloc)
        m_services.bloc->clearSearch(true);
    leave();
}

// ----- channels ------------------------------------------------------------------------------

ReplyChannelScreen::ReplyChannelScreen(CategoryModelPtr category, QList<ChannelModelPtr> channels,
                                       live::Unlocked unlocked, ReplyServices services, QWidget* parent)
    : kit::Screen(parent),
      m_category(std::move(category)),
      m_channels(std::move(channels)),
      m_unlocked(std::move(unlocked)),
      m_services(std::move(services)) {
    m_services.fillDefaults();
    setObjectName(QStringLiteral("replyChannelScreen"));

    m_grid = new reply::ColumnGrid(reply::kChannelColumns, reply::ReplyChannelItem::kHeight);
    m_grid->setObjectName(QStringLiteral("channelGrid"));
    m_model = new reply::ReplyChannelModel(this);
    m_model->setLogoCache(new live::ChannelLogoCache(this));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new reply::ReplyChannelItem(m_grid));
    connect(m_grid, &kit::LazyListView::rowActivated, this, [this](int row) { goToProgramms(row); });
    const Layout layout = makeLayout(this, m_grid);
    m_body = layout.body;
    m_loading = layout.loading;
    m_back = new BackBtn(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QAbstractButton::clicked, this, &ReplyChannelScreen::goBack);
    m_title = new MarqueeLabel(m_category ? m_category->title : QString(),
                               AppFonts::textDarkTheme().bodyLarge.withSize(35).withWeight(800), this);
    m_search = makeSearch(false);
    layout.header->addWidget(m_back, 0, Qt::AlignVCenter);
    layout.header->addWidget(m_title, 1);
    layout.header->addWidget(m_search, 0, Qt::AlignVCenter);
    layout.header->addWidget(new LogoWidget(60, std::nullopt, false, this), 0, Qt::AlignVCenter);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    } else {
        m_model->setChannels(m_channels);
        m_body->setCurrentWidget(m_grid);
        if (m_model->size() > 0)
            setSelected(0);
    }
}

const QList<ChannelModelPtr>& ReplyChannelScreen::shownChannels() const { return m_model->channels(); }
bool ReplyChannelScreen::showsLoading() const { return m_body->currentWidget() == m_loading; }

void ReplyChannelScreen::build(const ContentState& state) {
    if (state.status == ContentProcessStatus::LOADING) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (m_needsFiltering || state.secondSearchTitle != m_filter)
        getContentData(state);
    m_body->setCurrentWidget(m_grid);
    if (m_selected < 0 && m_model->size() > 0)
        setSelected(0);
}

void ReplyChannelScreen::getContentData(const ContentState& state) {
    m_filter = state.secondSearchTitle;
    m_model->setChannels(reply::filterChannels(m_channels, m_filter));
    m_model->setSelectedRow(m_selected < m_model->size() ? m_selected : -1);
    m_needsFiltering = false;
}

void ReplyChannelScreen::setSelected(int index) {
    m_selected = index;
    const bool shown = index >= 0 && index < m_model->size();
    m_model->setSelectedRow(shown ? index : -1);
    // The tile the keys reach stays in view.
    if (shown)
        m_grid->scrollToRow(index);
}

void ReplyChannelScreen::handleKeyboard(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape)) {
        goBack();
    } else if (key.is(kit::hid::kEnter)) {
        goToProgramms();
    } else {
        const int target = reply::gridMove(key.usage, m_selected, m_model->size(), reply::kChannelColumns);
        if (target >= 0)
            setSelected(target);
    }
}

void ReplyChannelScreen::goToProgramms(std::optional<int> index) {
    if (index)
        setSelected(*index);
    if (m_selected < 0 || m_selected >= m_model->size())
        return;
    const ChannelModelPtr channel = m_model->channelAt(m_selected);
    const CategoryModelPtr own =
        m_services.bloc ? live::ownCategory(m_services.bloc->state().channelCategories, *channel) : m_category;
    if (live::channelAllowed(m_category.get(), own.get(), *channel, m_unlocked)) {
        open(channel);
        return;
    }
    if (!m_services.util)
        return;
    QPointer<ReplyChannelScreen> self(this);
    m_services.util->showLockAlert(this, [self, channel] {
        if (!self)
            return;
        self->m_unlocked.channels.insert(channel->id);
        self->open(channel);
    });
}

void ReplyChannelScreen::open(const ChannelModelPtr& channel) {
    auto make = m_services.makeCatchUp;
    QCoro::connect(m_push.push(this, [make, channel] { return make(channel); }), this,
                   [](const std::optional<QVariant>&) {});
}

void ReplyChannelScreen::goBack() {
    if (routeStack() && routeStack()->top() != this)
        return;
    if (m_services.bloc)
        m_services.bloc->clearSearch(false);
    leave();
}

}  // namespace vexaro
