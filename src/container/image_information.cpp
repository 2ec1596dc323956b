// SPDX-License-Identifier: MIT
// The information query: page 1's size, depth and resolution, and the number of pages.
#include "bmp_format.h"
#include "container_format.h"
#include "kq_bitmap_io.h"
#include "page_container.h"
#include "page_headers.h"

namespace kq {

// Reads page 1's two headers, counts the pages by walking a container, and fills the caller's
// structure only after both headers have been read.
bool CKqBitmapIO::QueryImageInf(FILE* stream, ImageInf* information, WORD* result) {
    PageHeaders headers;
    if (!ReadFirstFileHeader(stream, headers.fileHeader, result)) return false;
    if (!BeginsWithBm(headers.fileHeader)) {
        if (!ProbeFileHeader(stream, headers.fileHeader, &headers.location.isContainer, result)) {
            return false;
        }
        // The probe hands back only the container flag; page 1's mark is at byte 0, so its header
        // starts at 11.
        headers.location.pageHeaderOffset = kPageMarkSize;
    }
    if (!ReadInfoHeader(stream, &headers, result)) return false;

    // Counting moves the stream, so it must follow the info header read.
    const uint32_t pageCount = headers.location.isContainer ? CountPages(stream) : 1;
    const BitmapInfoHeader& info = headers.info;
    ImageInf filled;
    filled.wWidth = static_cast<WORD>(static_cast<uint32_t>(info.biWidth));
    // Keeps the low 16 bits: a height of -100 gives 65436.
    filled.wHeight = static_cast<WORD>(static_cast<uint32_t>(info.biHeight));
    // Wraps too: 65537 pages give 1.
    filled.wPageCount = static_cast<WORD>(pageCount);
    filled.wXRes = DotsPerInch(info.biXPelsPerMeter);
    filled.wYRes = DotsPerInch(info.biYPelsPerMeter);
    filled.wBitCount = info.biBitCount;
    *information = filled;
    return true;
}

}  // namespace kq
