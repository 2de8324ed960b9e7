#include "shared/extensions/after_layout_mixin.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vexaro {

// Watches the widget for its first paint; lives as the widget's child so it dies with it.
class AfterLayoutWatcher : public QObject {
public:
    AfterLayoutWatcher(QWidget* widget, AfterLayoutMixin* owner) : QObject(widget), m_owner(owner) {
        widget->installEventFilter(this);
    }

    void detach() { m_owner = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_scheduled) {
            m_scheduled = true;
            watched->removeEventFilter(this);
            // The filter sees the paint before it happens; run once the frame is done.
            QTimer::singleShot(0, this, [this] {
                if (AfterLayoutMixin* owner = m_owner) {
                    m_owner = nullptr;
                    owner->afterFirstLayout();
                }
            });
        }
        return false;
    }

private:
    AfterLayoutMixin* m_owner;
    bool m_scheduled = false;
};

AfterLayoutMixin::AfterLayoutMixin(QWidget* self) : m_watcher(new AfterLayoutWatcher(self, this)) {}

AfterLayoutMixin::~AfterLayoutMixin() {
    // The derived part is gone already: the hook must not run any more.
    if (auto* watcher = static_cast<AfterLayoutWatcher*>(m_watcher.data())) {
        watcher->detach();
        watcher->deleteLater();
    }
}

}  // namespace vexaro
