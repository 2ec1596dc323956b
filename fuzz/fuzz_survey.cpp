// SPDX-License-Identifier: MIT
// The findings' survey on any bytes: the page walk, each page's headers, refusals and
// findings, the run-length survey and the scan of colour indices, from a stream over the input.
#include <cstdint>
#include <cstdio>

#include "file_survey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    kqf::FileSurvey survey;
    kqf::SurveyFile(stream, 0, &survey);
    std::fclose(stream);
    return 0;
}
