// SPDX-License-Identifier: MIT
// A page as the library handed it over (bilevel rows, or a packed DIB), made into RGB rows, top
// row first, for a picture of the desktop.
#ifndef KQ_PIXBUF_PAGE_PIXELS_H
#define KQ_PIXBUF_PAGE_PIXELS_H

#include <cstddef>
#include <cstdint>

namespace kqpixbuf {

// What a read left in the descriptor: its fields, and its pixel block as the reader holds it.
struct HandedOverPage {
    bool bilevel = false;      // FORM_BILEVEL rows, else a packed DIB
    bool inContainer = false;  // a page of a container, not a plain BMP file
    uint16_t width = 0;        // the descriptor's fields
    uint16_t height = 0;
    uint16_t rowBytes = 0;           // bilevel rows
    const uint8_t* block = nullptr;  // the bilevel rows, or the whole DIB block
    size_t blockSize = 0;
};

// Which bytes of the block are the page's rows, and how they are to be read.
struct PageView {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;        // 1 (bilevel: a set bit black), 4, 8 or 24 (blue, green, red)
    size_t firstRow = 0;      // offset in the block of the first row of the view
    size_t stride = 0;        // bytes from one row of the block to the next
    bool topRowFirst = true;  // else the view's first row is the page's bottom row
    size_t tableAt = 0;       // 4- and 8-bit: the colour table (blue, green, red, 0 each)
    size_t tableEntries = 0;  // entries the depth can index that the table holds
    size_t heldBytes = 0;     // bytes of the block; rows past them read as 0
};

// The view of `page`, or false with the reason (a sentence fragment) when its block is not rows
// of pixels that a picture shows.
bool ViewPage(const HandedOverPage& page, PageView* view, const char** why);

// The view's pixels as 3-byte RGB into `height` rows of `rowStride` bytes at `out`, top row
// first; colour indices the table lacks are black.
void FillRgb(const HandedOverPage& page, const PageView& view, uint8_t* out, size_t rowStride);

}  // namespace kqpixbuf

#endif  // KQ_PIXBUF_PAGE_PIXELS_H
