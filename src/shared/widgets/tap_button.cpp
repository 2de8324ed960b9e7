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
        if (!m_hovered) {
            m_hovered = true;
            update();
            emit hoverChanged(true);
        }
        break;
    case QEvent::Leave:
        if (m_hovered) {
            m_hovered = false;
            update();
            emit hoverChanged(false);
        }
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void TapButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TapButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    update();
}

void TapButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

}  // namespace vexaro
