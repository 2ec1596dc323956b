// SPDX-License-Identifier: MIT
// Little-endian fields in memory, read and written byte by byte: the BMP headers are never cast
// from a byte pointer, so alignment and the host's byte order never matter.
#ifndef KQBITMAPIO_FORMAT_LITTLE_ENDIAN_H
#define KQBITMAPIO_FORMAT_LITTLE_ENDIAN_H

#include <cstdint>

namespace kq {

inline uint16_t LoadLe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t LoadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void StoreLe16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLe32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Two's-complement view of a 32-bit pattern, without implementation-defined conversions.
constexpr int32_t AsSigned32(uint32_t bits) {
    return bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits) : -static_cast<int32_t>(~bits) - 1;
}

}  // namespace kq

#endif  // KQBITMAPIO_FORMAT_LITTLE_ENDIAN_H
