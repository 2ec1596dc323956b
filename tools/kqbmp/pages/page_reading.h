// SPDX-License-Identifier: MIT
// One page through the library's read exports, the way a host reads it: a holder and a
// descriptor in global memory, the pixel block copied out and every block released after.
#ifndef KQBMP_PAGE_READING_H
#define KQBMP_PAGE_READING_H

#include <cstdint>
#include <string>
#include <vector>

#include "kqbitmapio.h"
#include "system/bytes.h"

namespace kqbmp {

enum class ReadMode { kAuto, kDib, kBilevel };

struct PageImage {
    WORD form = 0;  // FORM_BILEVEL or FORM_DIB
    WORD width = 0;
    WORD height = 0;
    WORD bitCount = 0;
    WORD xRes = 0;
    WORD yRes = 0;
    WORD rowBytes = 0;  // bilevel rows
    WORD page = 0;
    bool inContainer = false;  // a page of a container, not a plain BMP file
    // The bilevel rows, or the packed DIB (header, colour table, pixel area); a top-down DIB
    // comes as the bottom-up DIB of the rows its file stored, the page kqbmp shows, while
    // `height` stays the library's.
    Bytes pixels;
};

// Reads `page` of `path`. kAuto reads page 1 as its depth asks (the information query tells)
// and leaves later pages to the library, which reads them by their own depth. `progress` may
// be null. False with the library's result code in `*result`.
bool ReadPage(const std::string& path, WORD page, ReadMode mode, ReadProgressProc progress,
              PageImage* image, WORD* result);

// The bytes of a packed DIB that its header accounts for, at most `available`.
size_t PackedDibSize(const uint8_t* dib, size_t available);

}  // namespace kqbmp

#endif  // KQBMP_PAGE_READING_H
