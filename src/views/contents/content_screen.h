#pragma once

// The movies page and the series page of the contents hub: the categories with their search
// box on the left; on the right the sort button, the selected category with its item count and
// the grid of poster tiles. Opening a series goes to its details, a movie of the
// continue-watching category straight to the player, any other movie to its details.
// The page is built in content_screen.cpp; its lists in content_screen_catalogue.cpp, what its
// rows and tiles do in content_screen_selection.cpp, its keys in content_screen_keys.cpp.

#include "models/category_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"
#include "views/contents/catalog_services.h"
#include "views/contents/widgets/content_grid_logic.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QThreadPool;
class QTimer;

namespace vexaro {

class NormalBtn;
struct PosterPath;
class SearchView;
struct ContentState;

namespace kit {
class DelayedFocus;
class LazyListView;
class Overlay;
struct KeyPress;
}  // namespace kit

namespace live {
class CategoryListModel;
}

namespace grid {
class ContentGridModel;
class ContentItemDelegate;
}  // namespace grid

class ContentScreen : public QWidget {
    Q_OBJECT

public:
    // `contentType` movie or series; `onBack` is the hub's leave.
    ContentScreen(ContentsType contentType, bool refreshContents, std::function<void()> onBack,
                  CatalogServices services = {}, QWidget* parent = nullptr);
    ~ContentScreen() override;

    // The hub's rebuild: the page type it shows now and its refresh flag. Another type starts
    // the page over at "all" (the order stays).
    void setContentType(ContentsType type, bool refreshContents);

    // ----- operations --------------------------------------------------------------------
    // The category row, after the PIN when its title is adult (keys and clicks).
    void requestCategory(int index);
    void selectCategory(int index, bool isResetContentIndex = true);
    void selectContent(int index);
    // Opens the tile, after the PIN for an adult title outside an adult category.
    void onClickContent(int index);
    void goBack();
    // The sort dialog.
    void selectOrderType();
    void setOrder(int orderIndex);
    void handleKeyboard(const kit::KeyPress& key);
    // Gives the keyboard to the list the arrows act on (the hub's way back from its app bar).
    void focusLists();
    void retranslate();

    // ----- what the page shows -----------------------------------------------------------
    ContentsType contentType() const { return m_type; }
    const QList<CategoryModelPtr>& shownCategories() const { return m_categories; }
    int shownItemCount() const;
    ContentModelPtr shownItem(int row) const;
    int categoryIndex() const { return m_categoryIndex; }
    int tileIndex() const { return m_tileIndex; }
    CategoryModelPtr selectedCategory() const { return m_selectedCategory; }
    int orderIndex() const { return int(m_order); }
    int columns() const { return m_columns; }
    bool inCategories() const { return m_inCategories; }
    bool canNavigate() const { return m_canNavigate; }
    // A worker is finding the items of the newest derivation; the grid shows the last list.
    bool findsItems() const { return m_itemsPending != 0; }
    bool showsLoading() const;
    bool showsNoContent() const;
    QString headerText() const;

    kit::LazyListView* categoryView() const { return m_categoryView; }
    kit::LazyListView* gridView() const { return m_gridView; }
    grid::ContentGridModel* gridModel() const { return m_gridModel; }
    SearchView* searchView() const { return m_search; }
    NormalBtn* sortButton() const { return m_sort; }
    QLabel* headerLabel() const { return m_header; }
    PictureCache* pictures() const;
    // Where `item`'s poster stands on screen (global), empty when its tile is not in view.
    QRect posterRect(const ContentModelPtr& item) const;

    // The index a page type works on, shared by the pages (made again over the same catalogue
    // it is found ready). UI thread only.
    static grid::GridIndex& sharedIndex(ContentsType type);
    // Where the title searches through large lists run.
    static QThreadPool* searchPool();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const ContentState& state);
    bool prepareIndex(const QList<ContentModelPtr>& items);
    void getContentData(const ContentState& state);
    // Shows the derivation's items of its selected category; `kept` is a copy of its positions
    // made already.
    void showItems(const QList<ContentModelPtr>& items, grid::GridResult out, const QString& search,
                   std::optional<std::vector<int>> kept = std::nullopt);
    void recount(const ContentState& state);
    void countFlags(bool first);
    void updateHeader();
    void layoutGrid();
    void goToDetail(ContentModelPtr item);
    // Asks for the PIN; after the right one `item` stays unlocked and `afterUnlock` runs, only
    // while the page is still there.
    void askPinForItem(ContentModelPtr item, std::function<void()> afterUnlock);
    void afterFirstLayout();
    // The lists take the keyboard that waited for them, when it is still free.
    void takePendingKeyboard();
    void scrollGridToTop();
    const QList<ContentModelPtr>& catalogue(const ContentState& state) const;

    ContentsType m_type;
    bool m_refreshContents;
    std::function<void()> m_onBack;
    CatalogServices m_services;

    QList<CategoryModelPtr> m_categories;
    CategoryModelPtr m_selectedCategory;
    // Unlocked with the PIN for the page's current type only: movie and series ids are separate
    // number spaces.
    grid::Unlocked m_unlocked;
    QSet<QString> m_adultCategories;
    QString m_lastWatchedId;
    QString m_searchCopy, m_secondSearchCopy;
    int m_categoryIndex = -1;
    int m_tileIndex = -1;
    int m_columns = 5;
    grid::Order m_order = grid::Order::added;
    bool m_large = false;
    bool m_needsRefresh = true;
    bool m_inCategories = true;
    bool m_canNavigate = true;
    bool m_leaving = false;
    bool m_firstLayoutDone = false;
    // The keyboard came to the page while it showed its loading view: the lists take it when
    // they replace that view.
    bool m_keyboardPending = false;
    quint64 m_countedGeneration = 0;
    QHash<QString, int> m_counts;
    // The pass over the items' flags for the pseudo-categories' counts.
    struct FlagCount {
        QList<ContentModelPtr> items;
        qsizetype next = 0;
        int continuing = 0, liked = 0, watched = 0;
    };
    FlagCount m_flags;
    QTimer* m_flagTimer = nullptr;
    // The last derivation, for narrowing it while the title search grows.
    grid::GridInput::Earlier m_earlier;
    quint64 m_earlierGeneration = 0;
    // The newest derivation, and the one whose items a worker is still finding (0: none).
    quint64 m_itemsRequest = 0;
    quint64 m_itemsPending = 0;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_noContent = nullptr;
    QWidget* m_columnsPage = nullptr;
    SearchView* m_search = nullptr;
    kit::LazyListView* m_categoryView = nullptr;
    live::CategoryListModel* m_categoryModel = nullptr;
    kit::LazyListView* m_gridView = nullptr;
    grid::ContentGridModel* m_gridModel = nullptr;
    grid::ContentItemDelegate* m_delegate = nullptr;
    NormalBtn* m_sort = nullptr;
    QLabel* m_header = nullptr;
    QPointer<PictureCache> m_ownPictures;
    QPointer<kit::Overlay> m_sortDialog;
    kit::DelayedFocus* m_focus = nullptr;
};

}  // namespace vexaro
