// SPDX-License-Identifier: MIT
#include "packing/core_header_sources.h"

#include "bmp_format.h"
#include "little_endian.h"

namespace kqbmp {
namespace {

constexpr size_t kCoreHeaderBytes = 12;  // bcSize, bcWidth, bcHeight, bcPlanes, bcBitCount
constexpr size_t kCoreEntryBytes = 3;    // blue, green, red
constexpr size_t kCoreHeadersBytes = kq::kFileHeaderSize + kCoreHeaderBytes;

// Little-endian, like the rest of the header. Nothing is checked here, so the caller must know
// that the file holds `at + 1`.
uint32_t Le16(const Bytes& file, size_t at) {
    return static_cast<uint32_t>(file[at] | (file[at + 1] << 8));
}

struct CoreHeader {
    uint32_t width, height, bits, pixelsAt;
};

// Offsets count from the start of the file: the info header begins at 14, so bcWidth is at 18, and
// bcPlanes at 22 is skipped. IsCoreHeaderBmp must have passed, as bytes up to 25 are read.
CoreHeader CoreHeaderOf(const Bytes& file) {
    return CoreHeader{Le16(file, 18), Le16(file, 20), Le16(file, 24),
                      kq::LoadLe32(file.data() + 10)};
}

// The colour table after the header: an entry for every value of the depth.
bool TableOf(const Bytes& file, uint32_t bits, std::vector<Rgb>* table, std::string* why) {
    // A full table means that no pixel value can index past it: 8 bits need 256 entries, 768 bytes
    // after the 26 of headers.
    const size_t entries = size_t{1} << bits;
    if (file.size() < kCoreHeadersBytes + entries * kCoreEntryBytes) {
        *why = "its colour table is cut short";
        return false;
    }
    const uint8_t* entry = file.data() + kCoreHeadersBytes;
    for (size_t i = 0; i < entries; ++i, entry += kCoreEntryBytes)
        table->push_back(Rgb{entry[2], entry[1], entry[0]});
    return true;
}

// One stored row into the picture's row.
void UnpackRow(const uint8_t* from, uint32_t width, uint32_t bits, uint8_t* to) {
    for (size_t x = 0; x < width; ++x) {
        if (bits == 24) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        } else {
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte
            // 1, shifted by 0, its low half. Depths of 1, 4 and 8 divide a byte, so no pixel
            // straddles two.
            const size_t bit = x * bits;
            to[x] =
                static_cast<uint8_t>((from[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
        }
    }
}

}  // namespace

bool IsCoreHeaderBmp(const Bytes& file) {
    // The size test comes first, as the reads after it rely on it.
    return file.size() >= kCoreHeadersBytes && file[0] == 'B' && file[1] == 'M' &&
           kq::LoadLe32(file.data() + kq::kFileHeaderSize) == kCoreHeaderBytes;
}

bool ReadCoreHeaderBmp(const Bytes& file, Picture* picture, std::string* why) {
    if (!IsCoreHeaderBmp(file)) {
        *why = "not an OS/2 1.x BMP file";
        return false;
    }
    const CoreHeader h = CoreHeaderOf(file);
    // TableOf's shift and UnpackRow's bit arithmetic hold only for these depths.
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) {
        *why = "it is an OS/2 1.x BMP of " + std::to_string(h.bits) +
               " bits a pixel (1, 4, 8 and 24 are read)";
        return false;
    }
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, stored in 12 bytes.
    const uint64_t stride = (uint64_t{h.width} * h.bits + 31) / 32 * 4;
    // An offset past the end counts as nothing held, where a plain subtraction would wrap round to
    // a huge size.
    const uint64_t held = h.pixelsAt < file.size() ? file.size() - h.pixelsAt : 0;
    if (!SourceCanHold(stride, h.height, held, why)) return false;
    std::vector<Rgb> table;
    if (h.bits != 24 && !TableOf(file, h.bits, &table, why)) return false;
    const PictureKind kind = h.bits == 24 ? PictureKind::kRgb : PictureKind::kIndexed;
    if (!ShapePicture(kind, h.width, h.height, picture, why)) return false;
    for (size_t y = 0; y < h.height; ++y) {
        // The picture's top row is stored last: of 3 rows, y = 0 reads stored row 2.
        const uint8_t* row = file.data() + h.pixelsAt + (h.height - 1 - y) * stride;
        UnpackRow(row, h.width, h.bits, picture->Row(y));
    }
    // Set before the bilevel step, which is given only the picture. For 24-bit pages the table is
    // empty.
    picture->palette = std::move(table);
    if (h.bits == 1) BilevelFromIndexed(picture);
    return true;
}

}  // namespace kqbmp
