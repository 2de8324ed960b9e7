#pragma once

// The seek bar the control bars place in their bottom bar: played and buffered parts of the
// player's position, a thumb under the pointer, and a seek on release.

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
    QColor track = QColor(255, 255, 255, 0x3D);
    QColor buffered = QColor(255, 255, 255, 0x3D);
    QColor hover = QColor(255, 255, 255, 0x3D);
    QColor played = Qt::white;
    QColor thumb = Qt::white;
    int margin = 16;
    double trackHeight = 3.2;
    double hoverTrackHeight = 5.6;
    int height = 36;
    int thumbSize = 12;
};

class SeekBar : public QWidget {
    Q_OBJECT

public:
    explicit SeekBar(media::Player* player, QWidget* parent = nullptr, SeekBarTheme theme = {});

    QSize sizeHint() const override { return {400, m_theme.height}; }
    // The played fraction drawn now (0..1).
    double playedFraction() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double fractionAt(double x) const;
    QRectF trackRect() const;

    QPointer<media::Player> m_player;
    SeekBarTheme m_theme;
    bool m_hover = false;
    bool m_dragging = false;
    double m_pointerX = 0;
    // Shown from a release until the next position report.
    std::optional<double> m_pendingFraction;
    QVariantAnimation m_grow;
};

}  // namespace vexaro
