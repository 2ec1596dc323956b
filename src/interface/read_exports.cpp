// SPDX-License-Identifier: MIT
// The four read exports: progress by window message or by callback, path in ANSI or UTF-16.
// Each builds its progress object and reader object on its own stack and hands the read to
// ReadImageFile; nothing outlives the call but what the page index learns of where a
// container's pages are.
#include "image_io_progress.h"
#include "kq_bitmap_io.h"
#include "kqbitmapio.h"
#include "no_exception.h"
#include "read_dispatch.h"

namespace {

template <typename Progress, typename Path, typename Target>
BOOL ReadWithProgress(Path path, HGLOBAL holder, WORD page, Target target, WORD mode,
                      WORD* result) {
    return kq::WithoutExceptions(result, [&] {
        Progress progress(target);
        kq::CKqBitmapIO reader(&progress);
        return kq::ReadImageFile(&reader, path, holder, page, mode, result);
    });
}

}  // namespace

extern "C" {

KQBITMAPIO_API BOOL WINAPI ReadImage(LPCSTR path, HGLOBAL holder, WORD page, HWND window, WORD mode,
                                     WORD* result) {
    return ReadWithProgress<kq::CLocalReadProgressMessage>(path, holder, page, window, mode,
                                                           result);
}

KQBITMAPIO_API BOOL WINAPI ReadImageW(LPCWSTR path, HGLOBAL holder, WORD page, HWND window,
                                      WORD mode, WORD* result) {
    return ReadWithProgress<kq::CLocalReadProgressMessage>(path, holder, page, window, mode,
                                                           result);
}

KQBITMAPIO_API BOOL WINAPI KqReadImageA(LPCSTR path, HGLOBAL holder, WORD page,
                                        ReadProgressProc callback, WORD mode, WORD* result) {
    return ReadWithProgress<kq::CLocalProgressCallback>(path, holder, page, callback, mode, result);
}

KQBITMAPIO_API BOOL WINAPI KqReadImageW(LPCWSTR path, HGLOBAL holder, WORD page,
                                        ReadProgressProc callback, WORD mode, WORD* result) {
    return ReadWithProgress<kq::CLocalProgressCallback>(path, holder, page, callback, mode, result);
}

}  // extern "C"
