#pragma once

// Titles on tiles and cards that are too long for their band scroll sideways without end at 50
// logical pixels per second; a title that fits stands centred, and one that fits on the lines the
// band has room for stands wrapped. A scrolling title rests at its first letter (the left end of
// a left-to-right text, the right end of a right-to-left one) before each turn, so it is read from
// its start; each tile starts its turn from the beginning when it comes into view. Only the rows on screen with a long title are kept and
// repainted (their title band, not the whole tile), so a grid of any size costs what its visible
// tiles cost, and nothing ticks while none is shown.

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

class QAbstractItemView;
class QModelIndex;
class QPainter;

namespace vexaro::grid {

class TitleMarquee : public QObject {
    Q_OBJECT

public:
    static constexpr double kSpeed = 50;  // logical pixels per second
    static constexpr double kGap = 40;    // between the end of the text and its next turn
    static constexpr int kFrameMs = 33;
    static constexpr int kRestMs = 1500;  // at the first letter, before each turn

    explicit TitleMarquee(QAbstractItemView* view);

    // Draws `text` in `box` (the view's coordinates, inside the row's cell) with the painter's
    // font and pen. With `maxLines` above 1 a text too wide for one line is broken at its spaces
    // when every word fits the width and the lines fit the box's height; otherwise it scrolls.
    void draw(QPainter* painter, const QRectF& box, const QString& text, const QModelIndex& index,
              int maxLines = 1) const;
    // The moving part of a turn of `cycle` pixels `elapsedMs` after it began: 0 while resting at
    // the first letter, then 50 pixels a second.
    static qreal offsetAt(qint64 elapsedMs, qreal cycle);

    // Rows whose title is scrolling now.
    int scrollingCount() const { return int(m_turns.size()); }
    bool ticking() const { return m_tick.isActive(); }
    // How far the title of `row` has moved in its current turn, 0 when it does not scroll.
    qreal offsetOf(int row) const;

private:
    struct Turn {
        QString text;
        qint64 start = 0;
        QRectF band;  // the title's box relative to the row's cell
        qreal cycle = 0;
    };

    void tick();

    QPointer<QAbstractItemView> m_view;
    QElapsedTimer m_clock;
    mutable QTimer m_tick;
    mutable QHash<int, Turn> m_turns;
};

}  // namespace vexaro::grid
