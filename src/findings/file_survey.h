// SPDX-License-Identifier: MIT
// What a BMP file or page container holds, page by page, from its headers and its own bytes:
// each page's description as the library's reading gives it, whether the library refuses the
// page and why, and the findings where the library's reading differs from what the file means
// (what other programs show). It costs what the file holds: headers are read page by page,
// and only run-length data, as far as the page holds it, is read whole.
#ifndef KQBITMAPIO_FINDINGS_FILE_SURVEY_H
#define KQBITMAPIO_FINDINGS_FILE_SURVEY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kqf {

enum class FileKind { kNeither, kPlain, kContainer, kContainerMark1 };

// One way the library's reading of a page differs from the file's meaning. Page 0 concerns
// the whole file.
struct Finding {
    uint16_t page = 0;
    std::string code;    // short and stable: "rle-line-width", "top-down", ...
    std::string text;    // a sentence
    uint64_t count = 0;  // the rows, pixels, bytes ... concerned, in `unit`
    std::string unit;
};

// A page's description as a read of it gives it (the information query's for page 1).
struct PageFacts {
    uint16_t page = 0;
    uint16_t width = 0, height = 0, bitCount = 0, xDpi = 0, yDpi = 0;
    uint16_t form = 0;     // the reader that takes it: FORM_BILEVEL or FORM_DIB
    uint16_t refusal = 0;  // the result code the read fails with, 0 when it succeeds
};

struct FileSurvey {
    FileKind kind = FileKind::kNeither;
    uint16_t refusal = 0;          // the information query's result code when it fails
    uint32_t pageCount = 0;        // pages the container walk passes, as the library counts them
    std::vector<PageFacts> pages;  // every page a read can reach, at most 65535
    std::vector<Finding> findings;
};

// Surveys the file open in `stream` (read from its start, binary): every page, or only page
// `onlyPage` when it is not 0 (the walk still counts every page).
void SurveyFile(FILE* stream, uint16_t onlyPage, FileSurvey* survey);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_FILE_SURVEY_H
