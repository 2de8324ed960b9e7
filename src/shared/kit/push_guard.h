#pragma once

#include <QCoroTask>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace vexaro::kit {

class Screen;

// The flag a screen keeps so that a second Enter (or click) while its push is under way does not
// open the next screen twice: cleared before the push, set again once the pushed route is gone.
// Keep one as a member of the pushing screen; the flag outlives it for the push in flight.
class PushGuard {
public:
    bool canNavigate() const { return *m_canNavigate; }

    // Builds a screen with `build` and pushes it from `from` (see Screen::push), unless a push
    // through this guard is still open; then nothing is built and the task completes at once
    // with nothing.
    QCoro::Task<std::optional<QVariant>> push(Screen* from, std::function<Screen*()> build);

private:
    static QCoro::Task<std::optional<QVariant>> run(std::shared_ptr<bool> flag, Screen* from,
                                                    std::function<Screen*()> build);

    std::shared_ptr<bool> m_canNavigate = std::make_shared<bool>(true);
};

}  // namespace vexaro::kit
