#pragma once

#include <cstddef>
#include <cstdint>

namespace vexaro::arka::crypto {

// CRC-32 of ISO-HDLC (zlib, PKZIP): reflected polynomial 0xEDB88320, register starting at
// 0xFFFFFFFF, result inverted. Check value over "123456789": 0xCBF43926.
uint32_t crc32(const uint8_t* data, size_t length);
// The CRC-32 of the bytes before, given as `crc`, followed by these.
uint32_t crc32(uint32_t crc, const uint8_t* data, size_t length);

}  // namespace vexaro::arka::crypto
