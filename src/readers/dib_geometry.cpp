// SPDX-License-Identifier: MIT
#include "dib_geometry.h"

#include <algorithm>

#include "container_format.h"
#include "rle_expansion.h"

namespace kq {

// Derives a page's block sizes and file offsets from its headers, then fits them to the file's
// real length. GeometryOfDibPage assumes every promised byte is there. FitBlockToFile has to
// follow it, as it reads pixelPosition and pixelBytes, and it leaves total at the promised size.
DibGeometry GeometryOfDibPage(const PageHeaders& headers) {
    const BitmapInfoHeader& info = headers.info;
    DibGeometry g;
    g.width = static_cast<uint32_t>(info.biWidth) & 0xFFFFu;
    g.height = static_cast<uint32_t>(info.biHeight) & 0xFFFFu;
    g.depth = info.biBitCount;
    g.compressed = info.biCompression != 0;
    // Wraps at 16 bits: 30000 pixels of 24 bits take 90000 bytes, kept as 24464.
    g.stride = static_cast<uint32_t>(DibRowBytes(g.width, g.depth)) & 0xFFFFu;
    g.blockTableBytes =
        BlockTableEntries(g.depth, info.biClrUsed) * static_cast<uint32_t>(kPaletteEntrySize);
    g.fileTableBytes = FileTableEntries(g.depth, info.biClrUsed) * kPaletteEntrySize;
    g.pixelBytes = g.compressed ? uint64_t{info.biSizeImage} : uint64_t{g.stride} * g.height;
    g.total = g.PixelAreaOffset() + g.pixelBytes;
    const int64_t containerShift =
        headers.location.isContainer ? static_cast<int64_t>(kContainerColourGap) : 0;
    g.tablePosition = headers.InfoHeaderOffset() + containerShift + info.biSize;
    g.pixelPosition = g.tablePosition + static_cast<int64_t>(g.fileTableBytes);
    g.blockPixelBytes = g.pixelBytes;
    g.fileFillsBlock = true;
    return g;
}

void FitBlockToFile(int64_t fileSize, DibGeometry* g) {
    if (fileSize < 0) return;
    // Compared before subtracting, so that a file ending short of the pixel data counts as 0
    // instead of wrapping to a huge unsigned value.
    const uint64_t inFile =
        fileSize > g->pixelPosition ? static_cast<uint64_t>(fileSize - g->pixelPosition) : 0;
    if (inFile >= g->pixelBytes) return;
    const bool expanded = g->compressed && g->depth != 24;
    // With 1000000 bytes promised and 500 present, this becomes 500 + kLongestRleCode.
    if (expanded) g->blockPixelBytes = std::min(g->pixelBytes, inFile + kLongestRleCode);
    g->fileFillsBlock = false;
}

}  // namespace kq
