// SPDX-License-Identifier: MIT
#include "bmp_builder.h"

#include <algorithm>
#include <stdexcept>

#include "bmp_format.h"
#include "container_format.h"

namespace kqtest {

// Assembles BMP files and page containers in memory, field by field, and offers small tools to
// patch or cut the bytes afterwards. Build does the layout: it encodes both headers, then appends
// palette and pixels, and an override changes only the number stated in the header, not the bytes
// laid out. InfoHeaderBytes cuts its result out of a built file, and BilevelPage returns a BmpFile
// that a test can still alter before calling Build. The little-endian accessors go through at(),
// so an offset outside the buffer throws.
void PutLe16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, size_t offset, uint32_t value) {
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11. Near the end of the buffer, the
    // bytes that fit are already changed when at() throws.
    for (size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLe32(const Bytes& bytes, size_t offset) {
    uint32_t value = 0;
    // The cast comes before the shift because a byte promotes to signed int, where 0x80 << 24 does
    // not fit.
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
    return value;
}

// `a` is the function's own copy, so passing the same vector twice works.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Prefix(const Bytes& bytes, size_t length) {
    // Clamped, so a length past the end yields the whole input.
    return Bytes(bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

uint32_t SourceStride(uint32_t width, uint32_t bitCount) {
    return static_cast<uint32_t>(kq::DibRowBytes(width, bitCount));
}

Bytes BmpFile::Build() const {
    // A stated size below 40 still takes up a full header, because Encode writes all the fields;
    // only biSize carries the small number.
    const size_t infoBytes = std::max<size_t>(info.size, kq::kInfoHeaderSize);
    const size_t paletteBytes = palette.size() * kq::kPaletteEntrySize;
    // With info.size 124, two palette entries and 4 pixel bytes: 14 + 124 + 8 + 4 = 150, and
    // bfOffBits defaults to 146.
    const size_t total = kq::kFileHeaderSize + infoBytes + paletteBytes + pixels.size();
    Bytes out(kq::kFileHeaderSize + infoBytes, 0);
    kq::BitmapFileHeader stated;
    stated.bfType = signature.value_or(kq::kBmSignature);
    stated.bfSize = fileSize.value_or(static_cast<uint32_t>(total));
    stated.bfOffBits =
        offBits.value_or(static_cast<uint32_t>(kq::kFileHeaderSize + infoBytes + paletteBytes));
    stated.Encode(out.data());
    kq::BitmapInfoHeader fields;
    fields.biSize = info.size;
    fields.biWidth = info.width;
    fields.biHeight = info.height;
    fields.biPlanes = info.planes;
    fields.biBitCount = info.bitCount;
    fields.biCompression = info.compression;
    fields.biSizeImage = info.sizeImage;
    fields.biXPelsPerMeter = info.xPelsPerMeter;
    fields.biYPelsPerMeter = info.yPelsPerMeter;
    fields.biClrUsed = info.clrUsed;
    fields.biClrImportant = info.clrImportant;
    fields.Encode(out.data() + kq::kFileHeaderSize);
    // A larger header's tail is filled with a recognisable byte, so that reading it as a palette
    // or as pixels shows.
    std::fill(out.begin() + kq::kBmpHeadersSize, out.end(), uint8_t{0xEE});
    for (const Rgbquad& entry : palette) out.insert(out.end(), entry.begin(), entry.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes InfoHeaderBytes(const InfoHeader& info) {
    BmpFile file;
    file.info = info;
    const Bytes built = file.Build();
    return Bytes(built.begin() + kq::kFileHeaderSize, built.begin() + kq::kBmpHeadersSize);
}

BmpFile BilevelPage(int32_t width, int32_t height, const Bytes& rows,
                    std::vector<Rgbquad> palette) {
    // Nothing compares `rows` with width and height, so too few bytes simply make a truncated
    // image.
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = 1;
    file.palette = std::move(palette);
    file.pixels = rows;
    return file;
}

Bytes PageMark() {
    // Copied by size rather than as a C string, which keeps the closing NUL.
    return Bytes(kq::kPageMark, kq::kPageMark + kq::kPageMarkSize);
}
Bytes PageMark1() {
    return Bytes(kq::kPageMark1, kq::kPageMark1 + kq::kPageMarkSize);
}

Bytes Container(const std::vector<ContainerPage>& pages) {
    Bytes out;
    for (const ContainerPage& page : pages) {
        // The mark goes in at whatever length it has, so a test can supply a wrong or empty one.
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
