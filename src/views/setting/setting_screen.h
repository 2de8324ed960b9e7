#pragma once

#include "shared/kit/screen.h"
#include "shared/utils/contents_type.h"

#include <QMetaObject>
#include <QPoint>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QGridLayout;

namespace vexaro {
class ContentBloc;
class HeaderView;
class IconBtn;
class StorageRepository;
class UtilRepository;
namespace kit {
class DelayedFocus;
}
}  // namespace vexaro

namespace vexaro::views {

// The settings page: seventeen tiles, three to a row, each opening an option dialog, the contact
// view, the updater or the clearing of all stored data. Driven by the arrows, Tab, Enter and
// Escape like a remote control, or by the mouse (hovering marks a tile, a click activates it).
class SettingScreen : public kit::Screen {
    Q_OBJECT

public:
    static constexpr int kTileCount = 17;

    // What the tiles reach, replaceable by tests. Empty members use the registry and hooks.
    struct Services {
        UtilRepository* util = nullptr;
        StorageRepository* storage = nullptr;
        ContentBloc* bloc = nullptr;       // none: the window's holder
        std::function<void()> updateApp;   // none: the utility repository's updater
        std::function<void()> showSplash;  // none: the shell's hook
    };

    explicit SettingScreen(QWidget* parent = nullptr);
    explicit SettingScreen(Services services, QWidget* parent = nullptr);
    ~SettingScreen() override;

    // The orders the arrows walk: down each column, then the next column's top; and 0 to 16.
    static const std::vector<int>& verticalOrder();
    static const std::vector<int>& horizontalOrder();
    // The tile after (or before) `tile` in an order; `tile` itself at the ends.
    static int step(const std::vector<int>& order, int tile, int direction);

    void onClick(int index);
    void changeFocus(int index);
    void handleKeyboard(const kit::KeyPress& press);
    // The tile the keys act from: the marked one, else the one holding the keyboard; -1 when none.
    int keyTile() const;
    void goBack();

    int focusedIndex() const { return m_focusedIndex; }
    IconBtn* tile(int index) const;
    // The tile holding the keyboard focus, -1 when none.
    int focusedTile() const;

    void retranslate() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTiles();
    QString tileLabel(int index) const;
    void openDialog(int index);
    void clearCache();
    void finishClearCache();
    ContentBloc* bloc() const;
    void afterFirstLayout();

    Services m_services;
    HeaderView* m_header = nullptr;
    QWidget* m_gridBox = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_padding = nullptr;
    std::array<QPointer<IconBtn>, kTileCount> m_tiles;
    kit::DelayedFocus* m_delayedFocus;
    int m_focusedIndex = -1;
    // Where the pointer rested when a tile acted: the enter and leave a dialog's opening and
    // closing cause there are no pointer moves and must not move the mark.
    std::optional<QPoint> m_pointerAtAction;
    bool m_isLarge = false;
    bool m_laidOut = false;
    QMetaObject::Connection m_clearWatch;
};

}  // namespace vexaro::views
