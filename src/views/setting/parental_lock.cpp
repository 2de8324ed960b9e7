/*
 * Registers a factory with the utility repository so that every PIN prompt it opens is a
 * PinCodeWidget holding the success callback and the repository.
 */
#include "views/setting/parental_lock.h"

#include "repositories/util/util_repository.h"
#include "views/setting/widgets/pin_code_widget.h"

namespace vexaro::views {

void installParentalLock() {
    UtilRepository::setLockPromptFactory(
        [](const UtilRepository& util, std::function<void()> onSuccess) -> QWidget* {
            return new PinCodeWidget(std::move(onSuccess), &util);
        });
}

}  // namespace vexaro::views
