// SPDX-License-Identifier: MIT
// The sizes and file positions of a 1-bit page, as the bilevel reader lays it out: source rows
// padded to 32 bits, output rows padded to 16, from a plain file or a container.
#ifndef KQBITMAPIO_READERS_BILEVEL_GEOMETRY_H
#define KQBITMAPIO_READERS_BILEVEL_GEOMETRY_H

#include <cstddef>
#include <cstdint>

#include "page_headers.h"

namespace kq {

// A 1-bit page's palette: two entries, whatever biClrUsed says.
constexpr int64_t kBilevelPaletteBytes = 2 * static_cast<int64_t>(kPaletteEntrySize);

struct BilevelGeometry {
    uint32_t width;           // low 16 bits of biWidth
    uint32_t height;          // low 16 bits of biHeight
    uint32_t stride;          // source row: ((width + 31) / 32) * 4
    uint32_t rowBytes;        // output row: ((width + 15) / 16) * 2, never above stride
    uint32_t needed;          // rowBytes * height: at most 8192 * 65535, well inside 32 bits
    size_t chunkBytes;        // 5000, or one whole source row when that is longer
    int64_t palettePosition;  // the two entries follow the whole info header, however long
    int64_t rowsPosition;     // the rows follow the two palette entries
};

BilevelGeometry GeometryOfBilevelPage(const PageHeaders& headers);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_BILEVEL_GEOMETRY_H
