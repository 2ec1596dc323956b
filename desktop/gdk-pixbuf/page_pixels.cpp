// SPDX-License-Identifier: MIT
// Which rows of a handed-over block are the page follows one rule, the one the Python package
// (page_from in python/kqbitmapio/page.py) and kqbmp (RowsOf in tools/kqbmp/pixels/picture.cpp) keep:
//   - bilevel rows are the descriptor's height rows of wRowBytes, top row first;
//   - a packed DIB's rows follow its header and colour table (biClrUsed entries, or 2^depth
//     when it is 0), each padded to 32 bits; a bottom-up DIB's rows are its height, bottom row
//     first;
//   - a top-down DIB (negative height) is handed over as a block of 65536 - |height| rows (the
//     descriptor's height): a plain file's stored rows begin the pixel area, top row first; a
//     container's end it, bottom row first like every row the library places; the page is
//     min(|height|, that) rows;
//   - a compressed 24-bit page comes as stored, unexpanded: its bytes are taken as rows, and
//     rows the block does not hold are blank;
//   - 4- and 8-bit pixel data still compressed is no picture; an index the table lacks is black,
//     as kqbmp's pictures show it.
// The findings library is to be this rule's home for every consumer; until then it is written
// here once for the loader, case for case as page_from has it.
#include "page_pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kqpixbuf {
namespace {

constexpr size_t kInfoHeaderSize = 40;

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ViewBilevel(const HandedOverPage& page, PageView* view, const char** why) {
    if (page.blockSize < size_t{page.rowBytes} * page.height) {
        *why = "the bilevel block is shorter than its rows";
        return false;
    }
    if (size_t{page.rowBytes} * 8 < page.width) {
        *why = "the bilevel rows are narrower than the page";
        return false;
    }
    if (page.width == 0 || page.height == 0) {
        *why = "the page has no pixels";
        return false;
    }
    *view = PageView{page.width, page.height, 1, 0, page.rowBytes, true, 0, 0, page.blockSize};
    return true;
}

bool ViewDib(const HandedOverPage& page, PageView* view, const char** why) {
    const uint8_t* dib = page.block;
    if (page.blockSize < kInfoHeaderSize) {
        *why = "the packed DIB is shorter than its header";
        return false;
    }
    const int64_t width = static_cast<int32_t>(Le32(dib + 4));
    const int64_t height = static_cast<int32_t>(Le32(dib + 8));
    const uint16_t bits = static_cast<uint16_t>(dib[14] | (dib[15] << 8));
    const uint32_t compression = Le32(dib + 16);
    const uint32_t colours = Le32(dib + 32);
    if ((bits != 4 && bits != 8 && bits != 24) || width < 0) {
        *why = "the packed DIB is of a depth or width no picture has";
        return false;
    }
    if (compression != 0 && bits != 24) {
        *why = "the packed DIB holds compressed pixel data";
        return false;
    }
    const uint64_t entries = bits == 24 ? 0 : (colours != 0 ? colours & 0xFFFF : 1u << bits);
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t start = kInfoHeaderSize + 4 * entries;
    const uint64_t magnitude = static_cast<uint64_t>(height < 0 ? -height : height);
    // A compressed 24-bit page's missing rows are blank: its block counts as that long.
    const uint64_t length = compression != 0
                                ? std::max<uint64_t>(page.blockSize, start + stride * magnitude)
                                : page.blockSize;
    const uint64_t rows = height < 0 ? std::min<uint64_t>(magnitude, page.height) : magnitude;
    const uint64_t firstRow = height < 0 && page.inContainer ? page.height - rows : 0;
    const uint64_t offset = start + firstRow * stride;
    if (offset + stride * rows > length) {
        *why = "the packed DIB is shorter than its header says";
        return false;
    }
    if (width == 0 || rows == 0) {
        *why = "the page has no pixels";
        return false;
    }
    *view = PageView{static_cast<uint32_t>(width),
                     static_cast<uint32_t>(rows),
                     bits,
                     static_cast<size_t>(offset),
                     static_cast<size_t>(stride),
                     height < 0 && !page.inContainer,
                     kInfoHeaderSize,
                     static_cast<size_t>(std::min<uint64_t>(entries, bits == 24 ? 0 : 1u << bits)),
                     page.blockSize};
    return true;
}

using Palette = std::array<std::array<uint8_t, 3>, 256>;

Palette PaletteOf(const HandedOverPage& page, const PageView& view) {
    Palette palette{};  // black where the table has no entry
    for (size_t i = 0; i < view.tableEntries; ++i) {
        const uint8_t* entry = page.block + view.tableAt + 4 * i;
        palette[i] = {entry[2], entry[1], entry[0]};
    }
    return palette;
}

void BgrToRgb(const uint8_t* row, size_t width, uint8_t* out) {
    for (size_t x = 0; x < width; ++x, out += 3, row += 3) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
    }
}

void BilevelToRgb(const uint8_t* row, size_t width, uint8_t* out) {
    for (size_t x = 0; x < width; ++x, out += 3) {
        const bool black = (row[x / 8] & (0x80 >> (x % 8))) != 0;
        std::memset(out, black ? 0 : 255, 3);
    }
}

void IndicesToRgb(const uint8_t* row, size_t width, uint16_t bits, const Palette& palette,
                  uint8_t* out) {
    for (size_t x = 0; x < width; ++x, out += 3) {
        const uint8_t index = bits == 8 ? row[x] : (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        std::memcpy(out, palette[index].data(), 3);
    }
}

void RowToRgb(const uint8_t* row, const PageView& view, const Palette& palette, uint8_t* out) {
    if (view.bits == 24) {
        BgrToRgb(row, view.width, out);
    } else if (view.bits == 1) {
        BilevelToRgb(row, view.width, out);
    } else {
        IndicesToRgb(row, view.width, view.bits, palette, out);
    }
}

}  // namespace

bool ViewPage(const HandedOverPage& page, PageView* view, const char** why) {
    return page.bilevel ? ViewBilevel(page, view, why) : ViewDib(page, view, why);
}

void FillRgb(const HandedOverPage& page, const PageView& view, uint8_t* out, size_t rowStride) {
    const Palette palette = PaletteOf(page, view);
    // Each row through a buffer of one stride, so that the bytes a block lacks read as 0.
    std::vector<uint8_t> row(view.stride);
    for (size_t y = 0; y < view.height; ++y) {
        const size_t stored = view.topRowFirst ? y : view.height - 1 - y;
        const size_t at = view.firstRow + stored * view.stride;
        const size_t held = at < view.heldBytes ? std::min(view.stride, view.heldBytes - at) : 0;
        if (held != 0) std::memcpy(row.data(), page.block + at, held);
        std::memset(row.data() + held, 0, view.stride - held);
        RowToRgb(row.data(), view, palette, out + y * rowStride);
    }
}

}  // namespace kqpixbuf
