// SPDX-License-Identifier: MIT
// The colour and grey reader: a 4-, 8- or 24-bit page into one packed DIB block (header,
// colour table, pixel rows) that the descriptor names in hDib, with wForm 3.
//
// A plain file's pixel data is copied as stored. A container page's rows are stored top row
// first and its 24-bit pixels in the byte order of the file's first mark, and both are turned
// back here. Run-length data is read into the block and then expanded; the block of 4- and
// 8-bit data holds no more than the file does.
#include <cstdio>
#include <cstring>

#include "bmp_format.h"
#include "dib_copy.h"
#include "dib_geometry.h"
#include "file_stream.h"
#include "global_block.h"
#include "kq_bitmap_io.h"
#include "page_headers.h"
#include "page_verdicts.h"
#include "pixel_blocks.h"
#include "rle_expansion.h"

#if !defined(_WIN32)
#include "kqwin32_memory_hints.h"
#endif

namespace kq {
namespace {

// The page's info header as read, with biSize 40; a 24-bit page has no colour table in the
// block, so its biClrUsed and biClrImportant go to 0 when biClrUsed was set.
void WriteDibHeader(const PageHeaders& headers, uint8_t* block) {
    using L = InfoHeaderLayout;
    std::memcpy(block, headers.infoBytes, kInfoHeaderSize);
    StoreLe32(block + L::kSize, static_cast<uint32_t>(kInfoHeaderSize));
    if (headers.info.biBitCount == 24 && headers.info.biClrUsed != 0) {
        StoreLe32(block + L::kClrUsed, 0);
        StoreLe32(block + L::kClrImportant, 0);
    }
}

bool ReadColourTable(FILE* stream, const DibGeometry& g, uint8_t* block) {
    if (g.blockTableBytes == 0) return true;
    return SeekTo(stream, g.tablePosition) &&
           ReadExact(stream, block + kInfoHeaderSize, g.blockTableBytes);
}

// Fills the locked block: header, colour table, pixel data.
bool FillDibBlock(FILE* stream, const PageHeaders& headers, const DibGeometry& g, int64_t fileSize,
                  CImageIOProgress* progress, uint8_t* block, WORD* result) {
    WriteDibHeader(headers, block);
    const Verdict table = DibTableVerdict(g, fileSize);
    if (!table.Takes()) {
        *result = table.code;
        return false;
    }
    if (!ReadColourTable(stream, g, block)) {
        *result = RC_READ_FAILED;
        return false;
    }
    const bool positioned = SeekTo(stream, g.pixelPosition);
    const DibCopy copy{stream, positioned, progress, &g, block};
    // Run-length data has no rows to place, so a container's is taken in file order too.
    const bool copied = headers.location.isContainer && !g.compressed
                            ? CopyContainerRows(copy, headers.location.isMark1)
                            : CopyInFileOrder(copy);
    if (!copied) *result = RC_READ_FAILED;
    return copied;
}

struct DibShape {
    uint32_t width;
    uint32_t height;
    uint32_t depth;
};

// Replaces the block as read by its expansion (4 and 8 bits; 24-bit data stays as read) and
// takes the shape from the final block's header. False when either step fails; the block
// left in `block` is then still ours to release.
bool ExpandCompressed(OwnedGlobalBlock* block, uint32_t depth, DibShape* shape) {
    if (depth == 4 || depth == 8) {
        HGLOBAL expanded = depth == 4 ? ExpandRle4(block->Get()) : ExpandRle8(block->Get());
        if (expanded == nullptr) return false;
        block->Release();  // released by the expansion
        block->Reset(expanded);
    }
    GlobalLockGuard lock(block->Get());
    if (!lock.IsLocked()) return false;
    const BitmapInfoHeader header = BitmapInfoHeader::Decode(lock.As<uint8_t>());
    shape->width = static_cast<uint32_t>(header.biWidth) & 0xFFFFu;
    shape->height = static_cast<uint32_t>(header.biHeight) & 0xFFFFu;
    shape->depth = header.biBitCount;
    return true;
}

void WriteDibDescriptor(ImageDesc* descriptor, HGLOBAL block, const DibShape& shape,
                        const PageLocation& location, WORD page) {
    descriptor->hDib = block;
    descriptor->wWidth = static_cast<WORD>(shape.width);
    descriptor->wHeight = static_cast<WORD>(shape.height);
    if (location.isContainer) {
        descriptor->wPage = page;
    } else {
        descriptor->wPage = 1;
        descriptor->wPageCount = 1;
    }
    descriptor->wBitCount = static_cast<WORD>(shape.depth);
    descriptor->wForm = FORM_DIB;
}

}  // namespace

bool CKqBitmapIO::ReadDib(FILE* stream, WORD* result, ImageDesc* descriptor, WORD page,
                          const PageHeaders* known) {
    PageHeaders headers;
    if (!TakePageHeaders(stream, page, known, &headers, result)) return false;
    const Verdict header = DibHeaderVerdict(headers.info);
    if (!header.Takes()) {
        *result = header.code;
        return false;
    }
    descriptor->wXRes = DotsPerInch(headers.info.biXPelsPerMeter);
    descriptor->wYRes = DotsPerInch(headers.info.biYPelsPerMeter);
    DibGeometry g = GeometryOfDibPage(headers);
    // The stream is left at the file's end; every read after this seeks first.
    const int64_t fileSize = FileSizeOf(stream);
    FitBlockToFile(fileSize, &g);

    ReleasePreviousDib(descriptor);
    const Verdict sized = DibBlockVerdict(g);
    OwnedGlobalBlock block(sized.Takes() ? AllocateDibBlock(g.BlockBytes(), !g.fileFillsBlock)
                                         : nullptr);
    if (block.Get() == nullptr) {
        *result = RC_NO_MEMORY;
        return false;
    }
#if !defined(_WIN32)
    // Run-length data is read into its block in one go and expanded from there: a block too
    // small for a huge page is backed at once rather than fault by fault as the read goes.
    if (g.compressed) KqwBackGlobalBlockForWriting(block.Get());
#endif
    {
        GlobalLockGuard lock(block.Get());
        if (!lock.IsLocked()) {
            *result = RC_NO_MEMORY;
            return false;
        }
        if (!FillDibBlock(stream, headers, g, fileSize, m_progress, lock.As<uint8_t>(), result)) {
            return false;
        }
    }
    DibShape shape{g.width, g.height, g.depth};
    if (g.compressed && !ExpandCompressed(&block, g.depth, &shape)) {
        *result = RC_NO_MEMORY;
        return false;
    }
    WriteDibDescriptor(descriptor, block.Release(), shape, headers.location, page);
    return true;
}

}  // namespace kq
