#pragma once

#include "shared/kit/push_guard.h"
#include "shared/kit/screen.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

#include <array>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vexaro {
class AppLocalizations;
class BlocLocator;
class IconBtn;
class IconBtn1;
class LogoWidget;
class TimeCounter;
namespace kit {
class DelayedFocus;
class Overlay;
}  // namespace kit
}  // namespace vexaro

namespace vexaro::views {

// The thirteen tiles of the home screen, by index.
enum HomeTile : int {
    kTileLiveTv = 0,
    kTileMovies = 1,
    kTileSeries = 2,
    kTileCatchUp = 3,
    kTilePlaylists = 4,
    kTileFavorites = 5,
    kTileAccount = 6,
    kTileSettings = 7,
    kTileSearch = 8,
    kTileContact = 9,
    kTileUpdate = 10,
    kTileReload = 11,
    kTileExit = 12,
    kTileCount = 13,
};

// What the tiles open that lives in other screens' folders. Each screen registers its builder
// here once it exists; a tile whose builder is missing does nothing.
struct HomeRoutes {
    // Builders of the pushed screens, by tile (0 to 5, 7 and 8).
    static std::function<kit::Screen*()>& screen(int tile);
    // The content of the full-window contact dialog (tile 9).
    static std::function<QWidget*()>& contactUs();
    // Shows the contact dialog over `context`'s window (not closed by a click outside); false
    // when no contact view is registered.
    static bool openContactUs(QWidget* context);
};

// The home menu: thirteen tiles driven by keyboard along fixed chains, or by the mouse; the
// clock; the footer with the current playlist, its expiry and the application version.
class HomeScreen : public kit::Screen {
    Q_OBJECT

public:
    enum class Direction { down, up, right, left };

    // The operations the tiles start, replaceable by tests. Empty members use the service
    // registry and the shell's hooks.
    struct Actions {
        std::function<void()> updateApp;
        std::function<void()> clearCatalogueCache;
        std::function<void()> showSplash;
        std::function<void(int code)> exitProcess;
    };

    explicit HomeScreen(QWidget* parent = nullptr);
    ~HomeScreen() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }

    // The tile an arrow leads to from `tile` along the chains; -1 when there is none.
    static int nextTile(int tile, Direction direction);
    // The account's expiry as shown: "" -> `unlimited`, no whole number -> `unknown`, else the
    // local date "yyyy-MM-dd" of those seconds since 1970 (UTC).
    static QString expiryText(const QString& expireAt, const AppLocalizations& l);
    // Whether the update tile carries its dot: the portal's latest version is known in this run
    // (a start from the stored copy never learns it) and differs from the running one.
    static bool updateMarked();

    void retranslate() override;

    int markedTile() const { return m_selectedIndex; }
    // The tile holding the focus (its button or a widget inside it); -1 when none.
    int focusedTile() const;
    QWidget* tile(int index) const;
    bool largeLayout() const { return m_isLarge; }
    bool pendingExit() const { return m_pendingExit; }
    bool canNavigate() const { return m_guard.canNavigate(); }
    QString footerPlaylistText() const;
    QString footerExpiryText() const;
    const QString& shownExpiry() const { return m_expireText; }

    // The screen's own operations, as keys and clicks run them.
    void handleKeyboard(const kit::KeyPress& press);
    void onClick(int index);
    void onExit();
    void showAccountInfo();
    // Marks `index` and gives it the focus; -1 takes the focus off the marked tile.
    void changeFocus(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The tile the keys act from: the selected one, else the one holding the keyboard; -1: none.
    int keyTile() const;
    void markFirstTile();
    void goToContents(int tile);
    void openScreen(int tile);
    void openContactUs();
    void showReload();
    void exitNow();
    void buildTiles();
    void updateFooter();
    void watchHolders();
    void updateNotiDot();
    QWidget* largeButton(int index, const QString& text, const QString& icon);
    QWidget* smallButton(int index, const QString& text, const QString& icon);
    QWidget* iconButton(int index, const QString& icon, bool hasNoti = false);
    void wireTile(int index, QWidget* button);
    QString tileLabel(int index) const;

    Actions m_actions;
    kit::PushGuard m_guard;
    kit::DelayedFocus* m_delayedFocus;
    std::array<QPointer<QWidget>, kTileCount> m_tiles{};
    QString m_expireText;
    int m_selectedIndex = -1;
    // Where the pointer rested when a tile acted (see SettingScreen): no move, no new mark.
    std::optional<QPoint> m_pointerAtAction;
    int m_lastUsed = -1;  // the tile last activated
    bool m_isLarge = false;
    bool m_pendingExit = false;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_grid = nullptr;
    LogoWidget* m_logo = nullptr;
    TimeCounter* m_clock = nullptr;
    QLabel* m_playlistLabel = nullptr;
    QLabel* m_expiryLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QPointer<kit::Overlay> m_exitPrompt;
    QPointer<BlocLocator> m_watched;
};

}  // namespace vexaro::views
