/*
 * Shows the device's playlists as a grid of tiles beside a scrolling information pane, and handles
 * connecting to, editing and deleting them. One index, m_focused, drives the selection: selectItem
 * makes the model, the grid's current row and the delayed keyboard focus all follow it. Index
 * playlistCount() is the add tile. Enter or a click on a playlist tile opens a three-button
 * overlay menu, and on the add tile opens the editor. Connect and delete are coroutines that keep
 * a QPointer to the screen across their waits, and m_loading blocks all input while a connect
 * waits. Services left empty are filled in the constructor, or on the first delete.
 */
#include "views/playlist/playlist_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/playlist/playlist_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/env_config.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/inputs.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/small_views.h"
#include "views/playlist/edit_playlist_screen.h"
#include "views/playlist/playlist_item.h"
#include "views/playlist/playlist_logic.h"
#include "views/widgets/app_version/app_version.h"
#include "views/widgets/contact_us/open_link.h"
#include "views/widgets/list/list_elements.h"
#include "views/widgets/qr_code/qr_code.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace vexaro {

using namespace std::chrono_literals;

namespace {

// Colours in QRgb form with alpha in the top byte. kAmber is the same colour as the #FFC107
// written into the management link's style sheet, so changing one means changing the other.
constexpr QRgb kAccent = 0xFF7000E1;
constexpr QRgb kAmber = 0xFFFFC107;

// The information pane's frame: the white 2-px line along its left edge.
class InfoFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints only the 2-pixel strip and leaves the rest unfilled, so the screen's background shows
    // through; infoView turns auto-fill off for this to work.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, 2, height()), Qt::white);
    }
};

// Plain text format means any markup in a translated string is shown literally. Word wrap lets
// long translations take several lines instead of widening the pane.
QLabel* textLabel(const TextStyle& style, QWidget* parent, Qt::Alignment align = Qt::AlignCenter) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align);
    label->setWordWrap(true);
    style.applyTo(*label);
    return label;
}

// The web site's root: the scheme and host (with port) the management page lives on.
QString siteRoot() {
    // MANAGEMENT_URL is used first, and the environment's MANAGEMENT_BASE_URL only when the first
    // is invalid or has no host. When neither has a host the result is empty, and the link button
    // in infoView shows no text. Path, query, fragment and user info are stripped, leaving scheme,
    // host and port.
    QUrl url(AppConstants::MANAGEMENT_URL);
    if (!url.isValid() || url.host().isEmpty())
        url = QUrl(EnvConfig::instance().value(QStringLiteral("MANAGEMENT_BASE_URL")));
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

}  // namespace

// These toasts are shown exactly as written and are not localized, unlike the texts taken from
// AppLocalizations.
const QString PlaylistScreen::kDisabledEditToast = QStringLiteral("Disabled to edit playlist");
const QString PlaylistScreen::kDeletedToast = QStringLiteral("Success to delete playlist");
const QString PlaylistScreen::kDeleteFailedToast = QStringLiteral("Failed to delete playlist");

// The order of steps matters. m_focus must exist before any selectItem, and playlistView creates
// m_model and m_grid, which rebuildGrid and retranslate use. The info pane is first built with
// m_large false, at its small sizes, until resizeEvent sees full screen.
PlaylistScreen::PlaylistScreen(PlaylistScreenServices services, QWidget* parent)
    : kit::Screen(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("playlistScreen"));
    m_focus = new kit::DelayedFocus(this);
    setKeyHandler([this](const kit::KeyPress& key) { handleKeyboard(key); });

    m_panes = new QWidget();
    auto* panes = new QHBoxLayout(m_panes);
    panes->setContentsMargins(20, 10, 0, 0);
    panes->setSpacing(0);
    panes->addWidget(playlistView(), 5);
    m_info = infoView();
    panes->addWidget(m_info, 2);
    auto* frame = new BackgroundWidget(m_panes, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // The spinner is a child of the screen but not in its layout; resizeEvent and setLoading give
    // it the screen's full rect by hand.
    m_spinner = new LoadingWidget(80, this);
    m_spinner->hide();

    // The default factory copies makeHolders at this point, so later changes to
    // m_services.makeHolders do not reach the editors it builds.
    if (!m_services.makeEditor)
        m_services.makeEditor = [makeHolders = m_services.makeHolders](PlayListModelPtr playlist) {
            EditPlaylistServices services;
            services.makeHolders = makeHolders;
            return new EditPlaylistScreen(std::move(playlist), std::move(services));
        };
    // The bloc is looked up only when none was injected. Without one, the grid stays empty and
    // connect only leaves the screen.
    if (!m_services.bloc)
        if (BlocLocator* locator = BlocLocator::defaultLocator())
            m_services.bloc = locator->find<PlayListBloc>();
    if (m_services.bloc) {
        // Every state change rebuilds the whole grid model. The explicit call after it fills the
        // grid from the state already present.
        m_services.bloc->listen(this, [this](const PlayListState&) { rebuildGrid(); });
        rebuildGrid();
    }
    retranslate();
}

PlaylistScreen::~PlaylistScreen() = default;

// Valid at any time after construction, because playlistView always creates m_model.
const QList<PlayListModelPtr>& PlaylistScreen::playlists() const { return m_model->playlists(); }

kit::Overlay* PlaylistScreen::menu() const { return m_menu.data(); }

// Empty both when there is no bloc and when no playlist is selected.
QString PlaylistScreen::selectedId() const {
    return m_services.bloc ? m_services.bloc->state().selectedPlaylistId.value_or(QString())
                           : QString();
}

// Null for -1 (nothing focused) and for the add tile, whose index equals playlistCount().
PlayListModelPtr PlaylistScreen::focusedPlaylist() const {
    return m_focused >= 0 && m_focused < m_model->playlistCount() ? m_model->playlists()[m_focused]
                                                                  : nullptr;
}

// ----- panes -----------------------------------------------------------------------------

QWidget* PlaylistScreen::playlistView() {
    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* pane = new QWidget();
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 20, 0);
    column->setSpacing(0);
    m_header = new HeaderView(QString(), 20, 0, 0, pane);
    connect(m_header, &HeaderView::back, this, [this] { leave(); });
    column->addWidget(m_header);

    m_model = new PlaylistGridModel(this);
    m_grid = new kit::LazyListView(pane, kit::LazyListView::Shape::Grid);
    m_grid->setObjectName(QStringLiteral("playlistGrid"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new PlaylistItemDelegate(m_grid));
    m_grid->setContentsMargins(5, 5, 5, 5);
    UtilRepository::setScrollBehavior(m_grid);
    // Watching the viewport catches width changes the screen's own resize does not, such as a
    // scroll bar appearing, so the cells are resized in those cases too.
    m_grid->viewport()->installEventFilter(this);
    // Hovering moves the keyboard focus, but only onto a real row other than the focused one, and
    // never while a connect is loading.
    connect(m_grid, &kit::LazyListView::rowHovered, this, [this](int row) {
        if (row >= 0 && row != m_focused && !m_loading)
            selectItem(row);
    });
    // The task returned by onClick is dropped; the coroutine carries on by itself through its
    // waits.
    connect(m_grid, &kit::LazyListView::rowActivated, this, [this](int row) { onClick(row); });
    column->addWidget(m_grid, 1);

    column->addSpacing(30);
    m_noticeTitle = textLabel(theme.titleLarge, pane);
    column->addWidget(m_noticeTitle);
    column->addSpacing(10);
    m_noticeBody = textLabel(theme.bodyMedium.withHeight(1.5), pane);
    column->addWidget(m_noticeBody);
    column->addSpacing(10);
    m_version = new AppVersionWidget(QString(), pane);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    return pane;
}

// Called again whenever the full-screen state flips, and builds a fresh widget each time. When
// m_large is set it uses 25-px gaps, a 100-px top margin and a 180-px QR code; otherwise 15, 50
// and 150. Its labels stay empty until retranslate fills them.
QWidget* PlaylistScreen::infoView() {
    const TextTheme& theme = AppFonts::textDarkTheme();
    const QColor amber = QColor::fromRgba(kAmber);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("playlistInfo"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The pane shows the screen's background through it.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#playlistInfo { background: transparent; border: none; }"
                       "QScrollArea#playlistInfo > QWidget#qt_scrollarea_viewport"
                       " { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumHeight(800);

    auto* content = new InfoFrame();
    content->setAutoFillBackground(false);
    // Points into the pane currently shown; it moves to the new content when resizeEvent rebuilds
    // the pane.
    m_infoContent = content;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    const int gap = m_large ? 25 : 15;
    column->setContentsMargins(30, m_large ? 100 : 50, 30, 20);

    auto* qr = new QRCodeView(m_large ? 180 : 150, content);
    qr->setMinimumSize(m_large ? 180 : 150, m_large ? 180 : 150);
    column->addWidget(qr, 0, Qt::AlignHCenter);
    column->addSpacing(gap);
    m_scanCode = textLabel(theme.titleMedium.withSize(18).withColor(amber), content);
    column->addWidget(m_scanCode);
    column->addSpacing(gap);

    auto* site = new QPushButton(siteRoot(), content);
    site->setObjectName(QStringLiteral("managementLink"));
    site->setFlat(true);
    site->setCursor(Qt::PointingHandCursor);
    theme.titleMedium.withSize(18).withColor(amber).applyTo(*site);
    site->setStyleSheet(
        QStringLiteral("QPushButton { color: #FFC107; border: none; padding: 4px 10px; }"));
    connect(site, &QPushButton::clicked, this,
            [] { openLink(QUrl::fromEncoded(AppConstants::MANAGEMENT_URL.toUtf8())); });
    column->addWidget(site, 0, Qt::AlignHCenter);

    m_toAddManage = textLabel(theme.titleMedium.withSize(17), content);
    column->addWidget(m_toAddManage);
    column->addSpacing(30);

    m_macLabel = textLabel(theme.titleMedium.withSize(20), content);
    column->addWidget(m_macLabel);
    auto* mac = new CopyTextWidget(AppConstants::MAC_ADDRESS, QStringLiteral("Copied MAC address"),
                                   30, theme.titleMedium.withSize(20).withColor(amber), content);
    mac->setObjectName(QStringLiteral("playlistMac"));
    column->addWidget(mac);
    column->addSpacing(10);
    m_keyLabel = textLabel(theme.titleMedium.withSize(20), content);
    column->addWidget(m_keyLabel);
    auto* key = new CopyTextWidget(AppConstants::DEVICE_KEY, QStringLiteral("Copied Device Key"),
                                   35, theme.titleMedium.withSize(20).withColor(amber), content);
    key->setObjectName(QStringLiteral("playlistDeviceKey"));
    column->addWidget(key);
    column->addStretch(1);
    scroll->setWidget(content);
    // setWidget turns the fill on; the pane shows the screen's background.
    content->setAutoFillBackground(false);
    return scroll;
}

void PlaylistScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    // Sets every text built in playlistView and infoView, so it must run again after the info pane
    // is rebuilt. The model takes its three tile texts in this order: protected, connected, add
    // playlist.
    m_header->setTitle(l->change_playlist());
    m_noticeTitle->setText(l->notification_title());
    m_noticeBody->setText(l->notification_body());
    m_version->setLabel(l->version());
    m_scanCode->setText(l->scan_code());
    m_toAddManage->setText(l->to_add_manage());
    m_macLabel->setText(l->mac_address());
    m_keyLabel->setText(l->device_key());
    m_model->setTexts({l->protected_(), l->connected(), l->add_playlist()});
}

// The focus index is kept across rebuilds, so a state change does not reset the selection. The
// grid's current row is capped at playlistCount(), the add tile's index. For example, focus 4 with
// 3 playlists left marks row 3.
void PlaylistScreen::rebuildGrid() {
    if (!m_services.bloc)
        return;
    const PlayListState& state = m_services.bloc->state();
    m_model->setPlaylists(state.playlists.value_or(QList<PlayListModelPtr>{}), selectedId());
    m_model->setFocusedRow(m_focused);
    if (m_focused >= 0)
        m_grid->setCurrentRow(std::min(m_focused, m_model->playlistCount()));
}

// Skips while the grid has no usable wrap width yet, before its first layout. Each cell is one
// third of the width and one tile plus a gap high. setItemSize runs only on a real change, so an
// unchanged size triggers no relayout.
void PlaylistScreen::layoutGrid() {
    if (m_grid->wrapWidth() <= 1)
        return;
    const QSize cell(m_grid->columnWidth(playlist::kColumns),
                     PlaylistItemDelegate::kTileHeight + PlaylistItemDelegate::kGap);
    if (cell != m_grid->itemSize())
        m_grid->setItemSize(cell);
}

void PlaylistScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    m_spinner->setGeometry(rect());
    layoutGrid();
    // The large or small state flips only while the screen is visible. A hidden screen keeps its
    // old value and picks up the change at a later resize.
    const bool large = UtilRepository::isFullScreen(this);
    if (large != m_large && isVisible()) {
        m_large = large;
        // The pane's sizes follow the layout; its texts come back from retranslate().
        auto* panes = static_cast<QHBoxLayout*>(m_panes->layout());
        // replaceWidget keeps the layout slot, and with it the 2-part stretch. deleteLater defers
        // freeing the old pane until control returns to the event loop.
        QWidget* old = m_info;
        m_info = infoView();
        panes->replaceWidget(old, m_info);
        old->deleteLater();
        retranslate();
    }
}

// Only observes events and passes every event on; it never swallows one.
bool PlaylistScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    return kit::Screen::eventFilter(watched, event);
}

void PlaylistScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    layoutGrid();
    // m_shown makes the first-tile selection happen only on the first show. Later shows keep
    // whatever was focused.
    if (m_shown)
        return;
    m_shown = true;
    // The grid opens with its first tile marked: Enter acts on it, the first arrow moves from it.
    if (m_focused < 0)
        selectItem(0);
}

// ----- selection and keys -----------------------------------------------------------------

void PlaylistScreen::selectItem(int index) {
    // No range check here; every caller passes an index within [0, playlistCount()].
    m_focused = index;
    m_model->setFocusedRow(index);
    m_grid->setCurrentRow(index);
    m_grid->scrollToRow(index);
    m_focus->focus(m_grid);
}

void PlaylistScreen::handleKeyboard(const kit::KeyPress& key) {
    // While a connect waits the screen takes no input.
    if (m_loading)
        return;
    // Escape leaves even when nothing is focused. Enter does nothing until some tile is focused.
    if (key.is(kit::hid::kEscape)) {
        leave();
        return;
    }
    if (key.is(kit::hid::kEnter)) {
        if (m_focused >= 0)
            onClick();
        return;
    }
    // moveFocus returns the same index for keys it does not handle and for moves off the grid, so
    // only real moves reach selectItem. For example, focus 1 with 4 playlists and Down gives 4,
    // the add tile.
    const int next = playlist::moveFocus(m_focused, m_model->playlistCount(), key.usage);
    if (next != m_focused)
        selectItem(next);
}

// Without an index the press acts on m_focused. With a different index the tile is selected first,
// and the wait of kDelayMs lets the focus show before the menu opens. After the wait the screen
// may be gone or a connect may have started, so both are checked again.
QCoro::Task<> PlaylistScreen::onClick(std::optional<int> index) {
    if (m_loading)
        co_return;
    QPointer<PlaylistScreen> self(this);
    if (index && *index != m_focused) {
        selectItem(*index);
        co_await QCoro::sleepFor(std::chrono::milliseconds(kit::DelayedFocus::kDelayMs));
        if (!self || m_loading)
            co_return;
    }
    if (m_focused < 0)
        co_return;
    // Rows below playlistCount() are playlists and get the menu; the remaining index is the add
    // tile and opens the editor with a null playlist.
    if (m_focused < m_model->playlistCount())
        selectAction();
    else
        goToEdit();
}

void PlaylistScreen::selectAction() {
    const AppLocalizations* l = AppLocalizations::of(this);
    // Opens one menu at a time: while m_menu still points to a live overlay, another press does
    // nothing.
    if (!l || m_menu)
        return;
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("playlistMenu"));
    box->setFixedSize(300, 300);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(25, 0, 25, 0);
    column->setSpacing(0);
    column->addStretch(1);
    // Captures box and column by reference; it is only called while this function runs.
    auto button = [&](const QString& text, const char* name) {
        NormalBtn::Params p;
        p.text = text;
        p.width = 250;
        p.height = 40;
        p.radius = 4;
        p.color = QColor::fromRgba(kAccent);
        auto* b = new NormalBtn(p, box);
        b->setObjectName(QString::fromLatin1(name));
        column->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    NormalBtn* connectButton = button(l->connect(), "connectButton");
    column->addSpacing(20);
    NormalBtn* edit = button(l->edit(), "editButton");
    column->addSpacing(20);
    NormalBtn* remove = button(l->delete_(), "deleteButton");
    column->addStretch(1);

    kit::OverlayOptions options;
    options.barrier = QColor::fromRgba(kit::kBarrierColor);
    // m_menu is a QPointer, so it clears once the overlay is destroyed, and the next selectAction
    // can open a menu again.
    m_menu = UtilRepository::overlayHost(this)->present(box, options);
    QPointer<PlaylistScreen> self(this);
    // Each button's action first checks that the screen still exists, then finishes the menu, then
    // runs on the screen. The menu is therefore gone before an alert, toast or editor appears.
    auto closeThen = [self](std::function<void(PlaylistScreen*)> action) {
        return [self, action = std::move(action)] {
            if (!self)
                return;
            if (self->m_menu)
                self->m_menu->finish();
            action(self.data());
        };
    };
    connect(connectButton, &QAbstractButton::clicked, this, closeThen([](PlaylistScreen* s) {
                const PlayListModelPtr playlist = s->focusedPlaylist();
                // isCurrent is true when the chosen playlist is already the selected one;
                // changePlaylist then just leaves, without the spinner or a new select.
                if (playlist)
                    s->changePlaylist(playlist->id == s->selectedId(), playlist->id);
            }));
    connect(edit, &QAbstractButton::clicked, this,
            closeThen([](PlaylistScreen* s) { s->goToEdit(); }));
    connect(remove, &QAbstractButton::clicked, this,
            closeThen([](PlaylistScreen* s) { s->showDeleteAlert(); }));
}

// ----- connect, edit, delete --------------------------------------------------------------

void PlaylistScreen::setLoading(bool loading) {
    m_loading = loading;
    m_spinner->setGeometry(rect());
    m_spinner->setVisible(loading);
    if (loading)
        m_spinner->raise();
}

// For another playlist, shows the spinner, asks the bloc to select it, and waits connectWait (10 s
// by default) before hiding the spinner and leaving. Without a bloc it only leaves. The QPointer
// check after the wait covers the screen being deleted meanwhile.
QCoro::Task<> PlaylistScreen::changePlaylist(bool isCurrent, QString playlistId) {
    if (m_loading)
        co_return;
    QPointer<PlaylistScreen> self(this);
    if (!isCurrent && m_services.bloc) {
        setLoading(true);
        m_services.bloc->selectPlayList(BlocLocator::of(this), playlistId, false);
        co_await QCoro::sleepFor(m_services.connectWait);
        if (!self)
            co_return;
        setLoading(false);
    }
    // Only while it is still the top route: a screen pushed meanwhile is never popped.
    leave();
}

// Demo and protected playlists only show a toast. The demo toast also needs localizations, while
// the protected one does not. A null playlist, from the add tile, goes straight to the editor.
void PlaylistScreen::goToEdit() {
    const PlayListModelPtr playlist = focusedPlaylist();
    if (playlist) {
        if (playlist->isDemo) {
            if (const AppLocalizations* l = AppLocalizations::of(this))
                UtilRepository::showToast(this, l->cant_edit_demo());
            return;
        }
        if (playlist->isProtect) {
            UtilRepository::showToast(this, kDisabledEditToast);
            return;
        }
    }
    // The push guard's canNavigate decides whether another editor may be pushed, so repeated
    // presses do not stack editors. The factory is copied so the push lambda does not depend on
    // m_services.
    if (!m_services.makeEditor || !m_editorAllowed.canNavigate())
        return;
    auto build = m_services.makeEditor;
    m_editorAllowed.push(this, [build, playlist] { return build(playlist); });
}

// The Yes callback checks the screen still exists. deleteFocused reads the focused playlist when
// the user confirms, not when the alert opened.
void PlaylistScreen::showDeleteAlert() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    QPointer<PlaylistScreen> self(this);
    UtilRepository::showYesNoAlertDialog(
        this,
        [self] {
            if (self)
                self->deleteFocused();
        },
        l->delete_playlist_desc(), l->delete_playlist(), 250);
}

// Demo playlists are refused with a toast. A missing delete service is built once and then reused.
// The holders are made from the window's locator, and the lambda keeps a raw pointer that
// m_holders owns for the screen's lifetime. When makeHolders, a locator or a registered
// PlaylistRepository is missing, the function returns without telling the user.
QCoro::Task<> PlaylistScreen::deleteFocused() {
    const PlayListModelPtr playlist = focusedPlaylist();
    if (!playlist)
        co_return;
    if (playlist->isDemo) {
        if (const AppLocalizations* l = AppLocalizations::of(this))
            UtilRepository::showToast(this, l->cant_delete_demo());
        co_return;
    }
    if (!m_services.deletePlaylist) {
        if (!m_holders && m_services.makeHolders)
            if (BlocLocator* locator = BlocLocator::of(this))
                m_holders = m_services.makeHolders(*locator);
        PlaylistHolders* holders = m_holders.get();
        if (holders && ServiceRegistry::instance().isRegistered<PlaylistRepository>())
            m_services.deletePlaylist = [holders](QString id) -> QCoro::Task<bool> {
                co_return co_await ServiceRegistry::instance()
                    .get<PlaylistRepository>()
                    .deletePlaylist(holders, id);
            };
        if (!m_services.deletePlaylist)
            co_return;
    }
    QPointer<PlaylistScreen> self(this);
    // The progress overlay is held through a QPointer because it may already be gone when the
    // portal call returns.
    QPointer<kit::Overlay> progress = UtilRepository::showProgressing(this);
    const bool deleted = co_await m_services.deletePlaylist(playlist->id);
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    // The toast shows the outcome of the portal call. After a 50 ms pause, if the bloc's state
    // holds no playlists, the splash is shown: through the injected hook when given, otherwise the
    // shell's.
    UtilRepository::showToast(this, deleted ? kDeletedToast : kDeleteFailedToast);
    co_await QCoro::sleepFor(50ms);
    if (!self || !m_services.bloc)
        co_return;
    if (m_services.bloc->state().playlists.value_or(QList<PlayListModelPtr>{}).isEmpty()) {
        if (m_services.showSplash)
            m_services.showSplash();
        else
            UiHooks::instance().showSplash();
    }
}

}  // namespace vexaro
