#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vexaro::kit {

// The last step of a selection move: the selected index has changed and the screen has redrawn;
// 50 ms later the selected row takes the keyboard focus. Keep one per screen (as a child of it):
// a newer request replaces a pending one, and nothing runs once the screen, the target or this
// object is gone, or while the target is hidden under another route.
class DelayedFocus : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 50;

    explicit DelayedFocus(QObject* parent, int delayMs = kDelayMs);

    // When the delay ends: runs `before` (such as making a list's current row the selected
    // one), then gives `target` the focus.
    void focus(QWidget* target, std::function<void()> before = {});
    void cancel();
    bool pending() const { return m_timer.isActive(); }

private:
    void fire();

    QTimer m_timer;
    QPointer<QWidget> m_target;
    std::function<void()> m_before;
};

// Whether `page` may take the keyboard without taking it from a control the user chose: it is
// shown, and no widget holds the focus, or only the page itself or a container it stands in (the
// screen that took the focus when it was shown).
bool keyboardFreeFor(const QWidget* page);

}  // namespace vexaro::kit
