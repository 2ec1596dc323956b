// SPDX-License-Identifier: MIT
// The run-length data of a page's BMP file, found in its own bytes.
#ifndef KQBMP_RUN_LENGTH_PAGES_H
#define KQBMP_RUN_LENGTH_PAGES_H

#include <string>
#include <vector>

#include "pages/page_reading.h"

namespace kqbmp {

struct RunLengthPage {
    WORD page = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 8;  // 8 for RLE8, 4 for RLE4
    Bytes stream;
};

// The run-length data of one page's BMP file (`bmp` holds it from its "BM" on): biSizeImage
// bytes of it, or with `toTheEnd` every byte from its start on; false for a page that is not a
// 4- or 8-bit run-length page. In a container the colour table and the data lie 14 bytes
// further on than in a plain file.
bool RunLengthOf(const Bytes& bmp, bool inContainer, RunLengthPage* page, bool toTheEnd = false);

}  // namespace kqbmp

#endif  // KQBMP_RUN_LENGTH_PAGES_H
