// SPDX-License-Identifier: MIT
#include "file_survey.h"

#include <algorithm>

#if defined(_WIN32)
#include <io.h>
#else
#include <sys/stat.h>
#endif

#include "file_stream.h"
#include "kq_bitmap_io.h"
#include "page_container.h"
#include "page_findings.h"
#include "vocabulary.h"

namespace kqf {
namespace {

constexpr auto kMostPages = static_cast<uint32_t>(kq::kMostContainerPages);

// The file's whole length, or -1 when it has none (not a regular file). The library's own
// FileSizeOf tells no length past 2 GiB, and its readers then read on to the file's end as
// they would to the end of a file of unknown length: past 2 GiB the findings follow the file.
int64_t WholeFileLength(FILE* stream) {
#if defined(_WIN32)
    return _filelengthi64(_fileno(stream));
#else
    struct stat about;
    if (fstat(fileno(stream), &about) != 0 || !S_ISREG(about.st_mode)) return -1;
    return static_cast<int64_t>(about.st_size);
#endif
}

// The page whose file header is in `header` at `bmpStart`, its info header read next.
bool ReadSpan(FILE* stream, uint16_t page, const kq::FileHeaderBytes header, int64_t bmpStart,
              bool container, bool mark1, int64_t fileSize, PageSpan* span, uint16_t* refusal) {
    span->page = page;
    span->bmpStart = bmpStart;
    span->fileSize = fileSize;
    span->headers.location = kq::PageLocation{container, mark1, container ? bmpStart : 0};
    for (size_t i = 0; i < kq::kFileHeaderSize; ++i) span->headers.fileHeader[i] = header[i];
    const int64_t promised = bmpStart + kq::FileSizeField(header);
    // In a container a page ends where its bfSize says, or with the file if that comes first: a
    // page at 1000 with a bfSize of 500 ends at 1500 in a file of 5000 bytes and at 1200 in one of
    // 1200. The bfSize of a plain file is not used.
    span->bmpEnd = container && promised < fileSize ? promised : fileSize;
    WORD result = 0;
    if (!kq::SeekTo(stream, bmpStart + static_cast<int64_t>(kq::kFileHeaderSize)) ||
        !kq::ReadInfoHeader(stream, &span->headers, &result)) {
        *refusal = RC_READ_FAILED;
        return false;
    }
    return true;
}

void AddShortHeaders(uint16_t page, FileSurvey* survey) {
    PageFacts facts;
    facts.page = page;
    facts.refusal = RC_READ_FAILED;
    survey->pages.push_back(facts);
    const KqfFindingKind& refused = KindOf(FindingCode::kRefused);
    survey->findings.push_back(Finding{page, refused.code,
                                       "the library refuses the page (" +
                                           ResultLabel(RC_READ_FAILED) +
                                           "): the file ends inside its 54 bytes of headers",
                                       0, refused.unit});
}

void SurveyOnePage(FILE* stream, uint16_t page, const kq::FileHeaderBytes header, int64_t bmpStart,
                   FileSurvey* survey, int64_t fileSize) {
    const bool container = survey->kind != FileKind::kPlain;
    PageSpan span;
    uint16_t refusal = 0;
    if (!ReadSpan(stream, page, header, bmpStart, container,
                  survey->kind == FileKind::kContainerMark1, fileSize, &span, &refusal)) {
        // Short headers on page 1 also fail the information query, hence the file's own refusal. A
        // refusal that SurveyPage finds stays in the page's facts.
        if (page == 1) survey->refusal = refusal;
        AddShortHeaders(page, survey);
        return;
    }
    PageFacts facts;
    SurveyPage(stream, span, &facts, &survey->findings);
    survey->pages.push_back(facts);
}

// The page the walk reaches but cannot pass: a read of it succeeds, no count includes it,
// and no page after it is reached.
void AddUncountedPage(uint16_t page, const kq::WalkStep& step, FileSurvey* survey) {
    const KqfFindingKind& kind = KindOf(FindingCode::kUncountedPage);
    survey->findings.push_back(Finding{
        page, kind.code,
        "its bfSize of " + std::to_string(kq::FileSizeField(step.header)) +
            " carries the container's walk past 2 GiB: the library reads the page, but its page "
            "count of " +
            std::to_string(page - 1) + " leaves it out and no read reaches a page after it",
        1, kind.unit});
}

// The container whose first 14 bytes are `first`.
void SurveyContainer(FILE* stream, const kq::FileHeaderBytes first, int64_t fileSize,
                     uint16_t onlyPage, FileSurvey* survey) {
    int64_t mark = 0;
    uint32_t count = 0;
    kq::PageStep taken = kq::PageStep::kEnded;
    kq::WalkStep step;
    // The library's own walk, taken up again at the next mark after each page is surveyed.
    while (kq::SeekTo(stream, mark) &&
           (taken = kq::StepOverPage(stream, &step)) != kq::PageStep::kEnded) {
        const uint32_t page = count + 1;
        const bool surveyed = page <= kMostPages && (onlyPage == 0 || page == onlyPage);
        if (surveyed) {
            SurveyOnePage(stream, static_cast<uint16_t>(page), step.header, step.bmpStart, survey,
                          fileSize);
        }
        if (taken == kq::PageStep::kPastReach) {
            if (surveyed) AddUncountedPage(static_cast<uint16_t>(page), step, survey);
            break;
        }
        count = page;
        mark = step.nextMark;  // bfSize is unsigned: every step moves on
    }
    survey->pageCount = count;
    if (count == 0 && taken != kq::PageStep::kPastReach) {
        // The information query's own recognition of page 1 says why it refuses the file.
        kq::FileHeaderBytes header;
        std::copy(first, first + kq::kFileHeaderSize, header);
        kq::CKqBitmapIO query(nullptr);
        bool container = false;
        WORD result = 0;
        if (!query.ProbeFileHeader(stream, header, &container, &result)) survey->refusal = result;
    }
    if (count > kMostPages) {
        survey->findings.push_back(
            Finding{0, KindOf(FindingCode::kPageCount).code,
                    "the container holds " + std::to_string(count) +
                        " pages; the library counts pages in 16 bits and reports " +
                        std::to_string(count & 0xFFFF) + ", and no read reaches a page after 65535",
                    count, KindOf(FindingCode::kPageCount).unit});
    }
}

}  // namespace

void SurveyFile(FILE* stream, uint16_t onlyPage, FileSurvey* survey) {
    *survey = FileSurvey{};
    const int64_t fileSize = WholeFileLength(stream);
    kq::FileHeaderBytes first;
    if (fileSize < 0 || !kq::SeekTo(stream, 0) ||
        !kq::ReadExact(stream, first, kq::kFileHeaderSize)) {
        survey->refusal = RC_READ_FAILED;
        return;
    }
    if (kq::BeginsWithBm(first)) {
        survey->kind = FileKind::kPlain;
        survey->pageCount = 1;
        SurveyOnePage(stream, 1, first, 0, survey, fileSize);
        return;
    }
    const kq::FirstMark mark = kq::RecognisePageMark(first);
    if (mark == kq::FirstMark::kNone) {
        survey->refusal = RC_BAD_FORMAT;
        return;
    }
    survey->kind = mark == kq::FirstMark::kMark1 ? FileKind::kContainerMark1 : FileKind::kContainer;
    SurveyContainer(stream, first, fileSize, onlyPage, survey);
}

}  // namespace kqf
