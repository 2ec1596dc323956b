// SPDX-License-Identifier: MIT
#include "pages/run_length_pages.h"

#include <algorithm>
#include <cstring>

#include "bmp_format.h"
#include "container_format.h"

namespace kqbmp {
namespace {

// ParseHeaders fills this by position, so the order of the fields must match its initialiser list.
struct Headers {
    uint32_t infoSize, sizeImage, clrUsed, compression;
    int32_t width, height;
    int bits;
};

// Reads both headers without a length check, so RunLengthOf tests the size first. *out is filled
// even when the result is false. Both sides must be 1 to 65535, which refuses a top-down page
// (negative height) and lets PageFrom cast them to unsigned without changing their value.
bool ParseHeaders(const uint8_t* h, Headers* out) {
    if (!kq::BeginsWithBm(h)) return false;
    const auto info = kq::BitmapInfoHeader::Decode(h + kq::kFileHeaderSize);
    *out = Headers{info.biSize,  info.biSizeImage, info.biClrUsed, info.biCompression,
                   info.biWidth, info.biHeight,    info.biBitCount};
    // The library expands 8-bit pages of any non-zero compression as RLE8, 4-bit ones as RLE4.
    return (out->bits == 8 || out->bits == 4) && out->compression != 0 && out->width > 0 &&
           out->width <= 0xFFFF && out->height > 0 && out->height <= 0xFFFF &&
           out->infoSize >= kq::kInfoHeaderSize;
}

// biSize is widened to 64 bits before the sum, so a huge value cannot wrap round to a small
// offset. The result may lie past the end of the file; RunLengthOf checks that.
uint64_t StreamOffset(const Headers& h, bool inContainer) {
    // The library's own rule: the file's table is skipped whole, as biClrUsed gives it.
    return kq::kFileHeaderSize + uint64_t{h.infoSize} +
           (inContainer ? kq::kContainerColourGap : 0) +
           kq::FileTableEntries(static_cast<uint32_t>(h.bits), h.clrUsed) * kq::kPaletteEntrySize;
}

RunLengthPage PageFrom(const Headers& h, WORD number) {
    RunLengthPage page;
    page.page = number;
    page.width = static_cast<uint32_t>(h.width);
    page.height = static_cast<uint32_t>(h.height);
    page.bits = h.bits;
    return page;
}

}  // namespace

bool RunLengthOf(const Bytes& bmp, bool inContainer, RunLengthPage* page, bool toTheEnd) {
    Headers h;
    if (bmp.size() < kq::kBmpHeadersSize || !ParseHeaders(bmp.data(), &h)) return false;
    const uint64_t at = StreamOffset(h, inContainer);
    if (at >= bmp.size()) return false;
    // PageFrom builds a new record, so the caller's page number is kept here and handed back to
    // it.
    const WORD number = page->page;
    *page = PageFrom(h, number);
    // The offset is below the size here, so at least one byte is held. With 300 bytes held, a
    // biSizeImage of 500 gives a stream of 300 bytes; a biSizeImage of 0 gives an empty stream and
    // still returns true, unless toTheEnd is set.
    const uint64_t held = bmp.size() - at;
    const size_t count =
        static_cast<size_t>(toTheEnd ? held : std::min<uint64_t>(h.sizeImage, held));
    page->stream.assign(bmp.begin() + static_cast<std::ptrdiff_t>(at),
                        bmp.begin() + static_cast<std::ptrdiff_t>(at + count));
    return true;
}

}  // namespace kqbmp
