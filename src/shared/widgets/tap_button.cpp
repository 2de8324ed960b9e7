/*
 * A button base class that keeps its own hover flag, driven by Enter and Leave events. dropHover
 * clears the highlight until the pointer moves over the button again. Return and Enter click the
 * button, and focus changes repaint it, because highlightedByUser depends on focus.
 */
#include "shared/widgets/tap_button.h"

#include <QKeyEvent>

namespace vexaro {

TapButton::TapButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

bool TapButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        m_hoverDropped = false;
        setHovered(true);
        break;
    case QEvent::Leave:
        m_hoverDropped = false;
        setHovered(false);
        break;
    case QEvent::MouseMove:
        // After dropHover, the first move over the button restores the hover without waiting for a
        // new Enter.
        if (m_hoverDropped) {
            m_hoverDropped = false;
            setHovered(true);
        }
        break;
    default: break;
    }
    return QAbstractButton::event(event);
}

void TapButton::setHovered(bool on) {
    // An unchanged state causes no repaint and no signal.
    if (m_hovered == on)
        return;
    m_hovered = on;
    update();
    emit hoverChanged(on);
}

void TapButton::dropHover() {
    if (!m_hovered)
        return;
    // Mouse moves tell when the pointer moves on it again.
    setMouseTracking(true);
    // Mouse tracking was switched on just above, so a move with no button held still reaches
    // event() and clears this flag.
    m_hoverDropped = true;
    setHovered(false);
}

void TapButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so holding Enter clicks only once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TapButton::focusInEvent(QFocusEvent* event) {
    // Repainted on focus changes because highlightedByUser reads hasFocus.
    QAbstractButton::focusInEvent(event);
    update();
}

void TapButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

}  // namespace vexaro
