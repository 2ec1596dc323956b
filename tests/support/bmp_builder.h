// SPDX-License-Identifier: MIT
// Builds BMP files and page containers for tests, field by field, damaged ones included.
// Every fixture of the test suite is made here; none comes from elsewhere.
#ifndef KQBITMAPIO_TESTS_BMP_BUILDER_H
#define KQBITMAPIO_TESTS_BMP_BUILDER_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kqtest {

using Bytes = std::vector<uint8_t>;
using Rgbquad = std::array<uint8_t, 4>;  // blue, green, red, reserved

inline constexpr Rgbquad kBlack{0, 0, 0, 0};
inline constexpr Rgbquad kWhite{255, 255, 255, 0};

// The 40 bytes of a BITMAPINFOHEADER, by field. Defaults: a 1 x 1 1-bit image at 72 dpi.
struct InfoHeader {
    uint32_t size = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bitCount = 1;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 2835;
    int32_t yPelsPerMeter = 2835;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

// The 40 header bytes alone, as a DIB block begins.
std::vector<uint8_t> InfoHeaderBytes(const InfoHeader& info);

// One BMP file: file header, info header (padded with `headerTail` up to `info.size` when that
// is above 40), palette, pixels. bfSize is the real length unless `fileSize` overrides it.
struct BmpFile {
    InfoHeader info;
    std::vector<Rgbquad> palette;
    Bytes pixels;
    std::optional<uint32_t> fileSize;
    std::optional<uint32_t> offBits;
    std::optional<uint16_t> signature;  // "BM" unless set

    Bytes Build() const;
};

// Stride of a stored row: bits rounded up to whole 32-bit words.
uint32_t SourceStride(uint32_t width, uint32_t bitCount);

// A plain 1-bit page whose stored rows are `rows` (each already a whole source stride).
BmpFile BilevelPage(int32_t width, int32_t height, const Bytes& rows,
                    std::vector<Rgbquad> palette = {kBlack, kWhite});

// Page marks.
Bytes PageMark();   // "Tessalinko" + NUL
Bytes PageMark1();  // "Tessalinko1"

struct ContainerPage {
    Bytes mark;  // 11 bytes in a valid container
    Bytes bmp;
};

Bytes Container(const std::vector<ContainerPage>& pages);
// Pages with kPageMark in front of each.
Bytes Container(const std::vector<Bytes>& bmps);

// A little-endian field of a file's bytes.
uint32_t GetLe32(const Bytes& bytes, size_t offset);

// Little-endian pokes into a built file.
void PutLe16(Bytes& bytes, size_t offset, uint16_t value);
void PutLe32(Bytes& bytes, size_t offset, uint32_t value);
Bytes Concat(Bytes a, const Bytes& b);
Bytes Prefix(const Bytes& bytes, size_t length);

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_BMP_BUILDER_H
