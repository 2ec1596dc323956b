// SPDX-License-Identifier: MIT
// The C interface of the findings: a survey object that keeps the findings' strings alive.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "file_stream.h"
#include "file_survey.h"
#include "kqfindings.h"
#include "open_stream.h"
#include "page_findings.h"
#include "run_length_survey.h"

// Opens a file, surveys it once and keeps the result behind a C handle, whose accessors never go
// back to the file. The exported openers pass through Opened, which turns a failed open or a
// folder into an errno value, and then SurveyOf, which closes the stream and copies pages and
// findings into C structs. Those findings point into the strings held by the inner survey, so it
// must not change once they are made. The two run-length functions need no handle and work on the
// caller's bytes.
struct KqfSurvey {
    kqf::FileSurvey survey;
    std::vector<KqfPageFacts> pages;
    std::vector<KqfFinding> findings;
};

namespace {

// The survey's C records, pointing into the strings the survey keeps.
void CollectRecords(KqfSurvey* out) {
    for (const kqf::PageFacts& p : out->survey.pages) {
        out->pages.push_back(
            KqfPageFacts{p.page, p.width, p.height, p.bitCount, p.xDpi, p.yDpi, p.form, p.refusal});
    }
    for (const kqf::Finding& f : out->survey.findings) {
        out->findings.push_back(
            KqfFinding{f.page, f.code.c_str(), f.text.c_str(), f.count, f.unit.c_str()});
    }
}

// No exception may leave the C interface (a host in C, or in C++ of another run-time, could
// not catch it): beneath it only the standard library throws, and only when memory runs out.
// The stream and the survey are held by guards, so both are released by then.
KqfSurvey* SurveyOf(FILE* stream, uint16_t onlyPage, int* error) {
    kq::StreamCloser closer(stream);
    try {
        auto out = std::make_unique<KqfSurvey>();
        kqf::SurveyFile(stream, onlyPage, &out->survey);
        CollectRecords(out.get());
        return out.release();
    } catch (...) {
        if (error != nullptr) *error = ENOMEM;
        return nullptr;
    }
}

// The library refuses to open a folder, and the system says only that access is denied;
// say what it is.
#if defined(_WIN32)
bool IsFolderAttributes(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
bool IsFolder(const char* path) {
    return IsFolderAttributes(GetFileAttributesA(path));
}
bool IsFolder(const wchar_t* path) {
    return IsFolderAttributes(GetFileAttributesW(path));
}
#else
bool IsFolder(const char* path) {
    struct stat about;
    return stat(path, &about) == 0 && S_ISDIR(about.st_mode);
}
#endif

// The survey of the file at `path`, opened as the library opens it.
template <typename Char>
KqfSurvey* SurveyPath(const Char* path, uint16_t onlyPage, int* error) {
    int reason = 0;
    FILE* stream = kq::OpenReadStream(path, &reason);
    if (stream == nullptr) {
        if (IsFolder(path)) reason = EISDIR;
        if (error != nullptr) *error = reason != 0 ? reason : EIO;
        return nullptr;
    }
    return SurveyOf(stream, onlyPage, error);
}

}  // namespace

extern "C" {

KqfSurvey* KqfSurveyFileA(const char* path, int* error) {
    return KqfSurveyPageA(path, 0, error);
}

KqfSurvey* KqfSurveyPageA(const char* path, uint16_t page, int* error) {
    return SurveyPath(path, page, error);
}

#if defined(_WIN32)
KqfSurvey* KqfSurveyFileW(const wchar_t* path, int* error) {
    return KqfSurveyPageW(path, 0, error);
}

KqfSurvey* KqfSurveyPageW(const wchar_t* path, uint16_t page, int* error) {
    return SurveyPath(path, page, error);
}
#endif

// Null is accepted, as deleting it does nothing. Page and finding pointers taken from the survey
// end here too.
void KqfFreeSurvey(KqfSurvey* survey) {
    delete survey;
}

int KqfFileKind(const KqfSurvey* survey) {
    // The cast relies on FileKind and the KQF_ constants listing the kinds in the same order, from
    // 0 to 3.
    return static_cast<int>(survey->survey.kind);
}

uint16_t KqfFileRefusal(const KqfSurvey* survey) {
    return survey->survey.refusal;
}

uint32_t KqfPageCount(const KqfSurvey* survey) {
    return survey->survey.pageCount;
}

size_t KqfPagesDescribed(const KqfSurvey* survey) {
    return survey->pages.size();
}

const KqfPageFacts* KqfPageAt(const KqfSurvey* survey, size_t index) {
    // The vectors do not grow after SurveyOf, so the address stays good until the survey is freed.
    return index < survey->pages.size() ? &survey->pages[index] : nullptr;
}

size_t KqfFindingCount(const KqfSurvey* survey) {
    return survey->findings.size();
}

const KqfFinding* KqfFindingAt(const KqfSurvey* survey, size_t index) {
    return index < survey->findings.size() ? &survey->findings[index] : nullptr;
}

namespace {

void CopyReason(const char* why, size_t whyLength, char* reason, size_t reasonSize) {
    if (reason == nullptr || reasonSize == 0) return;
    const size_t length = std::min(whyLength, reasonSize - 1);
    std::memcpy(reason, why, length);
    reason[length] = '\0';
}

}  // namespace

// The reason is a string the standard library builds: no exception may leave with it.
uint16_t KqfJudgeInfoHeader(const uint8_t* infoHeader, char* reason, size_t reasonSize) {
    try {
        std::string why;
        const uint16_t code = kqf::JudgeStoredPage(infoHeader, &why);
        CopyReason(why.data(), why.size(), reason, reasonSize);
        return code;
    } catch (...) {
        static const char kNoMemory[] = "there is not enough memory to judge it";
        CopyReason(kNoMemory, sizeof kNoMemory - 1, reason, reasonSize);
        return RC_NO_MEMORY;
    }
}

void KqfDecodeRunLength(const uint8_t* data, size_t size, int bits, uint32_t width, uint32_t height,
                        uint8_t* indices) {
    if (bits != 4 && bits != 8) return;
    kqf::RunLengthSurvey ignored;
    // The false stands where the page survey says whether biSizeImage promises more than the page
    // holds; here the given size is taken as the whole data.
    kqf::SurveyRunLength(data, size, bits, width, height, false, indices, &ignored);
}

void KqfSurveyRunLength(const uint8_t* data, size_t size, int bits, uint32_t width, uint32_t height,
                        uint8_t* indices, KqfRunLengthSurvey* survey) {
    // This is copied out whatever the bits are, so the caller's struct is written on both paths.
    // The copy below goes by position and must follow the field order of KqfRunLengthSurvey.
    kqf::RunLengthSurvey s;
    if (bits == 4 || bits == 8)
        kqf::SurveyRunLength(data, size, bits, width, height, false, indices, &s);
    *survey = KqfRunLengthSurvey{s.lines,  s.shiftingLines,   s.firstPixels,          s.firstShift,
                                 s.deltas, s.codesReadAsPads, s.lostLastPixel ? 1 : 0};
}

}  // extern "C"
