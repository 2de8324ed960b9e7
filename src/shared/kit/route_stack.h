#pragma once

#include "shared/kit/completion.h"
#include "shared/kit/screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

namespace vexaro::kit {

// The routes inside the one main window: screens stacked on each other, the top one shown.
// The stack owns its screens; a removed screen is deleted on a later turn of the event loop, so
// a screen may pop itself from its own key handler.
class RouteStack : public QWidget {
    Q_OBJECT

public:
    explicit RouteStack(QWidget* parent = nullptr);
    ~RouteStack() override;

    // Shows `screen` on top and gives it the keyboard focus. Completes when the screen is popped,
    // with the pop's value, or with nothing when it is removed without a pop (replaceAll, the
    // stack's destruction). After co_await the stack itself may be gone.
    QCoro::Task<std::optional<QVariant>> push(Screen* screen);

    // Pops the top route, uncovering the one below and giving back the focus it had; the last
    // route is never popped. Returns whether it popped.
    bool pop(QVariant result = {});

    // Pops `screen` only while it is the top route.
    bool popRoute(Screen* screen, QVariant result = {});

    // Makes `screen` the only route; every other route is removed and its waiter gets nothing.
    void replaceAll(Screen* screen);

    int depth() const { return int(m_routes.size()); }
    Screen* top() const;
    Screen* at(int index) const;  // 0 is the bottom route

public slots:
    // Runs retranslate() on every screen of the stack, bottom first. Connect the language
    // service's change signal here.
    void retranslateAll();

signals:
    void routesChanged();

private:
    struct Route {
        Screen* screen = nullptr;
        std::shared_ptr<detail::Completion> done;
        QPointer<QWidget> focus;  // what had the focus when a route was pushed over this one
    };

    std::shared_ptr<detail::Completion> addRoute(Screen* screen);
    void removeRoute(std::size_t index, std::optional<QVariant> result);
    void forget(QObject* gone);
    void showTop(bool restoreFocus);

    QStackedLayout* m_layout;
    std::vector<Route> m_routes;
};

}  // namespace vexaro::kit
