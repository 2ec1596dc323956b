// SPDX-License-Identifier: MIT
#include "page_container.h"

#include <cstring>
#include <vector>

#include "file_identity.h"
#include "file_stream.h"
#include "page_index.h"

namespace kq {

const uint8_t kPageMark[kPageMarkSize] = {'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', 0};
const uint8_t kPageMark1[kPageMarkSize] = {'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', '1'};

FirstMark RecognisePageMark(const uint8_t* firstBytes) {
    if (std::memcmp(firstBytes, kPageMark, kPageMarkSize) == 0) return FirstMark::kMark;
    if (std::memcmp(firstBytes, kPageMark1, kPageMarkSize) == 0) return FirstMark::kMark1;
    return FirstMark::kNone;
}

namespace {

// One step of the walk, from the position of a page mark to the next page's mark, which it
// reports in `next`. The mark itself is not examined. The next position is formed in 64 bits,
// so a bfSize that would carry it past the signed 32-bit range fails the step (as Windows
// refuses the wrapped, negative position) instead of wrapping back over pages already passed;
// every step therefore moves forward by at least the 11 mark bytes, and the walk ends at the end
// of the file.
bool SkipPage(FILE* stream, int64_t* next) {
    uint8_t mark[kPageMarkSize];
    if (!ReadExact(stream, mark, sizeof mark)) return false;
    int64_t bmpStart = 0;
    if (!TellPosition(stream, &bmpStart)) return false;
    FileHeaderBytes header;
    if (!ReadExact(stream, header, sizeof header) || !BeginsWithBm(header)) return false;
    *next = bmpStart + FileSizeField(header);
    return SeekTo(stream, *next);
}

// Walks on from `walk` until it has made `wanted` steps or a step fails, keeping each mark it
// reaches in `marks` while the index has room for it. True when it made them all.
bool WalkOn(FILE* stream, uint32_t wanted, WalkResume* walk, std::vector<uint32_t>* marks) {
    if (!SeekTo(stream, walk->mark)) return false;
    while (walk->steps < wanted) {
        int64_t next = 0;
        if (!SkipPage(stream, &next)) {
            walk->ended = std::ferror(stream) == 0;
            return false;
        }
        ++walk->steps;
        walk->mark = next;
        if (walk->steps <= PageIndex::kMostSteps) marks->push_back(static_cast<uint32_t>(next));
    }
    return true;
}

// The walk from byte 0 over `wanted` pages, taken up where an earlier call on the same file
// left it when the file is one the index can vouch for. True with the stream at the mark the
// steps lead to; false when the walk stops sooner, with `walk` saying how far it went.
bool WalkFromStart(FILE* stream, uint32_t wanted, WalkResume* walk) {
    FileState state;
    const bool indexed = FileStateOf(stream, &state) && IsSettled(state, NowForFileTimes());
    const WalkResume from = indexed ? ThePageIndex().ResumeAt(state, wanted) : WalkResume{};
    *walk = from;
    if (walk->ended) return walk->steps >= wanted && SeekTo(stream, walk->mark);
    std::vector<uint32_t> marks;
    const bool reached = WalkOn(stream, wanted, walk, &marks);
    if (indexed && (!marks.empty() || walk->ended)) ThePageIndex().Learn(state, from, *walk, marks);
    return reached;
}

}  // namespace

bool SeekPage(FILE* stream, uint16_t page, int64_t* pageHeaderOffset) {
    WalkResume walk;
    if (!WalkFromStart(stream, page > 1 ? static_cast<uint32_t>(page - 1) : 0, &walk)) {
        return false;
    }
    const int64_t offset = walk.mark + static_cast<int64_t>(kPageMarkSize);
    if (offset > kMaxFilePosition) return false;
    *pageHeaderOffset = offset;
    return true;
}

uint32_t CountPages(FILE* stream) {
    WalkResume walk;
    WalkFromStart(stream, UINT32_MAX, &walk);
    return walk.steps;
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
