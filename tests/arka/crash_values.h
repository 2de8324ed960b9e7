#pragma once

#include <optional>
#include <string>

namespace vexaro::arka::testing {

constexpr int kCrashKeys = 16;

inline std::string crashKey(long i) { return "k" + std::to_string(i % kCrashKeys); }

// "<key>:<i>:" then a filler whose length and letter follow from i, so any torn or mixed value
// shows.
// Now and then a value large enough to be kept only in the file.
inline std::string crashValue(long i) {
    const size_t filler = static_cast<size_t>(i % 97 == 0 ? 70000 + i % 300 : i % 300);
    return crashKey(i) + ":" + std::to_string(i) + ":" +
           std::string(filler, static_cast<char>('a' + i % 26));
}

// The number a value was written with, when the value is exactly what it should be.
inline std::optional<long> crashNumber(const std::string& key, const std::string& value) {
    const size_t first = value.find(':');
    const size_t second = value.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return std::nullopt;
    long i;
    try {
        i = std::stol(value.substr(first + 1, second - first - 1));
    } catch (...) {
        return std::nullopt;
    }
    if (crashKey(i) != key || crashValue(i) != value)
        return std::nullopt;
    return i;
}

// The batch of the kill test for large batches: entry `i` of round `round`, a kilobyte or two,
// its text telling both.
inline std::string batchKey(long i) {
    std::string digits = std::to_string(i);
    return "b" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}
inline std::string batchValue(long round, long i) {
    return "r" + std::to_string(round) + ":" + std::to_string(i) + ":" +
           std::string(size_t(1000 + i % 1000), static_cast<char>('a' + (round + i) % 26));
}
constexpr long kBatchEntries = 6000;

}  // namespace vexaro::arka::testing
