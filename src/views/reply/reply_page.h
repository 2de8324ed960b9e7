#pragma once

// The part both catch-up browser screens share: the frame with its header line, the loading view
// or the grid of tiles, and the marked tile that the arrows move. The screen keeps what its tiles
// stand for and what Enter and Escape do.

#include <QtGlobal>

class QHBoxLayout;
class QStackedLayout;
class QWidget;

namespace vexaro {

namespace kit {
class LazyListModel;
class Screen;
}  // namespace kit

namespace reply {

class ColumnGrid;

class GridPage {
public:
    // Lays the frame out in `screen`, with a grid of `columns` columns of tiles `tileHeight`
    // high over `model`.
    GridPage(kit::Screen* screen, int columns, int tileHeight, kit::LazyListModel* model);

    // The line above the grid, for the screen's title, back button and search box.
    QHBoxLayout* header() const { return m_header; }
    ColumnGrid* grid() const { return m_grid; }

    void showLoading();
    void showGrid();
    bool showsLoading() const;

    int selected() const { return m_selected; }
    // Whether the marked tile is one the grid has.
    bool hasSelection() const;
    // Marks the tile at `index` and keeps it in view; past the end no tile is drawn marked.
    void select(int index);
    // After new tiles: the mark stays where it was, drawn only while that tile exists.
    void keepSelection();
    // The grid opens with its first tile marked: Enter opens it, the first arrow moves from it.
    void markFirst();
    // Moves the mark by an arrow key; false for any other key and for a move off the grid.
    bool move(quint32 usage);

private:
    int count() const;

    kit::LazyListModel* m_model;
    ColumnGrid* m_grid = nullptr;
    QHBoxLayout* m_header = nullptr;
    QStackedLayout* m_body = nullptr;
    QWidget* m_loading = nullptr;
    int m_selected = -1;
};

}  // namespace reply
}  // namespace vexaro
