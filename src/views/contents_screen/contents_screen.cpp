#include "views/contents_screen/contents_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "media/player.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "views/contents/content_screen.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/playlist_no_content/playlist_no_content.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro {

namespace {

constexpr int kAppBarHeight = 90;
constexpr int kRefreshMs = 1000;

// The settings tab comes after the positions of the pages' controls.
constexpr int kSettingsPosition = 5;
// Tab's round: back, live, movies, series, settings, search.
constexpr std::array<int, 6> kTabOrder = {0, 1, 2, 3, kSettingsPosition, 4};
// Left to right as the bar is laid out: back, search, live, movies, series, settings.
constexpr std::array<int, 6> kRowOrder = {0, 4, 1, 2, 3, kSettingsPosition};

// The position after (`step` 1) or before (-1) `position` in `order`, round the ends when `wrap`;
// from none, the first.
int nextPosition(const std::array<int, 6>& order, int position, int step, bool wrap) {
    const auto at = std::find(order.begin(), order.end(), position);
    if (at == order.end())
        return order.front();
    const int i = int(at - order.begin()) + step;
    if (i < 0 || i >= int(order.size()))
        return wrap ? order[std::size_t((i + int(order.size())) % int(order.size()))] : position;
    return order[std::size_t(i)];
}

int positionOf(ContentsType type) {
    switch (type) {
    case ContentsType::movie: return 2;
    case ContentsType::series: return 3;
    default: return 1;
    }
}

}  // namespace

ContentsScreen::ContentsScreen(ContentsType contentType, bool openedFromSearch,
                               ContentsServices services, QWidget* parent)
    : kit::Screen(parent),
      m_contentType(contentType == ContentsType::movie || contentType == ContentsType::series
                        ? contentType
                        : ContentsType::channel),
      m_openedFromSearch(openedFromSearch),
      m_services(std::move(services)) {
    setObjectName(QStringLiteral("contentsScreen"));
    if (!m_services.bloc)
        if (BlocLocator* locator = BlocLocator::of(this))
            m_services.bloc = locator->find<ContentBloc>();
    if (!m_services.storage && ServiceRegistry::instance().isRegistered<StorageRepository>())
        m_services.storage = &ServiceRegistry::instance().get<StorageRepository>();
    if (!m_services.openSettings)
        m_services.openSettings = defaultOpenSettings();
    if (!m_services.live.bloc)
        m_services.live.bloc = m_services.bloc;
    if (!m_services.live.storage)
        m_services.live.storage = m_services.storage;
    m_player = m_services.makePlayer
                   ? m_services.makePlayer()
                   : std::make_unique<media::Player>(media::PlayerConfiguration::sharedLive());
    m_focus = new kit::DelayedFocus(this);

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_appBar = buildAppBar();
    m_body->addWidget(m_appBar);
    m_frame = new BackgroundWidget(content, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);

    setKeyHandler([this](const kit::KeyPress& key) { handleKey(key); });
    // Start: the page the hub was opened with, the focus position of its tab.
    m_focusPosition = positionOf(m_contentType);
    checkChannelAutoPlay();
    rebuildPage();
    retranslate();
}

ContentsScreen::~ContentsScreen() {
    // The page goes before the player it plays on; the player is disposed with the hub.
    delete m_page;
    if (m_player) {
        m_player->dispose();
        m_player.reset();
    }
}

std::function<QCoro::Task<>(kit::Screen* from)>& ContentsScreen::defaultOpenSettings() {
    static std::function<QCoro::Task<>(kit::Screen*)> open;
    return open;
}

kit::Screen* ContentsScreen::forControlBar(int index) {
    if (index == 1)
        return new ContentsScreen(ContentsType::movie, false);
    if (index == 2)
        return new ContentsScreen(ContentsType::series, false);
    return nullptr;
}

QWidget* ContentsScreen::buildAppBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(kAppBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(0);

    m_back = new IconBtn1(QStringLiteral("icon_back.png"), 30, false, false, bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &TapButton::hoverChanged, this, [this](bool on) {
        if (on) {
            changeFocus(0);
        } else {
            m_focusPosition = -1;
            refreshAppBar();
        }
    });
    connect(m_back, &QAbstractButton::clicked, this, &ContentsScreen::onBack);
    row->addWidget(m_back);
    row->addSpacing(10);

    m_title = new QLabel(bar);
    m_title->setTextFormat(Qt::PlainText);
    AppFonts::textDarkTheme().bodyLarge.withSize(35).withWeight(800).applyTo(*m_title);
    row->addWidget(m_title);
    row->addSpacing(5);
    row->addSpacing(UtilRepository::isFullScreen(this) ? 200 : 100);
    row->addStretch(1);

    SearchView::Params search;
    search.contentType = m_contentType;
    search.isMain = true;
    search.leadingIcon = true;
    search.rounded = true;
    m_search = new SearchView(search, bar);
    m_search->setFixedWidth(400);
    connect(m_search, &SearchView::submitted, this, &ContentsScreen::focusPage);
    row->addWidget(m_search);
    row->addSpacing(15);

    const QString icons[4] = {QStringLiteral("icon_live.png"), QStringLiteral("icon_movie.png"),
                              QStringLiteral("icon_series.png"),
                              QStringLiteral("icon_setting.png")};
    const ContentsType types[4] = {ContentsType::channel, ContentsType::movie, ContentsType::series,
                                   ContentsType::none};
    for (int i = 0; i < 4; ++i) {
        auto* tab = new IconBtn1(icons[i], 40, false, false, bar);
        tab->setObjectName(QStringLiteral("tab%1").arg(i));
        const ContentsType type = types[i];
        connect(tab, &TapButton::hoverChanged, this, [this, type](bool on) {
            if (on && type != ContentsType::none)
                changeFocus(positionOf(type));
        });
        connect(tab, &QAbstractButton::clicked, this, [this, type] {
            if (type == ContentsType::none) {
                onSettings();
                return;
            }
            showPage(type);
            changeFocus(positionOf(type));
        });
        row->addSpacing(10);
        row->addWidget(tab);
        // The tab holding the keyboard is marked, so Enter opens the tab the user sees chosen.
        tab->setMarksFocus(true);
        m_tabs[std::size_t(i)] = tab;
    }
    // Position p puts the keyboard on the control Enter acts on at p.
    m_back->setMarksFocus(true);
    m_targets = {m_back, m_tabs[0], m_tabs[1], m_tabs[2], m_search->lineEdit(), m_tabs[3]};
    return bar;
}

void ContentsScreen::retranslate() {
    refreshAppBar();
    if (m_search)
        m_search->retranslate();
    if (m_channels)
        m_channels->retranslate();
    else if (auto* catalog = qobject_cast<ContentScreen*>(m_page.data()))
        catalog->retranslate();
    // The empty playlist's view stands in either page.
    if (m_page)
        for (auto* notice : m_page->findChildren<PlaylistNoContentView*>())
            notice->retranslate();
}

void ContentsScreen::refreshAppBar() {
    m_back->setHighlighted(m_focusPosition == 0);
    m_tabs[0]->setHighlighted(m_contentType == ContentsType::channel);
    m_tabs[1]->setHighlighted(m_contentType == ContentsType::movie);
    m_tabs[2]->setHighlighted(m_contentType == ContentsType::series);
    m_tabs[3]->setHighlighted(false);
    if (const AppLocalizations* l = AppLocalizations::of(this))
        m_title->setText(m_contentType == ContentsType::channel  ? l->live_tv()
                         : m_contentType == ContentsType::series ? l->series()
                                                                 : l->movies());
    m_appBar->setVisible(!m_hideAppBar);
    m_frame->setShowTitleBar(m_showTitleBar);
}

void ContentsScreen::rebuildPage() {
    const bool live = m_contentType == ContentsType::channel;
    const bool keep = m_page && (live ? m_pageType == ContentsType::channel
                                      : m_pageType != ContentsType::channel);
    if (!keep) {
        delete m_page;
        m_channels = nullptr;
        if (live) {
            ChannelsScreen::Callbacks callbacks;
            QPointer<ContentsScreen> self(this);
            callbacks.onFullScreen = [self](bool on) {
                if (!self)
                    return;
                self->m_hideAppBar = on;
                self->refreshAppBar();
            };
            callbacks.onBack = [self] {
                if (self)
                    self->onBack();
            };
            // The player's retry: the hub rebuilds, and with it the page and its players.
            callbacks.onRefresh = [self] {
                if (!self)
                    return;
                self->rebuildPage();
                if (self->m_channels)
                    self->m_channels->rebuild();
            };
            callbacks.onBackground = [self](bool on) {
                if (!self)
                    return;
                self->m_showTitleBar = !on;
                self->refreshAppBar();
            };
            m_channels = new ChannelsScreen(m_player.get(), m_refresh, std::move(callbacks),
                                            m_services.live);
            m_page = m_channels;
        } else {
            QPointer<ContentsScreen> self(this);
            auto onBack = [self] {
                if (self)
                    self->onBack();
            };
            if (m_services.makeCatalogPage) {
                m_page = m_services.makeCatalogPage(m_contentType, m_refresh, onBack, nullptr);
            } else {
                CatalogServices catalog = m_services.catalog;
                if (!catalog.bloc)
                    catalog.bloc = m_services.bloc;
                if (!catalog.storage)
                    catalog.storage = m_services.storage;
                if (!catalog.makeNoContentView)
                    catalog.makeNoContentView = m_services.live.makeNoContentView;
                m_page =
                    new ContentScreen(m_contentType, m_refresh, onBack, std::move(catalog), this);
            }
        }
        m_page->setObjectName(live ? QStringLiteral("livePage") : QStringLiteral("catalogPage"));
        m_body->addWidget(m_page, 1);
        m_pageType = m_contentType;
    } else if (m_channels) {
        m_channels->setRefreshContents(m_refresh);
    } else if (auto* catalog = qobject_cast<ContentScreen*>(m_page.data())) {
        catalog->setContentType(m_contentType, m_refresh);
    }
    refreshAppBar();
}

void ContentsScreen::showPage(ContentsType type) {
    if (type != ContentsType::channel && type != ContentsType::movie &&
        type != ContentsType::series)
        return;
    if (type != ContentsType::channel && m_player)
        m_player->pause();
    if (type == m_contentType)
        return;
    m_contentType = type;
    rebuildPage();
}

void ContentsScreen::onSettings() {
    if (m_player)
        m_player->pause();
    if (!m_services.openSettings)
        return;
    QPointer<ContentsScreen> self(this);
    auto run = [](QPointer<ContentsScreen> self,
                  std::function<QCoro::Task<>(kit::Screen*)> open) -> QCoro::Task<> {
        co_await open(self.data());
        if (!self)
            co_return;
        // The page re-derives its lists with the new settings, then the flag turns off unseen.
        self->m_refresh = true;
        self->rebuildPage();
        // The stack gives the keyboard back to the gear it was opened from, where Escape and
        // Enter mean nothing: the page takes it, as before Settings.
        QTimer::singleShot(0, self.data(), [self] {
            if (self && self->isVisible())
                self->focusPage();
        });
        QTimer::singleShot(kRefreshMs, self.data(), [self] {
            if (self)
                self->m_refresh = false;
        });
    };
    QCoro::connect(run(self, m_services.openSettings), this, [] {});
}

void ContentsScreen::checkChannelAutoPlay() {
    const QString value =
        m_services.storage
            ? m_services.storage->getCoreData(QLatin1String(storage_keys::kChannelAutoPlay))
            : QString();
    AppConstants::CHANNEL_AUTO_PLAY = value.isEmpty() || value == QLatin1String("1");
}

void ContentsScreen::changeFocus(int position) {
    if (position < 0)
        return;
    m_focusPosition = position;
    refreshAppBar();
    QWidget* target = m_targets[std::size_t(std::min(position, kSettingsPosition))];
    // Each move waits its own 50 ms; the last one wins.
    QPointer<QWidget> guarded(target);
    QTimer::singleShot(kit::DelayedFocus::kDelayMs, this, [guarded] {
        if (guarded && guarded->isVisible())
            guarded->setFocus(Qt::OtherFocusReason);
    });
}

void ContentsScreen::handleKey(const kit::KeyPress& key) {
    // The live full window's keys are its control bar's; the hidden app bar takes none of them.
    if (m_hideAppBar)
        return;
    // On an empty page Tab and Enter are its buttons'; Up goes to the app bar.
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* w = focused; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<PlaylistNoContentView*>(w)) {
            if (key.is(kit::hid::kUp))
                changeFocus(positionOf(m_contentType));
            return;
        }
    }
    if (key.is(kit::hid::kTab)) {
        changeFocus(nextPosition(kTabOrder, m_focusPosition, 1, true));
        return;
    }
    const bool inAppBar = focused && m_appBar->isAncestorOf(focused);
    const bool inSearch = m_search->lineEdit()->hasFocus();
    // Along the bar as it is drawn; the search box keeps its own Left and Right.
    if ((key.is(kit::hid::kLeft) || key.is(kit::hid::kRight)) && inAppBar && !inSearch &&
        m_focusPosition >= 0) {
        changeFocus(
            nextPosition(kRowOrder, m_focusPosition, key.is(kit::hid::kRight) ? 1 : -1, false));
        return;
    }
    // Down from the app bar, and Escape from the search box, go back into the page. Escape from
    // a tab or the back button leaves the hub, as Escape in the page does (the page's own
    // listener sees only the keys pressed inside it).
    if ((key.is(kit::hid::kDown) || (key.is(kit::hid::kEscape) && inSearch)) && inAppBar &&
        m_page) {
        focusPage();
        return;
    }
    if (key.is(kit::hid::kEscape)) {
        if (inAppBar)
            onBack();
        return;
    }
    if (!key.is(kit::hid::kEnter))
        return;
    switch (m_focusPosition) {
    case 0: onBack(); break;
    case 1: showPage(ContentsType::channel); break;
    case 2: showPage(ContentsType::movie); break;
    case 3: showPage(ContentsType::series); break;
    case kSettingsPosition: onSettings(); break;
    default: break;
    }
}

void ContentsScreen::focusPage() {
    if (!m_page)
        return;
    // The position becomes the page's own tab, so an Enter meant for the page re-shows the page
    // it is on.
    m_focusPosition = positionOf(m_contentType);
    refreshAppBar();
    if (m_channels)
        m_channels->focusLists();
    else if (auto* catalog = qobject_cast<ContentScreen*>(m_page.data()))
        catalog->focusLists();
    else
        m_page->setFocus(Qt::OtherFocusReason);
}

void ContentsScreen::onBack() {
    if (m_leaving)
        return;
    m_leaving = true;
    if (!m_openedFromSearch && m_services.bloc) {
        m_services.bloc->selectChannel(true, -1);
        m_services.bloc->clearSearch(false);
        m_services.bloc->clearSearch(true);
    }
    checkChannelAutoPlay();
    if (!leave())
        m_leaving = false;
}

void ContentsScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    setFocus(Qt::OtherFocusReason);
    // The tab of the page takes the focus before the page's own first-frame step moves it into
    // its lists (that step is queued and runs after this).
    if (m_focusPosition >= 0 && m_focusPosition <= 4)
        m_targets[std::size_t(m_focusPosition)]->setFocus(Qt::OtherFocusReason);
}

}  // namespace vexaro
