/*
 * Builds and drives the home menu: thirteen tiles (a top row with the logo, the clock and three
 * icon tiles; a grid of six large and four small tiles) and a footer with the current playlist,
 * its expiry and the version. The constructor lays out the fixed frame. buildTiles then creates
 * the tiles, and wireTile records each one in m_tiles by index and hooks it to hover and click;
 * buildTiles runs again whenever a resize flips the full-screen state. Keys pass through
 * handleKeyboard, which moves m_selectedIndex along fixed chains via nextTile and changeFocus,
 * while clicks and Enter reach onClick, which dispatches to registered route builders, dialogs or
 * the injected Actions. The footer follows the playlist and user holders that watchHolders
 * connects on construction and on each show.
 */
#include "views/home_screen/home_screen.h"

#include "blocs/bloc/bloc_locator.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/content/content_repository.h"
#include "repositories/playlist/provider_login.h"
#include "repositories/util/util_repository.h"
#include "shared/config/process_exit.h"
#include "shared/config/service_registry.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/overlay_host.h"
#include "shared/theme/texts.h"
#include "shared/utils/app_constants.h"
#include "shared/utils/bidi.h"
#include "shared/utils/screen_hooks.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/icon_btn.h"
#include "shared/widgets/small_views.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QTimeZone>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vexaro::views {

namespace {

using Chain = std::vector<int>;

// Searched in this order; the first chain in which the tile has a neighbour in the wanted
// direction decides.
const std::vector<Chain>& verticalChains() {
    // Example: Down from tile 6 skips the first three chains, finds 6 in {10, 6, 7, 8, 9} and
    // gives 7; Up from 6 gives 10 from that same chain; Down from 0 gives 3.
    static const std::vector<Chain> chains = {
        {0, 3}, {1, 4}, {2, 5}, {10, 6, 7, 8, 9}, {11, 6, 7, 8, 9}, {12, 6, 7, 8, 9},
    };
    return chains;
}

// Example: Right from 2 gives 6 through the first chain; Left from 7 gives 2 through the second;
// Left from 9 gives 5; Right from 6 finds 6 only at a chain's end and yields -1.
const std::vector<Chain>& horizontalChains() {
    static const std::vector<Chain> chains = {
        {0, 1, 2, 6}, {0, 1, 2, 7}, {3, 4, 5, 8}, {3, 4, 5, 9}, {10, 11, 12},
    };
    return chains;
}

const QColor kTileBorder(255, 255, 255, 77);  // white at 30 %

struct TileInfo {
    const char* icon;
};

// Indexed by HomeTile, so the entries must stay in the enum's order.
constexpr TileInfo kTileInfo[kTileCount] = {
    {"icon_live.png"},      {"icon_movie.png"},     {"icon_series.png"},   {"icon_catch_up.png"},
    {"icon_playlists.png"}, {"icon_favorites.png"}, {"icon_account.png"},  {"icon_setting.png"},
    {"icon_search.png"},    {"contact_us.png"},     {"icon_download.png"}, {"icon_reload.png"},
    {"icon_turnoff.png"},
};

// The label is owned by `parent` and carries the given text style before any text is set.
QLabel* styledLabel(const TextStyle& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    style.applyTo(*label);
    return label;
}

}  // namespace

// One builder slot per tile, empty until a screen assigns it. A tile outside 0..12 is clamped to
// the nearest end, so -1 reads slot 0 and 20 reads slot 12.
std::function<kit::Screen*()>& HomeRoutes::screen(int tile) {
    static std::array<std::function<kit::Screen*()>, kTileCount> builders;
    return builders[std::size_t(std::clamp(tile, 0, int(kTileCount) - 1))];
}

// A single slot; openContactUs does nothing while it is empty.
std::function<QWidget*()>& HomeRoutes::contactUs() {
    static std::function<QWidget*()> builder;
    return builder;
}

// Down and Right step forward along a chain, Up and Left step back. A chain where the tile sits at
// the end in the wanted direction does not stop the search; the next chain holding the tile is
// tried.
int HomeScreen::nextTile(int tile, Direction direction) {
    const bool vertical = direction == Direction::down || direction == Direction::up;
    const bool forward = direction == Direction::down || direction == Direction::right;
    for (const Chain& chain : vertical ? verticalChains() : horizontalChains()) {
        const auto at = std::find(chain.begin(), chain.end(), tile);
        if (at == chain.end())
            continue;
        if (forward && at + 1 != chain.end())
            return *(at + 1);
        if (!forward && at != chain.begin())
            return *(at - 1);
    }
    // No chain offers a neighbour; handleKeyboard then keeps the current tile.
    return -1;
}

// Example: "abc" fails toLongLong and gives `unknown`; "0" gives the local date of the epoch.
QString HomeScreen::expiryText(const QString& expireAt, const AppLocalizations& l) {
    if (expireAt.isEmpty())
        return l.unlimited();
    bool ok = false;
    const qint64 seconds = expireAt.toLongLong(&ok);
    if (!ok)
        return l.unknown();
    // The seconds are read as UTC and converted to local time before formatting, so the same value
    // can show a different date on machines in different time zones.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd"));
}

// The footer labels and m_top's layout must exist before buildTiles and retranslate run, and
// m_isLarge must be set first because every tile size depends on it.
HomeScreen::HomeScreen(QWidget* parent)
    : kit::Screen(parent), m_delayedFocus(new kit::DelayedFocus(this)) {
    auto* content = new QWidget();
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(30, 10, 30, 10);
    m_column->setSpacing(10);

    // Top row: logo, the large clock between two flexible gaps, the three icon tiles.
    m_top = new QWidget(content);
    // Left empty here: buildTiles clears it and fills it on each build.
    auto* top = new QHBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_top);

    m_grid = new QWidget(content);
    // Stretch 1 gives the grid all the height the top row and footer leave.
    m_column->addWidget(m_grid, 1);

    // Footer: the playlist lines at the left, the version at the right.
    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* footer = new QHBoxLayout();
    m_playlistLabel = styledLabel(theme.bodyLarge.withSize(18), content);
    m_playlistLabel->setObjectName(QStringLiteral("footerPlaylist"));
    m_expiryLabel = styledLabel(theme.bodyLarge.withSize(18), content);
    m_expiryLabel->setObjectName(QStringLiteral("footerExpiry"));
    m_versionLabel = styledLabel(theme.bodyLarge.withSize(15), content);
    m_versionLabel->setObjectName(QStringLiteral("footerVersion"));
    footer->addWidget(m_playlistLabel);
    footer->addSpacing(30);
    footer->addWidget(m_expiryLabel);
    footer->addStretch(1);
    footer->addWidget(m_versionLabel);
    m_column->addLayout(footer);

    auto* frame = new BackgroundWidget(content, true, true, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // The size class of the first build; resizeEvent compares new sizes against it.
    m_isLarge = UtilRepository::isFullScreen(this);
    buildTiles();

    watchHolders();
    retranslate();

    // Every key the screen receives goes to handleKeyboard.
    setKeyHandler([this](const kit::KeyPress& press) { handleKeyboard(press); });
}

HomeScreen::~HomeScreen() = default;

// Empty for the three icon-only tiles (update, reload, exit) and while no localizations are found
// for the widget.
QString HomeScreen::tileLabel(int index) const {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return QString();
    switch (index) {
    case kTileLiveTv: return l->live_tv();
    case kTileMovies: return l->movies();
    case kTileSeries: return l->series();
    case kTileCatchUp: return l->catch_up();
    case kTilePlaylists: return l->playlists();
    case kTileFavorites: return l->favorites();
    case kTileAccount: return l->user_account();
    case kTileSettings: return l->settings();
    case kTileSearch: return l->search();
    case kTileContact: return l->contact_us();
    default: return QString();
    }
}

void HomeScreen::buildTiles() {
    // The sizes depend on the layout, which changes only with the window: build afresh then.
    const int hadFocus = focusedTile();
    // Deletes the logo, the clock and the three icon tiles; their QPointer entries in m_tiles then
    // read null.
    qDeleteAll(m_top->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // The old grid layout goes first so a new QGridLayout can be installed on m_grid; deleting it
    // also frees the nested pair layouts.
    delete m_grid->layout();
    qDeleteAll(m_grid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));

    auto* top = static_cast<QHBoxLayout*>(m_top->layout());
    // Drops the leftover stretches and the items whose widgets were just deleted.
    while (top->count() > 0)
        delete top->takeAt(0);
    m_logo = new LogoWidget(std::nullopt, m_isLarge ? 100 : 60, false, m_top);
    m_clock = new TimeCounter(true, m_top);
    top->addWidget(m_logo, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(m_clock, 0, Qt::AlignCenter);
    top->addStretch(1);
    // The update tile's dot is decided at build time; updateNotiDot refreshes it later.
    top->addWidget(
        iconButton(kTileUpdate, QLatin1String(kTileInfo[kTileUpdate].icon), updateMarked()));
    top->addWidget(iconButton(kTileReload, QLatin1String(kTileInfo[kTileReload].icon)));
    top->addWidget(iconButton(kTileExit, QLatin1String(kTileInfo[kTileExit].icon)));

    // Two rows of four equal columns; the fourth column holds two small tiles each.
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The three large tiles of each row, left to right.
    const int rows[2][3] = {{kTileLiveTv, kTileMovies, kTileSeries},
                            {kTileCatchUp, kTilePlaylists, kTileFavorites}};
    const int small[2][2] = {{kTileAccount, kTileSettings}, {kTileSearch, kTileContact}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int index = rows[r][c];
            grid->addWidget(
                largeButton(index, tileLabel(index), QLatin1String(kTileInfo[index].icon)), r, c);
        }
        auto* pair = new QVBoxLayout();
        pair->setSpacing(0);
        for (int index : small[r])
            pair->addWidget(
                smallButton(index, tileLabel(index), QLatin1String(kTileInfo[index].icon)), 1);
        // Column 3 of each row holds the vertical pair of small tiles.
        grid->addLayout(pair, r, 3);
    }
    // Equal stretch keeps all four columns and both rows the same size whatever the labels need.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    for (int r = 0; r < 2; ++r)
        grid->setRowStretch(r, 1);

    // The new tiles are shown only after this returns, and a hidden widget takes no focus: the
    // tile that held the keyboard (or the marked one, while the window had none) takes it then.
    const int keep = hadFocus >= 0 ? hadFocus : QApplication::focusWidget() ? -1 : m_selectedIndex;
    if (QWidget* target = tile(keep))
        m_delayedFocus->focus(target);
}

// `selected` is copied from m_selectedIndex, so the mark survives a rebuild.
QWidget* HomeScreen::largeButton(int index, const QString& text, const QString& icon) {
    IconBtn::Params p;
    p.label = text;
    p.icon = icon;
    p.iconSize = m_isLarge ? 120 : 90;
    p.labelStyle =
        AppFonts::textDarkTheme().bodyLarge.withSize(m_isLarge ? 30 : 28).withWeight(700);
    p.axis = Qt::Vertical;
    p.selected = index == m_selectedIndex;
    p.padding = QMargins(10, 10, 10, 10);
    p.outerPadding = 20;
    p.borderColor = kTileBorder;
    p.radius = 8;
    auto* button = new IconBtn(p, m_grid);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    wireTile(index, button);
    return button;
}

// The horizontal counterpart of largeButton, with a smaller icon and label.
QWidget* HomeScreen::smallButton(int index, const QString& text, const QString& icon) {
    IconBtn::Params p;
    p.label = text;
    p.icon = icon;
    p.iconSize = m_isLarge ? 50 : 40;
    p.labelStyle =
        AppFonts::textDarkTheme().bodyLarge.withSize(m_isLarge ? 28 : 25).withWeight(500);
    p.axis = Qt::Horizontal;
    p.selected = index == m_selectedIndex;
    p.padding = QMargins(15, 5, 10, 5);
    // Two words too long for the narrow tile ("User Account" in Greek at 1280 × 720) take two lines.
    p.labelLines = 2;
    p.outerPadding = 20;
    p.borderColor = kTileBorder;
    p.radius = 8;
    auto* button = new IconBtn(p, m_grid);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    wireTile(index, button);
    return button;
}

// Icon-only tiles are IconBtn1, which shows the mark through setHighlighted rather than
// setSelected.
QWidget* HomeScreen::iconButton(int index, const QString& icon, bool hasNoti) {
    auto* button = new IconBtn1(icon, 50, index == m_selectedIndex, hasNoti, m_top);
    wireTile(index, button);
    return button;
}

// Records the button under its index, names it "homeTile<index>" and routes its hover and click to
// this screen.
void HomeScreen::wireTile(int index, QWidget* button) {
    button->setObjectName(QStringLiteral("homeTile%1").arg(index));
    m_tiles[std::size_t(index)] = button;
    auto* tap = static_cast<TapButton*>(button);
    connect(tap, &TapButton::hoverChanged, this, [this, index](bool hovered) {
        // While the pointer still rests where the last action happened, hover changes are ignored,
        // so a dialog or screen closing under a still pointer does not re-mark the tile beneath
        // it.
        if (m_pointerAtAction && QCursor::pos() == *m_pointerAtAction)
            return;
        // Once the pointer has moved, the stored point is dropped: entering marks the tile and
        // leaving clears the mark (-1).
        m_pointerAtAction.reset();
        changeFocus(hovered ? index : -1);
    });
    connect(tap, &QAbstractButton::clicked, this, [this, index] { onClick(index); });
}

// Null for an index outside 0..12 and for a tile deleted since it was recorded.
QWidget* HomeScreen::tile(int index) const {
    return index >= 0 && index < kTileCount ? m_tiles[std::size_t(index)].data() : nullptr;
}

// Matches the tile button itself or any widget inside it.
int HomeScreen::focusedTile() const {
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < kTileCount; ++i) {
        QWidget* t = m_tiles[std::size_t(i)];
        if (t && focus && (focus == t || t->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

// Only IconBtn tiles carry labels; the cast skips the icon-only tiles.
void HomeScreen::retranslate() {
    for (int i = 0; i < kTileCount; ++i)
        if (auto* button = qobject_cast<IconBtn*>(m_tiles[std::size_t(i)].data()))
            button->setLabel(tileLabel(i));
    m_versionLabel->setText(QStringLiteral("V") + AppConstants::APP_VERSION);
    updateNotiDot();
    updateFooter();
}

// An empty LATEST_VERSION means the latest version is not known, so no dot is shown.
bool HomeScreen::updateMarked() {
    return !AppConstants::LATEST_VERSION.isEmpty() &&
           AppConstants::APP_VERSION != AppConstants::LATEST_VERSION;
}

void HomeScreen::updateNotiDot() {
    if (auto* update = qobject_cast<IconBtn1*>(m_tiles[kTileUpdate].data()))
        update->setHasNoti(updateMarked());
}

// Reads the playlists and the user through the holders found by BlocLocator. Both labels are
// emptied when there are no localizations, no playlist holder or an empty list.
void HomeScreen::updateFooter() {
    const AppLocalizations* l = AppLocalizations::of(this);
    BlocLocator* locator = BlocLocator::of(this);
    PlayListBloc* playlists = locator ? locator->find<PlayListBloc>() : nullptr;
    UserBloc* user = locator ? locator->find<UserBloc>() : nullptr;
    const QList<PlayListModelPtr> list =
        playlists ? playlists->state().playlists.value_or(QList<PlayListModelPtr>())
                  : QList<PlayListModelPtr>();
    if (!l || list.isEmpty()) {
        m_playlistLabel->clear();
        m_expiryLabel->clear();
        return;
    }
    PlayListModelPtr current;
    const QString selected = playlists->state().selectedPlaylistId.value_or(QString());
    // If several playlists share the selected id, the last one wins; if none match, current stays
    // null.
    for (const auto& playlist : list)
        if (playlist && playlist->id == selected)
            current = playlist;

    // A provider account whose login was refused has no known expiry, which is no "unlimited".
    const std::optional<ProviderAccount> account =
        current ? parsePlaylistUrl(current->url) : std::nullopt;
    const bool refused = AppConstants::IS_M3U && account && !account->username.isEmpty();
    // Also read later by showAccountInfo, which shows this same text.
    m_expireText =
        refused ? l->unknown() : expiryText(user ? user->state().expireAt : QString(), *l);
    // Before the selection has been recorded no playlist is current: the title stays empty.
    m_playlistLabel->setText(AppLocalizations::withoutColon(l->current_playlist()) +
                             QStringLiteral(" : ") +
                             (current ? isolated(current->title) : QString()));
    // The date keeps its own order beside a right-to-left label.
    m_expiryLabel->setText(
        AppLocalizations::withoutColon(l->current_expired()) + QStringLiteral(" : ") +
        l->isolatedValue(m_expireText.isEmpty() ? QStringLiteral("Unlimited") : m_expireText));
}

QString HomeScreen::footerPlaylistText() const { return m_playlistLabel->text(); }
QString HomeScreen::footerExpiryText() const { return m_expiryLabel->text(); }

// Tiles are rebuilt only when the size class flips, for example when the window enters or leaves
// full screen, not on every resize.
void HomeScreen::resizeEvent(QResizeEvent* event) {
    kit::Screen::resizeEvent(event);
    const bool large = UtilRepository::isFullScreen(this);
    if (large != m_isLarge) {
        m_isLarge = large;
        buildTiles();
    }
}

// m_watched is a QPointer, so a destroyed locator reads null and the next call connects to its
// replacement. The same locator is never connected twice.
void HomeScreen::watchHolders() {
    // A screen made before it is put into the window finds the holders only once it is there.
    BlocLocator* locator = BlocLocator::of(this);
    if (!locator || locator == m_watched)
        return;
    m_watched = locator;
    if (auto* playlists = locator->find<PlayListBloc>())
        connect(playlists, &BlocBase::stateChanged, this, &HomeScreen::updateFooter,
                Qt::UniqueConnection);
    if (auto* user = locator->find<UserBloc>())
        connect(user, &BlocBase::stateChanged, this, &HomeScreen::updateFooter,
                Qt::UniqueConnection);
    // Fills the footer from the holders just found.
    updateFooter();
}

// Also reconnects the holders and refreshes the update dot, since both may have changed while
// another screen was on top.
void HomeScreen::showEvent(QShowEvent* event) {
    kit::Screen::showEvent(event);
    // Back from a screen a tile opened, that tile holds the keyboard again and is marked, so the
    // arrows go on from it without a click. Queued behind the route stack's own focus step.
    QPointer<HomeScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        // A guard against the screen having been destroyed or hidden before the queued call runs;
        // m_lastUsed < 0 means no tile was ever activated, so the first show leaves the focus
        // alone.
        if (!self || !self->isVisible() || self->m_lastUsed < 0)
            return;
        const int focused = self->focusedTile();
        // Example: last used 4 and no tile focused, so changeFocus(4). Focus already on 4 with 4
        // marked, so nothing changes.
        const int back = focused >= 0 ? focused : self->m_lastUsed;
        if (self->m_selectedIndex != back || focused != back)
            self->changeFocus(back);
    });
    watchHolders();
    // LATEST_VERSION may have arrived with a portal answer after the screen was built.
    updateNotiDot();
}

// ----- keyboard and focus ------------------------------------------------------------------

void HomeScreen::handleKeyboard(const kit::KeyPress& press) {
    using namespace kit::hid;
    // Escape always asks to exit; onExit ignores it while a prompt is already open.
    if (press.is(kEscape)) {
        onExit();
        return;
    }
    // Only the arrows read `direction`; Tab and Enter continue with it unused, and every other key
    // is ignored.
    Direction direction = Direction::down;
    if (press.is(kDown))
        direction = Direction::down;
    else if (press.is(kUp))
        direction = Direction::up;
    else if (press.is(kRight))
        direction = Direction::right;
    else if (press.is(kLeft))
        direction = Direction::left;
    else if (!press.is(kTab) && !press.is(kEnter))
        return;

    // While the exit prompt is pending, Enter exits at once instead of acting on a tile.
    if (press.is(kEnter) && m_pendingExit) {
        exitNow();
        return;
    }
    // The keys act from the selected tile, whether the keys or the pointer selected it.
    const int from = keyTile();
    if (from < 0) {
        // Nothing selected (a fresh screen, or the pointer has just left a tile): the first key
        // marks tile 0, which takes the focus once the screen has redrawn.
        markFirstTile();
        return;
    }
    if (press.is(kEnter)) {
        onClick(from);
        return;
    }
    if (press.is(kTab)) {
        // Tab walks by index and stops at the last tile: from 9 it goes to 10, from 12 it stays on
        // 12.
        changeFocus(from < kTileExit ? from + 1 : from);
        return;
    }
    const int next = nextTile(from, direction);
    // At a chain's edge the mark stays where it is, and changeFocus re-asserts it.
    changeFocus(next >= 0 ? next : from);
}

// Unlike changeFocus, the focus is handed to m_delayedFocus instead of being set at once.
void HomeScreen::markFirstTile() {
    m_selectedIndex = kTileLiveTv;
    for (int i = 0; i < kTileCount; ++i) {
        if (auto* button = qobject_cast<IconBtn*>(m_tiles[std::size_t(i)].data()))
            button->setSelected(i == m_selectedIndex);
        else if (auto* icon = qobject_cast<IconBtn1*>(m_tiles[std::size_t(i)].data()))
            icon->setHighlighted(i == m_selectedIndex);
    }
    m_delayedFocus->focus(m_tiles[kTileLiveTv]);
}

// A marked tile counts only while its widget still exists.
int HomeScreen::keyTile() const {
    if (m_selectedIndex >= 0 && tile(m_selectedIndex))
        return m_selectedIndex;
    // The keyboard on a tile nobody marked (focus given back to it by the window).
    return focusedTile();
}

// The old mark is read before m_selectedIndex is overwritten. With -1, every tile is unmarked.
void HomeScreen::changeFocus(int index) {
    if (index < 0) {
        QWidget* marked = tile(m_selectedIndex);
        if (marked && marked->hasFocus()) {
            // The screen keeps the keyboard, so the next key reaches its listener.
            setFocus(Qt::OtherFocusReason);
        }
    }
    m_selectedIndex = index;
    for (int i = 0; i < kTileCount; ++i) {
        if (auto* button = qobject_cast<IconBtn*>(m_tiles[std::size_t(i)].data()))
            button->setSelected(i == index);
        else if (auto* icon = qobject_cast<IconBtn1*>(m_tiles[std::size_t(i)].data()))
            icon->setHighlighted(i == index);
    }
    if (QWidget* target = tile(index)) {
        // A pending delayed focus is dropped so it cannot later pull the focus onto a different
        // tile.
        m_delayedFocus->cancel();
        target->setFocus(Qt::OtherFocusReason);
    }
}

// ----- actions -----------------------------------------------------------------------------

void HomeScreen::onClick(int index) {
    // m_lastUsed lets showEvent bring the focus back to this tile; the pointer position suppresses
    // hover marks until the pointer moves.
    if (index >= 0 && index < kTileCount)
        m_lastUsed = index;
    m_pointerAtAction = QCursor::pos();
    switch (index) {
    case kTileLiveTv:
    case kTileMovies:
    case kTileSeries: goToContents(index); break;
    case kTileCatchUp:
    case kTilePlaylists:
    case kTileFavorites:
    case kTileSettings:
    case kTileSearch: openScreen(index); break;
    case kTileAccount: showAccountInfo(); break;
    case kTileContact: openContactUs(); break;
    case kTileUpdate:
        // An injected action replaces the repository's update.
        if (m_actions.updateApp)
            m_actions.updateApp();
        else if (UtilRepository* util = UtilRepository::instance())
            util->updateApp(this);  // shows its own toasts and progress; not awaited
        break;
    case kTileReload: showReload(); break;
    case kTileExit: onExit(); break;
    default: break;
    }
}

// Shares openScreen's path: a content tile opens whatever builder is registered for it.
void HomeScreen::goToContents(int tile) { openScreen(tile); }

// Nothing happens when no builder is registered for the tile or when m_guard refuses navigation.
void HomeScreen::openScreen(int tile) {
    const std::function<kit::Screen*()>& build = HomeRoutes::screen(tile);
    if (!build || !m_guard.canNavigate())
        return;
    m_guard.push(this, build);
}

void HomeScreen::openContactUs() { HomeRoutes::openContactUs(this); }

// Builds a new contact widget on each call and presents it filling the window.
bool HomeRoutes::openContactUs(QWidget* context) {
    const std::function<QWidget*()>& build = contactUs();
    if (!build || !context)
        return false;
    kit::OverlayOptions options;
    options.dismissible = false;
    options.fill = true;
    UtilRepository::overlayHost(context)->present(build(), options);
    return true;
}

// Asks whether to reload. Yes clears the catalogue cache and shows the splash, each through the
// injected action when there is one; No clears m_pendingExit.
void HomeScreen::showReload() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    QPointer<HomeScreen> self(this);
    auto onYes = [self] {
        if (!self)
            return;
        Actions actions = self->m_actions;  // the screen goes with the route change
        if (actions.clearCatalogueCache)
            actions.clearCatalogueCache();
        else if (ServiceRegistry::instance().isRegistered<ContentRepository>())
            ServiceRegistry::instance()
                .get<ContentRepository>()
                .clearLocalContentsData();  // not awaited
        // The splash replaces the current screens, hence the copy of the actions taken above.
        if (actions.showSplash)
            actions.showSplash();
        else
            UiHooks::instance().showSplash();
    };
    auto onNo = [self] {
        if (self)
            self->m_pendingExit = false;
    };
    UtilRepository::showYesNoAlertDialog(this, onYes, l->would_you_like_to_reload_portal(),
                                         l->reload(), 250, onNo);
}

// The early return keeps a second Escape or Exit click from stacking a second prompt.
void HomeScreen::onExit() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l || m_exitPrompt)
        return;
    m_pendingExit = true;
    QPointer<HomeScreen> self(this);
    m_exitPrompt = UtilRepository::showYesNoAlertDialog(
        this,
        [self] {
            if (self)
                self->exitNow();
        },
        l->exit_description(), l->exit(), 250,
        [self] {
            if (self)
                self->m_pendingExit = false;
        });
    // However the prompt closes (No, a click outside, Escape), a later Enter must ask again.
    connect(m_exitPrompt, &kit::Overlay::closed, this, [this] {
        // Clearing here covers every way the prompt closes, including the ones that run neither
        // callback.
        m_pendingExit = false;
        m_exitPrompt.clear();
    });
}

// Exit code 0, through the injected action when one is set.
void HomeScreen::exitNow() {
    if (m_actions.exitProcess)
        m_actions.exitProcess(0);
    else
        ProcessExit::exitProcess(0);
}

// The dialog content is built anew on each call. The expiry row shows m_expireText as updateFooter
// last set it, and only the MAC and device key rows can be selected with the mouse.
void HomeScreen::showAccountInfo() {
    const AppLocalizations* l = AppLocalizations::of(this);
    if (!l)
        return;
    const TextTheme& theme = AppFonts::textDarkTheme();
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("accountInfo"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto accountInfoItem = [&](const QString& label, const QString& value, bool isSelectable) {
        auto* row = new QHBoxLayout();
        row->setSpacing(20);
        QLabel* name = styledLabel(theme.titleMedium, content);
        name->setText(label);
        QLabel* shown = styledLabel(theme.titleMedium, content);
        shown->setText(value);
        if (isSelectable)
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(name, 1);
        row->addWidget(shown, 1);
        // A stretch before each row plus one after the last spreads the three rows evenly over the
        // dialog's height.
        column->addStretch(1);
        column->addLayout(row);
    };
    accountInfoItem(l->mac_address(), AppConstants::MAC_ADDRESS, true);
    accountInfoItem(l->device_key(), AppConstants::DEVICE_KEY, true);
    accountInfoItem(l->playlist_expire_date(), m_expireText, false);
    column->addStretch(1);
    AlertOptions options;
    options.contentPadding = QMargins(40, 20, 40, 20);
    UtilRepository::showAlertDialog(content, this, l->account(), 370, 600, options);
}

}  // namespace vexaro::views
