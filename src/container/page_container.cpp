// SPDX-License-Identifier: MIT
#include "page_container.h"

#include <cstring>
#include <vector>

#include "file_identity.h"
#include "file_stream.h"
#include "kq_bitmap_io.h"
#include "page_index.h"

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

// One step of the walk (StepOverPage), reporting where the next page's mark is in `next`.
bool SkipPage(FILE* stream, int64_t* next) {
    WalkStep step;
    if (StepOverPage(stream, &step) != PageStep::kPassed) return false;
    *next = step.nextMark;
    return true;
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
    // Page 1 is at byte 0 whatever the index knows.
    if (wanted == 0) {
        *walk = WalkResume{};
        return SeekTo(stream, 0);
    }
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

// A member of the reader object that the Layout places with the containers: the information
// query's recognition of a container.
bool CKqBitmapIO::ProbeFileHeader(FILE* stream, uint8_t* header, bool* isContainer, WORD* result) {
    PageLocation location;
    if (!LocatePageHeader(stream, header, 1, &location, result)) return false;
    *isContainer = location.isContainer;
    return true;
}

}  // namespace kq
