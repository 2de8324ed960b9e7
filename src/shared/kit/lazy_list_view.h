#pragma once

#include <QEasingCurve>
#include <QListView>
#include <QPointer>

class QPropertyAnimation;

namespace vexaro::kit {

class DelayedFocus;

// The view of every long list and grid: items painted by a delegate, never a widget per item.
//
// Rows have one size (uniform item sizes), the current row is the highlighted one (painted as
// focused while the view holds the focus), the pointer over a row reports it (and, with
// hoverSelects, makes it current), and a click activates it. The keyboard does not move it: the
// screen's key listener decides, then calls setCurrentRow and moves the focus.
class LazyListView : public QListView {
    Q_OBJECT

public:
    enum class Shape { List, Strip, Grid };

    explicit LazyListView(QWidget* parent = nullptr, Shape shape = Shape::List);

    // The size of every row, or of every grid cell.
    void setItemSize(QSize size);
    QSize itemSize() const { return m_itemSize; }
    // The width a wrapping grid lays its cells out in. Qt keeps room for the vertical scroll bar
    // there whether the bar shows or not, so cells sized from the viewport's width would wrap one
    // column early while the bar is hidden.
    int wrapWidth() const;
    // The cell width that fits `columns` cells across wrapWidth().
    int columnWidth(int columns) const;

    void setHoverSelects(bool on) { m_hoverSelects = on; }

    int currentRow() const;
    // Highlights `row` without moving the focus or scrolling (-1: none).
    void setCurrentRow(int row);
    void scrollToRow(int row, ScrollHint hint = EnsureVisible);
    // Scrolls over `durationMs` until `row` is the first visible one (as far as the list allows);
    // a newer call takes over from a running one.
    void animateScrollToRow(int row, int durationMs, QEasingCurve curve = QEasingCurve::InOutCubic);
    // Emits rowActivated, as a click does.
    void activateRow(int row);

    // A selection move in the three steps of every list: the row becomes the selected one (in a
    // LazyListModel) and the highlighted one, the view scrolls to it, and `focus` gives the view
    // the keyboard focus after its delay (at once when `focus` is null). Clamped to the rows.
    void selectRow(int row, DelayedFocus* focus);

    int hoveredRow() const { return m_hovered; }

signals:
    void rowActivated(int row);
    void rowHovered(int row);  // -1 when the pointer leaves the items

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(int row);

    QPointer<QPropertyAnimation> m_scroll;
    QSize m_itemSize;
    bool m_hoverSelects = false;
    int m_hovered = -1;
};

}  // namespace vexaro::kit
