// SPDX-License-Identifier: MIT
// The findings of one page, from its headers and its bytes in the file.
#ifndef KQBITMAPIO_FINDINGS_PAGE_FINDINGS_H
#define KQBITMAPIO_FINDINGS_PAGE_FINDINGS_H

#include <cstdint>
#include <cstdio>
#include <string>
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

// The reader that takes a page of `bitCount` bits in a read of the auto mode and on every
// page after the first: FORM_DIB above 1 bit, else FORM_BILEVEL.
uint16_t FormOfDepth(uint16_t bitCount);

// The library's verdict on a page of the 40-byte info header `infoHeader`, stored whole (its
// file holds every byte the header promises), read by the reader FormOfDepth chooses: 0 when
// a read takes it, else the read's result code, with the reason's sentence in `*why`.
uint16_t JudgeStoredPage(const uint8_t* infoHeader, std::string* why);

// Describes the page as a read gives it and appends its findings.
void SurveyPage(FILE* stream, const PageSpan& span, PageFacts* facts,
                std::vector<Finding>* findings);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_PAGE_FINDINGS_H
