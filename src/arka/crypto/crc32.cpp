#include "arka/crypto/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#include <zlib.h>

namespace vexaro::arka::crypto {

namespace {

// Below this length a frame's CRC is computed here, eight bytes a step with eight tables
// (slicing by eight): zlib's own loop pays a set-up that costs more than the bytes of a frame of
// a hundred bytes, and an open checks one such frame per key. Longer runs go to zlib.
constexpr size_t kShort = 2048;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
    return t;
}

constexpr Tables kTables = makeTables();

uint32_t sliced(uint32_t crc, const uint8_t* p, size_t n) {
    const auto& t = kTables;
    crc = ~crc;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        w ^= crc;
        crc = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
              t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
    }
    for (; n > 0; ++p, --n)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace

// The CRC the format uses is zlib's (reflected 0xEDB88320, start and final XOR 0xFFFFFFFF).
uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length) {
    if constexpr (std::endian::native == std::endian::little) {
        if (length < kShort)
            return sliced(crc, data, length);
    }
    return static_cast<uint32_t>(::crc32_z(crc, data, length));
}

uint32_t crc32(const uint8_t* data, size_t length) { return crc32(0, data, length); }

}  // namespace vexaro::arka::crypto
