#pragma once

// The contents hub: an app bar (back, title, search box, the live, movies, series and settings
// tabs) above one hosted page, the live TV page or the catalogue grid. It owns the live player
// of the page (64 MiB buffer): made with the hub, paused while another tab shows, disposed with
// the hub.

#include "shared/kit/screen.h"
#include "shared/utils/contents_type.h"
#include "views/channels/channels_screen.h"
#include "views/contents/catalog_services.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace vexaro {

class BackgroundWidget;
class ContentBloc;
class IconBtn1;
class SearchView;
class StorageRepository;

namespace kit {
class DelayedFocus;
}

struct ContentsServices {
    ContentBloc* bloc = nullptr;  // none: the window's holder
    StorageRepository* storage = nullptr;
    // The live player; none: a player with the shared live configuration.
    std::function<std::unique_ptr<media::Player>()> makePlayer;
    // The movies and series page; none: an empty page.
    std::function<QWidget*(ContentsType type, bool refreshContents, std::function<void()> onBack,
                           QWidget* parent)>
        makeCatalogPage;
    // Pushes the settings screen and completes when it is popped; none: the tab only pauses.
    std::function<QCoro::Task<>(kit::Screen* from)> openSettings;
    LivePageServices live;
    // Given to the movies and series page (its holder and store default to the hub's).
    CatalogServices catalog;
};

class ContentsScreen : public kit::Screen {
    Q_OBJECT

public:
    // `contentType` is the first page: channel, movie or series. A hub opened from search
    // leaves the holder's selection and search texts as they are when it is left.
    ContentsScreen(ContentsType contentType, bool openedFromSearch, ContentsServices services = {},
                   QWidget* parent = nullptr);
    ~ContentsScreen() override;

    // What the settings tab opens when the services name nothing: pushes the settings screen
    // from the hub and completes when it is popped. Registered by the shell.
    static std::function<QCoro::Task<>(kit::Screen* from)>& defaultOpenSettings();

    // What the live control bar's movies (1) and series (2) buttons push: a new hub with its
    // own player over the screens already open. Null for any other index.
    static kit::Screen* forControlBar(int index);

    // Leaves the hub: resets the live selection and both search texts (unless opened from
    // search), restores the stored auto-play setting and pops.
    void onBack();
    // Moves the focus position now and the keyboard focus 50 ms later; negative does nothing.
    void changeFocus(int position);
    // CHANNEL_AUTO_PLAY from core "channel-auto-play": on when empty, else exactly when "1".
    void checkChannelAutoPlay();
    // Shows the page of a type (channel, movie or series); another than live pauses the player.
    void showPage(ContentsType type);

    ContentsType contentType() const { return m_contentType; }
    int focusPosition() const { return m_focusPosition; }
    bool appBarHidden() const { return m_hideAppBar; }
    bool titleBarShown() const { return m_showTitleBar; }
    media::Player* livePlayer() const { return m_player.get(); }
    ChannelsScreen* channelsScreen() const { return m_channels; }
    QWidget* page() const { return m_page; }
    QWidget* appBar() const { return m_appBar; }
    QLabel* titleLabel() const { return m_title; }
    SearchView* searchView() const { return m_search; }
    IconBtn1* backButton() const { return m_back; }
    IconBtn1* tab(int i) const { return m_tabs[std::size_t(i)]; }  // live, movies, series, settings

    void retranslate() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void handleKey(const kit::KeyPress& key);
    void rebuildPage();
    void refreshAppBar();
    QWidget* buildAppBar();
    void onSettings();
    // The keyboard into the page's lists, its tab marked as the position.
    void focusPage();

    ContentsType m_contentType;
    bool m_openedFromSearch;
    ContentsServices m_services;
    std::unique_ptr<media::Player> m_player;

    int m_focusPosition = -1;
    bool m_hideAppBar = false;
    bool m_showTitleBar = true;
    bool m_refresh = false;
    bool m_started = false;
    bool m_leaving = false;

    BackgroundWidget* m_frame = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_appBar = nullptr;
    IconBtn1* m_back = nullptr;
    QLabel* m_title = nullptr;
    SearchView* m_search = nullptr;
    std::array<IconBtn1*, 4> m_tabs{};
    // Back button, live, movies and series tab, search field, settings tab: the control of each
    // position.
    std::array<QWidget*, 6> m_targets{};
    QPointer<QWidget> m_page;
    QPointer<ChannelsScreen> m_channels;
    ContentsType m_pageType = ContentsType::none;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro
