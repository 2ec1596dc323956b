// SPDX-License-Identifier: MIT
/*
 * kqwin32: the small part of the Win32 API that kqbitmapio and its hosts use, for systems that
 * are not Windows. On Windows <windows.h> is used instead and this header is never included.
 *
 * Names, values and behaviour follow what the library and its hosts expect of Windows:
 *  - movable global memory blocks whose handle is not their address, with nested locks;
 *  - a message queue per thread, window classes and windows with their own procedures;
 *  - fopen_s / _wfopen_s, whose read-only streams let others read but not write the file.
 *
 * WCHAR is a 16-bit code unit on every system: wide paths are UTF-16, as on Windows, so a host's
 * path strings are the same bytes everywhere (Linux's wchar_t is 32 bits wide and would not be).
 * WINAPI and CALLBACK expand to nothing: only 32-bit x86 has a separate stdcall convention.
 */
#ifndef KQWIN32_H
#define KQWIN32_H

#if defined(_WIN32)
#error "kqwin32.h replaces <windows.h> only where Windows is not"
#endif

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KQWIN32_API __attribute__((visibility("default")))

#define WINAPI
#define CALLBACK
#define APIENTRY

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef WORD ATOM;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int errno_t;
#ifdef __cplusplus
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef const char* LPCSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
typedef struct HBRUSH__* HBRUSH;
typedef HICON HCURSOR;

/* ---- errors ---- */
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_NOT_LOCKED 158L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_INVALID_THREAD_ID 1444L

KQWIN32_API DWORD WINAPI GetLastError(void);
KQWIN32_API void WINAPI SetLastError(DWORD error);
KQWIN32_API DWORD WINAPI GetCurrentThreadId(void);

/* ---- global memory ---- */
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_DISCARDED 0x4000u
#define GMEM_INVALID_HANDLE 0x8000u

KQWIN32_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
KQWIN32_API LPVOID WINAPI GlobalLock(HGLOBAL block);
KQWIN32_API BOOL WINAPI GlobalUnlock(HGLOBAL block);
KQWIN32_API HGLOBAL WINAPI GlobalFree(HGLOBAL block);
KQWIN32_API SIZE_T WINAPI GlobalSize(HGLOBAL block);
KQWIN32_API UINT WINAPI GlobalFlags(HGLOBAL block);

/* ---- messages and windows ---- */
#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_QUIT 0x0012u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define HWND_MESSAGE ((HWND)(intptr_t)-3)
#define CW_USEDEFAULT ((int)0x80000000)

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

KQWIN32_API ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass);
KQWIN32_API BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
KQWIN32_API HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                        DWORD style, int x, int y, int width, int height,
                                        HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
KQWIN32_API BOOL WINAPI DestroyWindow(HWND window);
KQWIN32_API BOOL WINAPI IsWindow(HWND window);
KQWIN32_API LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

KQWIN32_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
KQWIN32_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam,
                                           LPARAM lParam);
KQWIN32_API void WINAPI PostQuitMessage(int exitCode);
KQWIN32_API BOOL WINAPI PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax,
                                     UINT removeFlags);
KQWIN32_API BOOL WINAPI TranslateMessage(const MSG* message);
KQWIN32_API LRESULT WINAPI DispatchMessageA(const MSG* message);
KQWIN32_API LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* ---- files ---- */
KQWIN32_API errno_t fopen_s(FILE** stream, const char* path, const char* mode);
KQWIN32_API errno_t _wfopen_s(FILE** stream, const WCHAR* path, const WCHAR* mode);

#ifdef __cplusplus
}
#endif

#endif /* KQWIN32_H */
