#pragma once

#include <QPointer>

class QObject;
class QWidget;

namespace vexaro {

// For a screen (or part of one) that must act once its first frame is drawn: initial focus,
// scrolling to the selected row. `afterFirstLayout` runs once per object, right after the first
// paint of `self`, and never after `self` is destroyed.
//
//   class ChannelsScreen : public QWidget, public AfterLayoutMixin {
//   public:
//       ChannelsScreen() : AfterLayoutMixin(this) {}
//   protected:
//       void afterFirstLayout() override;
//   };
class AfterLayoutMixin {
public:
    explicit AfterLayoutMixin(QWidget* self);
    virtual ~AfterLayoutMixin();

    AfterLayoutMixin(const AfterLayoutMixin&) = delete;
    AfterLayoutMixin& operator=(const AfterLayoutMixin&) = delete;

protected:
    virtual void afterFirstLayout() = 0;

private:
    friend class AfterLayoutWatcher;
    QPointer<QObject> m_watcher;
};

}  // namespace vexaro
