#pragma once

#include "arka/arka.h"
#include "arka/binary/frame.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vexaro::arka {

class TypeRegistry;

// Builds frames in one growing buffer, so a whole batch reaches the file in one write.
// Everything that could not be read back (a count that does not fit its field, malformed UTF-8,
// nesting beyond kMaxDepth) is refused here, before a byte reaches the file.
class BinaryWriter {
public:
    static constexpr int kMaxDepth = 64;

    // `registry` must stay alive while this writer is in use.
    explicit BinaryWriter(const TypeRegistry& registry, size_t initialCapacity = 4096);

    // Appends a whole frame; returns its length. On failure nothing of the frame remains.
    Result<uint32_t> writeFrame(const Frame& frame);
    Status writeKey(const Key& key);
    // Whether `key` can be written: an integer in range, a text of at most 255 UTF-8 bytes.
    static Status checkKey(const Key& key);
    // A value with its type byte.
    Status write(const Value& value);

    void writeByte(uint8_t b);
    void writeUint32(uint32_t v);
    void writeInt(int64_t v);  // as a double
    void writeDouble(double v);
    void writeBool(bool v);
    Status writeString(std::string_view text, bool withCount = true);
    Status writeByteList(std::span<const uint8_t> bytes);
    Status writeIntList(const IntList& list);
    Status writeDoubleList(const DoubleList& list);
    Status writeBoolList(const BoolList& list);
    Status writeStringList(const StringList& list);
    Status writeList(const ValueList& list);
    Status writeMap(const ValueMap& map);
    Status writeArkaList(const ArkaList& list);
    void writeRaw(const void* data, size_t n);

    // Bytes written so far, lent values included.
    size_t size() const { return pos_ + lentBytes_; }
    size_t capacity() const { return capacity_; }
    // Room for `bytes` more without growing again, and no more than that: a batch whose size
    // is known up front is not copied from buffer to buffer as it grows, nor given twice its room.
    void reserveExactly(size_t bytes);
    // Drops everything from `size` on (a batch that failed to encode); keeps the buffer.
    void truncate(size_t size);
    // Empty again; a buffer grown beyond `keep` bytes is given back.
    void reset(size_t keep);

    // With lending on, a text or byte value of kLendBytes or more is not copied: the writer
    // keeps a view of it, so the frame must stay alive and unchanged while the output is used.
    static constexpr size_t kLendBytes = 1 << 20;
    void setLending(bool lend) { lend_ = lend; }
    // The output so far, in order: parts of the buffer and the lent values between them.
    std::vector<std::string_view> pieces() const;
    // The bytes so far; valid until the next write.
    std::string_view toBytes() const {
        return {reinterpret_cast<const char*>(buffer_.get()), pos_};
    }

private:
    Status writeValue(const Value& value, int depth);
    Status writeCount(size_t n);
    void reserve(size_t needed);

    const TypeRegistry& registry_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_;
    size_t pos_ = 0;
    int depth_ = 0;
    struct Lent {
        size_t at;  // buffer position the value follows
        std::string_view bytes;
    };
    bool lend_ = false;
    std::vector<Lent> lent_;
    size_t lentBytes_ = 0;
};

}  // namespace vexaro::arka
