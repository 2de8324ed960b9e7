/*
 * Guards a push with a shared flag: a second push gives nothing until the route pushed by the
 * first is gone and the flag is set again.
 */
#include "shared/kit/push_guard.h"

#include "shared/kit/screen.h"

namespace vexaro::kit {

QCoro::Task<std::optional<QVariant>> PushGuard::push(Screen* from, std::function<Screen*()> build) {
    // The flag goes in as a copied shared_ptr, so it outlives a deleted guard for the push in
    // flight.
    return run(m_canNavigate, from, std::move(build));
}

QCoro::Task<std::optional<QVariant>> PushGuard::run(std::shared_ptr<bool> flag, Screen* from,
                                                    std::function<Screen*()> build) {
    if (!*flag || !from || !from->routeStack())
        co_return std::nullopt;
    Screen* next = build();
    if (!next)
        co_return std::nullopt;
    *flag = false;
    auto result = co_await from->push(next);
    *flag = true;
    co_return result;
}

}  // namespace vexaro::kit
