// SPDX-License-Identifier: MIT
#include "dib_geometry.h"

#include <algorithm>

#include "container_format.h"
#include "rle_expansion.h"

namespace kq {
namespace {

constexpr int64_t kMaxDimension = 0xFFFF;

int64_t RowBytesOf(int64_t width, uint32_t depth) {
    return static_cast<int64_t>(DibRowBytes(static_cast<uint64_t>(width), depth));
}

}  // namespace

bool IsReadableDibPage(const BitmapInfoHeader& info) {
    const uint32_t depth = info.biBitCount;
    if (!IsColourReaderDepth(depth)) return false;
    if (info.biWidth < 0 || info.biWidth > kMaxDimension) return false;
    if (info.biHeight > kMaxDimension || info.biHeight < -kMaxDimension) return false;
    if (RowBytesOf(info.biWidth, depth) > kMaxDimension) return false;
    return depth == 24 || info.biClrUsed <= 0xFFFFu;
}

DibGeometry GeometryOfDibPage(const PageHeaders& headers) {
    const BitmapInfoHeader& info = headers.info;
    DibGeometry g;
    g.width = static_cast<uint32_t>(info.biWidth) & 0xFFFFu;
    g.height = static_cast<uint32_t>(info.biHeight) & 0xFFFFu;
    g.depth = info.biBitCount;
    g.compressed = info.biCompression != 0;
    g.stride = static_cast<uint32_t>(RowBytesOf(g.width, g.depth)) & 0xFFFFu;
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
    const uint64_t inFile =
        fileSize > g->pixelPosition ? static_cast<uint64_t>(fileSize - g->pixelPosition) : 0;
    if (inFile >= g->pixelBytes) return;
    const bool expanded = g->compressed && g->depth != 24;
    if (expanded) g->blockPixelBytes = std::min(g->pixelBytes, inFile + kLongestRleCode);
    g->fileFillsBlock = false;
}

}  // namespace kq
