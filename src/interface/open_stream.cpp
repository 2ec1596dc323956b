#include "open_stream.h"

#if defined(_WIN32)
#include <share.h>
#endif

namespace kq {

// On Windows the share mode is asked for explicitly: fopen_s promises deny-write for read-only
// streams, but not every C run-time (wine's among them) enforces it; _fsopen with _SH_DENYWR
// does everywhere. Elsewhere fopen_s of kqwin32 keeps the same rule.
#if defined(_WIN32)
FILE* OpenReadStream(LPCSTR path) {
    return _fsopen(path, "rb", _SH_DENYWR);
}
FILE* OpenReadStream(LPCWSTR path) {
    return _wfsopen(path, L"rb", _SH_DENYWR);
}
#else
FILE* OpenReadStream(LPCSTR path) {
    FILE* stream = nullptr;
    fopen_s(&stream, path, "rb");
    return stream;
}
FILE* OpenReadStream(LPCWSTR path) {
    FILE* stream = nullptr;
    _wfopen_s(&stream, path, u"rb");
    return stream;
}
#endif

}  // namespace kq
