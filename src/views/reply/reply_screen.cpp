/*
 * Wires the two catch-up browser screens to the content bloc, the parental check and navigation.
 * ReplyScreen rebuilds its category tiles from each non-loading state, caching archive counts per
 * catalogue list; Enter or a click passes the parental check and pushes a ReplyChannelScreen with
 * that category's archived channels and what was unlocked. ReplyChannelScreen filters that fixed
 * channel list by the state's second search title and pushes the screen from makeCatchUp. Both use
 * GridPage for layout and selection, and go back only while they are on top of the route stack.
 */
#include "views/reply/reply_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/marquee_label.h"
#include "shared/widgets/small_views.h"
#include "views/channels/catch_up_screen.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/reply/reply_items.h"
#include "views/reply/reply_logic.h"
#include "views/widgets/list/list_elements.h"

#include <QHBoxLayout>

namespace vexaro {

namespace {

constexpr int kSearchWidth = 500;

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

// Used in both constructors' initializer lists: m_services is declared before m_parental, so
// m_parental receives the filled util.
ReplyServices withDefaults(ReplyServices services) {
    services.fillDefaults();
    return services;
}

}  // namespace

// Only empty slots are filled, so a caller's own pointers and factory stay. Bloc and storage can
// still end up null, when there is no default locator or bloc, or no registered storage.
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
    : kit::Screen(parent),
      m_services(withDefaults(std::move(services))),
      m_parental(this, m_services.util),
      m_model(new reply::ReplyCategoryModel(this)),
      m_page(this, reply::kCategoryColumns, reply::ReplyCategoryItem::kHeight, m_model) {
    setObjectName(QStringLiteral("replyScreen"));
    if (m_services.storage)
        m_hiddenIds = m_services.storage->getLockedCategories(ContentsType::channel);

    reply::ColumnGrid* grid = m_page.grid();
    grid->setObjectName(QStringLiteral("categoryGrid"));
    grid->setItemDelegate(new reply::ReplyCategoryItem(grid));
    // A click selects the row first and then takes the same path as Enter.
    connect(grid, &kit::LazyListView::rowActivated, this, [this](int row) { goToChannels(row); });
    m_header = new HeaderView(QString(), 0, 0, 0, this);
    connect(m_header, &HeaderView::back, this, &ReplyScreen::goBack);
    m_search = makeSearch(true);
    m_page.header()->addWidget(m_header, 1);
    m_page.header()->addWidget(m_search, 0, Qt::AlignVCenter);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    retranslate();
    // Without a bloc, build never runs, so the page keeps its first stacked view, the loading one.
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

const QList<CategoryModelPtr>& ReplyScreen::shownCategories() const {
    return m_model->categories();
}
int ReplyScreen::countOf(int row) const { return m_model->countOf(row); }

void ReplyScreen::build(const ContentState& state) {
    // A loading state only switches to the loading view; the tiles and the mark stay as they were.
    if (state.status == ContentProcessStatus::LOADING) {
        m_page.showLoading();
        return;
    }
    getContentData(state);
    m_page.showGrid();
    m_page.markFirst();
}

void ReplyScreen::getContentData(const ContentState& state) {
    m_filter = state.searchTitle;
    // Counting walks the whole catalogue: done again only for another list.
    if (m_countedList != state.channels.constData() || m_countedSize != state.channels.size()) {
        m_counts = reply::archiveCounts(state.channels);
        m_countedList = state.channels.constData();
        m_countedSize = state.channels.size();
    }
    // The model gets every count and looks each category up by id for its subtitle.
    m_model->setCategories(
        reply::shownCategories(state.channelCategories, m_counts, m_hiddenIds, m_filter), m_counts);
    // The mark keeps its index, not its category, so after a new filter it may rest on another
    // category or past the end.
    m_page.keepSelection();
}

void ReplyScreen::handleKeyboard(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape))
        goBack();
    else if (key.is(kit::hid::kEnter))
        goToChannels();
    else
        m_page.move(key.usage);
}

void ReplyScreen::goToChannels(std::optional<int> index) {
    // The clicked row becomes the mark first, so the check below and the opened category both
    // match it.
    if (index)
        m_page.select(*index);
    if (!m_page.hasSelection())
        return;
    // The lambda holds its own copy of this pointer, so opening does not read the model row again.
    const CategoryModelPtr category = m_model->categoryAt(m_page.selected());
    // Without the prompt a locked category stays locked.
    m_parental.pass(live::categoryAllowed(category.get(), m_parental.opened()),
                    &live::Unlocked::categories, category->id,
                    [this, category] { open(category); });
}

void ReplyScreen::open(const CategoryModelPtr& category) {
    // Channels come from the bloc's latest state at the moment of opening, not from the tiles;
    // without a bloc the list passed on is empty.
    const QList<ChannelModelPtr> channels =
        m_services.bloc ? reply::archivedChannelsOf(m_services.bloc->state().channels, category->id)
                        : QList<ChannelModelPtr>{};
    // The unlocks gathered on this screen are handed to the channel screen's parental step.
    const live::Unlocked unlocked = m_parental.opened();
    const ReplyServices services = m_services;
    // Everything the factory needs is captured by value; the pushed screen's result is unused,
    // hence the empty handler.
    QCoro::connect(m_push.push(this,
                               [category, channels, unlocked, services]() -> kit::Screen* {
                                   return new ReplyChannelScreen(category, channels, unlocked,
                                                                 services);
                               }),
                   this, [](const std::optional<QVariant>&) {});
}

void ReplyScreen::goBack() {
    // Escape or back does nothing while another screen, such as a pushed channel screen, sits on
    // top of the route stack.
    if (routeStack() && routeStack()->top() != this)
        return;
    if (m_services.bloc)
        m_services.bloc->clearSearch(true);
    leave();
}

// ----- channels ------------------------------------------------------------------------------

ReplyChannelScreen::ReplyChannelScreen(CategoryModelPtr category, QList<ChannelModelPtr> channels,
                                       live::Unlocked unlocked, ReplyServices services,
                                       QWidget* parent)
    : kit::Screen(parent),
      m_category(std::move(category)),
      m_channels(std::move(channels)),
      m_services(withDefaults(std::move(services))),
      m_parental(this, m_services.util, std::move(unlocked)),
      m_model(new reply::ReplyChannelModel(this)),
      m_page(this, reply::kChannelColumns, reply::ReplyChannelItem::kHeight, m_model) {
    setObjectName(QStringLiteral("replyChannelScreen"));

    reply::ColumnGrid* grid = m_page.grid();
    grid->setObjectName(QStringLiteral("channelGrid"));
    // The cache is parented to the screen; the model only holds it through a QPointer.
    m_model->setLogoCache(new live::ChannelLogoCache(this));
    grid->setItemDelegate(new reply::ReplyChannelItem(grid));
    connect(grid, &kit::LazyListView::rowActivated, this, [this](int row) { goToProgramms(row); });
    m_back = new BackBtn(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QAbstractButton::clicked, this, &ReplyChannelScreen::goBack);
    m_title =
        new MarqueeLabel(m_category ? m_category->title : QString(),
                         AppFonts::textDarkTheme().bodyLarge.withSize(35).withWeight(800), this);
    m_search = makeSearch(false);
    QHBoxLayout* header = m_page.header();
    header->addWidget(m_back, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 1);
    header->addWidget(m_search, 0, Qt::AlignVCenter);
    header->addWidget(new LogoWidget(60, std::nullopt, false, this), 0, Qt::AlignVCenter);

    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });
    if (m_services.bloc) {
        m_services.bloc->listen(this, [this](const ContentState& state) { build(state); });
        build(m_services.bloc->state());
    } else {
        // Without a bloc, the given channels show unfiltered at once, since build never runs.
        m_model->setChannels(m_channels);
        m_page.showGrid();
        m_page.markFirst();
    }
}

const QList<ChannelModelPtr>& ReplyChannelScreen::shownChannels() const {
    return m_model->channels();
}

void ReplyChannelScreen::build(const ContentState& state) {
    if (state.status == ContentProcessStatus::LOADING) {
        m_page.showLoading();
        return;
    }
    // m_needsFiltering starts true, so the first non-loading state always fills the model; later
    // ones refilter only when secondSearchTitle changes. For filters news, news, sport, the model
    // is rebuilt on the first and third.
    if (m_needsFiltering || state.secondSearchTitle != m_filter)
        getContentData(state);
    m_page.showGrid();
    m_page.markFirst();
}

void ReplyChannelScreen::getContentData(const ContentState& state) {
    m_filter = state.secondSearchTitle;
    // Filtering always starts from the full list given at construction, so a shorter filter brings
    // channels back.
    m_model->setChannels(reply::filterChannels(m_channels, m_filter));
    m_page.keepSelection();
    m_needsFiltering = false;
}

void ReplyChannelScreen::handleKeyboard(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape))
        goBack();
    else if (key.is(kit::hid::kEnter))
        goToProgramms();
    else
        m_page.move(key.usage);
}

void ReplyChannelScreen::goToProgramms(std::optional<int> index) {
    if (index)
        m_page.select(*index);
    if (!m_page.hasSelection())
        return;
    const ChannelModelPtr channel = m_model->channelAt(m_page.selected());
    // The channel's own category comes from the bloc's current categories; without a bloc,
    // m_category is used.
    const CategoryModelPtr own =
        m_services.bloc ? live::ownCategory(m_services.bloc->state().channelCategories, *channel)
                        : m_category;
    m_parental.pass(
        live::channelAllowed(m_category.get(), own.get(), *channel, m_parental.opened()),
        &live::Unlocked::channels, channel->id, [this, channel] { open(channel); });
}

void ReplyChannelScreen::open(const ChannelModelPtr& channel) {
    // The factory is copied so the pushed lambda does not reach through this.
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
