/*
 * Paints the full-screen toggle as four corner brackets, or as the caller's icon when one is
 * given, and on a click asks the nearest VideoView to toggle full screen. The colour, and the size
 * when none was passed, come from the controls theme of that view and are read again on parent
 * change and on polish. The glyph is chosen from the view's state each time the button paints.
 */
#include "views/widgets/video/full_screen_button.h"

#include "views/widgets/video/video_view.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace vexaro {

FullScreenButton::FullScreenButton(QWidget* parent, QIcon icon, int size)
    : QAbstractButton(parent), m_custom(std::move(icon)), m_size(size), m_themeSize(size <= 0) {
    setCursor(Qt::PointingHandCursor);
    applyTheme();
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A click outside any VideoView does nothing.
        if (VideoView* view = VideoView::of(this))
            view->toggleFullScreen();
    });
}

void FullScreenButton::applyTheme() {
    const VideoControlsTheme theme = controlsThemeOf(this);
    m_color = QColor::fromRgba(theme.buttonColor);
    if (m_themeSize)
        m_size = theme.buttonSize;
    setFixedSize(m_size, m_size);
    update();
}

bool FullScreenButton::event(QEvent* event) {
    // Placed into a video view after it was made (controls built before they are parented).
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        applyTheme();
    return QAbstractButton::event(event);
}

bool FullScreenButton::showsExit() const {
    const VideoView* view = VideoView::of(this);
    return view && view->isFullScreen();
}

void FullScreenButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (!m_custom.isNull()) {
        m_custom.paint(&p, r.toRect());
        return;
    }
    // Four corner brackets, pointing out to enter and in to leave.
    p.setPen(QPen(m_color, 2.5, Qt::SolidLine, Qt::SquareCap));
    // Each arm is a third of the inset square; e.g. a 24 px inset gives k = 8.
    const double k = r.width() / 3.0;
    const bool exit = showsExit();
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    const QPointF dirs[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        QPointF c = corners[i];
        const QPointF d = dirs[i];
        // For exit, the corner moves k inward along the diagonal and the arms flip, so each
        // bracket's corner points toward the middle instead of outward.
        if (exit)
            c += QPointF(d.x() * k, d.y() * k);
        const double sx = exit ? -d.x() : d.x(), sy = exit ? -d.y() : d.y();
        QPainterPath path;
        path.moveTo(c + QPointF(sx * k, 0));
        path.lineTo(c);
        path.lineTo(c + QPointF(0, sy * k));
        p.drawPath(path);
    }
}

}  // namespace vexaro
