// SPDX-License-Identifier: MIT
#include "open_stream.h"

#include <cerrno>

#if defined(_WIN32)
#include <share.h>
#endif

namespace kq {
namespace {

// The readers take pixel data in spans of several chunks, which go past the stream's buffer;
// the buffer serves only the headers and the container walk, so a small one is enough and a
// read holds little beyond its blocks.
constexpr size_t kStreamBuffer = 4 * 1024;

// A stream that did not open leaves its reason in errno too, where OpenFailureCode looks
// (fopen_s gives it only as its result).
FILE* Buffered(FILE* stream, int reason, int* error) {
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
        return stream;
    }
    errno = reason;
    if (error != nullptr) *error = reason;
    return stream;
}

}  // namespace

// On Windows the share mode is asked for explicitly: fopen_s promises deny-write for read-only
// streams, but not every C run-time (wine's among them) enforces it; _fsopen with _SH_DENYWR
// does everywhere. Elsewhere fopen_s of kqwin32 keeps the same rule.
#if defined(_WIN32)
FILE* OpenReadStream(LPCSTR path, int* error) {
    FILE* stream = _fsopen(path, "rb", _SH_DENYWR);
    return Buffered(stream, errno, error);
}
FILE* OpenReadStream(LPCWSTR path, int* error) {
    FILE* stream = _wfsopen(path, L"rb", _SH_DENYWR);
    return Buffered(stream, errno, error);
}
#else
FILE* OpenReadStream(LPCSTR path, int* error) {
    FILE* stream = nullptr;
    const errno_t reason = fopen_s(&stream, path, "rb");
    return Buffered(stream, reason, error);
}
FILE* OpenReadStream(LPCWSTR path, int* error) {
    FILE* stream = nullptr;
    const errno_t reason = _wfopen_s(&stream, path, u"rb");
    return Buffered(stream, reason, error);
}
#endif

WORD OpenFailureCode() {
    return errno == ENOMEM ? RC_NO_MEMORY : RC_OPEN_FAILED;
}

}  // namespace kq
