// SPDX-License-Identifier: MIT
#include "engine_picture.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ocrhost {
namespace {

// Turns stored page pixels, bilevel rows or a packed DIB, into a picture with its top row first.
// For a DIB, LayoutOf validates the header and slices out table and pixels, LookupOf builds the
// palette and decides whether it is grey, and PictureFromDib hands each row to IndexedRow or
// ColourRow. Those row functions check no bounds: they rely on LayoutOf having passed and on the
// output being sized beforehand. A refusal comes before the picture is touched.
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kTableEntryBytes = 4;  // blue, green, red, reserved

// Assembled byte by byte as little-endian, so neither alignment nor the machine's byte order
// matters; the bytes 28 00 00 00 give 40. The caller must ensure that at + 3 is inside the span.
uint32_t Field32(std::span<const BYTE> bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

uint16_t Field16(std::span<const BYTE> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

struct DibLayout {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t bits = 0;
    bool bottomRowFirst = true;
    size_t stride = 0;
    std::span<const BYTE> table;  // 4 bytes an entry; empty for 24 bits
    std::span<const BYTE> pixels;
};

// Every size below comes from the DIB's own header and is checked against the block before a
// byte of pixels is touched.
bool LayoutOf(std::span<const BYTE> dib, DibLayout* layout, std::string* why) {
    if (dib.size() < kInfoHeaderBytes) {
        *why = "the DIB block is shorter than its header";
        return false;
    }
    const auto width = static_cast<int32_t>(Field32(dib, 4));
    const auto height = static_cast<int32_t>(Field32(dib, 8));
    layout->bits = Field16(dib, 14);
    const uint32_t compression = Field32(dib, 16);
    const uint32_t colours = Field32(dib, 32);
    if (layout->bits != 4 && layout->bits != 8 && layout->bits != 24) {
        *why = "a DIB of " + std::to_string(layout->bits) + " bits";
        return false;
    }
    if (compression != 0) {
        // The library expands 4- and 8-bit runs; other compressed data it hands over as stored.
        *why = "the pixel data is stored compressed (" + std::to_string(compression) +
               ") and was not expanded";
        return false;
    }
    // The limits keep std::abs away from INT32_MIN, whose magnitude does not fit an int, and keep
    // the size products below from overflowing.
    if (width < 0 || width > 0xFFFF || height < -0xFFFF || height > 0xFFFF) {
        *why = "a DIB of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    layout->width = static_cast<uint32_t>(width);
    layout->rows = static_cast<uint32_t>(std::abs(height));
    layout->bottomRowFirst = height > 0;
    // A colour count of zero means a full table: 16 entries for 4 bits, 256 for 8. For 24 bits the
    // count is ignored, and the pixels start right after the header.
    const uint64_t entries = layout->bits == 24 ? 0 : colours != 0 ? colours : 1u << layout->bits;
    // Rounds the row up to whole 32-bit units: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32 = 2
    // units, so 8 bytes.
    layout->stride = (size_t{layout->width} * layout->bits + 31) / 32 * 4;
    const uint64_t tableBytes = entries * kTableEntryBytes;
    const uint64_t pixelBytes = uint64_t{layout->stride} * layout->rows;
    // The sum is 64-bit because the colour count comes unchecked from the header. The subtraction
    // cannot wrap, since the block was found to hold at least a header.
    if (tableBytes + pixelBytes > dib.size() - kInfoHeaderBytes) {
        *why = "the DIB block is shorter than its header says";
        return false;
    }
    layout->table = dib.subspan(kInfoHeaderBytes, static_cast<size_t>(tableBytes));
    layout->pixels =
        dib.subspan(kInfoHeaderBytes + layout->table.size(), static_cast<size_t>(pixelBytes));
    return true;
}

// The colour table as the engine's grey levels, when every entry a pixel can name is grey, or
// as red, green, blue. An index past the end of the table reads as black.
struct ColourLookup {
    bool grey = true;
    std::array<uint8_t, 256 * 3> rgb{};
};

ColourLookup LookupOf(const DibLayout& layout) {
    ColourLookup lookup;
    const size_t named = size_t{1} << layout.bits;
    // Entries beyond what a pixel can index are ignored. With 20 entries at 8 bits, indexes 20 to
    // 255 keep their zeros, and being black they leave the grey flag as it is.
    const size_t entries = std::min(named, layout.table.size() / kTableEntryBytes);
    for (size_t i = 0; i < entries; ++i) {
        const BYTE* entry = &layout.table[i * kTableEntryBytes];
        lookup.rgb[3 * i] = entry[2];
        lookup.rgb[3 * i + 1] = entry[1];
        lookup.rgb[3 * i + 2] = entry[0];
        lookup.grey = lookup.grey && entry[0] == entry[1] && entry[1] == entry[2];
    }
    return lookup;
}

void IndexedRow(const BYTE* row, const DibLayout& layout, const ColourLookup& lookup,
                uint8_t* out) {
    for (uint32_t x = 0; x < layout.width; ++x) {
        // At 4 bits a byte holds two pixels, the left one in the high half: 0x3A gives index 3 for
        // even x and 10 for odd x.
        const unsigned index = layout.bits == 8 ? row[x]
                               : (x & 1) != 0   ? row[x / 2] & 0x0Fu
                                                : unsigned{row[x / 2]} >> 4;
        if (lookup.grey) {
            out[x] = lookup.rgb[3 * index];
        } else {
            out[3 * x] = lookup.rgb[3 * index];
            out[3 * x + 1] = lookup.rgb[3 * index + 1];
            out[3 * x + 2] = lookup.rgb[3 * index + 2];
        }
    }
}

void ColourRow(const BYTE* row, uint32_t width, uint8_t* out) {
    for (uint32_t x = 0; x < width; ++x) {  // stored blue, green, red
        out[3 * x] = row[3 * x + 2];
        out[3 * x + 1] = row[3 * x + 1];
        out[3 * x + 2] = row[3 * x];
    }
}

}  // namespace

bool PictureFromBilevel(std::span<const BYTE> rows, WORD rowBytes, WORD width, WORD height,
                        EnginePicture* picture, std::string* why) {
    // Rows may be wider than the page needs, but not narrower: 10 pixels need at least 2 bytes.
    if (size_t{rowBytes} * 8 < width || size_t{rowBytes} * height > rows.size()) {
        *why = "the bilevel block does not hold " + std::to_string(height) + " rows of " +
               std::to_string(width) + " pixels";
        return false;
    }
    picture->kind = PictureKind::kBitmap;
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(size_t{width} * height);
    // A page without width or height succeeds with no pixels; returning here avoids indexing an
    // empty block.
    if (picture->pixels.empty()) return true;
    uint8_t* out = picture->pixels.data();
    for (size_t y = 0; y < height; ++y, out += width) {
        const BYTE* row = &rows[y * rowBytes];
        for (size_t x = 0; x < width; ++x) {
            // For x = 10 this takes byte 1 and shifts it right by 5, leaving the third bit from
            // the left.
            out[x] = static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1u);
        }
    }
    return true;
}

bool PictureFromDib(std::span<const BYTE> dib, EnginePicture* picture, std::string* why) {
    DibLayout layout;
    if (!LayoutOf(dib, &layout, why)) return false;
    const ColourLookup lookup = LookupOf(layout);
    // A 24-bit page has no table, so its lookup stays grey by default; the depth test keeps it in
    // colour.
    const bool grey = layout.bits != 24 && lookup.grey;
    const size_t channels = grey ? 1 : 3;
    picture->kind = grey ? PictureKind::kGrey : PictureKind::kColour;
    picture->width = layout.width;
    picture->height = layout.rows;
    picture->pixels.resize(size_t{layout.width} * layout.rows * channels);
    if (picture->pixels.empty()) return true;
    for (uint32_t y = 0; y < layout.rows; ++y) {
        // With 3 rows stored bottom first, output row 0 comes from stored row 2.
        const uint32_t stored = layout.bottomRowFirst ? layout.rows - 1 - y : y;
        const BYTE* row = &layout.pixels[stored * layout.stride];
        uint8_t* out = &picture->pixels[y * layout.width * channels];
        if (layout.bits == 24) {
            ColourRow(row, layout.width, out);
        } else {
            IndexedRow(row, layout, lookup, out);
        }
    }
    return true;
}

}  // namespace ocrhost
