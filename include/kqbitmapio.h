// SPDX-License-Identifier: MIT
/*
 * kqbitmapio: loads page images (plain BMP files and page containers) into global memory blocks
 * that the host owns.
 *
 * Every call opens the file, works, closes it and returns TRUE or FALSE; on failure a result code
 * (RC_...) is stored through the caller's pointer, which a successful call leaves untouched.
 *
 * Records cross the interface with fixed offsets: those of the 32-bit Windows DLL, which are the
 * interface. Where handles are 64 bits wide (64-bit builds), each handle field and the holder's
 * first word widen to 8 bytes in place and the fields after them move up, with no padding; the
 * asserts below fix both layouts.
 */
#ifndef KQBITMAPIO_H
#define KQBITMAPIO_H

#if defined(_WIN32)
#include <windows.h>
#else
#include "kqwin32.h"
#endif

#include <stddef.h>

#include "kqbitmapio_version.h"

#if defined(_WIN32)
#if defined(KQBITMAPIO_BUILDING)
#define KQBITMAPIO_API
#else
#define KQBITMAPIO_API __declspec(dllimport)
#endif
#else
#define KQBITMAPIO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KQBITMAPIO_STATIC_ASSERT(condition, message) static_assert(condition, message)
extern "C" {
#else
#define KQBITMAPIO_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Result codes, stored through the caller's result pointer when a call fails. */
enum {
    RC_NO_MEMORY = 101,   /* a pixel block could not be allocated or locked */
    RC_OPEN_FAILED = 104, /* the file could not be opened */
    RC_READ_FAILED = 105, /* the file is too short, or the page cannot be reached */
    RC_BAD_FORMAT = 201,  /* neither a BMP file nor a page container, or a depth not read */
    RC_UNSUPPORTED = 202  /* the bilevel reader was given a page that is not 1-bit */
};

/* Read modes. Every value other than MODE_DIB selects the bilevel form. */
enum { MODE_BILEVEL = 0, MODE_DIB = 1 };

/* Descriptor forms (ImageDesc.wForm). */
enum { FORM_BILEVEL = 1, FORM_DIB = 3 };

/* Progress message sent to the window given to ReadImage / ReadImageW:
   wParam is always READPROGRESS_WPARAM, lParam the percentage from 0 to 100. */
#define WM_READPROGRESS 0x0500u
#define READPROGRESS_WPARAM 11u

/* Progress callback of KqReadImageA / KqReadImageW: the percentage from 0 to 100. */
typedef void(WINAPI* ReadProgressProc)(LONG percent);

/* What GetImageInf reports of a file's first page. */
typedef struct ImageInf {
    WORD wWidth;     /* low 16 bits of biWidth */
    WORD wHeight;    /* low 16 bits of biHeight, no sign handling */
    WORD wPageCount; /* 1 for a plain BMP file */
    WORD wXRes;      /* dots per inch */
    WORD wYRes;
    WORD wBitCount;
} ImageInf;

/* The host's holder block: names the descriptor. */
typedef struct ImageHolder {
    HANDLE hHostOwn; /* the host's own; never read or written by the library */
    HGLOBAL hDesc;   /* the ImageDesc block */
} ImageHolder;

/* The host's descriptor block: what a read produced, and the pixel blocks. */
typedef struct ImageDesc {
    HGLOBAL hBits;    /* bilevel rows (FORM_BILEVEL) */
    WORD wRowBytes;   /* bytes per bilevel row: ((wWidth + 15) / 16) * 2 */
    WORD wWidth;      /* pixels */
    WORD wHeight;     /* rows */
    WORD wReserved;   /* never read or written by the library */
    DWORD dwBitsSize; /* in: usable bytes of hBits (0: no block); out: wRowBytes * wHeight */
    WORD wPage;       /* the page read; 1 for a plain BMP file */
    WORD wPageCount;  /* set to 1 for a plain BMP file; left alone for a page container */
    WORD wXRes;       /* dots per inch */
    WORD wYRes;
    WORD wBitCount; /* 1, 4, 8 or 24 */
    WORD wForm;     /* FORM_BILEVEL or FORM_DIB */
    HGLOBAL hDib;   /* packed DIB (FORM_DIB) */
} ImageDesc;

KQBITMAPIO_STATIC_ASSERT(sizeof(ImageInf) == 12, "ImageInf is 12 bytes");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageInf, wWidth) == 0, "ImageInf.wWidth");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageInf, wHeight) == 2, "ImageInf.wHeight");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageInf, wPageCount) == 4, "ImageInf.wPageCount");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageInf, wXRes) == 6, "ImageInf.wXRes");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageInf, wYRes) == 8, "ImageInf.wYRes");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageInf, wBitCount) == 10, "ImageInf.wBitCount");

/* H is the handle width (4 on the 32-bit DLL); the 16-bit fields follow hBits. */
#define KQBITMAPIO_H_ (sizeof(HGLOBAL))
KQBITMAPIO_STATIC_ASSERT(sizeof(HGLOBAL) == 4 || sizeof(HGLOBAL) == 8, "handle width");
KQBITMAPIO_STATIC_ASSERT(sizeof(ImageHolder) == 2 * KQBITMAPIO_H_, "ImageHolder size");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageHolder, hDesc) == KQBITMAPIO_H_, "ImageHolder.hDesc");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, hBits) == 0, "ImageDesc.hBits");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wRowBytes) == KQBITMAPIO_H_ + 0x00, "wRowBytes");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wWidth) == KQBITMAPIO_H_ + 0x02, "wWidth");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wHeight) == KQBITMAPIO_H_ + 0x04, "wHeight");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wReserved) == KQBITMAPIO_H_ + 0x06, "wReserved");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, dwBitsSize) == KQBITMAPIO_H_ + 0x08, "dwBitsSize");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wPage) == KQBITMAPIO_H_ + 0x0c, "wPage");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wPageCount) == KQBITMAPIO_H_ + 0x0e, "wPageCount");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wXRes) == KQBITMAPIO_H_ + 0x10, "wXRes");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wYRes) == KQBITMAPIO_H_ + 0x12, "wYRes");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wBitCount) == KQBITMAPIO_H_ + 0x14, "wBitCount");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, wForm) == KQBITMAPIO_H_ + 0x16, "wForm");
KQBITMAPIO_STATIC_ASSERT(offsetof(ImageDesc, hDib) == KQBITMAPIO_H_ + 0x18, "ImageDesc.hDib");
KQBITMAPIO_STATIC_ASSERT(sizeof(ImageDesc) == 2 * KQBITMAPIO_H_ + 0x18, "ImageDesc size");
#if defined(_WIN32) && !defined(_WIN64)
/* The 32-bit DLL: the offsets of the interface, spelled out. */
KQBITMAPIO_STATIC_ASSERT(sizeof(ImageHolder) == 8 && offsetof(ImageHolder, hDesc) == 4, "holder");
KQBITMAPIO_STATIC_ASSERT(sizeof(ImageDesc) == 0x20 && offsetof(ImageDesc, dwBitsSize) == 0x0c &&
                             offsetof(ImageDesc, wForm) == 0x1a &&
                             offsetof(ImageDesc, hDib) == 0x1c,
                         "descriptor");
#endif
/* Every 64-bit build (the 64-bit DLL, and Linux): the widened offsets, spelled out. */
KQBITMAPIO_STATIC_ASSERT(sizeof(HGLOBAL) != 8 ||
                             (sizeof(ImageHolder) == 16 && offsetof(ImageHolder, hDesc) == 8),
                         "64-bit holder");
KQBITMAPIO_STATIC_ASSERT(sizeof(HGLOBAL) != 8 ||
                             (sizeof(ImageDesc) == 0x28 && offsetof(ImageDesc, wRowBytes) == 0x08 &&
                              offsetof(ImageDesc, dwBitsSize) == 0x10 &&
                              offsetof(ImageDesc, wPage) == 0x14 &&
                              offsetof(ImageDesc, wForm) == 0x1e &&
                              offsetof(ImageDesc, hDib) == 0x20),
                         "64-bit descriptor");
#undef KQBITMAPIO_H_

/* Information on the first page: ordinals 1 (ANSI path) and 2 (UTF-16 path). */
KQBITMAPIO_API BOOL WINAPI GetImageInf(LPCSTR path, ImageInf* information, WORD* result);
KQBITMAPIO_API BOOL WINAPI GetImageInfW(LPCWSTR path, ImageInf* information, WORD* result);

/* Reads one page into the descriptor named by the holder: ordinals 3 to 6. Progress goes to a
   window as WM_READPROGRESS (ReadImage, ReadImageW) or to a callback (KqReadImageA,
   KqReadImageW); a null window or callback means no progress. */
KQBITMAPIO_API BOOL WINAPI ReadImage(LPCSTR path, HGLOBAL holder, WORD page, HWND window, WORD mode,
                                     WORD* result);
KQBITMAPIO_API BOOL WINAPI ReadImageW(LPCWSTR path, HGLOBAL holder, WORD page, HWND window,
                                      WORD mode, WORD* result);
KQBITMAPIO_API BOOL WINAPI KqReadImageA(LPCSTR path, HGLOBAL holder, WORD page,
                                        ReadProgressProc callback, WORD mode, WORD* result);
KQBITMAPIO_API BOOL WINAPI KqReadImageW(LPCWSTR path, HGLOBAL holder, WORD page,
                                        ReadProgressProc callback, WORD mode, WORD* result);

#ifdef __cplusplus
}
#endif

#endif /* KQBITMAPIO_H */
