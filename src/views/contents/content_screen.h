#pragma once

// The movies page and the series page of the contents hub: the categories with their search
// box on the left; on the right the sort button, the selected category with its item count and
// the grid of poster tiles. Opening a series goes to its details, a movie of the
// continue-watching category straight to the player, any other movie to its details.
// The page builds its widgets and joins three parts: the catalogue (its lists, content_catalogue.h),
// the selection (its row and tile, with the PIN, content_selection.h) and the keys
// (content_keys.h). It keeps the sort dialog, the grid's layout and what a tile opens.

#include "models/category_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"
#include "views/contents/catalog_services.h"
#include "views/contents/widgets/content_grid_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QThreadPool;

namespace vexaro {

class ContentCatalogue;
class ContentKeys;
class ContentSelection;
class NormalBtn;
class SearchView;
struct ContentState;

namespace kit {
class LazyListView;
class Overlay;
struct KeyPress;
}  // namespace kit

namespace grid {
class ContentGridModel;
class ContentItemDelegate;
}  // namespace grid

// Most of the methods are one-line forwards to the parts: the page's face for the hub and tests.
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
    ContentsType contentType() const;
    const QList<CategoryModelPtr>& shownCategories() const;
    int shownItemCount() const;
    ContentModelPtr shownItem(int row) const;
    int categoryIndex() const;
    int tileIndex() const;
    CategoryModelPtr selectedCategory() const;
    int orderIndex() const;
    int columns() const { return m_columns; }
    bool inCategories() const;
    bool canNavigate() const { return m_canNavigate; }
    // A worker is finding the items of the newest derivation; the grid shows the last list.
    bool findsItems() const;
    bool showsLoading() const;
    QString headerText() const;

    kit::LazyListView* categoryView() const { return m_categoryView; }
    kit::LazyListView* gridView() const { return m_gridView; }
    grid::ContentGridModel* gridModel() const { return m_gridModel; }
    SearchView* searchView() const { return m_search; }
    NormalBtn* sortButton() const { return m_sort; }
    PictureCache* pictures() const { return m_services.pictures; }
    // Where `item`'s poster stands on screen (global), empty when its tile is not in view.
    QRect posterRect(const ContentModelPtr& item) const;

    // The catalogue's shared index of a page type and its search pool (content_catalogue.h).
    static grid::GridIndex& sharedIndex(ContentsType type);
    static QThreadPool* searchPool();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const ContentState& state);
    // Builds again from the holder's state, when there is a holder.
    void rebuild();
    void updateHeader();
    void layoutGrid();
    void goToDetail(ContentModelPtr item);

    bool m_refreshContents;
    std::function<void()> m_onBack;
    CatalogServices m_services;
    int m_columns = 5;
    bool m_canNavigate = true;
    bool m_leaving = false;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_noContent = nullptr;
    QWidget* m_columnsPage = nullptr;
    SearchView* m_search = nullptr;
    kit::LazyListView* m_categoryView = nullptr;
    kit::LazyListView* m_gridView = nullptr;
    grid::ContentGridModel* m_gridModel = nullptr;
    grid::ContentItemDelegate* m_delegate = nullptr;
    NormalBtn* m_sort = nullptr;
    QLabel* m_header = nullptr;
    QPointer<kit::Overlay> m_sortDialog;

    ContentCatalogue* m_catalogue = nullptr;
    ContentSelection* m_selection = nullptr;
    ContentKeys* m_keys = nullptr;
};

}  // namespace vexaro
