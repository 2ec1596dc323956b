// SPDX-License-Identifier: MIT
// Page containers: pages laid end to end, each an 11-byte page mark followed by a complete BMP
// file whose bfSize leads to the next mark. The format has no index: every lookup is a walk from
// byte 0, which these functions take up where an earlier call on the same, unchanged file left
// it (page_index.h).
#ifndef KQBITMAPIO_CONTAINER_PAGE_CONTAINER_H
#define KQBITMAPIO_CONTAINER_PAGE_CONTAINER_H

#include <cstdint>
#include <cstdio>

#include "container_format.h"
#include "kqbitmapio.h"

namespace kq {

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

// One step of the walk, from the stream standing at a page mark: the mark is passed (it is
// not examined), the page's file header read, and the stream moved by its bfSize to where the
// next page's mark would be. The next position is formed in 64 bits, so a bfSize that would
// carry it past the signed 32-bit range ends the walk (as Windows refuses the wrapped,
// negative position) instead of wrapping back over pages already passed; every step
// therefore moves forward by at least the 11 mark bytes, and the walk ends at the file's end.
enum class PageStep {
    kPassed,     // the stream stands at the next mark
    kEnded,      // no page here: a short mark or header, no "BM", a position out of range
    kPastReach,  // a page whose bfSize carries the walk out of range: read, never passed
};
struct WalkStep {
    int64_t bmpStart = 0;  // where the page's "BM" is (its header offset)
    FileHeaderBytes header{};
    int64_t nextMark = 0;  // kPassed: where the stream now stands
};
PageStep StepOverPage(FILE* stream, WalkStep* step);

// Walks from byte 0 over page - 1 pages and reports the header offset of `page` (1 or more),
// leaving the stream at the page's mark.
bool SeekPage(FILE* stream, uint16_t page, int64_t* pageHeaderOffset);

// Number of pages the walk can pass; a damaged page ends the count. A page the walk reaches
// but cannot pass (PageStep::kPastReach) is not counted, though a read of it succeeds.
uint32_t CountPages(FILE* stream);

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_PAGE_CONTAINER_H
