// SPDX-License-Identifier: MIT
// fopen_s and _wfopen_s with the sharing of Windows' secure open: a stream opened for reading
// only lets others read the file but not write it, and a stream opened for writing lets nobody
// else in. POSIX has no mandatory share modes, so the rule is kept with open-file-description
// locks, taken without waiting: it binds every process that opens files through this layer.
//
// Directories are refused, as Windows refuses them, although POSIX would open one for reading.
// Wide paths and modes are UTF-16 and are converted to UTF-8, the file system's encoding here;
// a string that is not valid UTF-16 (an unpaired surrogate) does not open.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "kqwin32.h"
#include "utf16.h"

namespace {

bool OpensForWriting(const char* mode) {
    return std::strpbrk(mode, "wa+") != nullptr;
}

// Applies the share rule to a just-opened stream; returns 0 or EACCES when another stream holds
// the file in a conflicting way. A file system without locks cannot keep the rule, and its files
// open without it rather than not at all.
int TakeShareLock(FILE* stream, bool writing) {
    struct flock lock {};
    lock.l_type = writing ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(fileno(stream), F_OFD_SETLK, &lock) == 0) return 0;
    return (errno == EAGAIN || errno == EACCES) ? EACCES : 0;
}

}  // namespace

extern "C" errno_t fopen_s(FILE** stream, const char* path, const char* mode) {
    if (stream == nullptr) return EINVAL;
    *stream = nullptr;
    if (path == nullptr || mode == nullptr) return EINVAL;
    FILE* opened = std::fopen(path, mode);
    if (opened == nullptr) return errno;
    struct stat status {};
    if (fstat(fileno(opened), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(opened);
        return EACCES;
    }
    int refusal = TakeShareLock(opened, OpensForWriting(mode));
    if (refusal != 0) {
        std::fclose(opened);
        return refusal;
    }
    *stream = opened;
    return 0;
}

extern "C" errno_t _wfopen_s(FILE** stream, const WCHAR* path, const WCHAR* mode) {
    if (stream == nullptr) return EINVAL;
    *stream = nullptr;
    if (path == nullptr || mode == nullptr) return EINVAL;
    // No exception leaves this layer: its callers are C hosts.
    try {
        std::string narrowPath;
        std::string narrowMode;
        if (!kqw::Utf16ToUtf8(path, &narrowPath) || !kqw::Utf16ToUtf8(mode, &narrowMode)) {
            return EILSEQ;
        }
        return fopen_s(stream, narrowPath.c_str(), narrowMode.c_str());
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}
