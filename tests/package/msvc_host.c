// SPDX-License-Identifier: MIT
/* A host as Visual C++ builds it, linked by an MSVC-compatible linker against kqbitmapio.lib
   alone, with no C run-time: compiled for the *-pc-windows-msvc targets, every stdcall name
   carries Microsoft's decoration (_GetImageInf@12 on x86), which the import library has to map to
   the DLL's plain exports. The library's own header is compiled here, with its layout asserts,
   over the few Windows types of msvc/windows.h.

   The process exits with the page count of pages.kq in the working folder, as both information
   exports report it, or with 200 + the result code when a call fails, 250 when they disagree. */
#include "kqbitmapio.h"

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
