#pragma once

#include "arka/arka.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vexaro::arka {

// One change of a box: a key set to a value, or (deleted) the key removed.
struct Frame {
    Key key;
    Value value;
    bool deleted = false;
    uint32_t length = 0;  // set once written or read
    int64_t offset = -1;  // -1 until the frame is in the file
    uint64_t batch = 0;   // the pending batch that carries it (key store bookkeeping)

    static Frame put(Key key, Value value) { return Frame{std::move(key), std::move(value), false, 0, -1, 0}; }
    static Frame deletion(Key key) { return Frame{std::move(key), Value(), true, 0, -1, 0}; }

    // The offset takes no part, so a frame equals its copy at another place.
    friend bool operator==(const Frame& a, const Frame& b) {
        return a.key == b.key && a.value == b.value && a.length == b.length && a.deleted == b.deleted;
    }
    std::string toString() const;
};

using FramePtr = std::shared_ptr<Frame>;

// -1, 0, 1: integers before texts, integers by value, texts by UTF-16 code units.
int compareKeys(const Key& a, const Key& b);

struct KeyLess {
    bool operator()(const Key& a, const Key& b) const { return compareKeys(a, b) < 0; }
};

}  // namespace vexaro::arka
