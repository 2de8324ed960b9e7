#pragma once

// What the movies or series page has selected: a category row and a tile, and whether the keys
// are in the categories or the grid. An adult category or tile is selected or opened only after
// the PIN, and what the PIN opened stays open until the page changes type (movie and series ids
// are separate number spaces).

#include "models/category_model.h"
#include "models/content_model.h"
#include "views/contents/content_catalogue.h"
#include "views/contents/widgets/content_grid_logic.h"
#include "views/widgets/parental/parental_step.h"

#include <QObject>

#include <functional>

class QWidget;

namespace vexaro {

class UtilRepository;

namespace kit {
class DelayedFocus;
class LazyListView;
}  // namespace kit

class ContentSelection : public QObject {
    Q_OBJECT

public:
    // The selection over `catalogue`'s lists as the two views show them; the PIN prompt shows
    // over `page` (none without `util`: then an adult row stays locked).
    ContentSelection(QWidget* page, UtilRepository* util, ContentCatalogue* catalogue,
                     kit::LazyListView* categoryView, kit::LazyListView* gridView);

    int categoryIndex() const { return m_categoryIndex; }
    int tileIndex() const { return m_tileIndex; }
    const CategoryModelPtr& category() const { return m_category; }
    bool inCategories() const { return m_inCategories; }
    ContentCatalogue::Choice choice() const;

    // The category row, after the PIN when its title is adult (keys and clicks).
    void requestCategory(int index);
    void selectCategory(int index, bool isResetContentIndex = true);
    void selectContent(int index);
    // The tile Up or Down goes to, after the PIN when it is adult.
    void stepToTile(int index);
    // `open` for `item` at once, or after the PIN for an adult title outside an adult category.
    void passItem(const ContentModelPtr& item, std::function<void()> open);
    // Back to no selection, in the categories, with nothing unlocked (another page type).
    void reset();

    // Gives the keyboard to the list the arrows act on.
    void focusLists();
    // The selected category row takes the keyboard.
    void focusCategories();
    // A pending focus move is dropped (the keyboard went elsewhere).
    void cancelPendingFocus();
    void scrollGridToTop();

signals:
    // Another category is selected: the lists are derived again.
    void categoryChosen();

private:
    bool allowed(const ContentModel& item) const;
    // The catalogue's derivation selected `index` and `selected`.
    void adopt(int index, CategoryModelPtr selected);
    // The tile index survives a narrowing; a stale one shows no highlight and opens nothing.
    void showTile();

    ContentCatalogue* m_catalogue;
    kit::LazyListView* m_categoryView;
    kit::LazyListView* m_gridView;
    kit::DelayedFocus* m_focus;
    ParentalStep<grid::Unlocked> m_parental;

    int m_categoryIndex = -1;
    int m_tileIndex = -1;
    CategoryModelPtr m_category;
    bool m_inCategories = true;
};

}  // namespace vexaro
