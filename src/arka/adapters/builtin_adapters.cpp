/*
 * Encodes dates and big integers for the binary format: the date adapters store milliseconds since
 * the epoch as a double, with a UTC flag byte for the zoned kind, and the big integer adapter
 * stores its decimal text after a one-byte length. The shared helpers floor microseconds to
 * milliseconds on write, scale back on read, reject values beyond the range bound, and check that
 * text is a plain decimal. Each read sets its output only once every field has been read and
 * checked.
 */
#include "arka/adapters/builtin_adapters.h"

#include "arka/binary/binary_reader.h"
#include "arka/binary/binary_writer.h"

#include <cmath>

namespace vexaro::arka {

namespace {

// Dates range over ±100,000,000 days around the epoch.
constexpr double kMaxMillis = 8.64e15;

// Floors rather than truncates, so negative instants round toward the past: micros = -1500 gives q
// = -1, the remainder -500 is negative, so the result is -2.
int64_t floorMillis(int64_t micros) {
    int64_t q = micros / 1000;
    if (micros % 1000 < 0)
        --q;
    return q;
}

// The range check applies to the floored milliseconds, so the written double always lies within
// ±kMaxMillis.
Status writeMillis(BinaryWriter& writer, int64_t micros) {
    const int64_t ms = floorMillis(micros);
    if (std::abs(static_cast<double>(ms)) > kMaxMillis)
        return Status::Invalid("Cannot write, the date is out of range.");
    writer.writeDouble(static_cast<double>(ms));
    return Status::OK();
}

Status readMicros(BinaryReader& reader, int64_t* micros) {
    double ms;
    Status s = reader.readDouble(&ms);
    if (!s.ok())
        return s;
    // NaN and infinities are rejected with the out-of-range error; a fractional millisecond is
    // truncated, and the result is then scaled to microseconds.
    if (!std::isfinite(ms) || std::abs(ms) > kMaxMillis)
        return Status::Invalid("Cannot read, the date is out of range.");
    *micros = static_cast<int64_t>(std::trunc(ms)) * 1000;
    return s;
}

// The empty string and a lone "-" are rejected, and so is a leading "+"; "-12" passes.
bool isDecimal(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

}  // namespace

// The UTC flag is written only if the milliseconds were, so a failed write never leaves a flag
// byte on its own.
Status DateTimeWithTimezoneAdapter::write(BinaryWriter& writer, const Value& value) const {
    const auto& date = value.as<DateTime>();
    Status s = writeMillis(writer, date.microsecondsSinceEpoch);
    if (s.ok())
        writer.writeBool(date.isUtc);
    return s;
}

Status DateTimeWithTimezoneAdapter::read(BinaryReader& reader, Value* out) const {
    DateTime date;
    Status s = readMicros(reader, &date.microsecondsSinceEpoch);
    if (s.ok())
        s = reader.readBool(&date.isUtc);
    if (s.ok())
        *out = Value(date);
    return s;
}

Status DateTimeAdapter::write(BinaryWriter& writer, const Value& value) const {
    return writeMillis(writer, value.as<DateTimeWithoutTZ>().microsecondsSinceEpoch);
}

Status DateTimeAdapter::read(BinaryReader& reader, Value* out) const {
    DateTimeWithoutTZ date;
    Status s = readMicros(reader, &date.microsecondsSinceEpoch);
    if (s.ok())
        *out = Value(date);
    return s;
}

Status BigIntAdapter::write(BinaryWriter& writer, const Value& value) const {
    const std::string& text = value.as<BigInt>().decimal;
    // The length is one byte: a longer number could not be read back.
    if (text.size() > 255)
        return Status::Invalid("Cannot write, big integers are limited to 255 characters.");
    if (!isDecimal(text))
        return Status::Invalid("Cannot write, not a decimal integer: " + text);
    writer.writeByte(static_cast<uint8_t>(text.size()));
    writer.writeRaw(text.data(), text.size());
    return Status::OK();
}

// The byte allows lengths 0 to 255; zero yields an empty string, which the decimal check then
// rejects as a format error.
Status BigIntAdapter::read(BinaryReader& reader, Value* out) const {
    uint8_t n;
    Status s = reader.readByte(&n);
    BigInt big;
    if (s.ok())
        s = reader.readString(n, &big.decimal);
    if (s.ok() && !isDecimal(big.decimal))
        s = Status::Format("FormatException: Could not parse BigInt " + big.decimal);
    if (s.ok())
        *out = Value(std::move(big));
    return s;
}

}  // namespace vexaro::arka
