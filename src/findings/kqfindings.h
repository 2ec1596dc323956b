// SPDX-License-Identifier: MIT
/* kqfindings: how kqbitmapio's reading of each page of a file differs from what the file
 * means, as a list of findings, and each page's description as a read gives it, taken from
 * the file's headers and its own bytes without reading the pixels through the library.
 *
 *   KqfSurvey* survey = KqfSurveyFileA("scan.kq", &error);
 *   for (size_t i = 0; i < KqfFindingCount(survey); ++i) {
 *       const KqfFinding* f = KqfFindingAt(survey, i);   // page, code, text, count, unit
 *   }
 *   KqfFreeSurvey(survey);
 *
 * Every string belongs to the survey and lives until KqfFreeSurvey. */
#ifndef KQFINDINGS_H
#define KQFINDINGS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(KQFINDINGS_BUILDING)
#define KQF_API __declspec(dllexport)
#else
#define KQF_API __declspec(dllimport)
#endif
#else
#define KQF_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KqfSurvey KqfSurvey;

/* File kinds. */
enum { KQF_NEITHER = 0, KQF_PLAIN = 1, KQF_CONTAINER = 2, KQF_CONTAINER_MARK1 = 3 };

typedef struct KqfPageFacts {
    uint16_t page;
    uint16_t width, height, bitCount, xDpi, yDpi; /* as the read's descriptor has them */
    uint16_t form;    /* the reader that takes the page: 1 bilevel, 3 packed DIB */
    uint16_t refusal; /* the read's result code when it fails, else 0 */
} KqfPageFacts;

typedef struct KqfFinding {
    uint16_t page;    /* 0 for the whole file */
    const char* code; /* "rle-line-width", "rle-delta", "rle4-end", "top-down", "cut-short", ... */
    const char* text; /* a sentence */
    uint64_t count;   /* the rows, pixels, bytes ... concerned */
    const char* unit; /* "rows", "pixels", "bytes", ... or "" */
} KqfFinding;

/* The survey of the file at `path`, or null with errno's value in `*error` when it cannot be
 * opened, or with ENOMEM when memory runs out (the file is closed again by then). A file that
 * is neither a BMP file nor a page container gives a survey of kind KQF_NEITHER, with the
 * information query's result code. */
KQF_API KqfSurvey* KqfSurveyFileA(const char* path, int* error);
#if defined(_WIN32)
KQF_API KqfSurvey* KqfSurveyFileW(const wchar_t* path, int* error);
#endif
/* The same for one page (1 for the first; 0 for every page): only that page is described and
 * surveyed, at the cost of walking to it, as a read of it walks. */
KQF_API KqfSurvey* KqfSurveyPageA(const char* path, uint16_t page, int* error);
#if defined(_WIN32)
KQF_API KqfSurvey* KqfSurveyPageW(const wchar_t* path, uint16_t page, int* error);
#endif
KQF_API void KqfFreeSurvey(KqfSurvey* survey);

KQF_API int KqfFileKind(const KqfSurvey* survey);
/* The information query's result code when it fails, else 0. */
KQF_API uint16_t KqfFileRefusal(const KqfSurvey* survey);
/* The pages the container walk passes (1 for a plain file), which may exceed 65535. */
KQF_API uint32_t KqfPageCount(const KqfSurvey* survey);
/* The pages described: every page a read can reach. */
KQF_API size_t KqfPagesDescribed(const KqfSurvey* survey);
KQF_API const KqfPageFacts* KqfPageAt(const KqfSurvey* survey, size_t index);
KQF_API size_t KqfFindingCount(const KqfSurvey* survey);
KQF_API const KqfFinding* KqfFindingAt(const KqfSurvey* survey, size_t index);

/* The library's verdict on a page of the 40-byte info header `infoHeader` (little-endian, as
 * stored), in a file that holds every byte the header promises, read by the reader its depth
 * chooses (above 1 bit the colour reader, else the bilevel reader): 0 when a read takes it,
 * else the result code the read fails with, and why in `reason` (a sentence, cut to
 * `reasonSize` bytes with its NUL; `reason` may be null). */
KQF_API uint16_t KqfJudgeInfoHeader(const uint8_t* infoHeader, char* reason, size_t reasonSize);

/* How run-length data reads as the BMP format means it and as the library expands it. */
typedef struct KqfRunLengthSurvey {
    uint32_t lines;           /* lines closed by an end of line, and the last line (ended by an
                                 end of bitmap or the data's end) when it runs on into the next
                                 row */
    uint32_t shiftingLines;   /* of those, lines the library places off the next row's start */
    uint32_t firstPixels;     /* pixels in the first shifting line */
    int64_t firstShift;       /* pixels that line moves the rows after it in the library */
    uint32_t deltas;          /* 00 02 moves, which the library reads as two pixels */
    uint32_t codesReadAsPads; /* RLE4: odd absolute runs whose padding byte is not 0 */
    int lostLastPixel;        /* RLE4: the library stops with a pixel pending and drops it */
} KqfRunLengthSurvey;

/* Decodes `size` bytes of run-length data (`bits` 8 for RLE8, 4 for RLE4) of a `width` x
 * `height` page as the BMP format means it, into `width` x `height` indices, top row first, in
 * `indices` (rows the data does not reach, and pixels a move skips, are index 0). Any other
 * `bits` does nothing (and surveys nothing). */
KQF_API void KqfDecodeRunLength(const uint8_t* data, size_t size, int bits, uint32_t width,
                                uint32_t height, uint8_t* indices);

/* Surveys the same data; `indices` may be null. */
KQF_API void KqfSurveyRunLength(const uint8_t* data, size_t size, int bits, uint32_t width,
                                uint32_t height, uint8_t* indices, KqfRunLengthSurvey* survey);

#ifdef __cplusplus
}
#endif

#endif /* KQFINDINGS_H */
