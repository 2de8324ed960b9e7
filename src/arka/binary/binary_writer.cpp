/*
 * Encodes values and frames into a growable byte buffer in the format BinaryReader decodes: a type
 * byte and then a payload, integers as eight-byte doubles, and counts as uint32. writeFrame
 * reserves a length slot, writes the key and value, patches the length in, then appends a CRC-32.
 * When lending is on, a large text or byte value is not copied; its view is recorded in lent_ with
 * the buffer position it follows. pieces() interleaves buffer slices with those views for writing,
 * so the lent data must outlive that use. truncate and reset drop lent views along with buffer
 * bytes.
 */
#include "arka/binary/binary_writer.h"

#include "arka/crypto/crc32.h"
#include "arka/registry/type_registry.h"
#include "arka/util/utf8.h"

#include <bit>
#include <cstring>
#include <limits>

namespace vexaro::arka {

// Integers and doubles are copied byte for byte, so the host order must be the file's order.
static_assert(std::endian::native == std::endian::little, "the format is little-endian");

namespace {

// Counts and frame lengths are stored as uint32, so nothing larger can be written.
constexpr size_t kMaxCount = std::numeric_limits<uint32_t>::max();

Status tooLarge() {
    return Status::Invalid("Cannot write, a value is too large for the box format.");
}

}  // namespace

// Zero bytes are never allocated, so capacity_ is at least 1 and buffer_ always points at an
// array.
BinaryWriter::BinaryWriter(const TypeRegistry& registry, size_t initialCapacity)
    : registry_(registry),
      buffer_(new uint8_t[initialCapacity ? initialCapacity : 1]),
      capacity_(initialCapacity ? initialCapacity : 1) {}

// For example, with pos_ = 100, a capacity of 128 and 50 bytes needed, the buffer grows to
// bit_ceil(300) = 512. Only the pos_ bytes already written are copied.
void BinaryWriter::reserve(size_t needed) {
    if (capacity_ - pos_ >= needed)
        return;
    // The smallest power of two not below twice what the buffer must then hold.
    size_t size = std::bit_ceil(2 * (pos_ + needed));
    std::unique_ptr<uint8_t[]> grown(new uint8_t[size]);
    std::memcpy(grown.get(), buffer_.get(), pos_);
    buffer_ = std::move(grown);
    capacity_ = size;
}

// Grows to exactly pos_ + bytes, with no slack.
void BinaryWriter::reserveExactly(size_t bytes) {
    if (capacity_ - pos_ >= bytes)
        return;
    std::unique_ptr<uint8_t[]> grown(new uint8_t[pos_ + bytes]);
    std::memcpy(grown.get(), buffer_.get(), pos_);
    buffer_ = std::move(grown);
    capacity_ = pos_ + bytes;
}

// size counts lent bytes as well. A lent view ends at its buffer position plus all the lent bytes
// up to and including itself, and each view ending past size is dropped. For example, 10 buffered
// bytes followed by a 100-byte view at position 10, truncated to 10, drop the view and keep pos_
// at 10. pos_ never grows here.
void BinaryWriter::truncate(size_t size) {
    while (!lent_.empty() && lent_.back().at + lentBytes_ > size) {
        lentBytes_ -= lent_.back().bytes.size();
        lent_.pop_back();
    }
    const size_t buffered = size - lentBytes_;
    pos_ = buffered < pos_ ? buffered : pos_;
}

// For example, one view at position 20 with 24 buffered bytes gives buffer[0,20), the view, then
// buffer[20,24). Joined in order, these are the frame's bytes.
std::vector<std::string_view> BinaryWriter::pieces() const {
    std::vector<std::string_view> out;
    const auto* base = reinterpret_cast<const char*>(buffer_.get());
    size_t from = 0;
    for (const Lent& l : lent_) {
        out.emplace_back(base + from, l.at - from);
        out.push_back(l.bytes);
        from = l.at;
    }
    out.emplace_back(base + from, pos_ - from);
    return out;
}

// Also frees a buffer larger than keep, so one large frame does not hold its memory afterwards.
void BinaryWriter::reset(size_t keep) {
    pos_ = 0;
    lent_.clear();
    lentBytes_ = 0;
    if (capacity_ > keep) {
        buffer_.reset(new uint8_t[keep ? keep : 1]);
        capacity_ = keep ? keep : 1;
    }
}

// The early return keeps an empty container's possibly null data() away from memcpy.
void BinaryWriter::writeRaw(const void* data, size_t n) {
    if (n == 0)
        return;
    reserve(n);
    std::memcpy(buffer_.get() + pos_, data, n);
    pos_ += n;
}

void BinaryWriter::writeByte(uint8_t b) {
    reserve(1);
    buffer_[pos_++] = b;
}

void BinaryWriter::writeUint32(uint32_t v) { writeRaw(&v, 4); }

// Magnitudes beyond 2^53 round to the nearest double, which is all the format keeps.
void BinaryWriter::writeInt(int64_t v) { writeDouble(static_cast<double>(v)); }

void BinaryWriter::writeDouble(double v) { writeRaw(&v, 8); }

void BinaryWriter::writeBool(bool v) { writeByte(v ? 1 : 0); }

// A count that is too large is refused before any byte is written.
Status BinaryWriter::writeCount(size_t n) {
    if (n > kMaxCount)
        return tooLarge();
    writeUint32(static_cast<uint32_t>(n));
    return Status::OK();
}

// The text is validated before any byte is written, so a failure leaves the buffer unchanged.
Status BinaryWriter::writeString(std::string_view text, bool withCount) {
    if (!util::isValidUtf8(text))
        return Status::Invalid("Cannot write, the text is not valid UTF-8.");
    if (withCount) {
        Status s = writeCount(text.size());
        if (!s.ok())
            return s;
    }
    writeRaw(text.data(), text.size());
    return Status::OK();
}

Status BinaryWriter::writeByteList(std::span<const uint8_t> bytes) {
    Status s = writeCount(bytes.size());
    if (s.ok())
        writeRaw(bytes.data(), bytes.size());
    return s;
}

Status BinaryWriter::writeIntList(const IntList& list) {
    Status s = writeCount(list.size());
    if (!s.ok())
        return s;
    // Room for all eight-byte elements is reserved once, after the count.
    reserve(list.size() * 8);
    for (int64_t v : list)
        writeInt(v);
    return s;
}

Status BinaryWriter::writeDoubleList(const DoubleList& list) {
    Status s = writeCount(list.size());
    if (s.ok())
        writeRaw(list.data(), list.size() * 8);
    return s;
}

Status BinaryWriter::writeBoolList(const BoolList& list) {
    Status s = writeCount(list.size());
    if (!s.ok())
        return s;
    reserve(list.size());
    for (bool v : list)
        writeBool(v);
    return s;
}

// Stops at the first failing element. Bytes already written stay until a caller such as writeFrame
// truncates them.
Status BinaryWriter::writeStringList(const StringList& list) {
    Status s = writeCount(list.size());
    for (const auto& text : list) {
        if (!s.ok())
            break;
        s = writeString(text);
    }
    return s;
}

Status BinaryWriter::writeList(const ValueList& list) {
    Status s = writeCount(list.size());
    for (const auto& v : list) {
        if (!s.ok())
            break;
        s = write(v);
    }
    return s;
}

Status BinaryWriter::writeMap(const ValueMap& map) {
    Status s = writeCount(map.size());
    for (const auto& [k, v] : map) {
        if (!s.ok())
            break;
        s = write(k);
        if (s.ok())
            s = write(v);
    }
    return s;
}

// Every check on the name is made before any byte of the list is written.
Status BinaryWriter::writeArkaList(const ArkaList& list) {
    // The name's count is one byte and it is read back one byte per character.
    if (list.boxName.size() > 255)
        return Status::Invalid("Cannot write, box names in lists are limited to 255 characters.");
    for (char c : list.boxName) {
        if (static_cast<uint8_t>(c) >= 0x80)
            return Status::Invalid("Cannot write, box names in lists must be ASCII.");
    }
    Status s = writeCount(list.keys.size());
    if (!s.ok())
        return s;
    writeByte(static_cast<uint8_t>(list.boxName.size()));
    writeRaw(list.boxName.data(), list.boxName.size());
    for (const auto& key : list.keys) {
        s = writeKey(key);
        if (!s.ok())
            return s;
    }
    return s;
}

// The limits match readKey: the number is written as four bytes, and the text's length as one
// byte.
Status BinaryWriter::checkKey(const Key& key) {
    if (key.isInt())
        return key.inRange()
                   ? Status::OK()
                   : Status::Invalid("Integer keys need to be in the range 0 - 0xFFFFFFFF.");
    const std::string& text = key.asString();
    if (text.size() > 255)
        return Status::Invalid("Text keys are limited to 255 UTF-8 bytes.");
    if (!util::isValidUtf8(text))
        return Status::Invalid("Cannot write, the key is not valid UTF-8.");
    return Status::OK();
}

Status BinaryWriter::writeKey(const Key& key) {
    Status s = checkKey(key);
    if (!s.ok())
        return s;
    if (key.isInt()) {
        writeByte(0);
        writeUint32(key.asInt());
        return s;
    }
    const std::string& text = key.asString();
    writeByte(1);
    writeByte(static_cast<uint8_t>(text.size()));
    writeRaw(text.data(), text.size());
    return s;
}

// This mirrors the reader's depth limit, so any value this accepts can be read back.
Status BinaryWriter::write(const Value& value) {
    if (depth_ >= kMaxDepth)
        return Status::Invalid("Cannot write, values are nested too deeply.");
    ++depth_;
    Status s = writeValue(value, depth_);
    --depth_;
    return s;
}

// The type bytes must match BinaryReader::readValue's numbering. An adapter's value gets its
// registered typeId byte, then the adapter writes the body.
Status BinaryWriter::writeValue(const Value& value, int) {
    using T = Value::Type;
    switch (value.type()) {
    case T::kNull: writeByte(0); return Status::OK();
    case T::kInt:
        writeByte(1);
        writeInt(value.as<int64_t>());
        return Status::OK();
    case T::kDouble:
        writeByte(2);
        writeDouble(value.as<double>());
        return Status::OK();
    case T::kBool:
        writeByte(3);
        writeBool(value.as<bool>());
        return Status::OK();
    case T::kString: writeByte(4); return writeString(value.as<std::string>());
    case T::kBytes: writeByte(5); return writeByteList(value.as<Bytes>());
    case T::kIntList: writeByte(6); return writeIntList(value.as<IntList>());
    case T::kDoubleList: writeByte(7); return writeDoubleList(value.as<DoubleList>());
    case T::kBoolList: writeByte(8); return writeBoolList(value.as<BoolList>());
    case T::kStringList: writeByte(9); return writeStringList(value.as<StringList>());
    case T::kList: writeByte(10); return writeList(value.as<ValueList>());
    case T::kMap: writeByte(11); return writeMap(value.as<ValueMap>());
    case T::kArkaList: writeByte(12); return writeArkaList(value.as<ArkaList>());
    default: break;
    }
    const ResolvedAdapter* resolved = registry_.findAdapterForValue(value);
    if (!resolved) {
        return Status::Arka("Cannot write, unknown type: " + value.typeName() +
                            ". Did you forget to register an adapter?");
    }
    writeByte(static_cast<uint8_t>(resolved->typeId));
    return resolved->adapter->write(*this, value);
}

// Returns the frame's total length, which is also what the length field holds.
Result<uint32_t> BinaryWriter::writeFrame(const Frame& frame) {
    const size_t start = pos_;
    const size_t logicalStart = size();
    // A large text or byte value is lent or copied in one piece; room for the whole frame at once
    // spares growing the buffer again for the last few bytes.
    std::string_view large;
    uint8_t largeType = 0;
    if (!frame.deleted) {
        if (const auto* text = frame.value.getIf<std::string>()) {
            large = *text;
            largeType = 4;
        } else if (const auto* bytes = frame.value.getIf<Bytes>()) {
            large = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            largeType = 5;
        }
    }
    const bool lend = lend_ && large.size() >= kLendBytes;
    if (large.size() > 0) {
        // This is an upper bound: 4 length bytes, 2 key header bytes plus up to 255 key bytes (a
        // five-byte number key fits within this), 5 for the value's type and count, the value
        // itself unless lent, and 4 CRC bytes.
        const size_t frameBytes = 4 + 2 + 255 + 5 + (lend ? 0 : large.size()) + 4;
        if (!lend && large.size() >= kLendBytes && capacity_ - pos_ < frameBytes) {
            // Room for exactly this frame: doubling would leave tens of megabytes unused.
            std::unique_ptr<uint8_t[]> grown(new uint8_t[pos_ + frameBytes]);
            std::memcpy(grown.get(), buffer_.get(), pos_);
            buffer_ = std::move(grown);
            capacity_ = pos_ + frameBytes;
        } else {
            reserve(frameBytes);
        }
    }
    // A placeholder, patched once the total length is known.
    writeUint32(0);
    Status s = writeKey(frame.key);
    // For a lent value, only its type byte and count go into the buffer; its bytes stay in the
    // view.
    if (s.ok() && lend) {
        if (largeType == 4 && !util::isValidUtf8(large))
            s = Status::Invalid("Cannot write, the text is not valid UTF-8.");
        if (s.ok()) {
            writeByte(largeType);
            s = writeCount(large.size());
        }
    } else if (s.ok() && !frame.deleted) {
        s = write(frame.value);
    }
    // For example, a number key with a lent 1 MiB text gives 4 + 5 + 5 = 14 buffered bytes, plus
    // 1048576, plus 4, for 1048594 in all.
    const size_t total = pos_ - start + (lend ? large.size() : 0) + 4;
    if (s.ok() && total > kMaxCount)
        s = tooLarge();
    if (!s.ok()) {
        // Cuts the partial frame back to where it began. The view is recorded only on success, so
        // nothing of this frame stays lent.
        truncate(logicalStart);
        return s;
    }
    const auto length = static_cast<uint32_t>(total);
    std::memcpy(buffer_.get() + start, &length, 4);
    // The CRC runs over the buffered part and then continues over the lent bytes, so it equals the
    // CRC of the frame as laid out contiguously in the file.
    uint32_t crc = crypto::crc32(buffer_.get() + start, pos_ - start);
    if (lend) {
        crc = crypto::crc32(crc, reinterpret_cast<const uint8_t*>(large.data()), large.size());
        // The view sits after the count and before the CRC that writeUint32 appends next.
        lent_.push_back({pos_, large});
        lentBytes_ += large.size();
    }
    writeUint32(crc);
    return length;
}

}  // namespace vexaro::arka
