// SPDX-License-Identifier: MIT
// The header-reading sequence every consumer of a page follows: the 14-byte file header at
// position 0, the page lookup, the 4-byte biSize, a seek back, and the 40-byte info header.
// Whatever biSize says, the 40 bytes at the info header's position are taken as a
// BITMAPINFOHEADER; readers skip the rest of a larger header themselves.
#ifndef KQBITMAPIO_CONTAINER_PAGE_HEADERS_H
#define KQBITMAPIO_CONTAINER_PAGE_HEADERS_H

#include <cstdint>
#include <cstdio>

#include "bmp_format.h"
#include "kqbitmapio.h"
#include "page_container.h"

namespace kq {

struct PageHeaders {
    FileHeaderBytes fileHeader;
    InfoHeaderBytes infoBytes;
    BitmapInfoHeader info;
    PageLocation location;

    // Position of the info header: 14 in a plain file, page header offset + 14 in a container.
    int64_t InfoHeaderOffset() const {
        return location.pageHeaderOffset + static_cast<int64_t>(kFileHeaderSize);
    }
};

// Step 1: the file's first 14 bytes, from a stream at position 0.
bool ReadFirstFileHeader(FILE* stream, uint8_t* header, WORD* result);

// Steps 3 to 5, once the page is resolved and the stream stands just after its file header.
bool ReadInfoHeader(FILE* stream, PageHeaders* headers, WORD* result);

// Steps 1 to 5 for `page`, with LocatePageHeader resolving the page. On success the stream stands
// 40 bytes past the start of the info header.
bool ReadPageHeaders(FILE* stream, uint16_t page, PageHeaders* headers, WORD* result);

// The reader a page's depth asks for: MODE_DIB when biBitCount (unsigned) is above 1, else
// MODE_BILEVEL. A read chooses so for every page after the first.
constexpr WORD ModeOfDepth(uint16_t bitCount) {
    return bitCount > 1 ? MODE_DIB : MODE_BILEVEL;
}

// ReadPageHeaders, or, when `known` holds what it read from this stream (and the stream still
// stands where it left it), a copy of that.
bool TakePageHeaders(FILE* stream, uint16_t page, const PageHeaders* known, PageHeaders* headers,
                     WORD* result);

// Chooses the reader for a later page from its own depth (ModeOfDepth). `mode` and `headers` are
// written on success only.
bool ProbePageDepth(FILE* stream, uint16_t page, WORD* mode, WORD* result,
                    PageHeaders* headers = nullptr);

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_PAGE_HEADERS_H
