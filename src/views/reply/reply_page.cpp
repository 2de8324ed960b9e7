/*
 * Builds the frame shared by both catch-up screens and keeps track of the tile the arrows mark.
 * The constructor stacks a loading view and the grid under a header row, inside a background frame
 * that fills the screen; select, keepSelection, markFirst and move then keep m_selected and the
 * model's drawn selection in step.
 */
#include "views/reply/reply_page.h"

#include "repositories/util/util_repository.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/screen.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/small_views.h"
#include "views/reply/reply_items.h"
#include "views/reply/reply_logic.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexaro::reply {

GridPage::GridPage(kit::Screen* screen, int columns, int tileHeight, kit::LazyListModel* model)
    : m_model(model) {
    m_grid = new ColumnGrid(columns, tileHeight);
    m_grid->setModel(model);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 10);
    column->setSpacing(15);
    m_header = new QHBoxLayout;
    m_header->setSpacing(15);
    column->addLayout(m_header);
    m_body = new QStackedLayout;
    m_loading = new LoadingWidget(80, content);
    m_body->addWidget(m_loading);
    m_grid->setParent(content);
    m_body->addWidget(m_grid);
    column->addLayout(m_body, 1);
    auto* frame = new BackgroundWidget(content, false, true, screen);
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    UtilRepository::setScrollBehavior(content);
}

void GridPage::showLoading() { m_body->setCurrentWidget(m_loading); }
void GridPage::showGrid() { m_body->setCurrentWidget(m_grid); }
bool GridPage::showsLoading() const { return m_body->currentWidget() == m_loading; }

int GridPage::count() const { return m_model->rowCount(); }
bool GridPage::hasSelection() const { return m_selected >= 0 && m_selected < count(); }

void GridPage::select(int index) {
    m_selected = index;
    const bool shown = hasSelection();
    // -1 makes the model draw no tile marked, while m_selected still keeps the out-of-range index.
    m_model->setSelectedRow(shown ? index : -1);
    // The tile the keys reach stays in view.
    if (shown)
        m_grid->scrollToRow(index);
}

// Only the upper bound is checked: an index now past the end stays in m_selected, undrawn, and
// shows again if the list grows back.
void GridPage::keepSelection() { m_model->setSelectedRow(m_selected < count() ? m_selected : -1); }

void GridPage::markFirst() {
    // A page that already has a mark keeps it, so each rebuild leaves the user's place alone.
    if (m_selected < 0 && count() > 0)
        select(0);
}

bool GridPage::move(quint32 usage) {
    const int target = gridMove(usage, m_selected, count(), m_grid->columns());
    if (target < 0)
        return false;
    select(target);
    return true;
}

}  // namespace vexaro::reply
