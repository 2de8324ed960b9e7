#include "arka/crypto/crc32.h"

#include <zlib.h>

namespace vexaro::arka::crypto {

// zlib's CRC-32 is the one the format uses (reflected 0xEDB88320, start and final XOR
// 0xFFFFFFFF), computed several bytes at a time.
uint32_t crc32(const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(::crc32_z(0, data, length));
}

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length) {
    return static_cast<uint32_t>(::crc32_z(crc, data, length));
}

}  // namespace vexaro::arka::crypto
