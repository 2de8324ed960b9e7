#include "arka/util/utf8.h"

#include "arka/util/pieces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexaro::arka::util {

namespace {

bool validRun(std::string_view text);

}  // namespace

bool isValidUtf8(std::string_view text) {
    const unsigned pieces = piecesFor(text.size());
    if (pieces == 1)
        return validRun(text);
    // Pieces cut where a character starts: the text is valid when each piece is. A cut that
    // finds only continuation bytes (the text is bad there) leaves the text whole.
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    std::vector<size_t> cuts{0};
    for (unsigned i = 1; i < pieces; ++i) {
        size_t at = text.size() / pieces * i;
        for (int k = 0; k < 4 && (s[at] & 0xC0) == 0x80; ++k)
            ++at;
        if ((s[at] & 0xC0) == 0x80)
            return validRun(text);
        cuts.push_back(at);
    }
    cuts.push_back(text.size());
    std::vector<char> valid(pieces, 0);
    runPieces(pieces, [&](unsigned i) {
        valid[i] = validRun(text.substr(cuts[i], cuts[i + 1] - cuts[i]));
    });
    return std::all_of(valid.begin(), valid.end(), [](char v) { return v != 0; });
}

namespace {

bool validRun(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Plain ASCII runs are the common case; skip them 32 bytes at a time (a cached catalogue
        // text runs to hundreds of megabytes), then eight.
#ifdef __SSE2__
        while (i + 32 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
            if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
                break;
            i += 32;
        }
#endif
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // overlong
            else if (c == 0xED)
                hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;  // overlong
            else if (c == 0xF4)
                hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

uint32_t decodeAt(const uint8_t* s, size_t n, size_t i) {
    const uint8_t c = s[i];
    if (c < 0x80)
        return c;
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len && i + k < n; ++k)
        cp = (cp << 6) | (s[i + k] & 0x3F);
    return cp;
}

}  // namespace

int compareUtf16(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    while (i + 8 <= common) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            i += static_cast<size_t>(__builtin_ctzll(x ^ y)) /
                 8;  // little-endian: lowest byte first
            break;
        }
        i += 8;
    }
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    // Below 0xEE neither byte can start U+E000..U+FFFF or a character above U+FFFF, so byte
    // order is UTF-16 order.
    if (x < 0xEE && y < 0xEE)
        return x < y ? -1 : 1;
    // Back up to the start of the character that differs.
    while (i > 0 && (static_cast<uint8_t>(a[i]) & 0xC0) == 0x80)
        --i;
    const auto* sa = reinterpret_cast<const uint8_t*>(a.data());
    const auto* sb = reinterpret_cast<const uint8_t*>(b.data());
    const uint32_t ca = decodeAt(sa, a.size(), i);
    const uint32_t cb = decodeAt(sb, b.size(), i);
    // In UTF-16 a character above U+FFFF starts with a surrogate (0xD800..0xDBFF), which sorts
    // before U+E000..U+FFFF.
    const bool supA = ca > 0xFFFF, supB = cb > 0xFFFF;
    if (supA != supB && (supA ? cb : ca) >= 0xE000)
        return supA ? -1 : 1;
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace vexaro::arka::util
