// SPDX-License-Identifier: MIT
/* The findings' answers every host gives alike, for JavaScript: which rows of a handed-over
 * packed DIB are the page, the mode "auto" reads a page with, and the result codes' names. */
#include <emscripten/emscripten.h>
#include <stdint.h>

#include "kqfindings.h"

/* What KqwViewDib leaves in the caller's array of doubles, in this order: a double holds each
 * exactly, the largest (a row's offset) staying far below 2^53. */
enum {
    KQW_VIEW_WIDTH,
    KQW_VIEW_ROWS,
    KQW_VIEW_BIT_COUNT,
    KQW_VIEW_TABLE_ENTRIES,
    KQW_VIEW_STRIDE,
    KQW_VIEW_FIRST_ROW_AT,
    KQW_VIEW_HELD_BYTES,
    KQW_VIEW_TOP_ROW_FIRST,
    KQW_VIEW_FIELDS
};

/* KqfViewDib of the `size` bytes at `dib`: its result, with KQW_VIEW_FIELDS values in
 * `fields`. */
EMSCRIPTEN_KEEPALIVE int KqwViewDib(const uint8_t* dib, uint32_t size, int readHeight,
                                    int inContainer, double* fields) {
    KqfDibRows rows;
    const int result = KqfViewDib(dib, size, (uint16_t)readHeight, inContainer, &rows);
    fields[KQW_VIEW_WIDTH] = rows.width;
    fields[KQW_VIEW_ROWS] = rows.rows;
    fields[KQW_VIEW_BIT_COUNT] = rows.bitCount;
    fields[KQW_VIEW_TABLE_ENTRIES] = rows.tableEntries;
    fields[KQW_VIEW_STRIDE] = (double)rows.stride;
    fields[KQW_VIEW_FIRST_ROW_AT] = (double)rows.firstRowAt;
    fields[KQW_VIEW_HELD_BYTES] = (double)rows.heldBytes;
    fields[KQW_VIEW_TOP_ROW_FIRST] = rows.topRowFirst;
    return result;
}

EMSCRIPTEN_KEEPALIVE int KqwAutoReadMode(int page, int queried, int firstPageBitCount) {
    return KqfAutoReadMode((uint16_t)page, queried, (uint16_t)firstPageBitCount);
}

/* "bmp", "container" or "container-mark1", or null for a value that is no file kind. */
EMSCRIPTEN_KEEPALIVE const char* KqwKindName(int kind) {
    return KqfKindName(kind);
}

/* "RC_READ_FAILED", or null for a code the library does not store. */
EMSCRIPTEN_KEEPALIVE const char* KqwResultName(int code) {
    return KqfResultName((uint16_t)code);
}
