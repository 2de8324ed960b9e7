/*
 * A restartable single-shot timer that runs an optional step and then focuses a guarded widget,
 * plus a check of whether a page may take the keyboard.
 */
#include "shared/kit/delayed_focus.h"

#include <QApplication>

#include <utility>

namespace vexaro::kit {

DelayedFocus::DelayedFocus(QObject* parent, int delayMs) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &DelayedFocus::fire);
}

void DelayedFocus::focus(QWidget* target, std::function<void()> before) {
    m_target = target;
    m_before = std::move(before);
    m_timer.start();
}

void DelayedFocus::cancel() {
    m_timer.stop();
    m_target = nullptr;
    m_before = nullptr;
}

void DelayedFocus::fire() {
    // Both are cleared before anything runs, so a focus() call made from `before` sets up a fresh
    // request.
    QPointer<QWidget> target = std::exchange(m_target, nullptr);
    auto before = std::exchange(m_before, nullptr);
    if (!target || !target->isVisible())
        return;
    if (before)
        before();
    // Checked again: `before` may have destroyed the target.
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

bool keyboardFreeFor(const QWidget* page) {
    if (!page || !page->isVisible())
        return false;
    const QWidget* focused = QApplication::focusWidget();
    return !focused || focused == page || focused->isAncestorOf(page);
}

}  // namespace vexaro::kit
