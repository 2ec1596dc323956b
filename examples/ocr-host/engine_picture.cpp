// SPDX-License-Identifier: MIT
#include "engine_picture.h"

#include <algorithm>
#include <array>

#include "bmp_format.h"

namespace ocrhost {
namespace {

// Turns a bilevel block or a packed DIB into tightly packed pixels, top row first, for the engine.
// The DIB path runs in a fixed order: LayoutOf checks the block and cuts it into spans, LookupOf
// turns the colour table into output bytes, then the row functions fill the picture. Those row
// functions check no bounds themselves, so they rely on the layout having been accepted and on the
// output being sized for the chosen channel count. The bilevel path does its own size check. A
// refused block leaves the picture untouched and a reason in why.
struct DibLayout {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t bits = 0;
    bool topRowFirst = false;
    size_t stride = 0;
    std::span<const BYTE> table;   // 4 bytes an entry; empty for 24 bits
    std::span<const BYTE> pixels;  // the page's rows, which a top-down page's block exceeds
};

// Which rows of the block are the page is the findings' view of it, which checks every size
// against the block before a byte of pixels is touched.
bool LayoutOf(std::span<const BYTE> dib, const DibPlace& place, DibLayout* layout,
              std::string* why) {
    KqfDibRows view;
    const int refusal =
        KqfViewDib(dib.data(), dib.size(), place.readHeight, place.inContainer ? 1 : 0, &view);
    // Copied before the refusals are sorted, because the depth message quotes it.
    layout->bits = view.bitCount;
    if (refusal == KQF_VIEW_SHORT_HEADER) {
        *why = "the DIB block is shorter than its header";
        return false;
    }
    if (refusal == KQF_VIEW_DEPTH) {
        *why = "a DIB of " + std::to_string(layout->bits) + " bits";
        return false;
    }
    // Decode gets a pointer without a size, so it must stay behind the short-header return.
    const auto header = kq::BitmapInfoHeader::Decode(dib.data());
    // Tested ahead of the size refusals, so a compressed block is reported as compressed even when
    // its size was refused too.
    if (header.biCompression != kq::kBiRgb) {
        // The library expands 4- and 8-bit runs; other compressed data it hands over as stored.
        *why = "the pixel data is stored compressed (" + std::to_string(header.biCompression) +
               ") and was not expanded";
        return false;
    }
    if (refusal == KQF_VIEW_NEGATIVE_WIDTH) {
        *why = "a DIB of " + std::to_string(header.biWidth) + " x " +
               std::to_string(header.biHeight) + " pixels";
        return false;
    }
    if (refusal != KQF_VIEW_OK) {
        *why = "the DIB block is shorter than its header says";
        return false;
    }
    layout->width = view.width;
    layout->rows = view.rows;
    layout->topRowFirst = view.topRowFirst != 0;
    layout->stride = static_cast<size_t>(view.stride);
    layout->table = dib.subspan(kq::kInfoHeaderSize, view.tableEntries * kq::kPaletteEntrySize);
    // Exactly stride times rows bytes, so a stored row number below rows stays inside the span.
    layout->pixels = dib.subspan(static_cast<size_t>(view.firstRowAt),
                                 static_cast<size_t>(view.stride * view.rows));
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
    // Capped both ways: 4 bits can name 16 entries and 8 bits 256, which is all the array holds,
    // while a shorter table leaves the rest zero.
    const size_t entries = std::min(named, layout.table.size() / kq::kPaletteEntrySize);
    for (size_t i = 0; i < entries; ++i) {
        const BYTE* entry = &layout.table[i * kq::kPaletteEntrySize];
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
        // At 4 bits the left pixel is in the high half: a byte 0xA3 gives index 10 for even x,
        // then 3 for odd x.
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
    // Widened to size_t before multiplying, since two 16-bit values can exceed an int. A 10-pixel
    // row needs 2 bytes: with 1, 8 < 10 refuses it.
    if (size_t{rowBytes} * 8 < width || size_t{rowBytes} * height > rows.size()) {
        *why = "the bilevel block does not hold " + std::to_string(height) + " rows of " +
               std::to_string(width) + " pixels";
        return false;
    }
    picture->kind = PictureKind::kBitmap;
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(size_t{width} * height);
    // A page without width or height succeeds as an empty picture, before any row is indexed.
    if (picture->pixels.empty()) return true;
    uint8_t* out = picture->pixels.data();
    for (size_t y = 0; y < height; ++y, out += width) {
        const BYTE* row = &rows[y * rowBytes];
        for (size_t x = 0; x < width; ++x) {
            // Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
            out[x] = static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1u);
        }
    }
    return true;
}

bool PictureFromDib(std::span<const BYTE> dib, const DibPlace& place, EnginePicture* picture,
                    std::string* why) {
    DibLayout layout;
    if (!LayoutOf(dib, place, &layout, why)) return false;
    const ColourLookup lookup = LookupOf(layout);
    // A 24-bit page has an empty table, so its lookup still says grey; the depth test keeps it in
    // colour.
    const bool grey = layout.bits != 24 && lookup.grey;
    const size_t channels = grey ? 1 : 3;
    picture->kind = grey ? PictureKind::kGrey : PictureKind::kColour;
    picture->width = layout.width;
    picture->height = layout.rows;
    picture->pixels.resize(size_t{layout.width} * layout.rows * channels);
    if (picture->pixels.empty()) return true;
    for (uint32_t y = 0; y < layout.rows; ++y) {
        // In a bottom-up page of 3 rows, output row 0 comes from stored row 2.
        const uint32_t stored = layout.topRowFirst ? y : layout.rows - 1 - y;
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
