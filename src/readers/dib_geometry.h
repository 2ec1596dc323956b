// SPDX-License-Identifier: MIT
// The sizes and file positions of a 4-, 8- or 24-bit page, as the colour reader lays it out:
// a packed DIB of header, colour table and pixel area, read from a plain file or a container.
#ifndef KQBITMAPIO_READERS_DIB_GEOMETRY_H
#define KQBITMAPIO_READERS_DIB_GEOMETRY_H

#include <cstdint>

#include "bmp_format.h"
#include "page_headers.h"

namespace kq {

struct DibGeometry {
    uint32_t width;            // low 16 bits of biWidth
    uint32_t height;           // low 16 bits of biHeight: a negative height reads as large
    uint32_t depth;            // 4, 8 or 24
    bool compressed;           // biCompression not 0, whatever its value
    uint32_t stride;           // R: bytes a row, padded to 32 bits
    uint32_t blockTableBytes;  // colour table in the block: entries * 4; 0 for 24 bits
    uint64_t fileTableBytes;   // colour table in the file, skipped for 24 bits
    uint64_t pixelBytes;       // compressed: biSizeImage; else R * height
    uint64_t total;            // 40 + blockTableBytes + pixelBytes: the DIB as read
    int64_t tablePosition;     // where the colour table starts in the file
    int64_t pixelPosition;     // where the pixel data starts in the file
    // Set by FitBlockToFile: the pixel bytes the block holds, and whether the file fills them.
    uint64_t blockPixelBytes;
    bool fileFillsBlock;

    uint32_t PixelAreaOffset() const {
        return static_cast<uint32_t>(kInfoHeaderSize) + blockTableBytes;
    }
    // The block as allocated is this long, plus its spare byte.
    uint64_t BlockBytes() const { return PixelAreaOffset() + blockPixelBytes; }
};

// The depths the colour reader takes: 4, 8 and 24.
constexpr bool IsColourReaderDepth(uint32_t depth) {
    return depth == 4 || depth == 8 || depth == 24;
}

// Sizes and positions of a page that DibHeaderVerdict takes (see page_verdicts.h). A container
// page's colour table and pixel data lie 14 bytes further on than a plain file's: its info header's
// position plus 14 plus biSize.
DibGeometry GeometryOfDibPage(const PageHeaders& headers);

// Sizes the block by what the file holds from the pixel data position on (`fileSize` -1: not
// known, and the file is taken to fill the block). The block the host receives keeps its whole
// size; the file fills it, or it is to be allocated zero-filled. Run-length data of 4 and 8
// bits goes to an expansion and never to the host: its block holds what the file delivers
// and room for one code cut by the file's end, read as the zeros that follow it, so that a
// header that promises far more than the file holds costs no more than the file.
void FitBlockToFile(int64_t fileSize, DibGeometry* geometry);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_DIB_GEOMETRY_H
