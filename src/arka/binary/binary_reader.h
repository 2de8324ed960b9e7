#pragma once

#include "arka/arka.h"
#include "arka/binary/frame.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vexaro::arka {

class TypeRegistry;

inline constexpr const char* kNotEnoughBytes = "Not enough bytes available.";

// Decodes frames from one block that holds a whole box file. Counts are checked against the
// bytes left before anything is allocated, and nesting is bounded.
class BinaryReader {
public:
    static constexpr int kMaxDepth = 64;

    // `block` and `registry` must stay alive while this reader is in use.
    BinaryReader(std::span<const uint8_t> block, const TypeRegistry& registry);

    // The frame at the read position. Nothing means a bad frame (short, bad length, bad
    // checksum); an error means a frame with a right checksum that cannot be decoded. A frame of
    // `residentLimit` bytes or more is checked in full but comes back without its value, marked
    // inFile. With `encoded`, a shorter one keeps its value encoded, pointing into the block.
    Result<std::optional<Frame>> readFrame(int64_t offset, uint32_t residentLimit = UINT32_MAX,
                                           bool encoded = false);

    // A frame's parts as the block holds them, for a frame kept encoded: the key and the value,
    // each with its type byte first (no value for a deletion).
    struct Record {
        std::span<const uint8_t> key;
        std::span<const uint8_t> value;
        uint32_t length = 0;
        bool deleted = true;
    };
    // The frame at the read position, checked as readFrame checks it, without building a Frame:
    // false for a bad frame, an error for one whose checksum is right but which cannot be decoded.
    Result<bool> readRecord(Record* out);

    size_t position() const { return pos_; }
    size_t availableBytes() const { return limit_ - pos_; }
    void setPosition(size_t pos) { pos_ = pos; }

    Status readKey(Key* out);
    Status read(Value* out);
    Status readByte(uint8_t* out);
    Status readUint32(uint32_t* out);
    Status readInt(int64_t* out);
    Status readDouble(double* out);
    Status readBool(bool* out);
    Status readString(size_t byteCount, std::string* out);
    Status readString(std::string* out);
    Status readByteList(Bytes* out);
    Status readIntList(IntList* out);
    Status readDoubleList(DoubleList* out);
    Status readBoolList(BoolList* out);
    Status readStringList(StringList* out);
    Status readList(ValueList* out);
    Status readMap(ValueMap* out);
    Status readArkaList(ArkaList* out);

    Status limitAvailableBytes(size_t n);
    void resetLimit() { limit_ = block_.size(); }

private:
    Status readValue(Value* out, int depth);
    // Checks the value at the read position as read() would, without keeping it.
    Status checkValue();
    Status need(size_t n) const;
    Status readCount(size_t elementSize, uint32_t* out);

    std::span<const uint8_t> block_;
    const TypeRegistry& registry_;
    size_t pos_ = 0;
    size_t limit_;
    int depth_ = 0;
};

}  // namespace vexaro::arka
