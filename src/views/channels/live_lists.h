#pragma once

// The two lists of the live page: the category search box and list beside the channel list,
// what they show (derived from the holder's state through the shared ChannelIndex), the
// selection the pane shows, the keys that move it, and the parental test of their rows (a locked
// category or channel asks for the PIN first; the PIN opens that one action only, while what a
// PIN on the screen before opened stays open).

#include "models/category_model.h"
#include "models/channel_model.h"
#include "views/channels/widgets/channel_list_logic.h"
#include "views/widgets/parental/parental_step.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace vexaro {

class ContentBloc;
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

class LiveLists : public QObject {
    Q_OBJECT

public:
    struct Services {
        ContentBloc* bloc = nullptr;  // told the selection; none: the lists are the page's own
        StorageRepository* storage = nullptr;  // the order, hidden categories and recent list
        UtilRepository* util = nullptr;        // the PIN prompt; none: a locked row stays locked
        // What the PIN given on the screen that opened the page opened (a search hit): it stays
        // open while the page lives, so that the page lands on it and plays it without asking again.
        live::Unlocked opened;
    };
    // What the page does when the selection moves; every slot may be empty.
    struct Hooks {
        // A category was chosen: the page builds again from the holder's state.
        std::function<void()> categoryChosen;
        // A channel was chosen or skipped to: another one (the pane, the players and the guide
        // follow, before the holder is told), or the selected one again (`again`).
        std::function<void(bool again)> channelChosen;
        // The first load picked the selected channel (its guide is asked for).
        std::function<void()> firstChannel;
        // The background index came in while the last derivation waited for it.
        std::function<void()> indexReady;
        // Enter in the search box: the keyboard goes back to the lists.
        std::function<void()> searchSubmitted;
        // Runs `record` once the player shows a picture of the channel `id` (none: at once).
        std::function<void(const QString& id, std::function<void()> record)> whenShown;
    };

    // The widgets are made in `columns`; `page` is where the PIN prompt opens.
    LiveLists(Services services, Hooks hooks, QWidget* page, QWidget* columns);

    // Follows the holder's state (not loading, with channels): derives the lists when something
    // they show changed, and recounts the categories. False when the first lists wait for the
    // background index. `refresh`: the hub asks for a derivation.
    bool follow(const ContentState& state, bool refresh);
    // The next follow() derives the lists.
    void deriveAgain() { m_needsRefresh = true; }

    // ----- the selection, each through the parental test --------------------------------
    void requestCategory(int index, bool willScroll = false);
    void requestChannel(int index);
    void skip(bool next);
    // Records `channel` in the recent list once it shows a picture, unless an adult name keeps
    // it out.
    void addToRecent(const ChannelModel& channel);
    // The arrows move between and along the lists, Enter chooses.
    void handleKey(const kit::KeyPress& key);
    // The keyboard into the list the arrows act on.
    void focus();
    // The first keyboard, into the categories at the selected one.
    void focusCategories();
    // Scrolls each list whose selected row is past `past` so that it stands 4th from the top.
    void scrollNear(int categoryRow, int channelRow, int past, int durationMs);
    // The selected channel's row marked again (back from the full window).
    void markChannelRow();
    void retranslate();

    const QList<CategoryModelPtr>& categories() const { return m_categories; }
    int shownChannelCount() const;
    ChannelModelPtr shownChannel(int row) const;
    int categoryIndex() const { return m_categoryIndex; }
    int channelIndex() const { return m_channelIndex; }
    CategoryModelPtr selectedCategory() const { return m_selectedCategory; }
    ChannelModelPtr selectedChannel() const {
        return m_selectedChannel;
    }  // null: the pane is empty
    bool inCategories() const { return m_inCategories; }

    // The search box over the category list.
    QWidget* categoryColumn() const { return m_categoryColumn; }
    SearchView* searchView() const { return m_search; }
    kit::LazyListView* categoryView() const { return m_categoryView; }
    kit::LazyListView* channelView() const { return m_channelView; }
    live::CategoryListModel* categoryModel() const { return m_categoryModel; }
    live::ChannelListModel* channelModel() const { return m_channelModel; }

private:
    // False when it has to wait for the channel index (made in the background).
    bool derive(const ContentState& state);
    void recount(const QList<ChannelModelPtr>& channels);
    void selectCategory(int index, bool willScroll);
    void selectChannel(int index);
    void syncBloc();
    // Through the parental test, as the keys go: false when no widget held the keyboard.
    bool checkFocusExist();
    bool allowed(const ChannelModel& channel) const;
    int rowOfChannel(const QString& id) const;
    int rowOfCategory(const QString& id) const;

    // 26 members: 7 of them the widgets and models it makes, 8 the selection and what the holder
    // was told of it.
    Services m_services;
    Hooks m_hooks;
    ParentalPrompt m_parental;

    live::ChannelIndex& m_index = live::ChannelIndex::shared();
    QList<CategoryModelPtr> m_categories;
    CategoryModelPtr m_selectedCategory;
    ChannelModelPtr m_selectedChannel;
    bool m_followChannel = false;  // the selected channel's row is in the shown list
    QString m_channelSearch, m_categorySearch;
    int m_categoryIndex = -1;
    int m_channelIndex = -1;
    // What the holder was told last.
    int m_sentCategoryIndex = -1;
    int m_sentChannelIndex = -1;
    quint64 m_countedGeneration = 0;
    bool m_firstLoad = true;
    bool m_needsRefresh = true;
    bool m_inCategories = true;
    // The last derivation waits for the background index.
    bool m_awaitingIndex = false;

    QWidget* m_categoryColumn = nullptr;
    SearchView* m_search = nullptr;
    kit::LazyListView* m_categoryView = nullptr;
    kit::LazyListView* m_channelView = nullptr;
    live::CategoryListModel* m_categoryModel = nullptr;
    live::ChannelListModel* m_channelModel = nullptr;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro
