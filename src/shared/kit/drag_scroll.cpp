/*
 * Turns left-button drags into scrolling. One application-wide event filter, made on the first
 * registration, watches presses on widgets inside a scroll area's viewport under a registered
 * root. Once the pointer passes a threshold, the press is cancelled with a synthetic release and
 * later moves drive both scroll bars; the matching release is swallowed only when a drag happened.
 * The filter's members hold one press at a time.
 */
#include "shared/kit/drag_scroll.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

namespace vexaro::kit {

namespace {

// Mouse-drag scrolling for the scroll areas under registered roots.
class DragScroller : public QObject {
public:
    static DragScroller& instance() {
        // Parented to the application, so it lives as long as the application; created on the
        // first enableDragScroll call.
        static auto* scroller = new DragScroller(qApp);
        return *scroller;
    }

    void add(QWidget* root) { m_roots.append(QPointer<QWidget>(root)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        // The synthetic release sent by cancelPress passes through untouched while m_cancelling is
        // set.
        if (m_cancelling || (t != QEvent::MouseButtonPress && t != QEvent::MouseMove &&
                             t != QEvent::MouseButtonRelease))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->isWindow())
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint global = me->globalPosition().toPoint();
        switch (t) {
        case QEvent::MouseButtonPress: {
            QAbstractScrollArea* area =
                me->button() == Qt::LeftButton ? scrollAreaOf(widget) : nullptr;
            if (!area || !underRoot(area))
                return false;
            m_area = area;
            m_target = widget;
            m_press = global;
            m_start = {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
            m_dragging = false;
            // The press itself is never consumed: the widget handles it as usual until a drag is
            // recognised.
            return false;
        }
        case QEvent::MouseMove:
            if (!m_area || widget != m_target || !(me->buttons() & Qt::LeftButton))
                return false;
            if (!m_dragging) {
                // Manhattan distance: a move of 6 right and 5 down (11) starts a drag, 5 and 4 (9)
                // does not.
                if ((global - m_press).manhattanLength() < kThreshold)
                    return false;
                m_dragging = true;
                cancelPress();
            }
            // The content follows the pointer: dragging 30 px down from a vertical value of 100
            // sets the bar to 70.
            m_area->horizontalScrollBar()->setValue(m_start.x() - (global.x() - m_press.x()));
            m_area->verticalScrollBar()->setValue(m_start.y() - (global.y() - m_press.y()));
            return true;
        // Any other event reaching here on the target is a release; the state is cleared whether
        // or not a drag happened.
        default: {
            if (widget != m_target)
                return false;
            const bool dragged = m_dragging;
            m_dragging = false;
            m_area = nullptr;
            m_target = nullptr;
            // The press was already cancelled: a drag is not a click.
            return dragged;
        }
        }
    }

private:
    explicit DragScroller(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

    // The scroll area whose viewport holds `w`.
    static QAbstractScrollArea* scrollAreaOf(QWidget* w) {
        // Walks up from `w` until a widget is some area's viewport, stopping at the window.
        for (QWidget* p = w; p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p)
                return area;
            if (p->isWindow())
                break;
        }
        return nullptr;
    }

    // Tells the pressed widget the button went up far outside it, so it neither clicks nor stays
    // pressed once the drag has started.
    void cancelPress() {
        if (!m_target)
            return;
        m_cancelling = true;
        const QPointF outside(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, m_target->mapToGlobal(outside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_target, &release);
        m_cancelling = false;
    }

    bool underRoot(QWidget* w) {
        // Destroyed roots are pruned as the list is walked; this is how a registration ends.
        for (auto it = m_roots.begin(); it != m_roots.end();) {
            if (!*it) {
                it = m_roots.erase(it);
                continue;
            }
            if (*it == w || (*it)->isAncestorOf(w))
                return true;
            ++it;
        }
        return false;
    }

    static constexpr int kThreshold = 10;
    QList<QPointer<QWidget>> m_roots;
    QPointer<QAbstractScrollArea> m_area;
    QPointer<QWidget> m_target;
    bool m_cancelling = false;
    QPoint m_press;
    QPoint m_start;
    bool m_dragging = false;
};

}  // namespace

void enableDragScroll(QWidget* root) {
    if (root)
        DragScroller::instance().add(root);
}

}  // namespace vexaro::kit
