#pragma once

#include "models/play_list_model.h"
#include "shared/kit/push_guard.h"
#include "shared/kit/screen.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vexaro {

class AppVersionWidget;
class CopyTextWidget;
class HeaderView;
class LoadingWidget;
class BlocLocator;
class PlayListBloc;
class PlaylistGridModel;
class PlaylistHolders;

namespace kit {
class DelayedFocus;
class LazyListView;
class Overlay;
}  // namespace kit

// What the playlist screen reaches outside itself; empty slots are filled from the window's
// holders, the service registry and the shell's hooks when the screen is made.
struct PlaylistScreenServices {
    PlayListBloc* bloc = nullptr;
    // Deletes a playlist on the portal (PlaylistRepository::deletePlaylist).
    std::function<QCoro::Task<bool>(QString playlistId)> deletePlaylist;
    // The editor of a playlist (none: add one).
    std::function<kit::Screen*(PlayListModelPtr playlist)> makeEditor;
    // Replaces every route with the splash screen.
    std::function<void()> showSplash;
    // How long a connect to another playlist shows the spinner before the screen closes.
    std::chrono::milliseconds connectWait = std::chrono::seconds(10);
    // Makes the window's holders for the portal calls (the shell's; none: no default delete).
    std::function<std::unique_ptr<PlaylistHolders>(BlocLocator& locator)> makeHolders;
};

// The device's playlists as a grid of tiles with an add tile at the end, and a pane with the
// management page's QR code, the MAC address and the device key. Connect switches to another
// playlist, edit opens the editor, delete asks and removes it on the portal.
class PlaylistScreen : public kit::Screen {
    Q_OBJECT

public:
    static const QString kDisabledEditToast;  // "Disabled to edit playlist"
    static const QString kDeletedToast;       // "Success to delete playlist"
    static const QString kDeleteFailedToast;  // "Failed to delete playlist"

    explicit PlaylistScreen(PlaylistScreenServices services = {}, QWidget* parent = nullptr);
    ~PlaylistScreen() override;

    // ----- operations ------------------------------------------------------------------------
    void handleKeyboard(const kit::KeyPress& key);
    void selectItem(int index);
    // A tile's press: selects it first when it is another than the focused one, then opens its
    // menu, or the editor for the add tile.
    QCoro::Task<> onClick(std::optional<int> index = std::nullopt);
    void selectAction();
    QCoro::Task<> changePlaylist(bool isCurrent, QString playlistId);
    void goToEdit();
    void showDeleteAlert();
    QCoro::Task<> deleteFocused();

    // ----- what it shows ---------------------------------------------------------------------
    int focusedIndex() const { return m_focused; }
    bool loading() const { return m_loading; }
    bool editorAllowed() const { return m_editorAllowed.canNavigate(); }
    const QList<PlayListModelPtr>& playlists() const;
    PlaylistGridModel* gridModel() const { return m_model; }
    kit::LazyListView* grid() const { return m_grid; }
    kit::Overlay* menu() const;
    QWidget* infoPane() const { return m_info; }

    void retranslate() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* playlistView();
    QWidget* infoView();
    void rebuildGrid();
    void layoutGrid();
    void setLoading(bool loading);
    PlayListModelPtr focusedPlaylist() const;
    QString selectedId() const;

    PlaylistScreenServices m_services;
    std::unique_ptr<PlaylistHolders> m_holders;
    kit::PushGuard m_editorAllowed;
    kit::DelayedFocus* m_focus = nullptr;
    int m_focused = -1;
    bool m_loading = false;
    bool m_large = false;
    bool m_shown = false;

    HeaderView* m_header = nullptr;
    kit::LazyListView* m_grid = nullptr;
    PlaylistGridModel* m_model = nullptr;
    QLabel* m_noticeTitle = nullptr;
    QLabel* m_noticeBody = nullptr;
    AppVersionWidget* m_version = nullptr;
    QWidget* m_panes = nullptr;
    QWidget* m_info = nullptr;
    QWidget* m_infoContent = nullptr;
    QLabel* m_scanCode = nullptr;
    QLabel* m_toAddManage = nullptr;
    QLabel* m_macLabel = nullptr;
    QLabel* m_keyLabel = nullptr;
    LoadingWidget* m_spinner = nullptr;
    QPointer<kit::Overlay> m_menu;
};

}  // namespace vexaro
