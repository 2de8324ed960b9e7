/*
 * Draws item titles centred, word-wrapped, elided or as an endless sideways scroll, and keeps the
 * scrolling ones moving. draw picks the mode and, for a scrolling title, records its row in
 * m_turns with a start time, its band relative to the cell and its cycle length. One shared clock
 * feeds offsetAt, so a turn's position depends only on elapsed time. tick, started by draw,
 * repaints each recorded band every kFrameMs, drops rows that are off screen or past the model's
 * row count, and stops once none remain or the view is hidden.
 */
#include "views/contents/widgets/title_marquee.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexaro::grid {

TitleMarquee::TitleMarquee(QAbstractItemView* view) : QObject(view), m_view(view) {
    m_clock.start();
    m_tick.setInterval(kFrameMs);
    connect(&m_tick, &QTimer::timeout, this, &TitleMarquee::tick);
}

qreal TitleMarquee::offsetAt(qint64 elapsedMs, qreal cycle) {
    if (cycle <= 0)
        return 0;
    // Moving time in ms: a text 160 px wide plus the 40 px gap makes a 200 px cycle, which takes
    // 4000 ms, so a full turn is 5500 ms. At 2500 ms the offset is (2500 − 1500) × 50 / 1000 = 50
    // px.
    const double moving = cycle / kSpeed * 1000.0;
    const double inTurn = std::fmod(double(std::max<qint64>(0, elapsedMs)), kRestMs + moving);
    return inTurn <= kRestMs ? 0 : (inTurn - kRestMs) * kSpeed / 1000.0;
}

void TitleMarquee::draw(QPainter* painter, const QRectF& box, const QString& text,
                        const QModelIndex& index, int maxLines) const {
    const QFontMetricsF metrics(painter->font());
    const qreal width = metrics.horizontalAdvance(text);
    // Wrapping is tried only for a text too wide for one line, with more than one line allowed and
    // a space to break at.
    if (width > box.width() && box.width() > 0 && maxLines > 1 && text.contains(u' ')) {
        const QRectF wrapped =
            metrics.boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap, text);
        const int lines = int(std::lround(wrapped.height() / metrics.lineSpacing()));
        // Every word within the width, every line within the box: it stands whole.
        if (wrapped.width() <= box.width() + 0.5 && lines <= maxLines &&
            wrapped.height() <= box.height() + 0.5) {
            m_turns.remove(index.row());
            painter->drawText(box, int(Qt::AlignCenter | Qt::TextWordWrap), text);
            return;
        }
    }
    // Without a view or a valid index the band cannot be tracked, so an overlong title is elided
    // instead of scrolled.
    if (width <= box.width() || box.width() <= 0 || !m_view || !index.isValid()) {
        m_turns.remove(index.row());
        painter->drawText(
            box, int(Qt::AlignCenter | Qt::TextSingleLine),
            width <= box.width() ? text : metrics.elidedText(text, Qt::ElideRight, box.width()));
        return;
    }
    const qint64 now = m_clock.elapsed();
    auto turn = m_turns.find(index.row());
    // A new text in the same row restarts the turn from its rest.
    if (turn == m_turns.end() || turn->text != text)
        turn = m_turns.insert(index.row(), Turn{text, now, {}, 0});
    // The band is kept relative to the cell so tick can place it again after the view scrolls.
    turn->band = box.translated(-QPointF(m_view->visualRect(index).topLeft()));
    turn->cycle = width + kGap;
    const qreal offset = offsetAt(now - turn->start, turn->cycle);
    // The text's own direction: its first letter is where the turn starts.
    const bool rtl = text.isRightToLeft();
    painter->save();
    painter->setClipRect(box, Qt::IntersectClip);
    // Two copies one cycle apart: as the first slides out, the next follows kGap behind it; the
    // clip keeps both inside the box.
    for (const qreal start : {-offset, turn->cycle - offset}) {
        // Right-to-left text is measured from the box's right edge.
        const qreal left = rtl ? box.right() - start - width : box.left() + start;
        painter->drawText(QRectF(left, box.top(), width, box.height()),
                          int(Qt::AlignVCenter | Qt::AlignLeft), text);
    }
    painter->restore();
    if (!m_tick.isActive())
        m_tick.start();
}

qreal TitleMarquee::offsetOf(int row) const {
    const auto turn = m_turns.constFind(row);
    if (turn == m_turns.cend() || turn->cycle <= 0)
        return 0;
    return offsetAt(m_clock.elapsed() - turn->start, turn->cycle);
}

void TitleMarquee::tick() {
    QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
    if (!model || !m_view->isVisible()) {
        m_turns.clear();
        m_tick.stop();
        return;
    }
    // Only the bands of rows still on screen are repainted; a row scrolled away or gone is
    // dropped and starts over when it comes back.
    const QRect area = m_view->viewport()->rect();
    const int rows = model->rowCount(m_view->rootIndex());
    for (auto turn = m_turns.begin(); turn != m_turns.end();) {
        // A row at or past the row count gets an invalid rectangle and is dropped below.
        const QRect cell =
            turn.key() < rows ? m_view->visualRect(model->index(turn.key(), 0, m_view->rootIndex()))
                              : QRect();
        const QRect band = turn->band.translated(cell.topLeft()).toAlignedRect();
        if (!cell.isValid() || !band.intersects(area)) {
            turn = m_turns.erase(turn);
            continue;
        }
        m_view->viewport()->update(band);
        ++turn;
    }
    if (m_turns.isEmpty())
        m_tick.stop();
}

}  // namespace vexaro::grid
