/*
 * Sets up a QListView as a vertical list, a sideways strip or a wrapping grid of uniform items,
 * and adds row-based helpers on top of it. The helpers cover the current row, plain and animated
 * scrolling to a row, activation on click, and selection that also marks the row in a
 * LazyListModel. The row under the pointer is tracked and reported through rowHovered.
 */
#include "shared/kit/lazy_list_view.h"

#include "shared/kit/delayed_focus.h"
#include "shared/kit/lazy_list_model.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

namespace vexaro::kit {

LazyListView::LazyListView(QWidget* parent, Shape shape) : QListView(parent) {
    // Uniform sizes with batched layout keep long lists from being measured item by item.
    // NoSelection leaves the selected row to the model's SelectedRole.
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setMovement(QListView::Static);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    switch (shape) {
    case Shape::List:
        setFlow(QListView::TopToBottom);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    case Shape::Strip:
        setFlow(QListView::LeftToRight);
        setWrapping(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    case Shape::Grid:
        // List mode with wrapping keeps the uniform-size fast path that icon mode lacks.
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        break;
    }
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            activateRow(index.row());
    });
}

void LazyListView::setItemSize(QSize size) {
    m_itemSize = size;
    // In a wrapping grid the grid size fixes every cell, so the columns line up.
    if (isWrapping())
        setGridSize(size);
    doItemsLayout();
}

int LazyListView::wrapWidth() const {
    int width = maximumViewportSize().width();
    const QScrollBar* bar = verticalScrollBar();
    // The full width is returned when no scroll bar can take space: the bar is forced on or off,
    // it is hidden in a vertical list, or the style overlays it. Otherwise the bar's extent is
    // taken off, and both frame edges too for styles that frame only the contents.
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded ||
        (flow() != QListView::LeftToRight && !bar->isVisible()) ||
        style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar))
        return width;
    int frame = 0;
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
        QStyleOption option;
        option.initFrom(this);
        frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) * 2;
    }
    return width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) - frame;
}

// For example, a wrap width of 901 with 4 columns gives 900 / 4 = 225. Zero columns count as one,
// and the result is never below 1.
int LazyListView::columnWidth(int columns) const {
    // One pixel short: the layout wraps a cell that reaches the last pixel.
    return std::max(1, (wrapWidth() - 1) / std::max(1, columns));
}

int LazyListView::currentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void LazyListView::setCurrentRow(int row) {
    if (!model())
        return;
    // A negative row clears the current index. NoUpdate moves the current index without touching
    // any selection.
    const QModelIndex i = row >= 0 ? model()->index(row, 0, rootIndex()) : QModelIndex();
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
}

void LazyListView::scrollToRow(int row, ScrollHint hint) {
    if (model() && row >= 0 && row < model()->rowCount(rootIndex()))
        scrollTo(model()->index(row, 0, rootIndex()), hint);
}

void LazyListView::animateScrollToRow(int row, int durationMs, QEasingCurve curve) {
    if (!model() || row < 0 || row >= model()->rowCount(rootIndex()))
        return;
    if (m_scroll)
        m_scroll->stop();
    const QModelIndex index = model()->index(row, 0, rootIndex());
    const bool sideways = flow() == QListView::LeftToRight && !isWrapping();
    QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
    const int from = bar->value();
    // Find where the bar ends up by going there (the bar clamps at the ends), then travel there.
    if (sideways) {
        // Qt's list has no "at the start" for sideways flows.
        const QRect r = visualRect(index);
        // For example, a row whose rect starts 300 pixels in moves the bar by 300 to bring it to
        // the left edge. In a right-to-left layout the distance is measured from the right edge
        // instead.
        bar->setValue(from + (isRightToLeft() ? viewport()->width() - 1 - r.right() : r.left()));
    } else {
        scrollTo(index, PositionAtTop);
    }
    const int to = bar->value();
    // The bar goes back so the animation starts where the user sees it. When the target equals the
    // start, no animation is made.
    bar->setValue(from);
    if (from == to)
        return;
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(std::max(0, durationMs));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    // m_scroll keeps the running animation so the next call can stop it first. DeleteWhenStopped
    // frees the animation when it ends.
    m_scroll = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void LazyListView::activateRow(int row) {
    if (model() && row >= 0 && row < model()->rowCount(rootIndex()))
        emit rowActivated(row);
}

void LazyListView::selectRow(int row, DelayedFocus* focus) {
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return;
    // For example, row 12 in a list of 10 selects row 9. An empty list returns above without doing
    // anything.
    row = std::clamp(row, 0, rows - 1);
    if (auto* lazy = qobject_cast<LazyListModel*>(model()))
        lazy->setSelectedRow(row);
    setCurrentRow(row);
    scrollToRow(row);
    // A DelayedFocus, when given, takes over focusing the view; otherwise the view takes the focus
    // at once.
    if (focus)
        focus->focus(this);
    else
        setFocus(Qt::OtherFocusReason);
}

void LazyListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex i = indexAt(event->position().toPoint());
    setHovered(i.isValid() ? i.row() : -1);
}

void LazyListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    setHovered(-1);
}

void LazyListView::setHovered(int row) {
    if (row == m_hovered)
        return;
    m_hovered = row;
    // Leaving the view reports row -1 but keeps the last current row.
    if (m_hoverSelects && row >= 0)
        setCurrentRow(row);
    emit rowHovered(row);
}

}  // namespace vexaro::kit
