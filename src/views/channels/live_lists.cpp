#include "views/channels/live_lists.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "views/channels/live_background_index.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace vexaro {

namespace {

constexpr int kCategoryRow = 56;  // a 50-high box with 3 above and below
constexpr int kChannelRow = 65;

}  // namespace

LiveLists::LiveLists(Services services, Hooks hooks, QWidget* page, QWidget* columns)
    : QObject(page),
      m_services(services),
      m_hooks(std::move(hooks)),
      m_parental(page, services.util) {
    m_focus = new kit::DelayedFocus(this);

    // Categories.
    m_categoryColumn = new QWidget(columns);
    auto* layout = new QVBoxLayout(m_categoryColumn);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    SearchView::Params search;
    search.contentType = ContentsType::channel;
    search.isMain = false;
    search.leadingIcon = true;
    search.rounded = false;
    search.hint =
        AppLocalizations::of(this) ? AppLocalizations::of(this)->search_category() : QString();
    m_search = new SearchView(search, m_categoryColumn);
    connect(m_search, &SearchView::submitted, this, [this] {
        m_inCategories = true;
        if (m_hooks.searchSubmitted)
            m_hooks.searchSubmitted();
    });
    m_categoryView = new kit::LazyListView(m_categoryColumn);
    m_categoryView->setObjectName(QStringLiteral("categoryList"));
    m_categoryView->setItemSize(QSize(0, kCategoryRow));
    m_categoryModel = new live::CategoryListModel(this);
    m_categoryView->setModel(m_categoryModel);
    m_categoryView->setItemDelegate(new kit::CategoryRowDelegate(m_categoryView));
    AppFonts::textDarkTheme().bodyLarge.withSize(18).applyTo(*m_categoryView);
    layout->addWidget(m_search);
    layout->addWidget(m_categoryView, 1);
    connect(m_categoryView, &kit::LazyListView::rowActivated, this,
            [this](int row) { requestCategory(row); });

    // Channels.
    m_channelView = new kit::LazyListView(columns);
    m_channelView->setObjectName(QStringLiteral("channelList"));
    m_channelView->setItemSize(QSize(0, kChannelRow));
    m_channelModel = new live::ChannelListModel(this);
    m_channelModel->setLogoCache(new live::ChannelLogoCache(this));
    m_channelView->setModel(m_channelModel);
    m_channelView->setItemDelegate(new live::ChannelItemDelegate(m_channelView));
    AppFonts::textDarkTheme().bodyLarge.withSize(17).applyTo(*m_channelView);
    connect(m_channelView, &kit::LazyListView::rowActivated, this,
            [this](int row) { requestChannel(row); });

    if (m_services.bloc) {
        m_sentCategoryIndex = m_services.bloc->state().selectedChannelCategoryIndex;
        m_sentChannelIndex = m_services.bloc->state().selectedChannelIndex;
    }
}

void LiveLists::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    m_search->setHint(l->search_category());
    m_categoryModel->relabel();
}

int LiveLists::shownChannelCount() const { return m_channelModel->size(); }

ChannelModelPtr LiveLists::shownChannel(int row) const {
    return row >= 0 && row < m_channelModel->size() ? m_channelModel->channelAt(row) : nullptr;
}

// ----- what the lists show -------------------------------------------------------------------

bool LiveLists::follow(const ContentState& state, bool refresh) {
    const bool catalogueChanged =
        !m_index.fits(state.channels) || m_countedGeneration != m_index.generation();
    // A like changed while the favourites are shown: the list follows it at once (the progress
    // state before it still carries the old flags).
    const bool favoritesChanged = state.status == ContentProcessStatus::LIKED &&
                                  m_selectedCategory &&
                                  m_selectedCategory->id == QLatin1String(live::kFavoritesId);
    if (refresh || m_needsRefresh || m_awaitingIndex || catalogueChanged || favoritesChanged ||
        m_channelSearch != state.searchTitle || m_categorySearch != state.secondSearchTitle) {
        // The first lists wait for the index on the loading view; later ones on what is shown.
        if (!derive(state) && m_firstLoad)
            return false;
    }
    if (catalogueChanged || m_countedGeneration != m_index.generation() ||
        state.status == ContentProcessStatus::LIKED ||
        state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED)
        recount(state.channels);
    if (state.status == ContentProcessStatus::LIKED ||
        state.status == ContentProcessStatus::WATCHED)
        m_channelModel->refreshRows();
    return true;
}

bool LiveLists::derive(const ContentState& state) {
    live::DeriveInput in;
    static_cast<live::ListsView&>(in) = live::ListsView::of(state, m_services.storage);
    in.unlocked = m_services.opened;
    in.blocCategoryIndex = state.selectedChannelCategoryIndex;
    in.blocChannelIndex = state.selectedChannelIndex;
    in.firstLoad = m_firstLoad;
    if (!m_firstLoad && m_selectedCategory)
        in.followCategoryId = m_selectedCategory->id;
    if (m_followChannel && m_selectedChannel)
        in.followChannelId = m_selectedChannel->id;

    m_index.sync(state.channels);
    // The lists waiting for a large list's index derive the newest state again when it is in.
    live::prepareIndex(in.sort, this, [this](bool sameList) {
        if (!m_services.bloc)
            return;
        const ContentState& state = m_services.bloc->state();
        if (sameList)
            recount(state.channels);
        // A derivation still short of something asks again.
        if (m_awaitingIndex && m_hooks.indexReady)
            m_hooks.indexReady();
    });
    // A large list's search texts or order are made off the UI thread: until they are in, the
    // page keeps what it shows, and the state of then (the newest text) is derived.
    if (m_index.size() >= live::kBackgroundIndexSize &&
        !m_index.readyFor(!in.channelSearch.isEmpty(), in.sort)) {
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
            if (m_hooks.firstChannel)
                m_hooks.firstChannel();
        }
    } else {
        syncBloc();
    }
    return true;
}

void LiveLists::recount(const QList<ChannelModelPtr>& channels) {
    static const QHash<QString, int> none;
    // Until the index is ready (a large list, worked out off the UI thread) only the
    // pseudo-categories have their counts; the rest follow when it is adopted.
    m_categoryModel->count(channels, m_index.ready() ? m_index.categoryCounts() : none);
    m_countedGeneration = m_index.generation();
}

void LiveLists::syncBloc() {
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

int LiveLists::rowOfChannel(const QString& id) const {
    for (int i = 0; i < m_channelModel->size(); ++i)
        if (m_channelModel->channelAt(i)->id == id)
            return i;
    return -1;
}

int LiveLists::rowOfCategory(const QString& id) const {
    for (int i = 0; i < m_categories.size(); ++i)
        if (m_categories[i]->id == id)
            return i;
    return -1;
}

// ----- the selection -------------------------------------------------------------------------

bool LiveLists::allowed(const ChannelModel& channel) const {
    // Its own category out of all categories, hidden and filtered ones too: a hidden adult
    // category still locks.
    const CategoryModelPtr own =
        m_services.bloc ? live::ownCategory(m_services.bloc->state().channelCategories, channel)
                        : live::ownCategory(m_categories, channel);
    return live::channelAllowed(m_selectedCategory.get(), own.get(), channel, m_services.opened);
}

void LiveLists::requestCategory(int index, bool willScroll) {
    if (index < 0 || index >= m_categories.size())
        return;
    const CategoryModelPtr category = m_categories[index];
    if (live::categoryAllowed(category.get(), m_services.opened)) {
        selectCategory(index, willScroll);
        return;
    }
    m_parental.ask([this, id = category->id, willScroll] {
        // The lists may have changed while the prompt was open.
        const int row = rowOfCategory(id);
        if (row >= 0)
            selectCategory(row, willScroll);
    });
}

void LiveLists::selectCategory(int index, bool willScroll) {
    if (index < 0 || index >= m_categories.size())
        return;
    const bool another = m_categories[index] != m_selectedCategory;
    m_selectedCategory = m_categories[index];
    m_categoryIndex = index;
    if (another)
        m_followChannel = false;
    m_inCategories = true;
    m_needsRefresh = true;
    if (m_hooks.categoryChosen)
        m_hooks.categoryChosen();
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

void LiveLists::requestChannel(int index) {
    const ChannelModelPtr channel = shownChannel(index);
    if (!channel)
        return;
    // The PIN opens this one action; the channel stays locked for the next one.
    m_parental.pass(allowed(*channel), [this, id = channel->id, index] {
        const int row = rowOfChannel(id);
        selectChannel(row >= 0 ? row : index);
    });
}

void LiveLists::selectChannel(int index) {
    const ChannelModelPtr channel = shownChannel(index);
    if (!channel)
        return;
    m_inCategories = false;
    AppConstants::CHANNEL_AUTO_PLAY = true;
    if (index == m_channelIndex && channel == m_selectedChannel) {
        if (m_hooks.channelChosen)
            m_hooks.channelChosen(true);
    } else {
        AppConstants::RETRY_COUNT = 0;
        AppConstants::BUFFERING_COUNT = 0;
        m_selectedChannel = channel;
        m_channelIndex = index;
        m_followChannel = true;
        m_channelModel->setSelectedRow(index);
        // The stream switches first; the guide fills the pane in when it answers.
        if (m_hooks.channelChosen)
            m_hooks.channelChosen(false);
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

void LiveLists::skip(bool next) {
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
    if (!channel)
        return;
    m_parental.pass(allowed(*channel), [this, channel, i] {
        const int row = rowOfChannel(channel->id);
        m_selectedChannel = channel;
        m_channelIndex = row >= 0 ? row : i;
        m_followChannel = row >= 0;
        m_channelModel->setSelectedRow(m_channelIndex);
        m_channelView->setCurrentRow(m_channelIndex);
        if (m_hooks.channelChosen)
            m_hooks.channelChosen(false);
        syncBloc();
        // A channel reached by a skip joins the recent list by the same rule as the full window.
        addToRecent(*channel);
    });
}

void LiveLists::addToRecent(const ChannelModel& channel) {
    if (!m_services.bloc || !live::recordsAsRecent(m_selectedCategory.get(), m_categories, channel))
        return;
    // A channel that never plays (refused, missing, silent) was not viewed.
    QPointer<ContentBloc> bloc(m_services.bloc);
    auto record = [bloc, id = channel.id] {
        if (bloc)
            bloc->watched(ContentsType::channel, id);
    };
    if (m_hooks.whenShown)
        m_hooks.whenShown(channel.id, std::move(record));
    else
        record();
}

// ----- the keyboard --------------------------------------------------------------------------

void LiveLists::handleKey(const kit::KeyPress& key) {
    const bool inSearch = m_search->lineEdit()->hasFocus();
    if (inSearch && !key.is(kit::hid::kDown) && !key.is(kit::hid::kUp))
        return;  // the category search box keeps its own keys
    const bool down = key.is(kit::hid::kDown);
    const bool up = key.is(kit::hid::kUp);
    // The category search box stands above the categories: Up from the first one reaches it,
    // Down from it goes back to the selected category.
    if (inSearch) {
        if (down && m_categoryIndex >= 0 && m_categoryIndex < m_categories.size()) {
            m_inCategories = true;
            focusCategories();
        } else if (down) {
            requestCategory(0);
        }
        return;
    }
    if (m_inCategories) {
        if (up && m_categoryIndex == 0) {
            m_focus->cancel();
            m_search->lineEdit()->setFocus(Qt::OtherFocusReason);
        } else if (down || up) {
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

bool LiveLists::checkFocusExist() {
    if (QApplication::focusWidget())
        return true;
    // Through the parental test, as the keys go: the recovered row may be a locked one.
    if (m_inCategories)
        requestCategory(m_categoryIndex < 0 ? 0 : m_categoryIndex, false);
    else
        requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
    return false;
}

void LiveLists::focus() {
    kit::LazyListView* view = m_inCategories ? m_categoryView : m_channelView;
    const int row = m_inCategories ? m_categoryIndex : m_channelIndex;
    if (view->model()->rowCount() > 0)
        view->setCurrentRow(row < 0 ? 0 : row);
    view->setFocus(Qt::OtherFocusReason);
}

void LiveLists::focusCategories() {
    const int row = m_categoryIndex >= 0 ? m_categoryIndex : (m_categories.isEmpty() ? -1 : 0);
    if (row < 0)
        return;
    m_categoryView->setCurrentRow(row);
    m_categoryView->setFocus(Qt::OtherFocusReason);
}

void LiveLists::scrollNear(int categoryRow, int channelRow, int past, int durationMs) {
    if (categoryRow > past)
        m_categoryView->animateScrollToRow(categoryRow - 3, durationMs);
    if (channelRow > past)
        m_channelView->animateScrollToRow(channelRow - 3, durationMs);
}

void LiveLists::markChannelRow() {
    if (m_channelIndex >= 0)
        m_channelView->selectRow(m_channelIndex, nullptr);
}

}  // namespace vexaro
