#pragma once

#include "shared/kit/key_router.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace vexaro::kit {

class RouteStack;

// The base of every screen on the route stack.
//
// A screen has one key listener over its whole content (setKeyHandler) and is itself the focus
// target that takes the keyboard focus when it is shown, so its listener hears keys before any
// of its rows holds the focus. Texts come from retranslate(), which runs at once for every screen
// on the stack when the language changes; the layout direction follows the application's.
class Screen : public QWidget {
    Q_OBJECT

public:
    explicit Screen(QWidget* parent = nullptr);

    // The stack this screen is on; null before it is pushed and once it is removed.
    RouteStack* routeStack() const;

    // Sets the screen's key listener; it sees every key-down from the focused widget of the
    // screen outwards, and those of anything hosted inside the screen.
    void setKeyHandler(KeyListener::Handler handler);

    // Sets every text of the screen from the active language. Must keep the screen's state
    // (selection, scroll position, field contents): it relabels, it does not rebuild.
    virtual void retranslate() {}

    // Pushes `next` (taking ownership) onto this screen's stack and completes when `next` is
    // popped, with the value given to the pop. Completes with nothing when `next` was removed
    // without a pop (a stack replacement) and when this screen is closed or gone by then, so a
    // caller checks the result before it touches its members:
    //     auto result = co_await push(new DetailScreen(...));
    //     if (!result) co_return;
    QCoro::Task<std::optional<QVariant>> push(Screen* next);

    // Pops this screen's route with `result`, but only while it is the top route: a late
    // continuation never pops another screen. Returns whether it popped.
    bool leave(QVariant result = {});

private:
    friend class RouteStack;
    friend class KeyRouter;

    QPointer<RouteStack> m_stack;
    QPointer<KeyListener> m_keys;
    // A key pressed before the screen first showed was meant for the screen it covers (one press
    // opens one screen): the router gives it to nothing. Set from the push to the first paint.
    bool m_awaitingShow = false;
    // When the screen first showed, on the key events' clock, and on the router's own.
    quint32 m_shownAtKeyTime = 0;
    qint64 m_shownAtMs = -1;
};

}  // namespace vexaro::kit
