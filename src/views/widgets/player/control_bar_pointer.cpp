#include "views/widgets/player/control_bar.h"

#include "shared/widgets/window_shell.h"
#include "views/widgets/player/playback_drawer.h"

#include <QMouseEvent>

// The pointer: hovering shows the controls for a while, a click beside the drawer closes it, and
// a press drags the picture-in-picture window.

namespace vexaro {

void ControlBar::onHover() {
    if (m_showControls)
        return;
    m_showControls = true;
    rebuild();
    QPointer<ControlBar> self(this);
    m_services.delay(this, kHideMs, [self] {
        if (self && self->m_showControls && self->onScreen())
            self->hideControls();
    });
}

void ControlBar::hideControls() {
    if (!m_showControls)
        return;
    m_showControls = false;
    rebuild();
}

void ControlBar::leaveEvent(QEvent*) { hideControls(); }

bool ControlBar::eventFilter(QObject* watched, QEvent* event) {
    if (!m_drawer)
        return false;
    if (watched == m_drawerBarrier && event->type() == QEvent::MouseButtonPress) {
        closeDrawer();
        return true;
    }
    // The pointer over any part of the bar, buttons included, counts as hovering the bar.
    if (event->type() == QEvent::MouseMove && watched != this) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != m_drawerBarrier && isAncestorOf(w) && !m_drawer->isAncestorOf(w) && w != m_drawer)
            onHover();
    }
    return false;
}

void ControlBar::mouseMoveEvent(QMouseEvent* event) {
    onHover();
    if (m_isPip && m_dragging)
        WindowShell::dragMove(this, m_pressGlobal, m_windowAtPress, event->globalPosition().toPoint());
}

void ControlBar::mousePressEvent(QMouseEvent* event) {
    if (m_isPip) {
        onHover();
        if (event->button() == Qt::LeftButton && !WindowShell::startMove(this)) {
            m_dragging = true;
            m_pressGlobal = event->globalPosition().toPoint();
            m_windowAtPress = window()->pos();
        }
        return;
    }
    if (!m_isSmall)
        onHover();
}

void ControlBar::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

}  // namespace vexaro
