#include "arka/arka.h"

namespace vexaro::arka {

std::string Status::toString() const {
    if (ok())
        return "OK";
    // Engine errors carry the "ArkaError: " prefix; other failures show only their message.
    return isArkaError() ? "ArkaError: " + message_ : message_;
}

// Engine errors become ArkaError, and every other failure becomes StoreFailure carrying the whole
// status.
void throwIfError(const Status& status) {
    if (status.ok())
        return;
    if (status.isArkaError())
        throw ArkaError(status.message());
    throw StoreFailure(status);
}

std::string Value::typeName() const { return "Value"; }

struct EngineState {};

ArkaImpl::ArkaImpl(io::Env*) : state_(std::make_shared<EngineState>()) {}
ArkaImpl::~ArkaImpl() = default;
void ArkaImpl::init(std::string) {}
Result<BoxPtr> ArkaImpl::openBox(std::string_view, std::optional<std::string>) {
    return Status::Arka("not built yet");
}
// No thread is started: the open runs inline and its result comes back as a future that is already
// ready.
std::shared_future<Result<BoxPtr>> ArkaImpl::openBoxAsync(std::string name, std::optional<std::string> path) {
    std::promise<Result<BoxPtr>> p;
    p.set_value(openBox(name, std::move(path)));
    return p.get_future().share();
}
Result<BoxPtr> ArkaImpl::box(std::string_view) const {
    return Status::Arka("Box not found. Did you forget to call Arka.openBox()?");
}
bool ArkaImpl::isBoxOpen(std::string_view) const { return false; }
Result<ValueList> ArkaImpl::resolveList(const ArkaList&) const { return Status::Arka("not built yet"); }
void ArkaImpl::closeAll() {}

ArkaImpl& Arka::instance() {
    static ArkaImpl engine;
    return engine;
}

}  // namespace vexaro::arka
