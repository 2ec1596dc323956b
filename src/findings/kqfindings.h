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

/* ---- The page a read handed over, and the mode to ask for ----
 * Which rows of a packed DIB are the page, in what order, and the read mode "auto" means: one
 * answer for every host, so that kqbmp, the Python package and the examples show a page alike.
 *
 *   KqfDibRows rows;
 *   if (KqfViewDib(dib, GlobalSize(d->hDib), d->wHeight, inContainer, &rows) == KQF_VIEW_OK) {
 *       for (uint32_t y = 0; y < rows.rows; ++y) {   // y = 0 is the page's top row
 *           uint64_t at = rows.firstRowAt +
 *                         (rows.topRowFirst ? y : rows.rows - 1 - y) * (uint64_t)rows.stride;
 *       }
 *   }
 */
enum {
    KQF_VIEW_OK = 0,
    KQF_VIEW_SHORT_HEADER = 1, /* the block is shorter than its 40-byte header */
    KQF_VIEW_DEPTH = 2,        /* a depth other than 4, 8 and 24 */
    KQF_VIEW_NEGATIVE_WIDTH = 3,
    KQF_VIEW_RUN_LENGTH = 4, /* 4- or 8-bit pixel data still compressed */
    KQF_VIEW_CUT_SHORT = 5   /* the block ends before the page's rows */
};

typedef struct KqfDibRows {
    uint32_t width;        /* pixels a row */
    uint32_t rows;         /* rows of the page */
    uint32_t bitCount;     /* the header's depth (set for KQF_VIEW_DEPTH too) */
    uint32_t tableEntries; /* colour-table entries after the 40-byte header */
    uint64_t stride;       /* bytes from one row to the next, padded to 32 bits */
    uint64_t firstRowAt;   /* where in the block the first of the page's rows lies */
    uint64_t heldBytes;    /* of rows * stride bytes from there, those the block holds; a
                              compressed 24-bit page, handed over as stored, may hold fewer,
                              and the rest of its rows are blank */
    int topRowFirst;       /* 1: the first row is the page's top row; 0: its bottom row */
} KqfDibRows;

/* Where the page lies in the packed DIB of `size` bytes at `dib` that a read handed over:
 * `readHeight` is the descriptor's wHeight, `inContainer` 1 for a page of a container. A
 * top-down page is the rows its file stored, which are not all of the block. Returns
 * KQF_VIEW_OK, or why the block holds no page of rows. */
KQF_API int KqfViewDib(const uint8_t* dib, size_t size, uint16_t readHeight, int inContainer,
                       KqfDibRows* rows);

/* The mode (MODE_BILEVEL 0, MODE_DIB 1) to read `page` with when a host lets the page choose:
 * page 1 as the information query's depth asks (`queried` 0 when the query failed), later pages
 * as the library reads them whatever the mode, by their own depth. */
KQF_API uint16_t KqfAutoReadMode(uint16_t page, int queried, uint16_t firstPageBitCount);

/* The mode whose reader takes pages of `bitCount` bits (1: MODE_BILEVEL; 4, 8, 24: MODE_DIB),
 * or -1 when neither reader does. */
KQF_API int KqfModeReadingDepth(uint16_t bitCount);

/* ---- The vocabularies: finding codes and result codes, one table each ---- */

/* How kqbmp pack --normalize stores a page with a finding as other programs show it. */
enum {
    KQF_REPAIR_NONE = 0,        /* it cannot */
    KQF_REPAIR_DECODE_RUNS = 1, /* run-length data decoded as the format means it, encoded again */
    KQF_REPAIR_AS_SHOWN = 2,    /* the page as kqbmp shows it */
    KQF_REPAIR_TURN_ROWS = 3,   /* a top-down page's rows stored bottom row first */
    KQF_REPAIR_MOVE_PIXELS = 4, /* the pixel data taken from where bfOffBits puts it */
    KQF_REPAIR_COLOURS = 5,     /* a 1-bit page's two colours as an indexed page of them */
    KQF_REPAIR_ROUNDED = 6,     /* pixels per metre that read as the nearest dpi, as every
                                   page pack writes has */
    KQF_REPAIR_DECODE_ALL_RUNS = 7 /* as DECODE_RUNS, with the data past a short biSizeImage */
};

typedef struct KqfFindingKind {
    const char* code;   /* as KqfFinding has it: "rle-line-width", ... */
    const char* unit;   /* of its count: "lines", ..., or "" */
    const char* counts; /* what its count counts */
    int bilevelRepair;  /* KQF_REPAIR_... for a 1-bit page */
    int colourRepair;   /* and for a 4-, 8- or 24-bit page */
} KqfFindingKind;

/* The finding codes: KqfFindingKinds() rows, each at KqfFindingKindAt(index) (null past the
 * last); KqfFindingKindOf gives the row of a code, or null for a code that is not one. */
#define KQF_REFUSED "refused" /* the code of a page the library refuses */
KQF_API size_t KqfFindingKinds(void);
KQF_API const KqfFindingKind* KqfFindingKindAt(size_t index);
KQF_API const KqfFindingKind* KqfFindingKindOf(const char* code);

/* A result code's name ("RC_READ_FAILED") and what it means, as strerror gives an errno's;
 * null for a code the library does not store. */
KQF_API const char* KqfResultName(uint16_t code);
KQF_API const char* KqfResultSentence(uint16_t code);

/* A file kind's name as kqbmp info and check --json give it: "bmp" (KQF_PLAIN), "container"
 * (KQF_CONTAINER) or "container-mark1" (KQF_CONTAINER_MARK1); null for another value. */
KQF_API const char* KqfKindName(int kind);

#ifdef __cplusplus
}
#endif

#endif /* KQFINDINGS_H */
