/*
 * Tests VectorListModel, the LazyListView shapes (list, strip and grid) and DelayedFocus. The
 * model tests watch signals through QSignalSpy. Appends are queued and land later as one insert,
 * setItems replaces the rows and drops the queue, and a change of selection signals only the rows
 * it touches. The view tests use a fixture of 1000 rows of 400×60 and check hover, click
 * activation, plain and animated scrolling, and selectRow with delayed focus. Many checks poll
 * with waitUntil because the effects arrive in later turns of the event loop.
 */
#include "kit_fixture.h"
#include "support/test_support.h"

#include "shared/kit/delayed_focus.h"
#include "shared/kit/item_delegates.h"
#include "shared/kit/lazy_list_model.h"
#include "shared/kit/lazy_list_view.h"

#include <QScrollBar>
#include <QSignalSpy>

namespace vexaro::kit {
namespace {

using vexaro::testing::spin;
using vexaro::testing::waitUntil;

// Data function for the model: a "Channel n" string for TitleRole and an empty QVariant for every
// other role. The first model test still expects DisplayRole to give the same title.
QVariant titleOnly(const int& n, int role) {
    return role == TitleRole ? QVariant(QString("Channel %1").arg(n)) : QVariant();
}

// Returns count consecutive ints starting at from; range(100, 50) gives 100 to 149.
std::vector<int> range(int from, int count) {
    std::vector<int> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        v[std::size_t(i)] = from + i;
    return v;
}

// Two appends in one turn (100 rows, then 50) must leave rowCount at 0 until the batch is flushed.
// They must then produce one rowsInserted whose first and last rows (arguments 1 and 2) are 0 and
// 149. spin(10) gives a stray second insert time to show up.
TEST(VectorListModel, BatchesQueuedInOneTurnLandAsOneInsert) {
    VectorListModel<int> model(titleOnly);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.append(range(0, 100));
    model.append(range(100, 50));
    EXPECT_EQ(model.rowCount(), 0) << "rows landed before the batch was flushed";
    EXPECT_TRUE(waitUntil([&] { return inserted.count() > 0; }));
    spin(10);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 149);
    EXPECT_EQ(model.index(149).data(TitleRole).toString(), "Channel 149");
    EXPECT_EQ(model.index(149).data(Qt::DisplayRole).toString(), "Channel 149");

    // A replacement drops what was still queued.
    model.append(range(500, 10));
    // setItems straight after an append leaves 3 rows once the loop runs, not 13: the queued 10
    // are dropped.
    model.setItems(range(0, 3));
    spin(10);
    EXPECT_EQ(model.rowCount(), 3);
}

// Each change of selection must emit dataChanged only for the rows it turns on or off, never for
// the whole model.
TEST(VectorListModel, SelectedRowRepaintsOnlyTheTwoRowsThatChange) {
    VectorListModel<int> model(titleOnly);
    model.setItems(range(0, 10));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedRow(3);
    model.setSelectedRow(7);
    ASSERT_EQ(changed.count(), 3);  // row 3 on, row 3 off, row 7 on
    // Argument 0 of dataChanged is the top-left index of the changed range.
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().row(), 3);
    EXPECT_EQ(changed.at(2).at(0).value<QModelIndex>().row(), 7);
    EXPECT_TRUE(model.index(7).data(SelectedRole).toBool());
    EXPECT_FALSE(model.index(3).data(SelectedRole).toBool());

    // With 10 rows, 42 is out of range. It also clears the earlier selection of 7, so selectedRow
    // becomes -1.
    model.setSelectedRow(42);  // out of range selects nothing
    EXPECT_EQ(model.selectedRow(), -1);
    model.setSelectedRow(9);
    // Row 9 does not exist among the 5 new rows, so replacing the items resets the selection.
    model.setItems(range(0, 5));
    EXPECT_EQ(model.selectedRow(), -1) << "the selection pointed past the new rows";
}

class LazyListViewTest : public ::testing::Test {
protected:
    // The delegate is parented to the view. showActive is needed so that geometry, hover and focus
    // behave as on a desktop.
    void SetUp() override {
        model.setItems(range(0, 1000));
        view.setModel(&model);
        view.setItemDelegate(new ChannelRowDelegate(&view));
        view.setItemSize(QSize(400, 60));
        testing::showActive(view);
    }
    // The centre of a row in viewport coordinates, used as the pointer position for mouse events.
    QPoint centreOf(int row) { return view.visualRect(model.index(row)).center(); }

    VectorListModel<int> model{titleOnly};
    LazyListView view;
};

// With hover selection off, moving over row 2 only emits rowHovered(2) and the current row stays
// 0. After setHoverSelects(true), hovering row 4 also makes it the current row.
TEST_F(LazyListViewTest, HoverReportsTheRowAndSelectsOnlyWhenAsked) {
    QSignalSpy hovered(&view, &LazyListView::rowHovered);
    view.setCurrentRow(0);
    QTest::mouseMove(view.viewport(), centreOf(2));
    ASSERT_TRUE(waitUntil([&] { return hovered.count() > 0; }));
    EXPECT_EQ(hovered.last().at(0).toInt(), 2);
    EXPECT_EQ(view.currentRow(), 0) << "category rows only light up under the pointer";

    view.setHoverSelects(true);
    QTest::mouseMove(view.viewport(), centreOf(4));
    ASSERT_TRUE(waitUntil([&] { return view.hoveredRow() == 4; }));
    EXPECT_EQ(view.currentRow(), 4);
}

// One click on row 1 emits rowActivated(1) exactly once.
TEST_F(LazyListViewTest, ClickActivatesAndScrollReachesTheLastRow) {
    QSignalSpy activated(&view, &LazyListView::rowActivated);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centreOf(1));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 1);

    // Scrolling row 999 to the bottom must show it whole inside the viewport, still at its
    // 60-pixel height.
    view.scrollToRow(999, QAbstractItemView::PositionAtBottom);
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(model.index(999))));
    EXPECT_EQ(view.visualRect(model.index(999)).height(), 60);
}

// Another child takes focus first, so the view gaining focus later can be seen. selectRow(5000)
// clamps to the last row, 999. The model's selected row, the current row and the scroll position
// must change at once, while focus must arrive only later through DelayedFocus.
TEST_F(LazyListViewTest, SelectRowMarksHighlightsScrollsAndFocusesAfterTheDelay) {
    auto* other = new QWidget(&view);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    ASSERT_FALSE(view.hasFocus());
    DelayedFocus focus(&view);
    view.selectRow(5000, &focus);  // past the end: the last row
    EXPECT_EQ(model.selectedRow(), 999);
    EXPECT_EQ(view.currentRow(), 999);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(model.index(999))));
    EXPECT_FALSE(view.hasFocus());
    EXPECT_TRUE(waitUntil([&] { return view.hasFocus(); }));
}

// Right after the call, row 500 is not yet at the top, which shows the scroll is animated. The
// second call takes over: row 300 reaches the top and must still be there 150 ms later, so the
// first animation did not keep running.
TEST_F(LazyListViewTest, AnimatedScrollEndsWithTheRowFirst) {
    view.animateScrollToRow(500, 80);
    EXPECT_NE(view.visualRect(model.index(500)).top(), 0) << "it jumped";
    view.animateScrollToRow(300, 80);  // takes over
    EXPECT_TRUE(waitUntil([&] { return view.visualRect(model.index(300)).top() == 0; }));
    spin(150);
    EXPECT_EQ(view.visualRect(model.index(300)).top(), 0) << "the first animation ran on";

    // Near the end the list stops at its last full page.
    view.animateScrollToRow(999, 50);
    EXPECT_TRUE(waitUntil(
        [&] { return view.visualRect(model.index(999)).bottom() < view.viewport()->height(); }));
}

// Runs once per direction. In a left-to-right strip, row 10 ends with its left edge at 0. In a
// right-to-left strip it ends with its right edge at width − 1, since a QRect's right edge is
// inclusive.
TEST(LazyStrip, AnimatedScrollRunsSidewaysAndRightToLeft) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction);
        VectorListModel<int> model(titleOnly);
        model.setItems(range(0, 50));
        LazyListView strip(nullptr, LazyListView::Shape::Strip);
        strip.setLayoutDirection(direction);
        strip.setModel(&model);
        strip.setItemDelegate(new PosterTileDelegate(&strip));
        strip.setItemSize(QSize(200, 180));
        testing::showActive(strip);
        strip.resize(1000, 200);
        strip.animateScrollToRow(10, 50);
        const auto first = [&] {
            const QRect r = strip.visualRect(model.index(10));
            return direction == Qt::LeftToRight ? r.left() == 0
                                                : r.right() == strip.viewport()->width() - 1;
        };
        EXPECT_TRUE(waitUntil(first, std::chrono::seconds(2)));
    }
}

// A width of 4 × 180 + 30 = 750 holds four 180-wide cells with 30 pixels to spare. Tile 3 must
// share the first line's top, and tile 4 must wrap to first.left() at first.top() + 290.
TEST(LazyGrid, WrapsTilesIntoRowsOfEqualCells) {
    VectorListModel<int> model(titleOnly);
    model.setItems(range(0, 100));
    LazyListView grid(nullptr, LazyListView::Shape::Grid);
    grid.setModel(&model);
    grid.setItemDelegate(new PosterTileDelegate(&grid));
    grid.setItemSize(QSize(180, 290));
    grid.resize(4 * 180 + 30, 600);
    testing::showActive(grid);
    grid.resize(4 * 180 + 30, 600);
    const QRect first = grid.visualRect(model.index(0));
    const QRect fifth = grid.visualRect(model.index(4));
    EXPECT_EQ(first.size(), QSize(180, 290));
    EXPECT_EQ(grid.visualRect(model.index(3)).top(), first.top());
    EXPECT_EQ(fifth.left(), first.left()) << "the fifth tile did not wrap";
    EXPECT_EQ(fifth.top(), first.top() + 290);
}

}  // namespace
}  // namespace vexaro::kit
