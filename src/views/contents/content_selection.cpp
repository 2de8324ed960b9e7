/*
 * Keeps the page's selection over a ContentCatalogue's lists and mirrors it into the two list
 * views. The catalogue drives it by two signals: categoriesDerived hands over the category its
 * derivation picked, and itemsShown reapplies the tile highlight to a new grid. Choices made here
 * flow back through categoryChosen, and locked rows or tiles go through m_parental, which holds
 * what the PIN opened until reset. Focus moves are delayed through m_focus and rechecked when they
 * run.
 */
#include "views/contents/content_selection.h"

#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_view.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/contents/widgets/content_item.h"

#include <QPointer>

namespace vexaro {

// The QObject, the delayed focus and the parental step all hang off page, so they live as long as
// it does.
ContentSelection::ContentSelection(QWidget* page, UtilRepository* util, ContentCatalogue* catalogue,
                                   kit::LazyListView* categoryView, kit::LazyListView* gridView)
    : QObject(page),
      m_catalogue(catalogue),
      m_categoryView(categoryView),
      m_gridView(gridView),
      m_focus(new kit::DelayedFocus(page)),
      m_parental(page, util) {
    connect(m_catalogue, &ContentCatalogue::categoriesDerived, this, &ContentSelection::adopt);
    connect(m_catalogue, &ContentCatalogue::itemsShown, this, &ContentSelection::showTile);
}

ContentCatalogue::Choice ContentSelection::choice() const {
    // The catalogue's derivation reads the row, the category and the opened set together as one
    // value.
    return {m_categoryIndex, m_category, m_parental.opened()};
}

bool ContentSelection::allowed(const ContentModel& item) const {
    return grid::itemAllowed(m_category.get(), item, m_parental.opened(),
                             m_catalogue->adultCategories());
}

void ContentSelection::adopt(int index, CategoryModelPtr selected) {
    // With no categories derived, the old index and category are kept but no row is highlighted
    // (row -1); otherwise the derivation's pick replaces them.
    const bool none = m_catalogue->categories().isEmpty();
    if (!none) {
        m_categoryIndex = index;
        m_category = std::move(selected);
    }
    m_catalogue->categoryModel()->setSelectedRow(none ? -1 : m_categoryIndex);
    m_categoryView->setCurrentRow(none ? -1 : m_categoryIndex);
}

void ContentSelection::showTile() {
    // A tile index past the end of a narrowed grid is kept: tile 7 on a 5-tile grid shows row -1,
    // and a later grid of 8 or more highlights it again.
    const int row = m_tileIndex < m_catalogue->gridModel()->size() ? m_tileIndex : -1;
    m_catalogue->gridModel()->setSelectedRow(row);
    m_gridView->setCurrentRow(row);
}

void ContentSelection::requestCategory(int index) {
    const QList<CategoryModelPtr>& categories = m_catalogue->categories();
    if (index < 0 || index >= categories.size())
        return;
    const CategoryModelPtr& category = categories[index];
    if (grid::categoryAllowed(*category, m_parental.opened())) {
        selectCategory(index);
        return;
    }
    // The first argument is false because the category was just found locked; the id is captured
    // by value since the row may move before the prompt returns.
    m_parental.pass(false, &grid::Unlocked::categories, category->id, [this, id = category->id] {
        // The list may have changed while the prompt was open.
        const QList<CategoryModelPtr>& now = m_catalogue->categories();
        for (int i = 0; i < now.size(); ++i)
            if (now[i]->id == id) {
                selectCategory(i);
                return;
            }
    });
}

void ContentSelection::selectCategory(int index, bool isResetContentIndex) {
    const QList<CategoryModelPtr>& categories = m_catalogue->categories();
    if (index < 0 || index >= categories.size())
        return;
    m_categoryIndex = index;
    m_category = categories[index];
    if (isResetContentIndex)
        m_tileIndex = -1;
    m_inCategories = true;
    // Lets the owner derive the lists again for the new category.
    emit categoryChosen();
    QPointer<ContentSelection> self(this);
    m_focus->focus(m_categoryView, [self, isResetContentIndex] {
        if (!self)
            return;
        if (isResetContentIndex)
            self->scrollGridToTop();
        self->m_categoryView->setCurrentRow(self->m_categoryIndex);
        self->m_categoryView->scrollToRow(self->m_categoryIndex);
    });
}

void ContentSelection::selectContent(int index) {
    grid::ContentGridModel* tiles = m_catalogue->gridModel();
    if (index < 0 || index >= tiles->size())
        return;
    m_tileIndex = index;
    m_inCategories = false;
    tiles->setSelectedRow(index);
    QPointer<ContentSelection> self(this);
    // The range is checked again because the grid may shrink before the delayed focus lands.
    m_focus->focus(m_gridView, [self, tiles, index] {
        if (!self || index >= tiles->size())
            return;
        self->m_gridView->setCurrentRow(index);
        self->m_gridView->scrollToRow(index);
    });
}

void ContentSelection::stepToTile(int index) {
    grid::ContentGridModel* tiles = m_catalogue->gridModel();
    if (index < 0 || index >= tiles->size())
        return;
    const ContentModelPtr item = tiles->itemAt(index);
    if (allowed(*item)) {
        selectContent(index);
        return;
    }
    // On unlock the tile is found again by item identity, since its index may change while the
    // prompt is open.
    m_parental.pass(false, &grid::Unlocked::items, item->id, [this, tiles, item] {
        // The tile may have moved while the prompt was open.
        for (int i = 0; i < tiles->size(); ++i)
            if (tiles->itemAt(i) == item) {
                selectContent(i);
                return;
            }
    });
}

void ContentSelection::passItem(const ContentModelPtr& item, std::function<void()> open) {
    // Whether the item is already allowed is passed on, so the prompt is skipped for allowed
    // items.
    m_parental.pass(allowed(*item), &grid::Unlocked::items, item->id, std::move(open));
}

void ContentSelection::reset() {
    m_categoryIndex = -1;
    m_tileIndex = -1;
    m_category.reset();
    // Clears what the PIN opened, so ids of another page type are never treated as unlocked.
    m_parental.forget();
    m_inCategories = true;
}

void ContentSelection::focusLists() {
    // A stale tile index sends the keyboard to the categories instead of the grid and sets
    // m_inCategories to match.
    if (m_inCategories || m_tileIndex < 0 || m_tileIndex >= m_catalogue->gridModel()->size()) {
        if (m_categoryIndex >= 0)
            m_categoryView->setCurrentRow(m_categoryIndex);
        m_inCategories = true;
        m_categoryView->setFocus(Qt::OtherFocusReason);
    } else {
        m_gridView->setCurrentRow(m_tileIndex);
        m_gridView->setFocus(Qt::OtherFocusReason);
    }
}

void ContentSelection::focusCategories() {
    // Before any category is chosen there is no row to focus.
    if (m_categoryIndex < 0)
        return;
    m_categoryView->setCurrentRow(m_categoryIndex);
    m_categoryView->setFocus(Qt::OtherFocusReason);
}

void ContentSelection::cancelPendingFocus() { m_focus->cancel(); }

void ContentSelection::scrollGridToTop() {
    // A 300 ms animated scroll; an empty grid has no row 0 to scroll to.
    if (m_catalogue->gridModel()->size() > 0)
        m_gridView->animateScrollToRow(0, 300, QEasingCurve::InBounce);
}

}  // namespace vexaro
