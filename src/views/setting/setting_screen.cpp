/*
 * Shows the settings as labelled tiles, three per row, and opens for the chosen tile its dialog, a
 * PIN check, the update, the contact page or the cache clearing. The marked tile in m_focusedIndex
 * is the state everything shares: arrow keys step it through verticalOrder or horizontalOrder,
 * pointer hover sets or clears it, and DelayedFocus later moves the keyboard focus onto it. The
 * tiles are rebuilt with other margins and font size whenever the full-screen test flips on a
 * resize. Clearing the cache asks yes or no, then watches the content bloc until it reports
 * CLEARED or FAILED, and only on CLEARED restores the language, turns autostart off and shows the
 * splash screen.
 */
#include "views/setting/setting_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_keys.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/overlay_host.h"
#include "shared/kit/route_stack.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "views/home_screen/home_screen.h"
#include "views/setting/widgets/lock_category_list_widget.h"
#include "views/setting/widgets/setting_choice_widgets.h"
#include "views/setting/widgets/setting_clear_widget.h"
#include "views/setting/widgets/setting_live_widget.h"
#include "views/setting/widgets/setting_lock_widget.h"
#include "views/setting/widgets/setting_player_widget.h"
#include "views/setting/widgets/setting_subtitle_widget.h"
#include "views/setting/widgets/setting_user_agent_widget.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexaro::views {

namespace {

const QColor kTileBorder(255, 255, 255, 77);  // white at 30 %

// The label key and icon file of one tile; its position in kTiles is the tile number used
// everywhere else.
struct TileInfo {
    MessageKey label;
    const char* icon;
};

// Position i is tile i, placed at grid row i / 3 and column i % 3. The numbers in onClick,
// openDialog, hiddenKind, clearedKind and the two key orders all refer to these positions, so
// reordering entries means changing those too.
const TileInfo kTiles[SettingScreen::kTileCount] = {
    {MessageKey::parent_control, "lock.png"},
    {MessageKey::live_setting, "icon_live.png"},
    {MessageKey::general_settings, "setting.svg"},
    {MessageKey::change_language, "change_language.png"},
    {MessageKey::built_in_player_settings, "setting.svg"},
    {MessageKey::subtitle_settings, "icon_subtitle.png"},
    {MessageKey::time_format, "timmer.png"},
    {MessageKey::automatic, "automatic.png"},
    {MessageKey::contact_us, "contact_us.png"},
    {MessageKey::hide_live_category, "hiding.png"},
    {MessageKey::hide_vod_category, "hiding.png"},
    {MessageKey::hide_series_category, "hiding.png"},
    {MessageKey::clear_history_channels, "delete_history.png"},
    {MessageKey::clear_history_movies, "delete_history.png"},
    {MessageKey::clear_history_series, "delete_history.png"},
    {MessageKey::update_now, "icon_download.png"},
    {MessageKey::clear_cache, "delete_history.png"},
};

// Tiles 9 and 10 map to channel and movie, and any other index to series; it is only called with
// 9, 10 or 11.
ContentsType hiddenKind(int tile) {
    return tile == 9    ? ContentsType::channel
           : tile == 10 ? ContentsType::movie
                        : ContentsType::series;
}

// Tiles 12 and 13 map to channel and movie, and any other index to series; it is only called with
// 12, 13 or 14.
ContentsType clearedKind(int tile) {
    return tile == 12   ? ContentsType::channel
           : tile == 13 ? ContentsType::movie
                        : ContentsType::series;
}

}  // namespace

// The tiles column by column: column 0 (0 to 15), then column 1 (1 to 16), then column 2 (2 to
// 14). Down at the foot of a column goes on to the top of the next, e.g. Down from 15 gives 1, Up
// from 1 gives 15.
const std::vector<int>& SettingScreen::verticalOrder() {
    static const std::vector<int> order = {0,  3,  6,  9, 12, 15, 1,  4, 7,
                                           10, 13, 16, 2, 5,  8,  11, 14};
    return order;
}

// Tiles in index order, which is reading order row by row, so Right from 2 at the end of the first
// row gives 3 at the start of the second.
const std::vector<int>& SettingScreen::horizontalOrder() {
    static const std::vector<int> order = [] {
        std::vector<int> o(kTileCount);
        for (int i = 0; i < kTileCount; ++i)
            o[std::size_t(i)] = i;
        return o;
    }();
    return order;
}

// Moves one place along `order` and stops at either end instead of wrapping; a tile not in the
// order is returned as it is. For example, Down from 14, the last entry of verticalOrder, stays at
// 14, and Up from 0 stays at 0.
int SettingScreen::step(const std::vector<int>& order, int tile, int direction) {
    const auto at = std::find(order.begin(), order.end(), tile);
    if (at == order.end())
        return tile;
    const auto pos = (at - order.begin()) + direction;
    return pos >= 0 && pos < std::ptrdiff_t(order.size()) ? order[std::size_t(pos)] : tile;
}

// An empty Services; the main constructor fills what it can.
SettingScreen::SettingScreen(QWidget* parent) : SettingScreen(Services{}, parent) {}

SettingScreen::SettingScreen(Services services, QWidget* parent)
    : kit::Screen(parent),
      m_services(std::move(services)),
      m_delayedFocus(new kit::DelayedFocus(this)) {
    ServiceRegistry& registry = ServiceRegistry::instance();
    // util always ends up set, from the repository instance; storage is taken from the registry
    // only when one is registered and otherwise stays null for every dialog built below.
    if (!m_services.util)
        m_services.util = UtilRepository::instance();
    if (!m_services.storage && registry.isRegistered<StorageRepository>())
        m_services.storage = &registry.get<StorageRepository>();

    // Holds the header and the grid and becomes the content of the background frame made below.
    m_padding = new QWidget();
    auto* column = new QVBoxLayout(m_padding);
    column->setSpacing(0);
    m_header = new HeaderView(QString(), 0, 0, 0, m_padding);
    connect(m_header, &HeaderView::back, this, &SettingScreen::goBack);
    column->addWidget(m_header);
    m_gridBox = new QWidget(m_padding);
    // 700 high where the window has room; at the smallest window the rows share what is left.
    m_gridBox->setMaximumHeight(700);
    m_gridBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Equal stretches around the grid's large factor keep the grid centred while it takes nearly
    // all the spare height up to its 700 limit.
    column->addStretch(1);
    column->addWidget(m_gridBox, 100);
    column->addStretch(1);
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setSpacing(5);

    auto* frame = new BackgroundWidget(m_padding, false, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // Must be known before buildTiles, which takes its margins and font size from it.
    m_isLarge = UtilRepository::isFullScreen(this);
    buildTiles();
    retranslate();
    setKeyHandler([this](const kit::KeyPress& press) { handleKeyboard(press); });
}

SettingScreen::~SettingScreen() {
    if (m_clearWatch)
        disconnect(m_clearWatch);
}

// Called at construction and whenever m_isLarge flips. The focused tile is read before any tile is
// deleted, so the focus can be handed to its replacement afterwards.
void SettingScreen::buildTiles() {
    const int hadFocus = focusedTile();
    const int margin = m_isLarge ? 30 : 10;
    m_padding->layout()->setContentsMargins(margin, margin, margin, margin);
    m_grid->setContentsMargins(50, m_isLarge ? 30 : 10, 50, m_isLarge ? 50 : 30);
    const TextStyle style =
        AppFonts::textDarkTheme().bodyLarge.withSize(m_isLarge ? 24 : 21).withWeight(700);
    for (int i = 0; i < kTileCount; ++i) {
        if (IconBtn* existing = m_tiles[std::size_t(i)]) {
            IconBtn::Params p = existing->params();
            // A tile already built at the current font size is kept as it is; a size change
            // replaces it, so a flip of m_isLarge rebuilds every tile.
            if (p.labelStyle.font().pixelSize() == style.font().pixelSize())
                continue;
            delete existing;
        }
        IconBtn::Params p;
        p.label = tileLabel(i);
        p.icon = QLatin1String(kTiles[i].icon);
        p.iconSize = 40;
        p.labelStyle = style;
        p.axis = Qt::Horizontal;
        // The mark survives a rebuild because the new tile is created already selected.
        p.selected = i == m_focusedIndex;
        p.padding = QMargins(15, 5, 10, 5);
        // A label too long for the tile's line (Greek at 1280 × 720) takes two lines.
        p.labelLines = 2;
        p.borderColor = kTileBorder;
        p.radius = 8;
        auto* button = new IconBtn(p, m_gridBox);
        button->setObjectName(QStringLiteral("settingTile%1").arg(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A hover change while the pointer still rests where it was at the last click is ignored,
        // since it comes from the screen changing under the pointer (a dialog opening or closing),
        // not from the pointer moving. Once the pointer has moved, hovers count again, and leaving
        // a tile clears the mark.
        connect(button, &TapButton::hoverChanged, this, [this, i](bool on) {
            if (m_pointerAtAction && QCursor::pos() == *m_pointerAtAction)
                return;
            m_pointerAtAction.reset();
            changeFocus(on ? i : -1);
        });
        connect(button, &QAbstractButton::clicked, this, [this, i] { onClick(i); });
        m_tiles[std::size_t(i)] = button;
        // For example, tile 16 goes to row 5, column 1.
        m_grid->addWidget(button, i / 3, i % 3);
    }
    // Equal stretches give every tile the same share of the grid: three columns and six rows hold
    // all the tiles.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, 1);
    for (int r = 0; r < 6; ++r)
        m_grid->setRowStretch(r, 1);
    // A new tile is shown only after this returns: it takes the keyboard of the one it replaces then.
    if (hadFocus >= 0)
        m_delayedFocus->focus(tile(hadFocus));
}

// Empty when no localizations are reachable from this widget or the index is out of range.
QString SettingScreen::tileLabel(int index) const {
    const AppLocalizations* l = AppLocalizations::of(this);
    return l && index >= 0 && index < kTileCount ? l->text(kTiles[index].label) : QString();
}

// Also run by the language dialog's callback, so the title and labels change as soon as a language
// is chosen.
void SettingScreen::retranslate() {
    const AppLocalizations* l = AppLocalizations::of(this);
    m_header->setTitle(l ? l->settings() : QString());
    for (int i = 0; i < kTileCount; ++i)
        if (IconBtn* t = m_tiles[std::size_t(i)])
            t->setLabel(tileLabel(i));
}

IconBtn* SettingScreen::tile(int index) const {
    // Null for any index out of range, including -1, so callers may pass m_focusedIndex without
    // checking it.
    return index >= 0 && index < kTileCount ? m_tiles[std::size_t(index)].data() : nullptr;
}

// The tile that holds the application's keyboard focus, itself or through a child; -1 when the
// focus is elsewhere or nowhere.
int SettingScreen::focusedTile() const {
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < kTileCount; ++i) {
        QWidget* t = m_tiles[std::size_t(i)];
        if (t && focus && (focus == t || t->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

void SettingScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    // Only the first show continues; the zero-delay timer runs after the pending layout, and the
    // QPointer skips it if the screen is gone by then.
    if (m_laidOut)
        return;
    m_laidOut = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self)
            self->afterFirstLayout();
    });
}

void SettingScreen::afterFirstLayout() {
    // Tile 0 wins over a hover the showing caused under a resting pointer, whose focus request
    // would otherwise land after this one.
    m_delayedFocus->cancel();
    // Marks tile 0 and clears the mark on every other tile before giving it the keyboard.
    m_focusedIndex = 0;
    for (int i = 0; i < kTileCount; ++i)
        if (IconBtn* t = m_tiles[std::size_t(i)])
            t->setSelected(i == 0);
    if (IconBtn* first = tile(0))
        first->setFocus(Qt::OtherFocusReason);
}

void SettingScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    const bool large = UtilRepository::isFullScreen(this);
    // Tiles are rebuilt only when the full-screen test changes its answer, not on every resize.
    if (large != m_isLarge) {
        m_isLarge = large;
        buildTiles();
    }
}

// ----- keyboard and focus ------------------------------------------------------------------

void SettingScreen::changeFocus(int index) {
    // An index out of range clears the mark. If the marked tile held the keyboard, the screen
    // takes it so that keys still reach handleKeyboard.
    if (index < 0 || index >= kTileCount) {
        if (IconBtn* marked = tile(m_focusedIndex); marked && marked->hasFocus())
            setFocus(Qt::OtherFocusReason);  // the screen keeps the keyboard
        index = -1;
    }
    m_focusedIndex = index;
    for (int i = 0; i < kTileCount; ++i)
        if (IconBtn* t = m_tiles[std::size_t(i)])
            t->setSelected(i == index);
    if (index < 0) {
        m_delayedFocus->cancel();
        return;
    }
    // A later move replaces this request and clearing the mark cancels it, so the tile that
    // takes the focus is the one current when the delay ends.
    m_delayedFocus->focus(tile(index));
}

int SettingScreen::keyTile() const {
    // The marked tile, whether the keys or the pointer marked it: the keyboard may be elsewhere
    // (the window's own buttons after a maximize click) or on a tile that was rebuilt.
    if (tile(m_focusedIndex))
        return m_focusedIndex;
    return focusedTile();
}

// Tab behaves like Right. Enter activates the tile, and keys other than these and Escape are
// ignored before any tile is looked up.
void SettingScreen::handleKeyboard(const kit::KeyPress& press) {
    using namespace kit::hid;
    if (press.is(kEscape)) {
        goBack();
        return;
    }
    const std::vector<int>* order = nullptr;
    int direction = 0;
    if (press.is(kDown) || press.is(kUp)) {
        order = &verticalOrder();
        direction = press.is(kDown) ? 1 : -1;
    } else if (press.is(kRight) || press.is(kLeft)) {
        order = &horizontalOrder();
        direction = press.is(kRight) ? 1 : -1;
    } else if (press.is(kTab)) {
        order = &horizontalOrder();
        direction = 1;
    } else if (!press.is(kEnter)) {
        return;
    }
    const int from = keyTile();
    if (from < 0) {
        changeFocus(0);  // nothing marked: the first key marks tile 0 and does nothing more
        return;
    }
    if (press.is(kEnter))
        onClick(from);
    else
        changeFocus(step(*order, from, direction));
}

void SettingScreen::goBack() { leave(); }

// ----- tiles -------------------------------------------------------------------------------

ContentBloc* SettingScreen::bloc() const {
    // The injected bloc first, otherwise the one the bloc locator finds; it may be null, and the
    // clear and hide dialogs receive whatever this returns.
    if (m_services.bloc)
        return m_services.bloc;
    BlocLocator* locator = BlocLocator::of(this);
    return locator ? locator->find<ContentBloc>() : nullptr;
}

void SettingScreen::onClick(int index) {
    if (index < 0 || index >= kTileCount)
        return;
    // Recorded for the hover filter in buildTiles: the dialog about to open must not clear the
    // mark under a still pointer.
    m_pointerAtAction = QCursor::pos();
    switch (index) {
    case 8: HomeRoutes::openContactUs(this); break;
    case 15:
        // An injected update callback takes precedence over the repository's own update.
        if (m_services.updateApp)
            m_services.updateApp();
        else if (m_services.util)
            m_services.util->updateApp(this);  // shows its own toasts and progress; not awaited
        break;
    case 9:
    case 10:
    case 11:
    case 16: {
        // Hiding can be undone, and clearing resets the PIN: both only after the PIN.
        if (!m_services.util)
            return;
        QPointer<SettingScreen> self(this);
        // The callback runs once the PIN is accepted; by then the screen may be gone, which the
        // QPointer checks.
        m_services.util->showLockAlert(this, [self, index] {
            if (!self)
                return;
            if (index == 16)
                self->clearCache();
            else
                self->openDialog(index);
        });
        break;
    }
    default: openDialog(index); break;
    }
}

// Returns without opening anything when no localizations are reachable. `options` is the common
// base that each case copies and adjusts; tile 0 and tile 5 build their own from scratch.
void SettingScreen::openDialog(int index) {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    AlertOptions options;
    options.contentPadding = QMargins(5, 0, 5, 15);
    options.ownKeys = true;
    switch (index) {
    case 0: {
        AlertOptions lock;
        lock.contentPadding = QMargins(30, 20, 30, 30);
        lock.showBorder = false;
        lock.titleStyle = AppFonts::textDarkTheme().headlineMedium.withColor(Qt::white);
        SettingLockWidget::Services s;
        s.util = m_services.util;
        s.storage = m_services.storage;
        UtilRepository::showAlertDialog(new SettingLockWidget(s), this, l->parent_control(), 550,
                                        550, lock);
        break;
    }
    case 1:
        UtilRepository::showAlertDialog(new SettingLiveWidget(m_services.storage), this,
                                        l->live_setting(), 650, 600, options);
        break;
    case 2: {
        AlertOptions general = options;
        general.ownKeys = false;  // a text field and a switch: the frame's own keys
        UtilRepository::showAlertDialog(new SettingUserAgentWidget(m_services.storage), this,
                                        l->user_agent(), 400, 600, general);
        break;
    }
    case 4: {
        AlertOptions player = options;
        player.contentPadding = QMargins(5, 5, 5, 5);
        UtilRepository::showAlertDialog(new SettingPlayerWidget(m_services.storage), this,
                                        l->built_in_player_settings(), 400, 600, player);
        break;
    }
    case 5: {
        AlertOptions subtitle;
        subtitle.contentPadding = QMargins(5, 5, 5, 5);  // no rows: the frame's own keys
        UtilRepository::showAlertDialog(new SettingSubtitleWidget(m_services.storage), this,
                                        l->subtitle_settings(), 600, 600, subtitle);
        break;
    }
    case 12:
    case 13:
    case 14: {
        AlertOptions clear = options;
        clear.contentPadding = QMargins(5, 5, 5, 10);
        const QString title = index == 12   ? l->clear_channel_header()
                              : index == 13 ? l->clear_movie_header()
                                            : l->clear_series_header();
        // The clear dialog is given the kind of content belonging to tile 12, 13 or 14 and the
        // content bloc.
        UtilRepository::showAlertDialog(new SettingClearWidget(clearedKind(index), bloc()), this,
                                        title, 600, 600, clear);
        break;
    }
    case 3: {
        QPointer<SettingScreen> self(this);
        auto* dialog = new SettingLanguageWidget(
            [self] {
                if (self)
                    self->retranslate();
            },
            m_services.storage);
        UtilRepository::showAlertDialog(dialog, this, l->change_language(), 600, 600, options);
        break;
    }
    case 6:
        UtilRepository::showAlertDialog(new SettingTimeWidget(m_services.storage), this,
                                        l->time_format(), 330, 600, options);
        break;
    case 7:
        UtilRepository::showAlertDialog(new SettingAutomaticWidget(m_services.storage), this,
                                        l->automatic(), 400, 600, options);
        break;
    case 9:
    case 10:
    case 11:
        UtilRepository::showAlertDialog(
            new LockCategoryListWidget(hiddenKind(index), bloc(), m_services.storage), this,
            l->select_categories_you_want_to_hide(), 530, 600, options);
        break;
    default: break;
    }
}

// Runs only after the PIN check in onClick. Nothing happens unless the yes/no dialog is answered
// yes and a content bloc is found.
void SettingScreen::clearCache() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    QPointer<SettingScreen> self(this);
    UtilRepository::showYesNoAlertDialog(
        this,
        [self] {
            if (!self)
                return;
            ContentBloc* content = self->bloc();
            if (!content)
                return;
            // Only this request's outcome leads to the splash screen: a history clearing also
            // ends in CLEARED, and must not restart anything.
            if (self->m_clearWatch)
                disconnect(self->m_clearWatch);
            // The connection has the screen as its context, so it ends with the screen. It waits
            // through intermediate states, and FAILED ends the watch without showing the splash
            // screen.
            self->m_clearWatch =
                connect(content, &BlocBase::stateChanged, self.data(), [self, content] {
                    const ContentProcessStatus status = content->state().status;
                    if (status != ContentProcessStatus::CLEARED &&
                        status != ContentProcessStatus::FAILED)
                        return;
                    // The watch disconnects itself on the first CLEARED or FAILED, so a later
                    // CLEARED from a history clearing does nothing here.
                    disconnect(self->m_clearWatch);
                    if (status == ContentProcessStatus::CLEARED)
                        self->finishClearCache();
                });
            content->clearLocalContent(BlocLocator::of(self.data()), ContentsType::none, {});
        },
        l->clear_cache_descr(), l->clear_cache(), 320);
}

// Runs only after the bloc reported CLEARED for this screen's request.
void SettingScreen::finishClearCache() {
    // The language in use is kept: the emptied store would otherwise start in another one.
    if (m_services.storage)
        m_services.storage->saveCoreData(QLatin1String(storage_keys::kLanguageCode),
                                         AppConstants::LANGUAGE_CODE);
    // Every setting goes back to its default, starting at log-in (off) with them.
    // An entry that cannot be removed stays as the user's own; nothing here can do more about it.
    (void)Autostart::setEnabled(false, QString());
    // An injected splash callback takes precedence over the application-wide hook.
    if (m_services.showSplash)
        m_services.showSplash();
    else
        UiHooks::instance().showSplash();
}

}  // namespace vexaro::views
