// SPDX-License-Identifier: MIT
/* The information query and a page read for JavaScript, as a host does them: the file lies in
 * the module's in-memory file system, and the read goes through the library's own exports into
 * global memory blocks this host owns. JavaScript sees only numbers: result codes, descriptor
 * fields, and one pixel block's handle, which it locks, copies and releases through the calls
 * below. */
#include <emscripten/emscripten.h>
#include <stdint.h>

#include "kqbitmapio.h"

/* What KqwRead leaves in the caller's array, in this order. */
enum {
    KQW_FORM,
    KQW_WIDTH,
    KQW_HEIGHT,
    KQW_BIT_COUNT,
    KQW_ROW_BYTES,
    KQW_X_RES,
    KQW_Y_RES,
    KQW_PAGE,
    KQW_BLOCK,       /* the bilevel rows or the packed DIB: its handle, 0 when none */
    KQW_BLOCK_BYTES, /* how many of its bytes are the page's */
    KQW_PAGE_FIELDS
};

/* GetImageInf: 0 with the six fields of ImageInf in `fields`, in the record's order, or the
 * result code. */
EMSCRIPTEN_KEEPALIVE int KqwInfo(const char* path, uint16_t* fields) {
    ImageInf information = {0};
    WORD result = 0;
    if (!GetImageInf(path, &information, &result)) return result;
    fields[0] = information.wWidth;
    fields[1] = information.wHeight;
    fields[2] = information.wPageCount;
    fields[3] = information.wXRes;
    fields[4] = information.wYRes;
    fields[5] = information.wBitCount;
    return 0;
}

static SIZE_T Smaller(SIZE_T a, SIZE_T b) {
    return a < b ? a : b;
}

/* Takes the page's pixel block out of the descriptor and releases the other one. */
static void TakeBlock(const ImageDesc* desc, uint32_t* fields) {
    HGLOBAL keep = NULL;
    SIZE_T bytes = 0;
    if (desc->wForm == FORM_DIB && desc->hDib != NULL) {
        keep = desc->hDib;
        bytes = GlobalSize(keep);
    } else if (desc->wForm == FORM_BILEVEL && desc->hBits != NULL) {
        keep = desc->hBits;
        bytes = Smaller(desc->dwBitsSize, GlobalSize(keep));
    }
    if (desc->hBits != NULL && desc->hBits != keep) GlobalFree(desc->hBits);
    if (desc->hDib != NULL && desc->hDib != keep) GlobalFree(desc->hDib);
    fields[KQW_BLOCK] = (uint32_t)(uintptr_t)keep;
    fields[KQW_BLOCK_BYTES] = (uint32_t)bytes;
}

static void TakeFields(const ImageDesc* desc, uint32_t* fields) {
    fields[KQW_FORM] = desc->wForm;
    fields[KQW_WIDTH] = desc->wWidth;
    fields[KQW_HEIGHT] = desc->wHeight;
    fields[KQW_BIT_COUNT] = desc->wBitCount;
    fields[KQW_ROW_BYTES] = desc->wRowBytes;
    fields[KQW_X_RES] = desc->wXRes;
    fields[KQW_Y_RES] = desc->wYRes;
    fields[KQW_PAGE] = desc->wPage;
    TakeBlock(desc, fields);
}

/* KqReadImageA of `page` in `mode` (MODE_BILEVEL or MODE_DIB) into a fresh holder and
 * descriptor, which are released before this returns: 0 with KQW_PAGE_FIELDS values in
 * `fields`, or the result code. The pixel block named there is the caller's, to be released
 * with KqwReleaseBlock. */
EMSCRIPTEN_KEEPALIVE int KqwRead(const char* path, int page, int mode, uint32_t* fields) {
    HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    ImageHolder* names = holder != NULL ? (ImageHolder*)GlobalLock(holder) : NULL;
    if (descriptor == NULL || names == NULL) {
        if (descriptor != NULL) GlobalFree(descriptor);
        if (holder != NULL) GlobalFree(holder);
        return RC_NO_MEMORY;
    }
    names->hDesc = descriptor;
    GlobalUnlock(holder);
    WORD result = 0;
    const BOOL ok = KqReadImageA(path, holder, (WORD)page, NULL, (WORD)mode, &result);
    const ImageDesc* desc = (const ImageDesc*)GlobalLock(descriptor);
    ImageDesc copy = {0};
    if (desc != NULL) {
        copy = *desc;
        GlobalUnlock(descriptor);
    }
    if (ok && desc != NULL) {
        TakeFields(&copy, fields);
    } else {
        /* A failed read leaves no block of its own; the zeroed descriptor names none. */
        if (copy.hBits != NULL) GlobalFree(copy.hBits);
        if (copy.hDib != NULL) GlobalFree(copy.hDib);
    }
    GlobalFree(descriptor);
    GlobalFree(holder);
    if (ok && desc == NULL) return RC_NO_MEMORY;
    return ok ? 0 : result;
}

/* The block's bytes, locked until KqwReleaseBlock; null when it cannot be locked. */
EMSCRIPTEN_KEEPALIVE const void* KqwLockBlock(uint32_t block) {
    return GlobalLock((HGLOBAL)(uintptr_t)block);
}

EMSCRIPTEN_KEEPALIVE void KqwReleaseBlock(uint32_t block) {
    HGLOBAL handle = (HGLOBAL)(uintptr_t)block;
    while (GlobalFlags(handle) & GMEM_LOCKCOUNT) GlobalUnlock(handle);
    GlobalFree(handle);
}
