/*
 * Draws a text in one of four ways, chosen from the width: standing and aligned when it fits,
 * word-wrapped up to a line limit, scrolling in a loop on a 20 ms timer, or elided when scrolling
 * is off. update_() makes the choice and starts or stops the timer. It runs after each change of
 * text, style, scroll setting, line limit, size or visibility. Each tick reads the time elapsed on
 * a clock started together with the timer, so the position depends on time, not on how many ticks
 * arrived.
 */
#include "shared/widgets/marquee_label.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexaro {

MarqueeLabel::MarqueeLabel(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the widget underneath, such as the button that holds the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // 50 pixels a second moves the text one pixel every 20 ms: a faster tick would repaint
    // frames that do not differ.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &MarqueeLabel::tick);
}

MarqueeLabel::MarqueeLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : MarqueeLabel(parent) {
    m_style = style;
    m_text = text;
    update_();
}

void MarqueeLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // A new text starts again from its first letter.
    m_offset = 0;
    updateGeometry();
    update_();
}

void MarqueeLabel::setTextStyle(const TextStyle& style) {
    if (style == m_style)
        return;
    m_style = style;
    updateGeometry();
    update_();
}

void MarqueeLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void MarqueeLabel::setScrollEnabled(bool enabled) {
    if (enabled == m_scrollEnabled)
        return;
    m_scrollEnabled = enabled;
    m_offset = 0;
    update_();
}

void MarqueeLabel::setMaxLines(int lines) {
    // Values below 1 count as 1, so 0 or a negative number means a single line.
    lines = std::max(1, lines);
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    updateGeometry();
    update_();
}

int MarqueeLabel::linesFor(int width) const {
    // These cases never wrap: a single allowed line, no width yet, a text that already fits, or no
    // space to break at.
    if (m_maxLines <= 1 || width <= 0 || textWidth() <= width || !m_text.contains(u' '))
        return 1;
    const QFontMetricsF metrics(m_style.fontFor(m_text));
    // A very tall box leaves the height free, so the measured height shows how many lines the wrap
    // needs.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, m_text);
    // For example, a box 40 high with a line spacing of 20 gives 2 lines.
    const int lines = int(std::lround(box.height() / metrics.lineSpacing()));
    // A word wider than the label would be cut: such a text keeps to one line and scrolls.
    if (box.width() > width + 0.5 || lines > m_maxLines)
        return 1;
    return std::max(1, lines);
}

int MarqueeLabel::heightFor(int width) const {
    const QFontMetricsF metrics(m_style.fontFor(m_text));
    const int lines = linesFor(width);
    if (lines <= 1)
        return int(std::ceil(metrics.height()));
    // The first line counts its full height and each further line adds the line spacing: 2 lines
    // at a height of 19 and a spacing of 20 give 39.
    return int(std::ceil(metrics.height() + (lines - 1) * metrics.lineSpacing()));
}

int MarqueeLabel::textWidth() const {
    return int(std::ceil(QFontMetricsF(m_style.fontFor(m_text)).horizontalAdvance(m_text)));
}

QSize MarqueeLabel::sizeHint() const {
    return {textWidth(), int(std::ceil(QFontMetricsF(m_style.fontFor(m_text)).height()))};
}

// A width of 0 lets a layout give the label less room than its text needs, which is what makes it
// scroll or cut.
QSize MarqueeLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MarqueeLabel::update_() {
    // Scrolling needs all four conditions: turned on, visible, too wide and not wrapped. A hidden
    // label therefore keeps no timer running.
    const bool scroll = m_scrollEnabled && isVisible() && textWidth() > width() && !isWrapped();
    if (scroll && !m_timer.isActive()) {
        // The clock restarts with the timer, so each start of scrolling begins with the rest at
        // the first letter.
        m_clock.start();
        m_timer.start();
    } else if (!scroll && m_timer.isActive()) {
        m_timer.stop();
        m_offset = 0;
    }
    update();
}

qreal MarqueeLabel::offsetAt(qint64 elapsedMs, qreal cycle) {
    if (cycle <= 0)
        return 0;
    const double moving = cycle / kPixelsPerSecond * 1000.0;
    // Negative times count as 0. One turn is the rest plus the moving time. A 200-wide text has a
    // cycle of 240, a moving time of 4800 ms and a turn of 6300 ms; at 2500 ms the offset is 1000
    // ms of motion, which is 50 pixels, and at 6400 ms it is back to 0.
    const double inTurn = std::fmod(double(std::max<qint64>(0, elapsedMs)), kRestMs + moving);
    return inTurn <= kRestMs ? 0 : (inTurn - kRestMs) * kPixelsPerSecond / 1000.0;
}

void MarqueeLabel::tick() {
    // The cycle is the text width plus the gap, so at the end of a turn the second copy stands
    // where the first began and the restart at 0 shows no jump.
    const qreal offset = offsetAt(m_clock.elapsed(), textWidth() + kGap);
    // Repainted only when the text has moved by a device pixel.
    const qreal dpr = devicePixelRatioF();
    // For example, at a ratio of 2, offsets of 10.1 and 10.2 both round to 20 device pixels, so
    // the repaint is skipped.
    if (std::lround(offset * dpr) == std::lround(m_offset * dpr))
        return;
    m_offset = offset;
    update();
}

void MarqueeLabel::resizeEvent(QResizeEvent*) { update_(); }
void MarqueeLabel::showEvent(QShowEvent*) { update_(); }
void MarqueeLabel::hideEvent(QHideEvent*) { update_(); }

void MarqueeLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(m_style.fontFor(m_text));
    p.setPen(m_style.color());
    const QRectF r = rect();
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
    if (m_timer.isActive()) {
        // The text moves towards its end, starting from its first letter; a second copy follows
        // after the gap. A right-to-left text starts at the right edge and moves right.
        const qreal w = textWidth();
        p.setClipRect(r);
        const bool rtl = m_text.isRightToLeft();
        // The second copy starts one cycle after the first, so together the two copies cover the
        // wrap-around.
        for (const qreal start : {-m_offset, w + kGap - m_offset}) {
            // For a right-to-left text, each copy is mirrored across the label, so at offset 0 its
            // right end meets the right edge.
            const qreal left = rtl ? r.width() - start - w : start;
            p.drawText(QRectF(left, 0, w + 1, r.height()), flags | Qt::AlignLeft, m_text);
        }
        return;
    }
    const Qt::Alignment h = m_alignment & Qt::AlignHorizontal_Mask;
    if (isWrapped()) {
        // Wrapped text takes the horizontal alignment, falling back to left.
        p.drawText(r, Qt::TextWordWrap | Qt::AlignVCenter | int(h ? h : Qt::AlignLeft), m_text);
        return;
    }
    if (textWidth() > width()) {
        const QString cut =
            QFontMetricsF(m_style.fontFor(m_text)).elidedText(m_text, Qt::ElideRight, r.width());
        p.drawText(r, flags | Qt::AlignLeft, cut);
        return;
    }
    p.drawText(r, flags | int(h ? h : Qt::AlignLeft), m_text);
}

}  // namespace vexaro
