#pragma once

#include "arka/arka.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vexaro::arka {

// A frame this long or longer keeps its value only in the box file once written or opened:
// cached catalogue texts run to hundreds of megabytes and are read a few times at most.
inline constexpr uint32_t kResidentFrameBytes = 64 << 10;

// One change of a box: a key set to a value, or (deleted) the key removed.
struct Frame {
    Key key;
    Value value;
    bool deleted = false;
    uint32_t length = 0;  // set once written or read
    int64_t offset = -1;  // -1 until the frame is in the file
    uint64_t batch = 0;   // the pending batch that carries it (key store bookkeeping)
    // The value is not held (it stays null): it is read from the file at offset, length.
    bool inFile = false;
    // Or it is held encoded (type byte first), as an open found it, and decoded when read; the
    // bytes live as long as the frame.
    uint32_t encodedSize = 0;
    const uint8_t* encoded = nullptr;

    // Whether `value` is the value.
    bool holdsValue() const { return !inFile && !encoded; }

    static Frame put(Key key, Value value) {
        return Frame{std::move(key), std::move(value), false, 0, -1, 0};
    }
    static Frame deletion(Key key) { return Frame{std::move(key), Value(), true, 0, -1, 0}; }
    // The same frame without its value, which stays in the file.
    static Frame stub(const Frame& f) {
        return Frame{f.key, Value(), f.deleted, f.length, f.offset, f.batch, true};
    }

    // The offset takes no part, so a frame equals its copy at another place.
    friend bool operator==(const Frame& a, const Frame& b) {
        return a.key == b.key && a.value == b.value && a.length == b.length &&
               a.deleted == b.deleted && a.inFile == b.inFile &&
               std::string_view(reinterpret_cast<const char*>(a.encoded), a.encodedSize) ==
                   std::string_view(reinterpret_cast<const char*>(b.encoded), b.encodedSize);
    }
    std::string toString() const;
};

using FramePtr = std::shared_ptr<Frame>;

// A key as it is compared: a number, or a text's bytes (which it does not own).
struct KeyRef {
    bool isInt = true;
    uint32_t number = 0;
    std::string_view text;

    static KeyRef of(const Key& key) {
        return key.isInt() ? KeyRef{true, key.asInt(), {}} : KeyRef{false, 0, key.asString()};
    }
    Key toKey() const { return isInt ? Key(number) : Key(std::string(text)); }
};

// -1, 0, 1: integers before texts, integers by value, texts by UTF-16 code units.
int compareKeys(KeyRef a, KeyRef b);
inline int compareKeys(const Key& a, const Key& b) {
    return compareKeys(KeyRef::of(a), KeyRef::of(b));
}

struct KeyLess {
    bool operator()(const Key& a, const Key& b) const { return compareKeys(a, b) < 0; }
};

}  // namespace vexaro::arka
