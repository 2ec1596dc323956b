// SPDX-License-Identifier: MIT
#include "page_container.h"

#include "file_stream.h"
#include "kq_bitmap_io.h"

namespace kq {

PageStep StepOverPage(FILE* stream, WalkStep* step) {
    uint8_t mark[kPageMarkSize];
    if (!ReadExact(stream, mark, sizeof mark)) return PageStep::kEnded;
    if (!TellPosition(stream, &step->bmpStart)) return PageStep::kEnded;
    if (!ReadExact(stream, step->header, kFileHeaderSize) || !BeginsWithBm(step->header)) {
        return PageStep::kEnded;
    }
    step->nextMark = step->bmpStart + FileSizeField(step->header);
    return SeekTo(stream, step->nextMark) ? PageStep::kPassed : PageStep::kPastReach;
}

namespace {

bool SkipPage(FILE* stream) {
    WalkStep step;
    return StepOverPage(stream, &step) == PageStep::kPassed;
}

}  // namespace

bool SeekPage(FILE* stream, uint16_t page, int64_t* pageHeaderOffset) {
    if (!SeekTo(stream, 0)) return false;
    for (uint16_t remaining = page > 1 ? static_cast<uint16_t>(page - 1) : 0; remaining > 0;
         --remaining) {
        if (!SkipPage(stream)) return false;
    }
    int64_t markPosition = 0;
    if (!TellPosition(stream, &markPosition)) return false;
    const int64_t offset = markPosition + static_cast<int64_t>(kPageMarkSize);
    if (offset > kMaxFilePosition) return false;
    *pageHeaderOffset = offset;
    return true;
}

uint32_t CountPages(FILE* stream) {
    uint32_t count = 0;
    if (!SeekTo(stream, 0)) return 0;
    while (SkipPage(stream)) ++count;
    return count;
}

bool LocatePageHeader(FILE* stream, uint8_t* header, uint16_t page, PageLocation* location,
                      WORD* result) {
    if (BeginsWithBm(header)) return true;
    const FirstMark mark = RecognisePageMark(header);
    if (mark == FirstMark::kNone) {
        *result = RC_BAD_FORMAT;
        return false;
    }
    if (mark == FirstMark::kMark1) location->isMark1 = true;
    location->isContainer = true;
    if (page == 0) {
        *result = RC_READ_FAILED;
        return false;
    }
    int64_t offset = 0;
    if (!SeekPage(stream, page, &offset)) {
        *result = RC_READ_FAILED;
        return false;
    }
    location->pageHeaderOffset = offset;
    if (!SeekTo(stream, offset) || !ReadExact(stream, header, kFileHeaderSize)) {
        *result = RC_READ_FAILED;
        return false;
    }
    if (!BeginsWithBm(header)) {
        *result = RC_BAD_FORMAT;
        return false;
    }
    return true;
}

// A member of the reader object that the Layout places with the containers: the information
// query's recognition of a container.
bool CKqBitmapIO::ProbeFileHeader(FILE* stream, uint8_t* header, bool* isContainer, WORD* result) {
    PageLocation location;
    if (!LocatePageHeader(stream, header, 1, &location, result)) return false;
    *isContainer = location.isContainer;
    return true;
}

}  // namespace kq
