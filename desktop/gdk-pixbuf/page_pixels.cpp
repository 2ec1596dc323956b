// SPDX-License-Identifier: MIT
// Which rows of a handed-over block are the page: bilevel rows are the descriptor's height rows
// of wRowBytes, top row first; a packed DIB's are the findings library's view of it
// (KqfViewDib), the one kqbmp, the Python package and the npm package show, which holds the
// rules of colour tables, top-down pages and compressed 24-bit pages. Rows a compressed 24-bit
// page's block does not hold are blank, and an index the table lacks is black, as kqbmp's
// pictures show them.
#include "page_pixels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kqfindings.h"

namespace kqpixbuf {
namespace {

constexpr size_t kInfoHeaderSize = 40;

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

const char* DibRefusal(int refusal) {
    switch (refusal) {
        case KQF_VIEW_SHORT_HEADER:
            return "the packed DIB is shorter than its header";
        case KQF_VIEW_DEPTH:
        case KQF_VIEW_NEGATIVE_WIDTH:
            return "the packed DIB is of a depth or width no picture has";
        case KQF_VIEW_RUN_LENGTH:
            return "the packed DIB holds compressed pixel data";
    }
    return "the packed DIB is shorter than its header says";
}

bool ViewDib(const HandedOverPage& page, PageView* view, const char** why) {
    KqfDibRows rows;
    const int refusal =
        KqfViewDib(page.block, page.blockSize, page.height, page.inContainer ? 1 : 0, &rows);
    if (refusal != KQF_VIEW_OK) {
        *why = DibRefusal(refusal);
        return false;
    }
    if (rows.width == 0 || rows.rows == 0) {
        *why = "the page has no pixels";
        return false;
    }
    // Entries past what the depth can index are never used.
    const uint32_t indexed = rows.bitCount == 24 ? 0 : 1u << rows.bitCount;
    *view = PageView{rows.width,
                     rows.rows,
                     static_cast<uint16_t>(rows.bitCount),
                     static_cast<size_t>(rows.firstRowAt),
                     static_cast<size_t>(rows.stride),
                     rows.topRowFirst != 0,
                     kInfoHeaderSize,
                     std::min(rows.tableEntries, indexed),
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
