// SPDX-License-Identifier: MIT
#include "read_dispatch.h"

#include "file_stream.h"
#include "host_blocks.h"
#include "open_stream.h"
#include "page_headers.h"

namespace kq {
namespace {

// For pages after the first, the mode the page's own depth asks for; the caller's mode when
// the probe cannot tell (the reader then meets the same failure and reports it). False only
// when the file does not open.
template <typename Path>
bool ModeForPage(Path path, WORD page, WORD* mode, WORD* result) {
    if (page <= 1) return true;
    FILE* probe = OpenReadStream(path);
    if (probe == nullptr) return false;
    StreamCloser closer(probe);
    ProbePageDepth(probe, page, mode, result);
    return true;
}

template <typename Path>
BOOL ReadImageFileFrom(CKqBitmapIO* reader, Path path, HGLOBAL holder, WORD page, WORD mode,
                       WORD* result) {
    LockedHostBlocks host(holder);
    if (!host.IsLocked()) {
        *result = RC_NO_MEMORY;
        return FALSE;
    }
    if (!ModeForPage(path, page, &mode, result)) {
        *result = OpenFailureCode();
        return FALSE;
    }
    FILE* stream = OpenReadStream(path);
    if (stream == nullptr) {
        *result = OpenFailureCode();
        return FALSE;
    }
    StreamCloser closer(stream);
    const bool read = mode == MODE_DIB
                          ? reader->ReadDib(stream, result, host.Descriptor(), page)
                          : reader->ReadBilevel(stream, result, host.Descriptor(), page);
    return read ? TRUE : FALSE;
}

}  // namespace

BOOL ReadImageFile(CKqBitmapIO* reader, LPCSTR path, HGLOBAL holder, WORD page, WORD mode,
                   WORD* result) {
    return ReadImageFileFrom(reader, path, holder, page, mode, result);
}

BOOL ReadImageFile(CKqBitmapIO* reader, LPCWSTR path, HGLOBAL holder, WORD page, WORD mode,
                   WORD* result) {
    return ReadImageFileFrom(reader, path, holder, page, mode, result);
}

}  // namespace kq
