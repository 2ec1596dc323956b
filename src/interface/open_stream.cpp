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

FILE* Buffered(FILE* stream) {
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IOFBF, kStreamBuffer);
    return stream;
}

}  // namespace

// On Windows the share mode is asked for explicitly: fopen_s promises deny-write for read-only
// streams, but not every C run-time (wine's among them) enforces it; _fsopen with _SH_DENYWR
// does everywhere. Elsewhere fopen_s of kqwin32 keeps the same rule.
#if defined(_WIN32)
FILE* OpenReadStream(LPCSTR path) {
    return Buffered(_fsopen(path, "rb", _SH_DENYWR));
}
FILE* OpenReadStream(LPCWSTR path) {
    return Buffered(_wfsopen(path, L"rb", _SH_DENYWR));
}
#else
// fopen_s gives its reason as its result; errno is where OpenFailureCode looks.
FILE* OpenReadStream(LPCSTR path) {
    FILE* stream = nullptr;
    const errno_t error = fopen_s(&stream, path, "rb");
    if (stream == nullptr) errno = error;
    return Buffered(stream);
}
FILE* OpenReadStream(LPCWSTR path) {
    FILE* stream = nullptr;
    const errno_t error = _wfopen_s(&stream, path, u"rb");
    if (stream == nullptr) errno = error;
    return Buffered(stream);
}
#endif

WORD OpenFailureCode() {
    return errno == ENOMEM ? RC_NO_MEMORY : RC_OPEN_FAILED;
}

}  // namespace kq
