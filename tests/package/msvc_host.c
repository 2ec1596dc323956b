/* A host as Visual C++ builds it, linked by an MSVC-compatible linker against kqbitmapio.lib
   alone, with no C run-time: compiled for the *-pc-windows-msvc targets, every stdcall name
   carries Microsoft's decoration (_GetImageInf@12 on x86), which the import library has to map to
   the DLL's plain exports. mingw's windows.h is not written for that compiler, so the few types
   are declared here as windows.h declares them.

   The process exits with the page count of pages.kq in the working folder, as both information
   exports report it, or with 200 + the result code when a call fails, 250 when they disagree. */
#include <stddef.h> /* wchar_t: the compiler's own header, no run-time library */

typedef int BOOL;
typedef long LONG;
typedef unsigned short WORD;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HWND;
typedef struct ImageInf {
    WORD wWidth, wHeight, wPageCount, wXRes, wYRes, wBitCount;
} ImageInf;
typedef void(__stdcall* ReadProgressProc)(LONG percent);

#define KQ_IMPORT __declspec(dllimport)
KQ_IMPORT BOOL __stdcall GetImageInf(const char* path, ImageInf* information, WORD* result);
KQ_IMPORT BOOL __stdcall GetImageInfW(const wchar_t* path, ImageInf* information, WORD* result);
KQ_IMPORT BOOL __stdcall ReadImage(const char* path, HGLOBAL holder, WORD page, HWND window,
                                   WORD mode, WORD* result);
KQ_IMPORT BOOL __stdcall ReadImageW(const wchar_t* path, HGLOBAL holder, WORD page, HWND window,
                                    WORD mode, WORD* result);
KQ_IMPORT BOOL __stdcall KqReadImageA(const char* path, HGLOBAL holder, WORD page,
                                      ReadProgressProc callback, WORD mode, WORD* result);
KQ_IMPORT BOOL __stdcall KqReadImageW(const wchar_t* path, HGLOBAL holder, WORD page,
                                      ReadProgressProc callback, WORD mode, WORD* result);

/* Every export is referenced, so the loader has to resolve all six through the import table. */
void* volatile kExports[6];

int entry(void) {
    ImageInf narrow, wide;
    WORD result = 0;
    kExports[0] = (void*)GetImageInf;
    kExports[1] = (void*)GetImageInfW;
    kExports[2] = (void*)ReadImage;
    kExports[3] = (void*)ReadImageW;
    kExports[4] = (void*)KqReadImageA;
    kExports[5] = (void*)KqReadImageW;
    if (!GetImageInf("pages.kq", &narrow, &result)) return 200 + result;
    if (!GetImageInfW(L"pages.kq", &wide, &result)) return 200 + result;
    if (narrow.wPageCount != wide.wPageCount || narrow.wWidth != wide.wWidth) return 250;
    return narrow.wPageCount;
}
