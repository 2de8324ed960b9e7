/*
 * Decodes the little-endian box format from one in-memory block: a frame is a four-byte total
 * length, a key, an optional value and a four-byte CRC-32 of everything before it. readFrame and
 * readRecord check the length and checksum first, then narrow limit_ to the stretch between the
 * length and the checksum, so that key and value reads stop there and cannot run into the CRC.
 * resetLimit widens limit_ again afterwards. All typed readers share pos_ and limit_, and each
 * checks the bytes left before touching the block. read counts nesting in depth_, and a type byte
 * outside the built-in kinds goes to an adapter found in the registry.
 */
#include "arka/binary/binary_reader.h"

#include "arka/crypto/crc32.h"
#include "arka/registry/type_registry.h"
#include "arka/util/utf8.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vexaro::arka {

namespace {

// Every short read reports this same Range status with the kNotEnoughBytes text.
Status notEnough() { return Status::Range(kNotEnoughBytes); }

// A stored integer is a double; it reads back truncated toward zero, and saturates where a
// 64-bit integer ends so that every value written reads back.
Status doubleToInt(double d, int64_t* out) {
    // Converting NaN or infinity to int64_t is undefined behaviour, so such a value is refused
    // before any conversion.
    if (!std::isfinite(d))
        return Status::Unsupported("Infinity or NaN toInt");
    // 9223372036854775808.0 is 2^63, which a double holds exactly, while INT64_MAX (2^63 - 1) it
    // does not; so any double at or above 2^63 saturates to the maximum, and -2^63 itself still
    // converts exactly. For example, 1e19 reads back as INT64_MAX and -3.7 reads back as -3.
    if (d >= 9223372036854775808.0)
        *out = std::numeric_limits<int64_t>::max();
    else if (d < -9223372036854775808.0)
        *out = std::numeric_limits<int64_t>::min();
    else
        *out = static_cast<int64_t>(d);
    return Status::OK();
}

}  // namespace

// limit_ starts at the block's end and is narrowed only per frame or by limitAvailableBytes.
BinaryReader::BinaryReader(std::span<const uint8_t> block, const TypeRegistry& registry)
    : block_(block), registry_(registry), limit_(block.size()) {}

// Written as limit_ - pos_ >= n rather than pos_ + n <= limit_, so a huge n cannot wrap around;
// this relies on pos_ never passing limit_.
Status BinaryReader::need(size_t n) const {
    return limit_ - pos_ >= n ? Status::OK() : notEnough();
}

// Can only shrink the readable region: an n beyond what is left fails and leaves limit_ unchanged.
// Only resetLimit widens it again.
Status BinaryReader::limitAvailableBytes(size_t n) {
    if (n > limit_ - pos_)
        return notEnough();
    limit_ = pos_ + n;
    return Status::OK();
}

Status BinaryReader::readByte(uint8_t* out) {
    if (pos_ >= limit_)
        return notEnough();
    *out = block_[pos_++];
    return Status::OK();
}

// Raw bytes are copied as they are, because the writer's static_assert ties the format to
// little-endian hosts. memcpy also avoids unaligned loads.
Status BinaryReader::readUint32(uint32_t* out) {
    Status s = need(4);
    if (s.ok()) {
        std::memcpy(out, block_.data() + pos_, 4);
        pos_ += 4;
    }
    return s;
}

Status BinaryReader::readDouble(double* out) {
    Status s = need(8);
    if (s.ok()) {
        std::memcpy(out, block_.data() + pos_, 8);
        pos_ += 8;
    }
    return s;
}

// Integers are stored as eight-byte doubles, so an integer read is a double read followed by
// saturating truncation.
Status BinaryReader::readInt(int64_t* out) {
    double d;
    Status s = readDouble(&d);
    return s.ok() ? doubleToInt(d, out) : s;
}

Status BinaryReader::readBool(bool* out) {
    uint8_t b;
    Status s = readByte(&b);
    *out = b != 0;
    return s;
}

// elementSize is the fewest bytes one element can take, and 0 skips the check. For example, a
// count of 1000 with elementSize 8 needs 8000 bytes left, so it fails when only 100 remain. The
// uint64_t product cannot overflow even for a count of 0xFFFFFFFF.
Status BinaryReader::readCount(size_t elementSize, uint32_t* out) {
    Status s = readUint32(out);
    if (!s.ok())
        return s;
    // Every element needs at least `elementSize` bytes, so a count beyond that is refused before
    // anything is allocated.
    if (elementSize && static_cast<uint64_t>(*out) * elementSize > limit_ - pos_)
        return notEnough();
    return s;
}

// The position advances only after the UTF-8 check passes, so an invalid text leaves pos_ at the
// text's first byte.
Status BinaryReader::readString(size_t byteCount, std::string* out) {
    Status s = need(byteCount);
    if (!s.ok())
        return s;
    std::string_view text(reinterpret_cast<const char*>(block_.data() + pos_), byteCount);
    if (!util::isValidUtf8(text))
        return Status::Format("FormatException: Invalid UTF-8 byte");
    out->assign(text);
    pos_ += byteCount;
    return s;
}

Status BinaryReader::readString(std::string* out) {
    uint32_t n;
    Status s = readCount(1, &n);
    return s.ok() ? readString(n, out) : s;
}

// readCount(1) has already proved that n bytes remain, so this copy stays inside the block.
Status BinaryReader::readByteList(Bytes* out) {
    uint32_t n;
    Status s = readCount(1, &n);
    if (s.ok()) {
        out->assign(block_.data() + pos_, block_.data() + pos_ + n);
        pos_ += n;
    }
    return s;
}

// readCount(8) guarantees eight bytes per element, so readInt cannot run short here; only a NaN or
// infinite element stops the loop.
Status BinaryReader::readIntList(IntList* out) {
    uint32_t n;
    Status s = readCount(8, &n);
    if (!s.ok())
        return s;
    out->resize(n);
    for (uint32_t i = 0; i < n && s.ok(); ++i)
        s = readInt(&(*out)[i]);
    return s;
}

// All n doubles are copied at once, since readCount(8) has proved that n * 8 bytes remain.
Status BinaryReader::readDoubleList(DoubleList* out) {
    uint32_t n;
    Status s = readCount(8, &n);
    if (s.ok()) {
        out->resize(n);
        if (n > 0)  // an empty list's data() may be null, which memcpy must not be given
            std::memcpy(out->data(), block_.data() + pos_, size_t{n} * 8);
        pos_ += size_t{n} * 8;
    }
    return s;
}

// Any nonzero byte reads as true, as in readBool.
Status BinaryReader::readBoolList(BoolList* out) {
    uint32_t n;
    Status s = readCount(1, &n);
    if (s.ok()) {
        out->resize(n);
        for (uint32_t i = 0; i < n; ++i)
            (*out)[i] = block_[pos_ + i] != 0;
        pos_ += n;
    }
    return s;
}

// An element size of 4 is used because each string carries at least its four-byte count.
Status BinaryReader::readStringList(StringList* out) {
    uint32_t n;
    Status s = readCount(4, &n);
    if (!s.ok())
        return s;
    // Grown as the elements decode: a count only bounds them by the bytes left, and a list
    // nested in the first element would otherwise claim that much again at every level.
    out->clear();
    for (uint32_t i = 0; i < n && s.ok(); ++i)
        s = readString(&out->emplace_back());
    return s;
}

// Each element is at least its type byte. Every element goes through read, so nested lists count
// toward depth_.
Status BinaryReader::readList(ValueList* out) {
    uint32_t n;
    Status s = readCount(1, &n);
    if (!s.ok())
        return s;
    out->clear();
    for (uint32_t i = 0; i < n && s.ok(); ++i)
        s = read(&out->emplace_back());
    return s;
}

// Each entry needs at least two bytes, the key's type byte and the value's type byte.
Status BinaryReader::readMap(ValueMap* out) {
    uint32_t n;
    Status s = readCount(2, &n);
    if (!s.ok())
        return s;
    out->clear();
    for (uint32_t i = 0; i < n && s.ok(); ++i) {
        auto& entry = out->emplace_back();
        s = read(&entry.first);
        if (s.ok())
            s = read(&entry.second);
    }
    return s;
}

// Layout: a uint32 key count, a one-byte name length, the name's bytes, then the keys.
Status BinaryReader::readArkaList(ArkaList* out) {
    uint32_t n;
    Status s = readCount(2, &n);
    uint8_t nameLength = 0;
    if (s.ok())
        s = readByte(&nameLength);
    if (s.ok())
        s = need(nameLength);
    if (!s.ok())
        return s;
    out->boxName.assign(reinterpret_cast<const char*>(block_.data() + pos_), nameLength);
    pos_ += nameLength;
    // The count is checked again once the name has been consumed. Each key is at least two bytes,
    // a text key's type byte and length byte.
    if (static_cast<uint64_t>(n) * 2 > limit_ - pos_)
        return notEnough();
    out->keys.clear();
    for (uint32_t i = 0; i < n && s.ok(); ++i) {
        Key key(0u);
        s = readKey(&key);
        out->keys.push_back(std::move(key));
    }
    return s;
}

// Type 0 is followed by a four-byte unsigned number. Type 1 is followed by one length byte and
// that many UTF-8 bytes, so a text key holds at most 255 bytes.
Status BinaryReader::readKey(Key* out) {
    uint8_t type;
    Status s = readByte(&type);
    if (!s.ok())
        return s;
    if (type == 0) {
        uint32_t v;
        s = readUint32(&v);
        if (s.ok())
            *out = Key(v);
        return s;
    }
    if (type == 1) {
        uint8_t n;
        s = readByte(&n);
        std::string text;
        if (s.ok())
            s = readString(n, &text);
        if (s.ok())
            *out = Key(std::move(text));
        return s;
    }
    return Status::Arka("Unsupported key type. Frame might be corrupted.");
}

// The 65th nested level is refused before any of its bytes are read, which bounds recursion on
// deeply nested data.
Status BinaryReader::read(Value* out) {
    if (depth_ >= kMaxDepth)
        return Status::Invalid("Cannot read, values are nested too deeply.");
    ++depth_;
    Status s = readValue(out, depth_);
    --depth_;
    return s;
}

// Type bytes 0 to 12 are the built-in kinds, numbered as in BinaryWriter::writeValue. Any other
// byte is treated as an adapter typeId. The depth argument is unused.
Status BinaryReader::readValue(Value* out, int) {
    uint8_t type;
    Status s = readByte(&type);
    if (!s.ok())
        return s;
    switch (type) {
    case 0: *out = Value(); return s;
    case 1: {
        int64_t v;
        s = readInt(&v);
        *out = Value(v);
        return s;
    }
    case 2: {
        double v;
        s = readDouble(&v);
        *out = Value(v);
        return s;
    }
    case 3: {
        bool v;
        s = readBool(&v);
        *out = Value(v);
        return s;
    }
    case 4: {
        std::string v;
        s = readString(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 5: {
        Bytes v;
        s = readByteList(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 6: {
        IntList v;
        s = readIntList(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 7: {
        DoubleList v;
        s = readDoubleList(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 8: {
        BoolList v;
        s = readBoolList(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 9: {
        StringList v;
        s = readStringList(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 10: {
        ValueList v;
        s = readList(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 11: {
        ValueMap v;
        s = readMap(&v);
        *out = Value(std::move(v));
        return s;
    }
    case 12: {
        ArkaList v;
        s = readArkaList(&v);
        *out = Value(std::move(v));
        return s;
    }
    default: break;
    }
    // The adapter reads the value's body through this same reader, so it stays within limit_.
    const ResolvedAdapter* resolved = registry_.findAdapterForTypeId(type);
    if (!resolved) {
        return Status::Arka("Cannot read, unknown typeId: " + std::to_string(type) +
                            ". Did you forget to register an adapter?");
    }
    return resolved->adapter->read(*this, out);
}

// Most kinds are fully decoded and then dropped. A text or byte value is only length-checked, and
// for text UTF-8 validated, with no copy made.
Status BinaryReader::checkValue() {
    if (pos_ >= limit_)
        return notEnough();
    const uint8_t type = block_[pos_];
    if (type != 4 && type != 5) {
        Value dropped;
        return read(&dropped);
    }
    // A text or byte value is checked where it lies: it is the one kind that grows large.
    ++pos_;
    uint32_t n;
    Status s = readCount(1, &n);
    if (!s.ok())
        return s;
    if (type == 4 && !util::isValidUtf8(
                         std::string_view(reinterpret_cast<const char*>(block_.data() + pos_), n)))
        return Status::Format("FormatException: Invalid UTF-8 byte");
    pos_ += n;
    return s;
}

// Returns false rather than an error for a frame that does not fit: fewer than four bytes left, a
// length below 8, a length past the block's end, or a CRC mismatch.
Result<bool> BinaryReader::readRecord(Record* out) {
    const size_t p = pos_;
    const size_t length = block_.size();
    if (length - p < 4)
        return false;
    uint32_t n;
    std::memcpy(&n, block_.data() + p, 4);
    // Since n >= 8, n - 4 cannot wrap. For example, with a 100-byte block, p = 90 and n = 12, only
    // 6 bytes follow the length field, fewer than the 8 needed, so the result is false.
    if (n < 8 || length - (p + 4) < n - 4)
        return false;
    const uint8_t* frame = block_.data() + p;
    uint32_t stored;
    std::memcpy(&stored, frame + n - 4, 4);
    // The CRC covers the length field, the key and the value: everything except the CRC itself.
    if (crypto::crc32(frame, n - 4) != stored)
        return false;

    // The key in place: a number (type 0, four bytes) or a text (type 1, a length byte, UTF-8).
    const size_t end = n - 4;
    Status s;
    size_t at = 4;
    // Fast path: a number key is its type byte plus four bytes, five in all. For a text key, end -
    // at >= 2 is tested first so that the following subtraction cannot wrap.
    if (frame[at] == 0 && end - at >= 5) {
        at += 5;
    } else if (frame[at] == 1 && end - at >= 2 && end - at - 2 >= frame[at + 1]) {
        const size_t textBytes = frame[at + 1];
        if (!util::isValidUtf8(
                std::string_view(reinterpret_cast<const char*>(frame + at + 2), textBytes)))
            s = Status::Format("FormatException: Invalid UTF-8 byte");
        at += 2 + textBytes;
    } else {
        // The unusual cases (a short key, an unknown type) as readKey reports them.
        pos_ = p + 4;
        // The region is narrowed to the key and value, so a short key fails as not enough bytes
        // instead of reading into the CRC.
        limit_ = p + end;
        Key ignored(0u);
        s = readKey(&ignored);
        resetLimit();
        if (s.ok())
            s = Status::Arka("Unsupported key type. Frame might be corrupted.");
    }
    if (s.ok()) {
        // The key span includes its type byte. The frame is a deletion when nothing lies between
        // the key and the CRC.
        out->key = std::span(frame + 4, at - 4);
        out->deleted = at >= end;
        out->value = {};
        if (!out->deleted) {
            pos_ = p + at;
            limit_ = p + end;
            // checkValue stops at the value's end, so the value span covers exactly the encoded
            // value.
            s = checkValue();
            out->value = std::span(frame + at, pos_ - (p + at));
            resetLimit();
        }
    }
    // On failure pos_ returns to the frame's first byte, so the caller's position marks the frame
    // that could not be decoded.
    if (!s.ok()) {
        pos_ = p;
        return s;
    }
    // The position moves past the whole frame, CRC included, only after every check has passed.
    out->length = n;
    pos_ = p + n;
    return true;
}

// The same length and checksum checks as readRecord come first. The frame starts out as a deletion
// and becomes a value frame only if bytes remain after the key.
Result<std::optional<Frame>> BinaryReader::readFrame(int64_t offset, uint32_t residentLimit,
                                                     bool encoded) {
    const size_t p = pos_;
    const size_t length = block_.size();
    if (length - p < 4)
        return std::optional<Frame>();
    uint32_t n;
    std::memcpy(&n, block_.data() + p, 4);
    if (n < 8 || length - (p + 4) < n - 4)
        return std::optional<Frame>();
    uint32_t stored;
    std::memcpy(&stored, block_.data() + p + n - 4, 4);
    if (crypto::crc32(block_.data() + p, n - 4) != stored)
        return std::optional<Frame>();

    pos_ = p + 4;
    limit_ = p + n - 4;
    Frame frame = Frame::deletion(Key(0u));
    Status s = readKey(&frame.key);
    if (s.ok() && pos_ < limit_) {
        frame.deleted = false;
        // For example, with residentLimit 4096, a 5000-byte frame is checked but its value is not
        // kept. A 100-byte frame is decoded into value, or, with encoded, left as bytes pointing
        // into the block.
        frame.inFile = n >= residentLimit;
        const size_t at = pos_;
        s = frame.inFile || encoded ? checkValue() : read(&frame.value);
        if (!frame.inFile && encoded) {
            // This points into block_, so it stays valid only while the block does.
            frame.encoded = block_.data() + at;
            frame.encodedSize = static_cast<uint32_t>(pos_ - at);
        }
    }
    // Bytes of the region behind the value are ignored.
    resetLimit();
    // The position moves past the whole frame even when the value ended before the CRC.
    pos_ = p + n;
    if (!s.ok()) {
        pos_ = p;
        return s;
    }
    frame.length = n;
    frame.offset = offset;
    return std::optional<Frame>(std::move(frame));
}

}  // namespace vexaro::arka
