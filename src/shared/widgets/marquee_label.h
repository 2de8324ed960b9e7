#pragma once

#include "shared/theme/text_style.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace vexaro {

// A one-line label that, when its text is wider than its space, scrolls it horizontally without
// end at 50 logical pixels per second, left to right; a text that fits stands still, aligned as
// asked. A scrolling text rests at its first letter (the left end of a left-to-right text, the
// right end of a right-to-left one) before each turn, so it is read from its start. The text is drawn as plain text, never interpreted as markup. With scrolling turned off
// a long text is cut with an ellipsis at its end instead.
class MarqueeLabel : public QWidget {
    Q_OBJECT

public:
    explicit MarqueeLabel(QWidget* parent = nullptr);
    MarqueeLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

    static constexpr qreal kPixelsPerSecond = 50;
    // Space between the end of the text and its next repetition.
    static constexpr int kGap = 40;
    // The rest at the first letter before each turn.
    static constexpr int kRestMs = 1500;
    // The moving part of a turn of `cycle` pixels `elapsedMs` after it began: 0 while resting,
    // then kPixelsPerSecond.
    static qreal offsetAt(qint64 elapsedMs, qreal cycle);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setTextStyle(const TextStyle& style);
    const TextStyle& textStyle() const { return m_style; }
    void setAlignment(Qt::Alignment alignment);
    void setScrollEnabled(bool enabled);
    // Up to `lines` lines: a text too wide for one line is broken at its spaces when every word
    // fits the width and the lines are no more than that; otherwise it scrolls as before.
    void setMaxLines(int lines);
    // The text is broken over several lines now.
    bool isWrapped() const { return linesFor(width()) > 1; }
    // The height the text takes at `width`: one line, or its wrapped lines.
    int heightFor(int width) const;
    // The whole text is shown (on one line or wrapped), neither scrolling nor cut.
    bool showsWhole() const { return textWidth() <= width() || isWrapped(); }

    // Whether the text is moving now (it is wider than the label and scrolling is on).
    bool isScrolling() const { return m_timer.isActive(); }
    int textWidth() const;
    // Offset of the text's start in logical pixels, 0 while standing.
    qreal offset() const { return m_offset; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void update_();
    void tick();
    // The lines the text is drawn in at `width`: 1, or more when it is wrapped there.
    int linesFor(int width) const;

    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_scrollEnabled = true;
    int m_maxLines = 1;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qreal m_offset = 0;
};

}  // namespace vexaro
