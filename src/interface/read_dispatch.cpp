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
// reads the stream that the read then takes from its start, so that a page costs one open; a
// stream that cannot go back to its start (not a file) is opened again for the read. Null
// when the file does not open.
template <typename Path>
FILE* StreamAfterProbe(Path path, FILE* stream, WORD page, WORD* mode, WORD* result) {
    if (page <= 1) return stream;
    ProbePageDepth(stream, page, mode, result);
    std::clearerr(stream);
    if (SeekTo(stream, 0)) return stream;
    std::fclose(stream);
    return OpenReadStream(path);
}

template <typename Path>
BOOL ReadImageFileFrom(CKqBitmapIO* reader, Path path, HGLOBAL holder, WORD page, WORD mode,
                       WORD* result) {
    LockedHostBlocks host(holder);
    FILE* opened = OpenReadStream(path);
    FILE* stream =
        opened != nullptr ? StreamAfterProbe(path, opened, page, &mode, result) : nullptr;
    if (stream == nullptr) {
        *result = RC_OPEN_FAILED;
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
