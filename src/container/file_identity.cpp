// SPDX-License-Identifier: MIT
#include "file_identity.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace kq {
namespace {

// Seconds are held to 1834..2106 before they are scaled, so that neither the scaling nor the
// racy rule's differences can overflow. A time beyond them is ahead of any clock, and racy.
constexpr int64_t kSecondsHeld = int64_t{1} << 32;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

int64_t HeldNanoseconds(int64_t seconds, int64_t nanoseconds) {
    if (seconds > kSecondsHeld) return kSecondsHeld * kNanosecondsPerSecond;
    if (seconds < -kSecondsHeld) return -kSecondsHeld * kNanosecondsPerSecond;
    return seconds * kNanosecondsPerSecond + nanoseconds;
}

}  // namespace

#if defined(_WIN32)
namespace {

// FILETIME counts 100-nanosecond ticks from 1601.
constexpr int64_t kTicksFrom1601To1970 = 116444736000000000;

int64_t NanosecondsOf(const FILETIME& time) {
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond) -
                            kTicksFrom1601To1970 / static_cast<int64_t>(kTicksPerSecond);
    return HeldNanoseconds(seconds, static_cast<int64_t>(ticks % kTicksPerSecond) * 100);
}

}  // namespace

bool FileStateOf(FILE* stream, FileState* state) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle(handle, &about)) return false;
    if ((about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    state->volume = about.dwVolumeSerialNumber;
    state->file = (uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow;
    state->size = static_cast<int64_t>((uint64_t{about.nFileSizeHigh} << 32) | about.nFileSizeLow);
    state->modified = NanosecondsOf(about.ftLastWriteTime);
    // A copy over the file can keep its index, size and last-write time (copies keep the
    // source's): only the change time tells. A file system that keeps none is not indexed.
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        basic.ChangeTime.QuadPart == 0) {
        return false;
    }
    FILETIME changed;
    changed.dwLowDateTime = static_cast<DWORD>(basic.ChangeTime.QuadPart & 0xFFFFFFFF);
    changed.dwHighDateTime =
        static_cast<DWORD>(static_cast<uint64_t>(basic.ChangeTime.QuadPart) >> 32);
    state->changed = NanosecondsOf(changed);
    return true;
}

int64_t NowForFileTimes() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return NanosecondsOf(now);
}
#else
namespace {

int64_t NanosecondsOf(const timespec& time) {
    return HeldNanoseconds(static_cast<int64_t>(time.tv_sec), static_cast<int64_t>(time.tv_nsec));
}

}  // namespace

bool FileStateOf(FILE* stream, FileState* state) {
    const int descriptor = fileno(stream);
    struct stat about;
    if (descriptor < 0 || fstat(descriptor, &about) != 0 || !S_ISREG(about.st_mode)) return false;
    state->volume = static_cast<uint64_t>(about.st_dev);
    state->file = static_cast<uint64_t>(about.st_ino);
    state->size = static_cast<int64_t>(about.st_size);
    state->modified = NanosecondsOf(about.st_mtim);
    state->changed = NanosecondsOf(about.st_ctim);
    return true;
}

int64_t NowForFileTimes() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return NanosecondsOf(now);
}
#endif

bool IsSettled(const FileState& state, int64_t now) {
    // A time ahead of the clock (a file from another machine, a clock set back) is as racy as a
    // recent one.
    return now - state.modified > kRacyWindowNanoseconds &&
           now - state.changed > kRacyWindowNanoseconds;
}

}  // namespace kq
