// SPDX-License-Identifier: MIT
/* A host of kqbitmapio, built against the installed package: the information query on a
   file, then every page read into the host's own descriptor, progress to a callback. */
#include <stdio.h>
#include <stdlib.h>

#include "kqbitmapio.h"

// Prints a summary of one image file, then a line for each page. main asks for the page count
// first, and ReadEveryPage takes it as its loop bound. One holder and one descriptor serve all the
// reads, so the pixel blocks are freed once, after the loop. The exit status is 2 for wrong usage,
// 1 when the query or a page fails, otherwise 0.
static void WINAPI OnProgress(LONG percent) {
    if (percent == 100) printf(" 100%%");
}

static int ReadEveryPage(const char* path, WORD pages) {
    // GHND zero-fills the block, so the cleanup finds nothing to free if no read stored a handle.
    HGLOBAL desc = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    WORD page, result = 0;
    int status = 0;
    ((ImageHolder*)GlobalLock(holder))->hDesc = desc;
    GlobalUnlock(holder);
    for (page = 1; page <= pages; ++page) {
        ImageDesc* d;
        printf("page %u:", page);
        if (!KqReadImageA(path, holder, page, OnProgress, MODE_BILEVEL, &result)) {
            printf(" not read, result %u\n", result);
            status = 1;
            continue;
        }
        d = (ImageDesc*)GlobalLock(desc);
        printf(" %s %u x %u, %u bit\n", d->wForm == FORM_DIB ? "DIB" : "bilevel", d->wWidth,
               d->wHeight, d->wBitCount);
        GlobalUnlock(desc);
    }
    {
        ImageDesc* d = (ImageDesc*)GlobalLock(desc);
        // hBits counts as a block only while dwBitsSize is non-zero. Both pixel blocks go before
        // desc, which holds their handles.
        if (d->dwBitsSize != 0) GlobalFree(d->hBits);
        if (d->hDib != NULL) GlobalFree(d->hDib);
        GlobalUnlock(desc);
    }
    GlobalFree(desc);
    GlobalFree(holder);
    return status;
}

int main(int argc, char** argv) {
    ImageInf info;
    WORD result = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: host FILE\n");
        return 2;
    }
    printf("kqbitmapio %s\n", KQBITMAPIO_VERSION_STRING);
    if (!GetImageInf(argv[1], &info, &result)) {
        printf("%s: refused, result %u\n", argv[1], result);
        return 1;
    }
    printf("%s: %u pages, page 1 %u x %u, %u bit, %u dpi\n", argv[1], info.wPageCount,
           info.wWidth, info.wHeight, info.wBitCount, info.wXRes);
    return ReadEveryPage(argv[1], info.wPageCount);
}
