#include "views/contents/content_screen.h"

#include "repositories/util/util_repository.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/widgets/normal_btn.h"
#include "views/contents/widgets/content_item.h"
#include "views/widgets/list/list_elements.h"

#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>

// The page's key map, and where the keyboard goes when the page shows or comes back.

namespace vexaro {

void ContentScreen::handleKeyboard(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape)) {
        goBack();
        return;
    }
    if (m_pages->currentWidget() != m_columnsPage)
        return;
    const bool down = key.is(kit::hid::kDown), up = key.is(kit::hid::kUp);
    if (m_search->lineEdit()->hasFocus() && !down && !up)
        return;  // the category search box keeps its own keys
    const int tiles = m_gridModel->size();
    // The sort button is reached with Up from the first category row; Enter opens its dialog.
    if (m_sort->hasFocus()) {
        if (key.is(kit::hid::kEnter))
            selectOrderType();
        else if (down)
            focusLists();
        return;
    }
    if (m_inCategories) {
        if (m_categories.isEmpty())
            return;
        if (up && m_categoryIndex == 0) {
            m_focus->cancel();
            m_sort->setFocus(Qt::OtherFocusReason);
        } else if (down || up) {
            const int next = m_categoryIndex + (down ? 1 : -1);
            if (next >= 0 && next < m_categories.size())
                requestCategory(next);
        } else if (key.is(kit::hid::kRight)) {
            if (tiles > 0)
                selectContent(0);
        }
        return;
    }
    // In the grid. A tile index left past the end by a narrowing moves nowhere but back; while a
    // newer list is on its way only Left does something.
    const bool stale = m_tileIndex < 0 || m_tileIndex >= tiles || m_itemsPending;
    if (key.is(kit::hid::kLeft)) {
        if (stale || m_tileIndex % m_columns == 0)
            selectCategory(m_categoryIndex, false);
        else
            selectContent(m_tileIndex - 1);
        return;
    }
    if (stale)
        return;
    if (key.is(kit::hid::kRight)) {
        if (m_tileIndex + 1 < tiles)
            selectContent(m_tileIndex + 1);
    } else if (down || up) {
        const int next = m_tileIndex + (down ? m_columns : -m_columns);
        if (next < 0 || next >= tiles)
            return;
        const ContentModelPtr item = m_gridModel->itemAt(next);
        if (grid::itemAllowed(m_selectedCategory.get(), *item, m_unlocked, m_adultCategories) || !m_services.util) {
            if (grid::itemAllowed(m_selectedCategory.get(), *item, m_unlocked, m_adultCategories))
                selectContent(next);
            return;
        }
        askPinForItem(item, [this, item] {
            for (int i = 0; i < m_gridModel->size(); ++i)
                if (m_gridModel->itemAt(i) == item) {
                    selectContent(i);
                    return;
                }
        });
    } else if (key.is(kit::hid::kEnter)) {
        onClickContent(m_tileIndex);
    }
}

void ContentScreen::focusLists() {
    if (m_pages->currentWidget() == m_loading) {
        // The page holds the keyboard (Escape leaves) until its lists appear.
        m_keyboardPending = true;
        setFocus(Qt::OtherFocusReason);
        return;
    }
    m_keyboardPending = false;
    if (m_inCategories || m_tileIndex < 0 || m_tileIndex >= m_gridModel->size()) {
        if (m_categoryIndex >= 0)
            m_categoryView->setCurrentRow(m_categoryIndex);
        m_inCategories = true;
        m_categoryView->setFocus(Qt::OtherFocusReason);
    } else {
        m_gridView->setCurrentRow(m_tileIndex);
        m_gridView->setFocus(Qt::OtherFocusReason);
    }
}

void ContentScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutGrid();
    if (m_firstLayoutDone) {
        // Back from a screen pushed while the lists were still on their way: after the stack
        // has given the keyboard back.
        if (m_keyboardPending)
            QTimer::singleShot(0, this, &ContentScreen::takePendingKeyboard);
        return;
    }
    m_firstLayoutDone = true;
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &ContentScreen::afterFirstLayout);
}

void ContentScreen::afterFirstLayout() {
    if (m_pages->currentWidget() == m_loading) {
        // A large catalogue's index is still being made: the page keeps the keyboard, so that
        // Escape leaves, and hands it to the lists when they appear.
        if (kit::keyboardFreeFor(this)) {
            m_keyboardPending = true;
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (m_categoryIndex >= 0 && m_pages->currentWidget() == m_columnsPage) {
        m_categoryView->setCurrentRow(m_categoryIndex);
        m_categoryView->setFocus(Qt::OtherFocusReason);
    }
}

void ContentScreen::takePendingKeyboard() {
    if (!m_keyboardPending || m_pages->currentWidget() != m_columnsPage || !isVisible())
        return;
    m_keyboardPending = false;
    // A control the user went to meanwhile (the hub's app bar) keeps it.
    if (kit::keyboardFreeFor(this))
        focusLists();
}

}  // namespace vexaro
