/*
 * Renders a status as text, and turns a failed one into ArkaError or StoreFailure.
 */
#include "arka/arka.h"

namespace vexaro::arka {

std::string Status::toString() const {
    if (ok())
        return "OK";
    return isArkaError() ? "ArkaError: " + message_ : message_;
}

void throwIfError(const Status& status) {
    if (status.ok())
        return;
    if (status.isArkaError())
        throw ArkaError(status.message());
    throw StoreFailure(status);
}

}  // namespace vexaro::arka
