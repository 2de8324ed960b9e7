#include "views/widgets/player/bar_pointer.h"

#include "shared/widgets/window_shell.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace vexaro {

BarPointer::BarPointer(QWidget* bar, BarView view, Delay delay)
    : QObject(bar), m_bar(bar), m_view(std::move(view)), m_delay(std::move(delay)) {
    qApp->installEventFilter(this);
}

void BarPointer::onHover() {
    if (m_showControls)
        return;
    m_showControls = true;
    emit showControlsChanged();
    QPointer<BarPointer> self(this);
    m_delay(m_bar, kHideMs, [self] {
        if (self && self->m_showControls)
            self->hideControls();
    });
}

void BarPointer::hideControls() {
    if (!m_showControls)
        return;
    m_showControls = false;
    emit showControlsChanged();
}

void BarPointer::press(QMouseEvent* event) {
    if (m_view.isPip()) {
        onHover();
        if (event->button() == Qt::LeftButton && !WindowShell::startMove(m_bar)) {
            m_dragging = true;
            m_pressGlobal = event->globalPosition().toPoint();
            m_windowAtPress = m_bar->window()->pos();
        }
        return;
    }
    if (!m_view.isSmall())
        onHover();
}

bool BarPointer::eventFilter(QObject* watched, QEvent* event) {
    // The bar's own pointer events end here, as its handlers would take them; a disabled bar
    // takes none, as a widget's handlers do not run then.
    if (watched == m_bar && (m_bar->isEnabled() || event->type() == QEvent::Leave)) {
        switch (event->type()) {
        case QEvent::MouseMove:
            onHover();
            if (m_dragging && m_view.isPip())
                WindowShell::dragMove(m_bar, m_pressGlobal, m_windowAtPress,
                                      static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:  // a widget's double click is its press again
            press(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease: m_dragging = false; return true;
        case QEvent::Leave: hideControls(); return false;
        default: return false;
        }
    }
    // The pointer over any part of the bar, buttons included, counts as hovering the bar.
    if (event->type() == QEvent::MouseMove && watched != m_bar) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && m_bar->isAncestorOf(w) && !m_view.ignored(w))
            onHover();
    }
    return false;
}

}  // namespace vexaro
