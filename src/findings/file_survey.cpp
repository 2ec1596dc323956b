// SPDX-License-Identifier: MIT
#include "file_survey.h"

#include "file_stream.h"
#include "page_container.h"
#include "page_findings.h"
#include "vocabulary.h"

namespace kqf {
namespace {

constexpr auto kMostPages = static_cast<uint32_t>(kq::kMostContainerPages);

// The walk of the library's page count, one step from the mark at `mark`: the next page's
// mark, or false where the count ends (a short mark or header, no "BM", a position the stream
// refuses).
bool NextMark(FILE* stream, int64_t mark, int64_t* next, kq::FileHeaderBytes header) {
    const int64_t bmpStart = mark + static_cast<int64_t>(kq::kPageMarkSize);
    if (!kq::SeekTo(stream, bmpStart) || !kq::ReadExact(stream, header, kq::kFileHeaderSize) ||
        !kq::BeginsWithBm(header)) {
        return false;
    }
    *next = bmpStart + kq::FileSizeField(header);
    return *next <= kq::kMaxFilePosition;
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
        if (page == 1) survey->refusal = refusal;
        AddShortHeaders(page, survey);
        return;
    }
    PageFacts facts;
    SurveyPage(stream, span, &facts, &survey->findings);
    survey->pages.push_back(facts);
}

void SurveyContainer(FILE* stream, int64_t fileSize, uint16_t onlyPage, FileSurvey* survey) {
    kq::FileHeaderBytes header;
    int64_t mark = 0;
    int64_t next = 0;
    uint32_t count = 0;
    while (NextMark(stream, mark, &next, header)) {
        ++count;
        if (count <= kMostPages && (onlyPage == 0 || count == onlyPage)) {
            SurveyOnePage(stream, static_cast<uint16_t>(count), header,
                          mark + static_cast<int64_t>(kq::kPageMarkSize), survey, fileSize);
        }
        mark = next;  // bfSize is unsigned: every step moves on
    }
    survey->pageCount = count;
    if (count == 0) {
        // The information query reads page 1's header itself.
        const bool whole = kq::SeekTo(stream, static_cast<int64_t>(kq::kPageMarkSize)) &&
                           kq::ReadExact(stream, header, kq::kFileHeaderSize);
        if (!whole)
            survey->refusal = RC_READ_FAILED;
        else if (!kq::BeginsWithBm(header))
            survey->refusal = RC_BAD_FORMAT;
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
    const int64_t fileSize = kq::FileSizeOf(stream);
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
    SurveyContainer(stream, fileSize, onlyPage, survey);
}

}  // namespace kqf
