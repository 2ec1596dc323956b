// SPDX-License-Identifier: MIT
#include "dib_geometry.h"

#include <algorithm>

#include "rle_expansion.h"

namespace kq {
namespace {

uint32_t DefaultEntries(uint32_t depth) {
    return depth == 4 ? 16u : 256u;
}

}  // namespace

int64_t DibRowBytes(int64_t width, uint32_t depth) {
    return (width * depth + 31) / 32 * 4;
}

DibGeometry GeometryOfDibPage(const PageHeaders& headers) {
    const BitmapInfoHeader& info = headers.info;
    DibGeometry g;
    g.width = static_cast<uint32_t>(info.biWidth) & 0xFFFFu;
    g.height = static_cast<uint32_t>(info.biHeight) & 0xFFFFu;
    g.depth = info.biBitCount;
    g.compressed = info.biCompression != 0;
    g.rowBytes = static_cast<uint32_t>(DibRowBytes(g.width, g.depth)) & 0xFFFFu;
    if (g.depth == 24) {
        g.blockTableBytes = 0;
    } else {
        const uint32_t entries = info.biClrUsed != 0 ? info.biClrUsed : DefaultEntries(g.depth);
        g.blockTableBytes = (entries & 0xFFFFu) * static_cast<uint32_t>(kPaletteEntrySize);
    }
    if (info.biClrUsed != 0) {
        g.fileTableBytes = uint64_t{info.biClrUsed} * kPaletteEntrySize;
    } else {
        g.fileTableBytes = g.depth == 24 ? 0 : uint64_t{DefaultEntries(g.depth)} * 4;
    }
    g.pixelBytes = g.compressed ? uint64_t{info.biSizeImage} : uint64_t{g.rowBytes} * g.height;
    g.total = g.PixelAreaOffset() + g.pixelBytes;
    const int64_t containerShift = headers.location.isContainer ? int64_t{kFileHeaderSize} : 0;
    g.tablePosition = headers.InfoHeaderOffset() + containerShift + info.biSize;
    g.pixelPosition = g.tablePosition + static_cast<int64_t>(g.fileTableBytes);
    g.blockPixelBytes = g.pixelBytes;
    g.fileFillsBlock = true;
    return g;
}

void FitBlockToFile(int64_t fileSize, DibGeometry* g) {
    if (fileSize < 0) return;
    const uint64_t inFile =
        fileSize > g->pixelPosition ? static_cast<uint64_t>(fileSize - g->pixelPosition) : 0;
    if (inFile >= g->pixelBytes) return;
    const bool expanded = g->compressed && g->depth != 24;
    if (expanded) g->blockPixelBytes = std::min(g->pixelBytes, inFile + kLongestRleCode);
    g->fileFillsBlock = false;
}

}  // namespace kq
