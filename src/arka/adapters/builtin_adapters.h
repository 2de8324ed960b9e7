#pragma once

#include "arka/registry/type_registry.h"

namespace vexaro::arka {

// A date with its UTC flag: milliseconds since the epoch as a double, then the flag byte.
class DateTimeWithTimezoneAdapter : public TypeAdapter {
public:
    int typeId() const override { return 18; }
    bool handles(const Value& value) const override {
        return value.type() == Value::Type::kDateTime;
    }
    Status write(BinaryWriter& writer, const Value& value) const override;
    Status read(BinaryReader& reader, Value* out) const override;
};

// A date without zone: milliseconds since the epoch as a double.
class DateTimeAdapter : public TypeAdapter {
public:
    int typeId() const override { return 16; }
    bool handles(const Value& value) const override {
        return value.type() == Value::Type::kDateTimeWithoutTZ;
    }
    Status write(BinaryWriter& writer, const Value& value) const override;
    Status read(BinaryReader& reader, Value* out) const override;
};

// A big integer as its decimal text after a one-byte length.
class BigIntAdapter : public TypeAdapter {
public:
    int typeId() const override { return 17; }
    bool handles(const Value& value) const override { return value.type() == Value::Type::kBigInt; }
    Status write(BinaryWriter& writer, const Value& value) const override;
    Status read(BinaryReader& reader, Value* out) const override;
};

}  // namespace vexaro::arka
