// SPDX-License-Identifier: MIT
// The little-endian fields of BMP headers, read from and written into bytes in memory.
#ifndef KQBMP_LITTLE_ENDIAN_H
#define KQBMP_LITTLE_ENDIAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kqbmp {

inline uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return Le32(bytes.data() + at);
}

// The low `width` bytes of `value` at `at`, lowest first.
inline void PutLe(std::vector<uint8_t>& out, size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    PutLe(out, at, value, 2);
}

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    PutLe(out, at, value, 4);
}

}  // namespace kqbmp

#endif  // KQBMP_LITTLE_ENDIAN_H
