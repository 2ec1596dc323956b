// SPDX-License-Identifier: MIT
// ReadImageFile: one page of a file into the host's descriptor. The first page is read as the
// caller's mode asks (MODE_DIB: the colour reader; anything else: the bilevel reader); a later
// page as its own depth asks, found by a probe on a stream of its own. Each reader gets a
// stream just opened, and every stream is closed before the call returns.
#ifndef KQBITMAPIO_INTERFACE_READ_DISPATCH_H
#define KQBITMAPIO_INTERFACE_READ_DISPATCH_H

#include "kq_bitmap_io.h"
#include "kqbitmapio.h"

namespace kq {

BOOL ReadImageFile(CKqBitmapIO* reader, LPCSTR path, HGLOBAL holder, WORD page, WORD mode,
                   WORD* result);
BOOL ReadImageFile(CKqBitmapIO* reader, LPCWSTR path, HGLOBAL holder, WORD page, WORD mode,
                   WORD* result);

}  // namespace kq

#endif  // KQBITMAPIO_INTERFACE_READ_DISPATCH_H
