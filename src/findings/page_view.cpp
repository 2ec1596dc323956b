// SPDX-License-Identifier: MIT
#include "page_view.h"

#include <algorithm>

#include "bmp_format.h"
#include "dib_geometry.h"
#include "page_headers.h"

namespace kqf {
namespace {

// A top-down page (negative height) reads as a block of 65536 - |height| rows: a plain file's
// stored rows begin its pixel area, top row first; a container's end it, bottom row first as
// every row the library places. The rest of the block is not the page.
void PlaceRows(int32_t height, uint16_t readHeight, bool inContainer, KqfDibRows* rows,
               uint64_t* firstBlockRow) {
    *firstBlockRow = 0;
    rows->topRowFirst = 0;
    if (height >= 0) {
        rows->rows = static_cast<uint32_t>(height);
        return;
    }
    rows->rows = std::min<uint32_t>(0u - static_cast<uint32_t>(height), readHeight);
    if (inContainer) {
        *firstBlockRow = uint64_t{readHeight} - rows->rows;
    } else {
        rows->topRowFirst = 1;
    }
}

}  // namespace

int ViewDib(const uint8_t* dib, size_t size, uint16_t readHeight, bool inContainer,
            KqfDibRows* rows) {
    *rows = KqfDibRows{};
    if (size < kq::kInfoHeaderSize) return KQF_VIEW_SHORT_HEADER;
    const kq::BitmapInfoHeader info = kq::BitmapInfoHeader::Decode(dib);
    rows->bitCount = info.biBitCount;
    if (!kq::IsColourReaderDepth(info.biBitCount)) return KQF_VIEW_DEPTH;
    if (info.biWidth < 0) return KQF_VIEW_NEGATIVE_WIDTH;
    const bool compressed = info.biCompression != kq::kBiRgb;
    // The library expands run-length data; only a 24-bit page comes as stored.
    if (compressed && info.biBitCount != 24) return KQF_VIEW_RUN_LENGTH;
    rows->width = static_cast<uint32_t>(info.biWidth);
    rows->tableEntries = kq::BlockTableEntries(info.biBitCount, info.biClrUsed);
    rows->stride = kq::DibRowBytes(rows->width, info.biBitCount);
    uint64_t firstBlockRow = 0;
    PlaceRows(info.biHeight, readHeight, inContainer, rows, &firstBlockRow);
    rows->firstRowAt = kq::kInfoHeaderSize + uint64_t{rows->tableEntries} * kq::kPaletteEntrySize +
                       firstBlockRow * rows->stride;
    const uint64_t rowBytes = rows->stride * rows->rows;
    const uint64_t held = size > rows->firstRowAt ? size - rows->firstRowAt : 0;
    rows->heldBytes = std::min(rowBytes, held);
    // A compressed 24-bit page's bytes are taken as rows; rows it does not reach are blank.
    if (!compressed && rows->heldBytes < rowBytes) return KQF_VIEW_CUT_SHORT;
    return KQF_VIEW_OK;
}

uint16_t AutoReadMode(uint16_t page, bool queried, uint16_t firstPageBitCount) {
    // Later pages are read by their own depth whatever the mode; page 1 by the query's depth.
    // A failed query fails the read the same way, which then tells why.
    if (page > 1 || !queried) return MODE_DIB;
    return kq::ModeOfDepth(firstPageBitCount);
}

int ModeReadingDepth(uint16_t bitCount) {
    if (bitCount == 1) return MODE_BILEVEL;
    return kq::IsColourReaderDepth(bitCount) ? MODE_DIB : -1;
}

}  // namespace kqf
