#pragma once

#include "arka/arka.h"
#include "arka/binary/frame.h"
#include "arka/io/env.h"

#include <functional>

namespace vexaro::arka {

class TypeRegistry;

// Reading back the value of a frame that the box keeps only in its file (Frame::inFile). The
// checksum is verified on every read; the file is the box's own, held locked.

// A text value into room the caller makes: `room(size)` gives where its `size` bytes go. The
// bytes go from the file straight there. False (and room never asked) when the value is not a
// text or `room` gives null.
Result<bool> readStoredText(const io::RandomAccessFile& file, const Frame& frame,
                            const std::function<char*(size_t)>& room);

// Any value, decoded.
Result<Value> readStoredValue(const io::RandomAccessFile& file, const Frame& frame,
                              const TypeRegistry& registry);

// The same for every frame that is no deletion, wherever it keeps its value: held, held encoded,
// or in `file` (which such a frame needs).
Result<Value> frameValue(const Frame& frame, const io::RandomAccessFile* file,
                         const TypeRegistry& registry);
Result<bool> frameText(const Frame& frame, const io::RandomAccessFile* file,
                       const std::function<char*(size_t)>& room);

}  // namespace vexaro::arka
