// SPDX-License-Identifier: MIT
#include "bilevel_geometry.h"

#include <algorithm>

namespace kq {
namespace {

constexpr size_t kBilevelChunkBytes = 5000;
}  // namespace

BilevelGeometry GeometryOfBilevelPage(const PageHeaders& headers) {
    const BitmapInfoHeader& info = headers.info;
    BilevelGeometry g;
    g.width = static_cast<uint32_t>(info.biWidth) & 0xFFFFu;
    g.height = static_cast<uint32_t>(info.biHeight) & 0xFFFFu;
    // Width 33 gives an 8-byte source row but a 6-byte output row; width 17 gives 4 for both.
    g.stride = ((g.width + 31u) / 32u) * 4u;
    g.rowBytes = ((g.width + 15u) / 16u) * 2u;
    g.needed = g.rowBytes * g.height;
    // Widths above 40000 have rows longer than 5000 bytes; without the maximum, no chunk would
    // hold a whole row.
    g.chunkBytes = std::max<size_t>(kBilevelChunkBytes, g.stride);
    g.palettePosition = headers.InfoHeaderOffset() + info.biSize;
    g.rowsPosition = g.palettePosition + kBilevelPaletteBytes;
    return g;
}

}  // namespace kq
