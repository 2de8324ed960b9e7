#include "arka/crypto/crc32.h"

#include "arka/util/pieces.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VEXARO_ARKA_CLMUL 1
#endif

namespace vexaro::arka::crypto {

namespace {

// Without carry-less multiplication (below), a run shorter than this is computed here, eight
// bytes a step with eight tables (slicing by eight): zlib's own loop pays a set-up that costs
// more than the bytes of a frame of a hundred bytes, and an open checks one such frame per key.
// Longer runs go to zlib. The tables also take the last bytes after the folds.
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
        crc = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^
              t[4][(w >> 24) & 0xFF] ^ t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^
              t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
    }
    for (; n > 0; ++p, --n)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

#ifdef VEXARO_ARKA_CLMUL

// Carry-less multiplication folds 16 bytes a step (four lanes of 16 while 64 or more are left),
// then a Barrett reduction to 32 bits: several times the tables' speed on frames of a hundred
// bytes and on long values alike. The constants are x^(k) mod P for the reflected polynomial.
constexpr uint64_t kK1 = 0x154442bd4, kK2 = 0x1c6e41596;    // fold by 64 bytes
constexpr uint64_t kK3 = 0x1751997d0, kK4 = 0x0ccaa009e;    // fold by 16 bytes
constexpr uint64_t kK5 = 0x163cd6124;                       // 64 bits to 32
constexpr uint64_t kPoly = 0x1db710641, kMu = 0x1f7011641;  // P' and mu for the reduction

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `crc` is the register (not inverted); `n` at least 16. Returns the register after the first
// n - n % 16 bytes.
__attribute__((target("pclmul,sse4.1"))) uint32_t folded(uint32_t crc, const uint8_t* p, size_t n) {
    const __m128i k34 = _mm_set_epi64x(static_cast<long long>(kK4), static_cast<long long>(kK3));
    __m128i x = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 16;
    n -= 16;
    if (n >= 48) {
        const __m128i k12 =
            _mm_set_epi64x(static_cast<long long>(kK2), static_cast<long long>(kK1));
        __m128i x2 = load(p), x3 = load(p + 16), x4 = load(p + 32);
        p += 48;
        n -= 48;
        for (; n >= 64; p += 64, n -= 64) {
            x = _mm_xor_si128(fold(x, k12), load(p));
            x2 = _mm_xor_si128(fold(x2, k12), load(p + 16));
            x3 = _mm_xor_si128(fold(x3, k12), load(p + 32));
            x4 = _mm_xor_si128(fold(x4, k12), load(p + 48));
        }
        x = _mm_xor_si128(fold(x, k34), x2);
        x = _mm_xor_si128(fold(x, k34), x3);
        x = _mm_xor_si128(fold(x, k34), x4);
    }
    for (; n >= 16; p += 16, n -= 16)
        x = _mm_xor_si128(fold(x, k34), load(p));
    // 128 bits to 64, appending 32 zero bits.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(k34, x, 0x01));
    // 64 to 32.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k5 = _mm_set_epi64x(0, static_cast<long long>(kK5));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00));
    // Barrett reduction.
    const __m128i pm = _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPoly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), pm, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), pm, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

const bool kHasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

#endif

// On this thread.
uint32_t oneRun(uint32_t crc, const uint8_t* data, size_t length) {
#ifdef VEXARO_ARKA_CLMUL
    if (kHasClmul && length >= 32) {
        const uint32_t reg = folded(~crc, data, length);
        const size_t done = length - length % 16;
        return sliced(~reg, data + done, length - done);
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        if (length < kShort)
            return sliced(crc, data, length);
    }
    return static_cast<uint32_t>(::crc32_z(crc, data, length));
}

}  // namespace

// The CRC the format uses is zlib's (reflected 0xEDB88320, start and final XOR 0xFFFFFFFF).
uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length) {
    if (const unsigned pieces = util::piecesFor(length); pieces > 1) {
        // Each piece on a thread of its own, then joined as one run: the CRC of A then B is
        // combine(crc(A), crc(B), |B|).
        std::vector<uint32_t> crcs(pieces);
        auto bounds = [&](unsigned i) { return length / pieces * i; };
        util::runPieces(pieces, [&](unsigned i) {
            const size_t from = bounds(i), to = i + 1 == pieces ? length : bounds(i + 1);
            crcs[i] = oneRun(i == 0 ? crc : 0, data + from, to - from);
        });
        uint32_t whole = crcs[0];
        for (unsigned i = 1; i < pieces; ++i) {
            const size_t size = (i + 1 == pieces ? length : bounds(i + 1)) - bounds(i);
            whole =
                static_cast<uint32_t>(::crc32_combine(whole, crcs[i], static_cast<z_off_t>(size)));
        }
        return whole;
    }
    return oneRun(crc, data, length);
}

uint32_t crc32(const uint8_t* data, size_t length) { return crc32(0, data, length); }

}  // namespace vexaro::arka::crypto
