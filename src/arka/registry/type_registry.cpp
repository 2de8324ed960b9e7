/*
 * Keeps adapters in a vector that is searched linearly. Each id appears once, because registering
 * an id again replaces the existing entry in place and keeps its position.
 */
#include "arka/registry/type_registry.h"

#include "arka/adapters/builtin_adapters.h"

namespace vexaro::arka {

void TypeRegistry::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
    const int id = adapter->typeId();
    for (auto& entry : adapters_) {
        if (entry.typeId == id) {
            entry.adapter = std::move(adapter);
            return;
        }
    }
    adapters_.push_back(ResolvedAdapter{std::move(adapter), id});
}

const ResolvedAdapter* TypeRegistry::findAdapterForValue(const Value& value) const {
    for (const auto& entry : adapters_) {
        // The first adapter in registration order that accepts the value wins. Null means none do.
        if (entry.adapter->handles(value))
            return &entry;
    }
    return nullptr;
}

const ResolvedAdapter* TypeRegistry::findAdapterForTypeId(int typeId) const {
    for (const auto& entry : adapters_) {
        if (entry.typeId == typeId)
            return &entry;
    }
    return nullptr;
}

void TypeRegistry::registerDefaultAdapters() {
    registerAdapter(std::make_shared<DateTimeWithTimezoneAdapter>());
    registerAdapter(std::make_shared<DateTimeAdapter>());
    registerAdapter(std::make_shared<BigIntAdapter>());
}

}  // namespace vexaro::arka
