// SPDX-License-Identifier: MIT
#include "bmp_builder.h"

#include <algorithm>
#include <stdexcept>

namespace kqtest {

// Assembles BMP images and multi-page containers as byte vectors, so tests can poke, cut or join
// them afterwards. Build lays out one file from its fields, writing them through the little-endian
// helpers, and Container strings finished files together behind their marks. Sizes and offsets are
// not checked against each other, so inconsistent files can be made on purpose.
void PutLe16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const Bytes& bytes, size_t offset) {
    uint32_t value = 0;
    // Widening before the shift matters: a byte would promote to signed int, and shifting it by 24
    // could reach the sign bit.
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return value;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A length beyond the end is clamped, giving the whole input.
Bytes Prefix(const Bytes& bytes, size_t length) {
    return Bytes(bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

uint32_t SourceStride(uint32_t width, uint32_t bitCount) {
    // For 1-bit rows, width 32 gives 63 / 32 = 1 word, 4 bytes; width 33 gives 64 / 32 = 2 words,
    // 8 bytes.
    return ((width * bitCount + 31) / 32) * 4;
}

Bytes BmpFile::Build() const {
    // A declared size under 40 still gets 40 bytes of room, since the fields below are written up
    // to offset 53; the header keeps the declared value.
    const size_t infoBytes = std::max<size_t>(info.size, 40);
    const size_t paletteBytes = palette.size() * 4;
    const size_t total = 14 + infoBytes + paletteBytes + pixels.size();
    Bytes out(14 + infoBytes, 0);
    PutLe16(out, 0, signature.value_or(0x4D42));
    PutLe32(out, 2, fileSize.value_or(static_cast<uint32_t>(total)));
    // With a 40-byte header and two palette entries this is 14 + 40 + 8 = 62.
    PutLe32(out, 10, offBits.value_or(static_cast<uint32_t>(14 + infoBytes + paletteBytes)));
    PutLe32(out, 14, info.size);
    PutLe32(out, 18, static_cast<uint32_t>(info.width));
    PutLe32(out, 22, static_cast<uint32_t>(info.height));
    PutLe16(out, 26, info.planes);
    PutLe16(out, 28, info.bitCount);
    PutLe32(out, 30, info.compression);
    PutLe32(out, 34, info.sizeImage);
    PutLe32(out, 38, static_cast<uint32_t>(info.xPelsPerMeter));
    PutLe32(out, 42, static_cast<uint32_t>(info.yPelsPerMeter));
    PutLe32(out, 46, info.clrUsed);
    PutLe32(out, 50, info.clrImportant);
    // A larger header's tail is filled with a recognisable byte, so that reading it as a palette
    // or as pixels shows.
    std::fill(out.begin() + 54, out.end(), uint8_t{0xEE});
    for (const Rgbquad& entry : palette) out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes InfoHeaderBytes(const InfoHeader& info) {
    BmpFile file;
    file.info = info;
    const Bytes built = file.Build();
    // Skips the 14-byte file header and stops after 40 bytes, even when info.size is larger.
    return Bytes(built.begin() + 14, built.begin() + 54);
}

BmpFile BilevelPage(int32_t width, int32_t height, const Bytes& rows,
                    std::vector<Rgbquad> palette) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = 1;
    file.palette = std::move(palette);
    file.pixels = rows;
    return file;
}

Bytes PageMark() {
    return Bytes{'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', 0};
}
Bytes PageMark1() {
    return Bytes{'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', '1'};
}

// Pages follow each other with no count, length or padding between them; marks are copied at
// whatever length they have.
Bytes Container(const std::vector<ContainerPage>& pages) {
    Bytes out;
    for (const ContainerPage& page : pages) {
        out.insert(out.end(), page.mark.begin(), page.mark.end());
        out.insert(out.end(), page.bmp.begin(), page.bmp.end());
    }
    return out;
}

Bytes Container(const std::vector<Bytes>& bmps) {
    std::vector<ContainerPage> pages;
    for (const Bytes& bmp : bmps) pages.push_back({PageMark(), bmp});
    return Container(pages);
}

}  // namespace kqtest
