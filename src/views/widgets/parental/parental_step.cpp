#include "views/widgets/parental/parental_step.h"

#include "repositories/util/util_repository.h"

namespace vexaro {

void ParentalPrompt::ask(std::function<void()> afterPin) const {
    if (!m_util || !m_owner)
        return;
    // The owner may be gone when the prompt closes; then nothing runs.
    QPointer<QWidget> owner = m_owner;
    m_util->showLockAlert(owner, [owner, afterPin = std::move(afterPin)] {
        if (owner)
            afterPin();
    });
}

void ParentalPrompt::pass(bool allowed, std::function<void()> action) const {
    if (allowed)
        action();
    else
        ask(std::move(action));
}

}  // namespace vexaro
