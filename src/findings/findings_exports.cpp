// SPDX-License-Identifier: MIT
// The C interface of the findings: a survey object that keeps the findings' strings alive.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "file_stream.h"
#include "file_survey.h"
#include "kqfindings.h"
#include "run_length_survey.h"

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

// A folder opens for reading on POSIX systems, but the library never opens one.
bool IsFolder(FILE* stream) {
#if defined(_WIN32)
    (void)stream;
    return false;
#else
    struct stat about;
    return fstat(fileno(stream), &about) == 0 && S_ISDIR(about.st_mode);
#endif
}

#if defined(_WIN32)
// Windows refuses to open a folder as a file and says access is denied; say what it is.
FILE* OpenedOrFolderError(FILE* stream, DWORD attributes) {
    if (stream == nullptr && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        errno = EISDIR;
    }
    return stream;
}
#endif

KqfSurvey* Opened(FILE* stream, uint16_t onlyPage, int* error) {
    if (stream != nullptr && IsFolder(stream)) {
        std::fclose(stream);
        stream = nullptr;
        errno = EISDIR;
    }
    if (stream == nullptr) {
        if (error != nullptr) *error = errno != 0 ? errno : EIO;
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
    errno = 0;
#if defined(_WIN32)
    return Opened(OpenedOrFolderError(std::fopen(path, "rb"), GetFileAttributesA(path)), page,
                  error);
#else
    return Opened(std::fopen(path, "rb"), page, error);
#endif
}

#if defined(_WIN32)
KqfSurvey* KqfSurveyFileW(const wchar_t* path, int* error) {
    return KqfSurveyPageW(path, 0, error);
}

KqfSurvey* KqfSurveyPageW(const wchar_t* path, uint16_t page, int* error) {
    errno = 0;
    return Opened(OpenedOrFolderError(_wfopen(path, L"rb"), GetFileAttributesW(path)), page, error);
}
#endif

void KqfFreeSurvey(KqfSurvey* survey) {
    delete survey;
}

int KqfFileKind(const KqfSurvey* survey) {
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
    return index < survey->pages.size() ? &survey->pages[index] : nullptr;
}

size_t KqfFindingCount(const KqfSurvey* survey) {
    return survey->findings.size();
}

const KqfFinding* KqfFindingAt(const KqfSurvey* survey, size_t index) {
    return index < survey->findings.size() ? &survey->findings[index] : nullptr;
}

void KqfDecodeRunLength(const uint8_t* data, size_t size, int bits, uint32_t width, uint32_t height,
                        uint8_t* indices) {
    if (bits != 4 && bits != 8) return;
    kqf::RunLengthSurvey ignored;
    kqf::SurveyRunLength(data, size, bits, width, height, false, indices, &ignored);
}

void KqfSurveyRunLength(const uint8_t* data, size_t size, int bits, uint32_t width, uint32_t height,
                        uint8_t* indices, KqfRunLengthSurvey* survey) {
    kqf::RunLengthSurvey s;
    if (bits == 4 || bits == 8)
        kqf::SurveyRunLength(data, size, bits, width, height, false, indices, &s);
    *survey = KqfRunLengthSurvey{s.lines,  s.shiftingLines,   s.firstPixels,          s.firstShift,
                                 s.deltas, s.codesReadAsPads, s.lostLastPixel ? 1 : 0};
}

}  // extern "C"
