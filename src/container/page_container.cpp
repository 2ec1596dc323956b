// SPDX-License-Identifier: MIT
#include "page_container.h"

#include "file_stream.h"

namespace kq {

namespace {

// One step of the walk, from the position of a page mark to the next page's mark. The mark
// itself is not examined. The next position is formed in 64 bits, so a bfSize that would carry
// it past the signed 32-bit range fails the step (as Windows refuses the wrapped, negative
// position) instead of wrapping back over pages already passed; every step therefore moves
// forward by at least the 11 mark bytes, and the walk ends at the end of the file.
bool SkipPage(FILE* stream) {
    uint8_t mark[kPageMarkSize];
    if (!ReadExact(stream, mark, sizeof mark)) return false;
    int64_t bmpStart = 0;
    if (!TellPosition(stream, &bmpStart)) return false;
    FileHeaderBytes header;
    if (!ReadExact(stream, header, sizeof header) || !BeginsWithBm(header)) return false;
    return SeekTo(stream, bmpStart + FileSizeField(header));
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

}  // namespace kq

#include "kq_bitmap_io.h"

namespace kq {

bool CKqBitmapIO::ProbeFileHeader(FILE* stream, uint8_t* header, bool* isContainer, WORD* result) {
    if (RecognisePageMark(header) == FirstMark::kNone) {
        *result = RC_BAD_FORMAT;
        return false;
    }
    *isContainer = true;
    if (!SeekTo(stream, kPageMarkSize) || !ReadExact(stream, header, kFileHeaderSize)) {
        *result = RC_READ_FAILED;
        return false;
    }
    if (!BeginsWithBm(header)) {
        *result = RC_BAD_FORMAT;
        return false;
    }
    return true;
}

}  // namespace kq
