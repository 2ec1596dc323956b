// SPDX-License-Identifier: MIT
#include "read_dispatch.h"

#include "file_stream.h"
#include "host_blocks.h"
#include "open_stream.h"
#include "page_headers.h"

namespace kq {
namespace {

// For pages after the first, the mode the page's own depth asks for; the caller's mode when
// the probe cannot tell (the reader then meets the same failure and reports it). The probe
// reads the headers the reader needs, from the stream the read then goes on with, so that a
// later page costs one open and one reading of its headers.
bool ProbeForPage(FILE* stream, WORD page, WORD* mode, WORD* result, PageHeaders* headers) {
    return page > 1 && ProbePageDepth(stream, page, mode, result, headers);
}

// A stream that a failed probe left anywhere, back at its start for the reader, which then
// meets the same failure and reports it; one that cannot go back (not a file) is opened again.
template <typename Path>
FILE* Restarted(Path path, FILE* stream) {
    std::clearerr(stream);
    if (SeekTo(stream, 0)) return stream;
    std::fclose(stream);
    return OpenReadStream(path);
}

template <typename Path>
BOOL ReadImageFileFrom(CKqBitmapIO* reader, Path path, HGLOBAL holder, WORD page, WORD mode,
                       WORD* result) {
    LockedHostBlocks host(holder);
    if (!host.IsLocked()) {
        *result = RC_NO_MEMORY;
        return FALSE;
    }
    FILE* stream = OpenReadStream(path);
    if (stream == nullptr) {
        *result = OpenFailureCode();
        return FALSE;
    }
    // Held from the open on: the probe may run out of memory, and the stream goes with it.
    StreamCloser closer(stream);
    PageHeaders probed;
    const bool known = ProbeForPage(stream, page, &mode, result, &probed);
    if (!known && page > 1) {
        closer.Release();
        stream = Restarted(path, stream);
        if (stream == nullptr) {
            *result = OpenFailureCode();
            return FALSE;
        }
        closer.Hold(stream);
    }
    const PageHeaders* headers = known ? &probed : nullptr;
    const bool read = mode == MODE_DIB
                          ? reader->ReadDib(stream, result, host.Descriptor(), page, headers)
                          : reader->ReadBilevel(stream, result, host.Descriptor(), page, headers);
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
