#pragma once

// The seek bar the control bars place in their bottom bar: played and buffered parts of the
// player's position, a thumb under the pointer, and a seek on release.

#include "shared/utils/video_controls_theme.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

namespace vexaro::media {
class Player;
}

namespace vexaro {

struct SeekBarTheme {
    QColor track;
    QColor buffered;
    QColor hover;
    QColor played;
    QColor thumb;
    int margin = 0;
    double trackHeight = 0;
    double hoverTrackHeight = 0;
    int height = 0;
    int thumbSize = 0;

    static SeekBarTheme from(const VideoControlsTheme& controls);
};

class SeekBar : public QWidget {
    Q_OBJECT

public:
    // Without a theme of its own the bar takes the controls theme of the video view it stands
    // in (PlayerRepository::setPlayerTheme outside one).
    explicit SeekBar(media::Player* player, QWidget* parent = nullptr,
                     std::optional<SeekBarTheme> theme = {});

    const SeekBarTheme& theme() const { return m_theme; }

    QSize sizeHint() const override { return {400, m_theme.height}; }
    // The played fraction drawn now (0..1).
    double playedFraction() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void applyTheme(const SeekBarTheme& theme);
    double fractionAt(double x) const;
    QRectF trackRect() const;

    QPointer<media::Player> m_player;
    SeekBarTheme m_theme;
    bool m_ownTheme = false;
    bool m_hover = false;
    bool m_dragging = false;
    double m_pointerX = 0;
    // Shown from a release until the next position report.
    std::optional<double> m_pendingFraction;
    QVariantAnimation m_grow;
};

}  // namespace vexaro
