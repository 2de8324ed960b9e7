#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>

namespace vexaro {

// How a video view draws the player's subtitle text over the picture.
struct SubtitleViewConfiguration {
    bool visible = true;
    QFont font;  // the host's text style, size included
    QColor color = Qt::white;
    QColor background = QColor(0, 0, 0, 0xDD);
    Qt::Alignment textAlignment = Qt::AlignHCenter;
    QMargins padding;
};

// The subtitle scale for an area: full at 1920×1080 and above, by the square root of the area
// ratio below.
double subtitleScale(const QSize& area);

// The non-blank lines, each trimmed, joined with a line break.
QString subtitleText(const QStringList& lines);

}  // namespace vexaro
