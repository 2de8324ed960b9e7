/*
 * Lets a screen push another onto the RouteStack it sits on and pop itself from it. The stack sets
 * m_stack, and push awaits the stack's completion, then checks through guarded pointers that this
 * screen still exists and is still on a stack.
 */
#include "shared/kit/screen.h"

#include "shared/kit/route_stack.h"

namespace vexaro::kit {

Screen::Screen(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
}

RouteStack* Screen::routeStack() const { return m_stack; }

void Screen::setKeyHandler(KeyListener::Handler handler) {
    if (m_keys)
        m_keys->setHandler(std::move(handler));
    else
        m_keys = new KeyListener(this, std::move(handler));
}

QCoro::Task<std::optional<QVariant>> Screen::push(Screen* next) {
    QPointer<Screen> self(this);
    QPointer<RouteStack> stack(m_stack);
    if (!stack) {
        // With no stack, nothing would own `next`, so it is deleted here.
        delete next;
        co_return std::nullopt;
    }
    auto result = co_await stack->push(next);
    // Closed counts as gone: a screen taken off the stack waits only for its deletion.
    if (!self || !self->m_stack)
        co_return std::nullopt;
    co_return result;
}

bool Screen::leave(QVariant result) {
    return m_stack && m_stack->popRoute(this, std::move(result));
}

}  // namespace vexaro::kit
