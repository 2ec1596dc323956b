// SPDX-License-Identifier: MIT
// Page containers: pages laid end to end, each an 11-byte page mark followed by a complete BMP
// file whose bfSize leads to the next mark. The format has no index: every lookup is a walk from
// byte 0, which these functions take up where an earlier call on the same, unchanged file left
// it (page_index.h).
#ifndef KQBITMAPIO_CONTAINER_PAGE_CONTAINER_H
#define KQBITMAPIO_CONTAINER_PAGE_CONTAINER_H

#include <cstdint>
#include <cstdio>

#include "bmp_headers.h"
#include "kqbitmapio.h"

namespace kq {

constexpr size_t kPageMarkSize = 11;
// "Tessalinko" + NUL, and "Tessalinko1". Only a file's first 11 bytes are ever compared.
extern const uint8_t kPageMark[kPageMarkSize];
extern const uint8_t kPageMark1[kPageMarkSize];

enum class FirstMark { kNone, kMark, kMark1 };

// Which page mark, if any, a file's first 11 bytes hold.
FirstMark RecognisePageMark(const uint8_t* firstBytes);

// Where a requested page lies, as LocatePageHeader reports it. A plain BMP file keeps the
// defaults: not a container, no mark 1, header offset 0.
struct PageLocation {
    bool isContainer = false;
    bool isMark1 = false;          // the file's first mark is kPageMark1, whatever the page
    int64_t pageHeaderOffset = 0;  // position of the page's BITMAPFILEHEADER
};

// Given the stream just after the file's first 14 bytes (held in `header`): for a plain file
// succeeds at once and changes nothing; for a container finds `page` and loads its file header
// into `header`, leaving the stream just after it. Stores RC_BAD_FORMAT or RC_READ_FAILED.
bool LocatePageHeader(FILE* stream, uint8_t* header, uint16_t page, PageLocation* location,
                      WORD* result);

// Walks from byte 0 over page - 1 pages and reports the header offset of `page` (1 or more),
// leaving the stream at the page's mark.
bool SeekPage(FILE* stream, uint16_t page, int64_t* pageHeaderOffset);

// Number of pages the walk can pass; a damaged page ends the count.
uint32_t CountPages(FILE* stream);

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_PAGE_CONTAINER_H
