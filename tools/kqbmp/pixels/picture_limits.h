// SPDX-License-Identifier: MIT
// The limits kqbmp puts on the pictures it reads and writes, whichever codec handles them:
// what a page may measure, what its pixels may take at once, and how far a compressed source
// can be trusted to expand before its header's promise is weighed against its file.
#ifndef KQBMP_PICTURE_LIMITS_H
#define KQBMP_PICTURE_LIMITS_H

#include <cstdint>

namespace kqbmp {

// A BMP page's width and height are 16-bit for the library.
constexpr uint32_t kMostPictureSide = 0xFFFF;
// The pixels of one picture held at once.
constexpr uint64_t kMostPictureBytes = uint64_t{1} << 30;
// Deflate expands its data at most about 1032 times; the slack covers a stream's own header
// and trailer.
constexpr uint64_t kMostDeflateExpansion = 1032;
constexpr uint64_t kDeflateSlack = 4096;

}  // namespace kqbmp

#endif  // KQBMP_PICTURE_LIMITS_H
