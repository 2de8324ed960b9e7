#pragma once

// The live TV page of the contents hub: channel categories with their search box, the channels
// of the selected category, and a preview pane with the hub's live player, the programme on air
// and the next ones, and the favourite and catch-up buttons. Choosing the selected channel again
// turns the same player into the full window.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "repositories/content/content_repository.h"
#include "shared/kit/key_router.h"
#include "views/channels/channel_player.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/contents/playback_services.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QStackedLayout;
class QThreadPool;

namespace vexaro {

class ContentBloc;
class LiveGuide;
class LiveLists;
class LivePlayers;
class LivePreviewPane;
class NormalBtn;
class SearchView;
class StorageRepository;
class UtilRepository;
struct ContentState;

namespace kit {
class LazyListView;
struct KeyPress;
}  // namespace kit

namespace live {
class CategoryListModel;
class ChannelListModel;
}  // namespace live

// What the page reaches outside itself. Empty slots are filled from the service registry and
// the window's holders when the page is made.
struct LivePageServices {
    ContentBloc* bloc = nullptr;
    StorageRepository* storage = nullptr;
    UtilRepository* util = nullptr;
    // The programme guide of a channel id (ContentRepository::getPrograms).
    std::function<QCoro::Task<ProgramGuide>(QString channelId)> guide;
    // A guide request that has not answered by then counts as answered without a guide.
    std::chrono::milliseconds guideTimeout = std::chrono::seconds(5);
    // Passed to the player elements.
    PlaybackServices playback;
    // Opens the catch-up screen of a channel and completes when it is closed; none: the button
    // does nothing.
    std::function<QCoro::Task<>(QWidget* from, ChannelModelPtr channel)> openCatchUp;
    // What an empty openCatchUp becomes; the application registers the catch-up screen here.
    static std::function<QCoro::Task<>(QWidget* from, ChannelModelPtr channel)>&
    defaultOpenCatchUp();
    // The view of a playlist without channels; none: an empty page.
    std::function<QWidget*(QWidget* parent)> makeNoContentView;
    // What a PIN given on the screen that opened the page opened (see LiveLists::Services).
    live::Unlocked opened;

    void fillDefaults();
};

// The page composes its parts and keeps what is the page's own: which view shows (loading, no
// content, the columns, the full window), the keyboard it holds for the lists, and leaving.
//   LiveLists        the two lists, what they show, the selection, its keys and parental test
//   LivePreviewPane  the picture area, title, programme lines and the pane's buttons
//   LiveGuide        the selected channel's programme guide
//   LivePlayers      the preview player and the full-window player
// Above 40 methods: 24 of them are the one-line accessors of "what the page shows" (22 hand over
// to a part), through which the hub and the tests read the page.
class ChannelsScreen : public QWidget {
    Q_OBJECT

public:
    // What the hub is told; every slot may be empty.
    struct Callbacks {
        std::function<void(bool)> onFullScreen;
        std::function<void()> onBack;
        std::function<void()> onRefresh;
        std::function<void(bool)> onBackground;
    };

    // `player` is the hub's live player; it must outlive the page.
    ChannelsScreen(media::Player* player, bool refreshContents, Callbacks callbacks,
                   LivePageServices services = {}, QWidget* parent = nullptr);
    ~ChannelsScreen() override;

    // The hub's rebuild with its refresh flag.
    void setRefreshContents(bool refresh);
    // Builds the page again from the holder's state (the hub rebuilt itself).
    void rebuild();

    // ----- operations of the page --------------------------------------------------------
    // Each goes through the parental test first (the PIN prompt for a locked row) and then acts.
    void requestCategory(int index, bool willScroll = false);
    void requestChannel(int index);
    void onSkip(bool next);
    void onFavorite();
    void onCatchUp();
    // Leaves the full window (the full-window player's back).
    void closeFullWindow();
    void handleKeyboard(const kit::KeyPress& key);

    // ----- what the page shows -----------------------------------------------------------
    const QList<CategoryModelPtr>& shownCategories() const;
    int shownChannelCount() const;
    ChannelModelPtr shownChannel(int row) const;
    int categoryIndex() const;
    int channelIndex() const;
    CategoryModelPtr selectedCategory() const;
    ChannelModelPtr selectedChannel() const;
    const QList<ProgramModelPtr>& programRows() const;
    bool fullWindow() const;
    bool inCategories() const;
    bool guideLoaded() const;
    bool showsLoading() const;
    bool showsNoContent() const;

    kit::LazyListView* categoryView() const;
    kit::LazyListView* channelView() const;
    live::CategoryListModel* categoryModel() const;
    live::ChannelListModel* channelModel() const;
    SearchView* searchView() const;
    QWidget* previewArea() const;
    ChannelPlayer* previewPlayer() const;
    ChannelPlayer* fullWindowPlayer() const;
    QWidget* programBox() const;
    NormalBtn* favoriteButton() const;
    NormalBtn* catchUpButton() const;

    // Where large lists' indexes are made.
    static QThreadPool& indexPool();

    void retranslate();
    // Gives the keyboard to the list the arrows act on (the hub's way back from its app bar).
    void focusLists();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(const ContentState& state);
    // The pane, the players and the guide follow a newly selected channel.
    void followChannel();
    void openFullWindow();
    void updatePane();
    void updatePlayers();
    void afterFirstLayout();
    // The lists take the keyboard that waited for them, when it is still free (`free`).
    void takePendingKeyboard(bool free);
    // The arrows and Enter pressed while the loading view shows wait for the lists.
    void holdKey(const kit::KeyPress& key);
    void replayHeldKeys();
    void goBack();

    bool m_refreshContents;
    Callbacks m_callbacks;
    LivePageServices m_services;

    bool m_backAllowed = true;
    bool m_firstLayoutDone = false;
    // The keyboard came to the page while it showed its loading view: the lists take it when
    // they replace that view.
    bool m_keyboardPending = false;
    // Set while the key that closed the full window is still being handed out.
    bool m_swallowKey = false;
    std::vector<kit::KeyPress> m_heldKeys;

    // The page's views, one shown at a time.
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_noContent = nullptr;
    QWidget* m_columns = nullptr;
    QWidget* m_fullPage = nullptr;

    // The parts.
    LiveLists* m_lists = nullptr;
    LivePreviewPane* m_pane = nullptr;
    LiveGuide* m_guide = nullptr;
    LivePlayers* m_players = nullptr;
};

}  // namespace vexaro
