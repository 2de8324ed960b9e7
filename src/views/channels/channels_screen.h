#pragma once

// The live TV page of the contents hub: channel categories with their search box, the channels
// of the selected category, and a preview pane with the hub's live player, the programme on air
// and the next ones, and the favourite and catch-up buttons. Choosing the selected channel again
// turns the same player into the full window.

#include "models/category_model.h"
#include "models/channel_model.h"
#include "repositories/content/content_repository.h"
#include "views/channels/channel_player.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/contents/playback_services.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QStackedLayout;
class QThreadPool;
class QVBoxLayout;

namespace vexaro {

class ContentBloc;
class NormalBtn;
class SearchView;
class StorageRepository;
class UtilRepository;
struct ContentState;

namespace kit {
class DelayedFocus;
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
    static std::function<QCoro::Task<>(QWidget* from, ChannelModelPtr channel)>& defaultOpenCatchUp();
    // The view of a playlist without channels; none: an empty page.
    std::function<QWidget*(QWidget* parent)> makeNoContentView;

    void fillDefaults();
};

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
    ChannelsScreen(media::Player* player, bool refreshContents, Callbacks callbacks, LivePageServices services = {},
                   QWidget* parent = nullptr);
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
    const QList<CategoryModelPtr>& shownCategories() const { return m_categories; }
    int shownChannelCount() const;
    ChannelModelPtr shownChannel(int row) const;
    int categoryIndex() const { return m_categoryIndex; }
    int channelIndex() const { return m_channelIndex; }
    CategoryModelPtr selectedCategory() const { return m_selectedCategory; }
    ChannelModelPtr selectedChannel() const { return m_selectedChannel; }
    const QList<ProgramModelPtr>& programRows() const { return m_programRows; }
    bool fullWindow() const { return m_fullWindow; }
    bool inCategories() const { return m_inCategories; }
    bool guideLoaded() const { return m_guideLoaded; }
    bool showsLoading() const;
    bool showsNoContent() const;

    kit::LazyListView* categoryView() const { return m_categoryView; }
    kit::LazyListView* channelView() const { return m_channelView; }
    live::CategoryListModel* categoryModel() const { return m_categoryModel; }
    live::ChannelListModel* channelModel() const { return m_channelModel; }
    SearchView* searchView() const { return m_search; }
    QWidget* previewArea() const { return m_previewArea; }
    ChannelPlayer* previewPlayer() const { return m_preview; }
    ChannelPlayer* fullWindowPlayer() const { return m_full; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* programBox() const { return m_programBox; }
    NormalBtn* favoriteButton() const { return m_favorite; }
    NormalBtn* catchUpButton() const { return m_catchUp; }

    // Where large lists' indexes are made.
    static QThreadPool& indexPool();

    void retranslate();
    // Gives the keyboard to the list the arrows act on (the hub's way back from its app bar).
    void focusLists();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const ContentState& state);
    // Derives the lists; false when it has to wait for the channel index (made in the background).
    bool getContentData(const ContentState& state);
    void selectCategory(int index, bool willScroll);
    void selectChannel(int index);
    void openFullWindow();
    void getPrograms();
    void addToRecent();
    void syncBloc();
    void prepareIndex(live::ChannelSort sort);
    void recount(const QList<ChannelModelPtr>& channels);
    void afterFirstLayout();
    // The lists take the keyboard that waited for them, when it is still free (`free`).
    void takePendingKeyboard(bool free);
    bool checkFocusExist();
    void goBack();
    void updatePane();
    void updatePlayers();
    ChannelPlayer::Params playerParams(bool preview);
    CategoryModelPtr ownCategoryOf(const ChannelModel& channel) const;
    bool allowed(const ChannelModel& channel) const;
    // Runs `action` at once when the channel passes the parental test, else after the right PIN
    // (for this action only).
    void gateChannel(const ChannelModelPtr& channel, std::function<void()> action);
    int rowOfChannel(const QString& id) const;
    int rowOfCategory(const QString& id) const;

    media::Player* m_player;
    bool m_refreshContents;
    Callbacks m_callbacks;
    LivePageServices m_services;

    // Derived lists and the selection.
    live::ChannelIndex& m_index = live::ChannelIndex::shared();
    QList<CategoryModelPtr> m_categories;
    CategoryModelPtr m_selectedCategory;
    ChannelModelPtr m_selectedChannel;  // null: the pane is empty
    bool m_followChannel = false;       // the selected channel's row is in the shown list
    QList<ProgramModelPtr> m_programRows;
    ProgramModelPtr m_currentProgram;
    QString m_channelSearch, m_categorySearch;
    int m_categoryIndex = -1;
    int m_channelIndex = -1;
    int m_sentCategoryIndex = -1;
    int m_sentChannelIndex = -1;
    quint64 m_guideRequest = 0;
    quint64 m_countedGeneration = 0;

    bool m_guideLoaded = false;
    bool m_backAllowed = true;
    bool m_firstLoad = true;
    bool m_previewActive = true;
    bool m_needsRefresh = true;
    bool m_fullWindow = false;
    bool m_inCategories = true;
    bool m_firstLayoutDone = false;
    // The keyboard came to the page while it showed its loading view: the lists take it when
    // they replace that view.
    bool m_keyboardPending = false;
    // The last derivation waits for the background index.
    bool m_awaitingIndex = false;
    // Set while the key that closed the full window is still being handed out.
    bool m_swallowKey = false;

    // Widgets.
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_noContent = nullptr;
    QWidget* m_columns = nullptr;
    QWidget* m_fullPage = nullptr;
    SearchView* m_search = nullptr;
    kit::LazyListView* m_categoryView = nullptr;
    kit::LazyListView* m_channelView = nullptr;
    live::CategoryListModel* m_categoryModel = nullptr;
    live::ChannelListModel* m_channelModel = nullptr;
    QWidget* m_pane = nullptr;
    QWidget* m_previewArea = nullptr;
    QPointer<ChannelPlayer> m_preview;
    QPointer<ChannelPlayer> m_full;
    QLabel* m_title = nullptr;
    QWidget* m_programBox = nullptr;
    QVBoxLayout* m_programLayout = nullptr;
    NormalBtn* m_favorite = nullptr;
    QLabel* m_heart = nullptr;
    NormalBtn* m_catchUp = nullptr;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro
