// The live page's widgets and what it shows. Its other jobs each have a file of their own:
// channels_screen_lists, _background_index, _selection, _parental, _players, _preview_pane
// and _keys.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/theme/texts.h"
#include "shared/widgets/assets.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/channels/channels_screen_constants.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/widgets/list/list_elements.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

constexpr int kCategoryRow = 56;  // a 50-high box with 3 above and below
constexpr int kChannelRow = 65;
constexpr char16_t kClock = 0xe8b5;  // Material "schedule"
constexpr qreal kPaneButtonWidth = 180;

}  // namespace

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
    button.width = kPaneButtonWidth;
    button.text = l ? l->add_to_favorite() : QString();
    m_heart = glyph(live::kHeartOutline);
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
    // The pane's buttons are the pointer's: after a click the keyboard, and its mark, are in the
    // list the arrows move (the press gave it to the page), so that Enter acts on the row it shows.
    m_favorite->setFocusPolicy(Qt::NoFocus);
    m_catchUp->setFocusPolicy(Qt::NoFocus);
    connect(m_favorite, &QAbstractButton::clicked, this, [this] {
        focusLists();
        onFavorite();
    });
    connect(m_catchUp, &QAbstractButton::clicked, this, [this] {
        focusLists();
        onCatchUp();
    });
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
    // The buttons grow to the language's longer words (the favourite one to the longer of its
    // two labels, so that it keeps its width when the heart is toggled).
    m_favorite->setWidth(std::max({kPaneButtonWidth, m_favorite->widthFor(l->add_to_favorite()),
                                   m_favorite->widthFor(l->remove_favorites())}));
    m_catchUp->setWidth(std::max(kPaneButtonWidth, m_catchUp->widthFor(l->catch_up())));
    m_categoryModel->relabel();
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

}  // namespace vexaro
