// SPDX-License-Identifier: MIT
#include "pages/run_length_pages.h"

#include <algorithm>
#include <cstring>

#include "pages/little_endian.h"
#include "pages/page_layout.h"

namespace kqbmp {
namespace {

struct Headers {
    uint32_t infoSize, sizeImage, clrUsed, compression;
    int32_t width, height;
    int bits;
};

bool ParseHeaders(const uint8_t* h, Headers* out) {
    if (h[0] != 'B' || h[1] != 'M') return false;
    const uint8_t* info = h + kFileHeaderBytes;
    *out = Headers{Le32(info),
                   Le32(info + 20),
                   Le32(info + 32),
                   Le32(info + 16),
                   static_cast<int32_t>(Le32(info + 4)),
                   static_cast<int32_t>(Le32(info + 8)),
                   info[14] | (info[15] << 8)};
    // The library expands 8-bit pages of any non-zero compression as RLE8, 4-bit ones as RLE4.
    return (out->bits == 8 || out->bits == 4) && out->compression != 0 && out->width > 0 &&
           out->width <= 0xFFFF && out->height > 0 && out->height <= 0xFFFF &&
           out->infoSize >= kInfoHeaderBytes;
}

uint64_t StreamOffset(const Headers& h, bool inContainer) {
    const uint64_t entries = h.clrUsed != 0 ? (h.clrUsed & 0xFFFF) : (1u << h.bits);
    return kFileHeaderBytes + uint64_t{h.infoSize} + (inContainer ? kContainerColourGap : 0) +
           entries * 4;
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
    if (bmp.size() < kFileHeaderBytes + kInfoHeaderBytes || !ParseHeaders(bmp.data(), &h))
        return false;
    const uint64_t at = StreamOffset(h, inContainer);
    if (at >= bmp.size()) return false;
    const WORD number = page->page;
    *page = PageFrom(h, number);
    const uint64_t held = bmp.size() - at;
    const size_t count =
        static_cast<size_t>(toTheEnd ? held : std::min<uint64_t>(h.sizeImage, held));
    page->stream.assign(bmp.begin() + static_cast<std::ptrdiff_t>(at),
                        bmp.begin() + static_cast<std::ptrdiff_t>(at + count));
    return true;
}

}  // namespace kqbmp
