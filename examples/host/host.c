// SPDX-License-Identifier: MIT
/* A host of kqbitmapio, built against the installed package: the information query on a
   file, then every page read into the host's own descriptor, progress to a callback. The
   findings library beside it tells the mode to read each page with and, for a packed DIB,
   which of its rows are the page (a top-down page's block holds more rows than the page). */
#include <stdio.h>
#include <stdlib.h>

#include "kqbitmapio.h"
#include "kqfindings.h"

// Prints a summary of one image file, then a line for each page. main asks for the page count
// first, and ReadEveryPage takes it as its loop bound. One holder and one descriptor serve all the
// reads, so the pixel blocks are freed once, after the loop. The exit status is 2 for wrong usage,
// 1 when the query or a page fails, otherwise 0.
static void WINAPI OnProgress(LONG percent) {
    if (percent == 100) printf(" 100%%");
}

/* Whether the file is a page container, as the findings tell its kind. */
static int IsContainer(const char* path) {
    int error = 0, kind = KQF_NEITHER;
    KqfSurvey* survey = KqfSurveyPageA(path, 1, &error);
    if (survey != NULL) {
        kind = KqfFileKind(survey);
        KqfFreeSurvey(survey);
    }
    return kind == KQF_CONTAINER || kind == KQF_CONTAINER_MARK1;
}

/* The rows of the page a read handed over: a packed DIB's as the findings' view of it says. */
static unsigned PageRows(const ImageDesc* d, int inContainer) {
    KqfDibRows rows;
    const BYTE* dib;
    unsigned count = d->wHeight;
    if (d->wForm != FORM_DIB || (dib = (const BYTE*)GlobalLock(d->hDib)) == NULL) return count;
    if (KqfViewDib(dib, GlobalSize(d->hDib), d->wHeight, inContainer, &rows) == KQF_VIEW_OK) {
        count = rows.rows;
    }
    GlobalUnlock(d->hDib);
    return count;
}

static int ReadEveryPage(const char* path, const ImageInf* info) {
    const int inContainer = IsContainer(path);
    HGLOBAL desc = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    WORD page, result = 0;
    int status = 0;
    ((ImageHolder*)GlobalLock(holder))->hDesc = desc;
    GlobalUnlock(holder);
    for (page = 1; page <= info->wPageCount; ++page) {
        ImageDesc* d;
        printf("page %u:", page);
        if (!KqReadImageA(path, holder, page, OnProgress, KqfAutoReadMode(page, 1, info->wBitCount),
                          &result)) {
            printf(" not read, result %u\n", result);
            status = 1;
            continue;
        }
        d = (ImageDesc*)GlobalLock(desc);
        printf(" %s %u x %u, %u bit\n", d->wForm == FORM_DIB ? "DIB" : "bilevel", d->wWidth,
               PageRows(d, inContainer), d->wBitCount);
        GlobalUnlock(desc);
    }
    {
        ImageDesc* d = (ImageDesc*)GlobalLock(desc);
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
    printf("%s: %u pages, page 1 %u x %u, %u bit, %u dpi\n", argv[1], info.wPageCount, info.wWidth,
           info.wHeight, info.wBitCount, info.wXRes);
    return ReadEveryPage(argv[1], &info);
}
