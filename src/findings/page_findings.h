// SPDX-License-Identifier: MIT
// The findings of one page, from its headers and its bytes in the file.
#ifndef KQBITMAPIO_FINDINGS_PAGE_FINDINGS_H
#define KQBITMAPIO_FINDINGS_PAGE_FINDINGS_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "file_survey.h"
#include "page_headers.h"

namespace kqf {

// Where a page lies: its headers as the library reads them and the bytes it owns.
struct PageSpan {
    uint16_t page;
    kq::PageHeaders headers;
    int64_t bmpStart;  // the page's "BM"
    int64_t bmpEnd;    // where its bfSize ends it in a container; the file's end in a plain file
    int64_t fileSize;
};

// Describes the page as a read gives it and appends its findings.
void SurveyPage(FILE* stream, const PageSpan& span, PageFacts* facts,
                std::vector<Finding>* findings);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_PAGE_FINDINGS_H
