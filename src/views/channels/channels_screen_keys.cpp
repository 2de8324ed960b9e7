// The page's key map: the arrows move between the categories and the channels, Enter chooses,
// Escape leaves; and where the keyboard goes when the page first shows.

#include "views/channels/channels_screen.h"

#include "blocs/content/content_bloc.h"
#include "shared/kit/delayed_focus.h"
#include "shared/kit/key_router.h"
#include "shared/kit/lazy_list_view.h"
#include "shared/widgets/normal_btn.h"
#include "views/channels/widgets/channel_list_model.h"
#include "views/widgets/list/list_elements.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTimer>

namespace vexaro {

void ChannelsScreen::focusLists() {
    if (m_pages->currentWidget() == m_loading) {
        // The page holds the keyboard (Escape leaves) until its lists appear.
        m_keyboardPending = true;
        setFocus(Qt::OtherFocusReason);
        return;
    }
    m_keyboardPending = false;
    kit::LazyListView* view = m_inCategories ? m_categoryView : m_channelView;
    const int row = m_inCategories ? m_categoryIndex : m_channelIndex;
    if (view->model()->rowCount() > 0)
        view->setCurrentRow(row < 0 ? 0 : row);
    view->setFocus(Qt::OtherFocusReason);
}

bool ChannelsScreen::checkFocusExist() {
    if (QApplication::focusWidget())
        return true;
    // Through the parental test, as the keys go: the recovered row may be a locked one.
    if (m_inCategories)
        requestCategory(m_categoryIndex < 0 ? 0 : m_categoryIndex, false);
    else
        requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
    return false;
}

void ChannelsScreen::goBack() {
    if (!m_backAllowed)
        return;
    m_backAllowed = false;
    if (m_callbacks.onBack)
        m_callbacks.onBack();
}

void ChannelsScreen::handleKeyboard(const kit::KeyPress& key) {
    // The keyboard's mark is the one that shows: a pane button under the pointer loses its look.
    m_favorite->dropHover();
    m_catchUp->dropHover();
    // The full window's keys belong to its control bar, also the Escape that closes it.
    if (m_fullWindow || m_swallowKey || m_pages->currentWidget() != m_columns) {
        if (key.is(kit::hid::kEscape) && m_pages->currentWidget() != m_columns && !m_fullWindow && !m_swallowKey)
            goBack();
        return;
    }
    if (key.is(kit::hid::kEscape)) {
        goBack();
        return;
    }
    if (m_search->lineEdit()->hasFocus() && !key.is(kit::hid::kDown) && !key.is(kit::hid::kUp))
        return;  // the category search box keeps its own keys
    const bool down = key.is(kit::hid::kDown);
    const bool up = key.is(kit::hid::kUp);
    if (m_inCategories) {
        if (down || up) {
            const int i = m_categoryIndex < 0 ? 0 : m_categoryIndex + (down ? 1 : -1);
            if (i >= 0 && i < m_categories.size())
                requestCategory(i);
        } else if (key.is(kit::hid::kRight)) {
            requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
        } else if (key.is(kit::hid::kEnter)) {
            checkFocusExist();
        }
        return;
    }
    if (down || up) {
        const int i = m_channelIndex < 0 ? (down ? 0 : -1) : m_channelIndex + (down ? 1 : -1);
        if (i >= 0 && i < m_channelModel->size())
            requestChannel(i);
    } else if (key.is(kit::hid::kLeft)) {
        requestCategory(m_categoryIndex < 0 ? 0 : m_categoryIndex, true);
    } else if (key.is(kit::hid::kEnter)) {
        if (checkFocusExist())
            requestChannel(m_channelIndex < 0 ? 0 : m_channelIndex);
    }
}

void ChannelsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstLayoutDone) {
        // Back from a screen pushed while the lists were still on their way: after the stack
        // has given the keyboard back.
        if (m_keyboardPending)
            QTimer::singleShot(0, this, [this] { takePendingKeyboard(kit::keyboardFreeFor(this)); });
        return;
    }
    m_firstLayoutDone = true;
    setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, &ChannelsScreen::afterFirstLayout);
}

void ChannelsScreen::afterFirstLayout() {
    if (!m_services.bloc)
        return;
    const ContentState& state = m_services.bloc->state();
    if (state.selectedChannelIndex > 10)
        m_channelView->animateScrollToRow(state.selectedChannelIndex - 3, 100);
    if (state.selectedChannelCategoryIndex > 10)
        m_categoryView->animateScrollToRow(state.selectedChannelCategoryIndex - 3, 100);
    if (m_pages->currentWidget() == m_loading) {
        // A large list's index is still being made: the page keeps the keyboard, so that Escape
        // leaves, and hands it to the lists when they appear.
        if (kit::keyboardFreeFor(this)) {
            m_keyboardPending = true;
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    const int row = m_categoryIndex >= 0 ? m_categoryIndex : (m_categories.isEmpty() ? -1 : 0);
    if (row >= 0 && m_pages->currentWidget() == m_columns) {
        m_categoryView->setCurrentRow(row);
        m_categoryView->setFocus(Qt::OtherFocusReason);
    }
}

void ChannelsScreen::takePendingKeyboard(bool free) {
    if (!m_keyboardPending || m_pages->currentWidget() != m_columns || !isVisible())
        return;
    m_keyboardPending = false;
    // A control the user went to meanwhile (the hub's app bar) keeps it.
    if (free)
        focusLists();
}

}  // namespace vexaro
