#pragma once

#include <string>
#include <string_view>

namespace vexaro::arka::util {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
// A leading U+FEFF is an ordinary character and is kept.
bool isValidUtf8(std::string_view text);

// Ordinal comparison of the texts' UTF-16 code units (-1, 0, 1), on valid UTF-8 input. Differs
// from byte order only where a character above U+FFFF meets one in U+E000..U+FFFF.
int compareUtf16(std::string_view a, std::string_view b);

// Locale-independent lower-casing of ASCII letters; other bytes are left as they are.
std::string toLowerAscii(std::string_view text);

}  // namespace vexaro::arka::util
