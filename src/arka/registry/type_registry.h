#pragma once

#include "arka/arka.h"

#include <memory>
#include <vector>

namespace vexaro::arka {

class BinaryWriter;
class BinaryReader;

// Knows one value type: writes its data after the type byte and reads it back.
class TypeAdapter {
public:
    virtual ~TypeAdapter() = default;
    virtual int typeId() const = 0;
    // Whether `value` is exactly this adapter's type.
    virtual bool handles(const Value& value) const = 0;
    virtual Status write(BinaryWriter& writer, const Value& value) const = 0;
    virtual Status read(BinaryReader& reader, Value* out) const = 0;
};

struct ResolvedAdapter {
    std::shared_ptr<const TypeAdapter> adapter;
    int typeId = 0;
};

// Adapters by type id, in registration order. Filled before any box opens and read-only after,
// so serialiser threads may read it without a lock.
class TypeRegistry {
public:
    // A later registration under the same id takes the earlier one's place.
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
    const ResolvedAdapter* findAdapterForValue(const Value& value) const;
    const ResolvedAdapter* findAdapterForTypeId(int typeId) const;

    // The engine's defaults, in this order: dates (18), dates without zone (16), big integers (17).
    void registerDefaultAdapters();

private:
    std::vector<ResolvedAdapter> adapters_;
};

}  // namespace vexaro::arka
