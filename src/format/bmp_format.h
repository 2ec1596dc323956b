// SPDX-License-Identifier: MIT
// The facts of the BMP format as this library reads and writes it, each stated once: the two
// headers and a colour-table entry as records with their field offsets, the row strides, the
// colour-table size rule and the resolution conversions. The library, the findings, kqbmp and
// the examples include this header; python/kqbitmapio/_format.py states the same facts for
// Python and a test holds the two together.
#ifndef KQBITMAPIO_FORMAT_BMP_FORMAT_H
#define KQBITMAPIO_FORMAT_BMP_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "little_endian.h"

namespace kq {

constexpr size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER
constexpr size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr size_t kBmpHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr size_t kPaletteEntrySize = 4;  // RGBQUAD
// A 1-bit page has two colours, whatever its biClrUsed says.
constexpr size_t kBilevelPaletteEntries = 2;
constexpr size_t kBilevelPaletteSize = kBilevelPaletteEntries * kPaletteEntrySize;

using FileHeaderBytes = uint8_t[kFileHeaderSize];
using InfoHeaderBytes = uint8_t[kInfoHeaderSize];

// ---- BITMAPFILEHEADER: "BM", the file's length, two reserved words, the pixels' offset ----

struct FileHeaderLayout {
    static constexpr size_t kType = 0;
    static constexpr size_t kSize = 2;
    static constexpr size_t kReserved1 = 6;
    static constexpr size_t kReserved2 = 8;
    static constexpr size_t kOffBits = 10;
};
static_assert(FileHeaderLayout::kOffBits + 4 == kFileHeaderSize, "file header is 14 bytes");

constexpr uint16_t kBmSignature = 0x4D42;  // "BM" read little-endian

struct BitmapFileHeader {
    uint16_t bfType = kBmSignature;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;

    static BitmapFileHeader Decode(const uint8_t* bytes) {
        using L = FileHeaderLayout;
        BitmapFileHeader header;
        header.bfType = LoadLe16(bytes + L::kType);
        header.bfSize = LoadLe32(bytes + L::kSize);
        header.bfReserved1 = LoadLe16(bytes + L::kReserved1);
        header.bfReserved2 = LoadLe16(bytes + L::kReserved2);
        header.bfOffBits = LoadLe32(bytes + L::kOffBits);
        return header;
    }

    void Encode(uint8_t* bytes) const {
        using L = FileHeaderLayout;
        StoreLe16(bytes + L::kType, bfType);
        StoreLe32(bytes + L::kSize, bfSize);
        StoreLe16(bytes + L::kReserved1, bfReserved1);
        StoreLe16(bytes + L::kReserved2, bfReserved2);
        StoreLe32(bytes + L::kOffBits, bfOffBits);
    }
};

inline bool BeginsWithBm(const uint8_t* fileHeader) {
    return LoadLe16(fileHeader + FileHeaderLayout::kType) == kBmSignature;
}

// bfSize: a plain file's length, and all a page container needs to reach the next page.
inline uint32_t FileSizeField(const uint8_t* fileHeader) {
    return LoadLe32(fileHeader + FileHeaderLayout::kSize);
}

// ---- BITMAPINFOHEADER ----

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

// biCompression values.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

struct BitmapInfoHeader {
    uint32_t biSize = kInfoHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = kBiRgb;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    static BitmapInfoHeader Decode(const uint8_t* bytes) {
        using L = InfoHeaderLayout;
        BitmapInfoHeader header;
        header.biSize = LoadLe32(bytes + L::kSize);
        header.biWidth = AsSigned32(LoadLe32(bytes + L::kWidth));
        header.biHeight = AsSigned32(LoadLe32(bytes + L::kHeight));
        header.biPlanes = LoadLe16(bytes + L::kPlanes);
        header.biBitCount = LoadLe16(bytes + L::kBitCount);
        header.biCompression = LoadLe32(bytes + L::kCompression);
        header.biSizeImage = LoadLe32(bytes + L::kSizeImage);
        header.biXPelsPerMeter = AsSigned32(LoadLe32(bytes + L::kXPelsPerMeter));
        header.biYPelsPerMeter = AsSigned32(LoadLe32(bytes + L::kYPelsPerMeter));
        header.biClrUsed = LoadLe32(bytes + L::kClrUsed);
        header.biClrImportant = LoadLe32(bytes + L::kClrImportant);
        return header;
    }

    void Encode(uint8_t* bytes) const {
        using L = InfoHeaderLayout;
        StoreLe32(bytes + L::kSize, biSize);
        StoreLe32(bytes + L::kWidth, static_cast<uint32_t>(biWidth));
        StoreLe32(bytes + L::kHeight, static_cast<uint32_t>(biHeight));
        StoreLe16(bytes + L::kPlanes, biPlanes);
        StoreLe16(bytes + L::kBitCount, biBitCount);
        StoreLe32(bytes + L::kCompression, biCompression);
        StoreLe32(bytes + L::kSizeImage, biSizeImage);
        StoreLe32(bytes + L::kXPelsPerMeter, static_cast<uint32_t>(biXPelsPerMeter));
        StoreLe32(bytes + L::kYPelsPerMeter, static_cast<uint32_t>(biYPelsPerMeter));
        StoreLe32(bytes + L::kClrUsed, biClrUsed);
        StoreLe32(bytes + L::kClrImportant, biClrImportant);
    }
};

// ---- RGBQUAD: a colour-table entry ----

struct RgbQuadLayout {
    static constexpr size_t kBlue = 0;
    static constexpr size_t kGreen = 1;
    static constexpr size_t kRed = 2;
    static constexpr size_t kReserved = 3;
};
static_assert(RgbQuadLayout::kReserved + 1 == kPaletteEntrySize, "a table entry is 4 bytes");

// ---- rows ----

// A DIB row, in a file and in a handed-over block: `bitCount` bits a pixel, padded to 32 bits.
constexpr uint64_t DibRowBytes(uint64_t width, uint32_t bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

// A row of the bilevel form the library hands over: 1 bit a pixel, padded to 16 bits.
constexpr uint32_t BilevelRowBytes(uint32_t width) {
    return (width + 15) / 16 * 2;
}

// ---- the colour table ----

// The entries a table holds when biClrUsed is 0: one for every value a pixel can take, none
// above 8 bits.
constexpr uint32_t DefaultTableEntries(uint32_t bitCount) {
    return bitCount <= 8 ? 1u << bitCount : 0u;
}

// The entries a file stores between the info header and the pixels: biClrUsed when it is set,
// whatever the depth (a 24-bit page's table is skipped), else the default.
constexpr uint64_t FileTableEntries(uint32_t bitCount, uint32_t clrUsed) {
    return clrUsed != 0 ? clrUsed : DefaultTableEntries(bitCount);
}

// The entries of the table in a DIB the library hands over: the file's, kept to the low 16 bits;
// none above 8 bits.
constexpr uint32_t BlockTableEntries(uint32_t bitCount, uint32_t clrUsed) {
    if (bitCount > 8) return 0;
    return static_cast<uint32_t>(FileTableEntries(bitCount, clrUsed) & 0xFFFFu);
}

// ---- resolution ----

// Dots per inch as the library reads pixels per metre: (value + 1) * 254 / 10000 in 32-bit
// two's-complement arithmetic (the product wraps), truncated toward zero, kept to its low 16
// bits.
constexpr uint16_t DotsPerInch(int32_t pixelsPerMetre) {
    const uint32_t product = (static_cast<uint32_t>(pixelsPerMetre) + 1u) * 254u;
    const int32_t dots = AsSigned32(product) / 10000;
    return static_cast<uint16_t>(static_cast<uint32_t>(dots));
}

// The fewest pixels per metre that DotsPerInch reads back as `dpi`.
constexpr uint32_t PixelsPerMetreReadAs(uint16_t dpi) {
    return dpi * 10000u / 254u;
}
static_assert(DotsPerInch(static_cast<int32_t>(PixelsPerMetreReadAs(300))) == 300 &&
                  DotsPerInch(static_cast<int32_t>(PixelsPerMetreReadAs(65535))) == 65535,
              "the two conversions meet");

}  // namespace kq

#endif  // KQBITMAPIO_FORMAT_BMP_FORMAT_H
