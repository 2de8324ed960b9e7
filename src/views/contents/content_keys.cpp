#include "views/contents/content_keys.h"

#include "shared/kit/delayed_focus.h"
#include "shared/kit/hid_usage.h"
#include "shared/kit/key_router.h"
#include "views/contents/content_catalogue.h"
#include "views/contents/content_selection.h"
#include "views/contents/widgets/content_item.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace vexaro {

using View = ContentCatalogue::View;

ContentKeys::ContentKeys(QWidget* page, const ContentCatalogue* catalogue,
                         ContentSelection* selection, Targets targets)
    : QObject(page),
      m_page(page),
      m_catalogue(catalogue),
      m_selection(selection),
      m_targets(std::move(targets)) {
    connect(m_catalogue, &ContentCatalogue::itemsShown, this, &ContentKeys::replayHeld);
}

bool ContentKeys::holds(const kit::KeyPress& key) {
    const bool forLists = key.is(kit::hid::kUp) || key.is(kit::hid::kDown) ||
                          key.is(kit::hid::kLeft) || key.is(kit::hid::kRight) ||
                          key.is(kit::hid::kEnter);
    if (!forLists)
        return false;
    // Before the lists, or Right from the categories before the first items are in: the key
    // would go nowhere now.
    const bool early = m_catalogue->view() == View::loading ||
                       (!m_held.empty() && m_catalogue->findsItems()) ||
                       (key.is(kit::hid::kRight) && m_selection->inCategories() &&
                        m_catalogue->findsItems() && m_catalogue->gridModel()->size() == 0);
    if (!early)
        return false;
    // Every key is kept, as typed ahead: the user counted the moves and expects all of them.
    m_held.push_back(key);
    return true;
}

void ContentKeys::replayHeld() {
    if (m_held.empty() || m_catalogue->view() != View::lists || m_catalogue->findsItems())
        return;
    std::vector<kit::KeyPress> keys = std::move(m_held);
    m_held.clear();
    // Only while the keyboard is still the page's (not the hub's app bar the user went to).
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != m_page && !m_page->isAncestorOf(focused) &&
        !kit::keyboardFreeFor(m_page))
        return;
    for (const kit::KeyPress& key : keys)
        handle(key);
}

void ContentKeys::handle(const kit::KeyPress& key) {
    if (key.is(kit::hid::kEscape)) {
        m_targets.back();
        return;
    }
    const bool down = key.is(kit::hid::kDown), up = key.is(kit::hid::kUp);
    if (m_targets.search->hasFocus() && !down && !up)
        return;  // the category search box keeps its own keys
    if (holds(key) || m_catalogue->view() != View::lists)
        return;
    const int tiles = m_catalogue->gridModel()->size();
    // The sort button is reached with Up from the first category row; Enter opens its dialog.
    if (m_targets.sort->hasFocus()) {
        if (key.is(kit::hid::kEnter))
            m_targets.openSort();
        else if (down)
            focusLists();
        return;
    }
    ContentSelection& s = *m_selection;
    if (s.inCategories()) {
        if (m_catalogue->categories().isEmpty())
            return;
        if (up && s.categoryIndex() == 0) {
            s.cancelPendingFocus();
            m_targets.sort->setFocus(Qt::OtherFocusReason);
        } else if (down || up) {
            const int next = s.categoryIndex() + (down ? 1 : -1);
            if (next >= 0 && next < m_catalogue->categories().size())
                s.requestCategory(next);
        } else if (key.is(kit::hid::kRight)) {
            if (tiles > 0)
                s.selectContent(0);
        }
        return;
    }
    // In the grid. A tile index left past the end by a narrowing moves nowhere but back; while a
    // newer list is on its way only Left does something.
    const int tile = s.tileIndex(), columns = m_targets.columns();
    const bool stale = tile < 0 || tile >= tiles || m_catalogue->findsItems();
    if (key.is(kit::hid::kLeft)) {
        if (stale || tile % columns == 0)
            s.selectCategory(s.categoryIndex(), false);
        else
            s.selectContent(tile - 1);
        return;
    }
    if (stale)
        return;
    if (key.is(kit::hid::kRight)) {
        if (tile + 1 < tiles)
            s.selectContent(tile + 1);
    } else if (down || up) {
        const int next = tile + (down ? columns : -columns);
        if (next >= 0 && next < tiles)
            s.stepToTile(next);
    } else if (key.is(kit::hid::kEnter)) {
        m_targets.open(tile);
    }
}

void ContentKeys::focusLists() {
    if (m_catalogue->view() == View::loading) {
        // The page holds the keyboard (Escape leaves) until its lists appear.
        m_keyboardPending = true;
        m_page->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_keyboardPending = false;
    m_selection->focusLists();
}

void ContentKeys::shown() {
    if (m_firstLayoutDone) {
        // Back from a screen pushed while the lists were still on their way: after the stack
        // has given the keyboard back.
        if (m_keyboardPending)
            QTimer::singleShot(0, this, &ContentKeys::takePendingKeyboard);
        return;
    }
    m_firstLayoutDone = true;
    m_page->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &ContentKeys::afterFirstLayout);
}

void ContentKeys::afterFirstLayout() {
    if (m_catalogue->view() == View::loading) {
        // A large catalogue's index is still being made: the page keeps the keyboard, so that
        // Escape leaves, and hands it to the lists when they appear.
        if (kit::keyboardFreeFor(m_page)) {
            m_keyboardPending = true;
            m_page->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (m_catalogue->view() == View::lists)
        m_selection->focusCategories();
}

void ContentKeys::takePendingKeyboard() {
    if (!m_keyboardPending || m_catalogue->view() != View::lists || !m_page->isVisible())
        return;
    m_keyboardPending = false;
    // A control the user went to meanwhile (the hub's app bar) keeps it.
    if (kit::keyboardFreeFor(m_page))
        focusLists();
    else
        m_held.clear();
    replayHeld();
}

}  // namespace vexaro
