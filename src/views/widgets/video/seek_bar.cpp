/*
 * Paints a seek bar for a media::Player in this order: the track, a hover preview, the buffered
 * part, the played part and a thumb. It repaints on the player's signals and reads the player's
 * state only while painting. While dragging it shows the pointer instead of the player's position.
 * On release it seeks and keeps that fraction pending until the player next reports a position, so
 * the bar does not jump back in the meantime. Hovering grows the track through an animation
 * between the theme's two heights.
 */
#include "views/widgets/video/seek_bar.h"

#include "media/player.h"
#include "views/widgets/video/video_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vexaro {

SeekBarTheme SeekBarTheme::from(const VideoControlsTheme& c) {
    SeekBarTheme t;
    t.track = QColor::fromRgba(c.seekBarColor);
    t.buffered = QColor::fromRgba(c.seekBarBufferColor);
    // The hover preview reuses the buffer colour.
    t.hover = QColor::fromRgba(c.seekBarBufferColor);
    t.played = QColor::fromRgba(c.seekBarPositionColor);
    t.thumb = QColor::fromRgba(c.seekBarThumbColor);
    t.margin = c.seekBarMargin;
    t.trackHeight = c.seekBarHeight;
    t.hoverTrackHeight = c.seekBarHoverHeight;
    t.height = c.seekBarArea;
    t.thumbSize = c.seekBarThumbSize;
    return t;
}

SeekBar::SeekBar(media::Player* player, QWidget* parent, std::optional<SeekBarTheme> theme)
    : QWidget(parent), m_player(player), m_ownTheme(theme.has_value()) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_grow.setDuration(150);
    // Each animation step repaints, because trackRect reads the animation's current value.
    connect(&m_grow, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    applyTheme(theme ? *theme : SeekBarTheme::from(controlsThemeOf(this)));
    if (player) {
        auto refresh = [this] { update(); };
        connect(player, &media::Player::playingChanged, this, refresh);
        connect(player, &media::Player::completedChanged, this, refresh);
        connect(player, &media::Player::durationChanged, this, refresh);
        connect(player, &media::Player::bufferChanged, this, refresh);
        // Any new position clears the pending seek target, so the bar follows the player again.
        connect(player, &media::Player::positionChanged, this, [this] {
            m_pendingFraction.reset();
            update();
        });
    }
}

void SeekBar::applyTheme(const SeekBarTheme& theme) {
    m_theme = theme;
    // The widget height is the area that takes the mouse; the track is centred vertically inside
    // it.
    setFixedHeight(m_theme.height);
    m_grow.setStartValue(m_theme.trackHeight);
    m_grow.setEndValue(m_theme.hoverTrackHeight);
    update();
}

bool SeekBar::event(QEvent* event) {
    // Placed into a video view after it was made (controls built before they are parented).
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) && !m_ownTheme)
        applyTheme(SeekBarTheme::from(controlsThemeOf(this)));
    return QWidget::event(event);
}

QRectF SeekBar::trackRect() const {
    // A running animation's value takes precedence, in either direction; otherwise the height
    // follows the hover state.
    const double h = m_grow.state() == QAbstractAnimation::Running
                         ? m_grow.currentValue().toDouble()
                     : m_hover ? m_theme.hoverTrackHeight
                               : m_theme.trackHeight;
    // Leaves a margin on both sides; a widget narrower than two margins gets a zero-width track.
    const double w = std::max(0, width() - 2 * m_theme.margin);
    return QRectF(m_theme.margin, (height() - h) / 2.0, w, h);
}

double SeekBar::fractionAt(double x) const {
    const QRectF t = trackRect();
    // Clamped to 0..1, so dragging past an end seeks to that end. Example: margin 8 and width 216
    // give a 200 px track, and x = 58 gives (58 - 8) / 200 = 0.25.
    return t.width() <= 0 ? 0 : std::clamp((x - t.left()) / t.width(), 0.0, 1.0);
}

double SeekBar::playedFraction() const {
    // Precedence: the dragged pointer, then the pending seek, then position over duration. The
    // result is 0 when there is no player or the duration is not positive.
    if (m_dragging)
        return fractionAt(m_pointerX);
    if (m_pendingFraction)
        return *m_pendingFraction;
    if (!m_player)
        return 0;
    const auto s = m_player->state();
    if (s.duration.count() <= 0)
        return 0;
    return std::clamp(double(s.position.count()) / double(s.duration.count()), 0.0, 1.0);
}

void SeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF t = trackRect();
    // Later fills paint over earlier ones, so the hover preview shows only where it reaches past
    // the buffered part.
    p.fillRect(t, m_theme.track);
    if (m_hover)
        p.fillRect(QRectF(t.left(), t.top(), fractionAt(m_pointerX) * t.width(), t.height()),
                   m_theme.hover);
    if (m_player) {
        const auto s = m_player->state();
        if (s.duration.count() > 0) {
            const double buffered =
                std::clamp(double(s.buffer.count()) / double(s.duration.count()), 0.0, 1.0);
            p.fillRect(QRectF(t.left(), t.top(), buffered * t.width(), t.height()),
                       m_theme.buffered);
        }
    }
    const double played = playedFraction();
    p.fillRect(QRectF(t.left(), t.top(), played * t.width(), t.height()), m_theme.played);
    // The thumb sits at the played fraction, which is the pointer's position while dragging.
    if (m_hover || m_dragging) {
        const double r = m_theme.thumbSize / 2.0;
        p.setBrush(m_theme.thumb);
        p.drawEllipse(QPointF(t.left() + played * t.width(), t.center().y()), r, r);
    }
}

void SeekBar::enterEvent(QEnterEvent*) {
    m_hover = true;
    m_grow.setDirection(QAbstractAnimation::Forward);
    // start() restarts from the end that matches the direction, so leaving part-way through the
    // grow jumps to the full hover height before shrinking.
    m_grow.start();
}

void SeekBar::leaveEvent(QEvent*) {
    m_hover = false;
    m_grow.setDirection(QAbstractAnimation::Backward);
    m_grow.start();
}

void SeekBar::mousePressEvent(QMouseEvent* e) {
    // Only the left button starts a drag; nothing is sought until release.
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_pointerX = e->position().x();
    update();
}

void SeekBar::mouseMoveEvent(QMouseEvent* e) {
    // With mouse tracking on, this also runs when hovering without a button, keeping the hover
    // preview under the pointer.
    m_pointerX = e->position().x();
    update();
}

void SeekBar::mouseReleaseEvent(QMouseEvent* e) {
    // A release without an earlier left-button press is ignored.
    if (!m_dragging || e->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_pointerX = e->position().x();
    const double fraction = fractionAt(m_pointerX);
    // Keeps the bar at the released point until positionChanged clears it.
    m_pendingFraction = fraction;
    if (m_player) {
        const auto duration = m_player->state().duration;
        // Seeks to that fraction of the duration's count, truncated; e.g. 0.25 of 120000000 gives
        // 30000000. A zero duration seeks to 0.
        m_player->seek(std::chrono::microseconds(qint64(double(duration.count()) * fraction)));
    }
    update();
}

}  // namespace vexaro
