// SPDX-License-Identifier: MIT
// The two BMP headers as this library reads them: the 14-byte file header and the 40-byte info
// header, little-endian on disk, decoded field by field (never by casting the bytes).
#ifndef KQBITMAPIO_CONTAINER_BMP_HEADERS_H
#define KQBITMAPIO_CONTAINER_BMP_HEADERS_H

#include <cstddef>
#include <cstdint>

namespace kq {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kPaletteEntrySize = 4;

using FileHeaderBytes = uint8_t[kFileHeaderSize];
using InfoHeaderBytes = uint8_t[kInfoHeaderSize];

inline uint16_t LoadLe16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t LoadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void StoreLe32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void StoreLe16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

// Two's-complement view of a 32-bit pattern, without implementation-defined conversions.
inline int32_t AsSigned32(uint32_t bits) {
    return bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits) : -static_cast<int32_t>(~bits) - 1;
}

// File header: "BM" (0x4D42 little-endian) at offset 0; bfSize at offset 2 is the file's length,
// which is all a page container needs to reach the next page.
struct FileHeaderLayout {
    static constexpr size_t kType = 0;
    static constexpr size_t kSize = 2;
};
constexpr uint16_t kBmSignature = 0x4D42;

inline bool BeginsWithBm(const uint8_t* fileHeader) {
    return LoadLe16(fileHeader + FileHeaderLayout::kType) == kBmSignature;
}

inline uint32_t FileSizeField(const uint8_t* fileHeader) {
    return LoadLe32(fileHeader + FileHeaderLayout::kSize);
}

struct InfoHeaderLayout {
    static constexpr size_t kSize = 0;
    static constexpr size_t kWidth = 4;
    static constexpr size_t kHeight = 8;
    static constexpr size_t kPlanes = 12;
    static constexpr size_t kBitCount = 14;
    static constexpr size_t kCompression = 16;
    static constexpr size_t kSizeImage = 20;
    static constexpr size_t kXPelsPerMeter = 24;
    static constexpr size_t kYPelsPerMeter = 28;
    static constexpr size_t kClrUsed = 32;
    static constexpr size_t kClrImportant = 36;
};
static_assert(InfoHeaderLayout::kClrImportant + 4 == kInfoHeaderSize, "info header is 40 bytes");

struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;

    static BitmapInfoHeader Decode(const uint8_t* bytes);
};

// Dots per inch from pixels per metre: (value + 1) * 254 / 10000 in 32-bit two's-complement
// arithmetic (the product wraps), truncated toward zero, kept to its low 16 bits.
uint16_t DotsPerInch(int32_t pixelsPerMetre);

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_BMP_HEADERS_H
