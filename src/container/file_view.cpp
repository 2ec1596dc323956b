#include "file_view.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace kq {

#if defined(_WIN32)

FileView::FileView(FILE* stream, int64_t position) : stream_(stream) {
    const int descriptor = stream != nullptr ? _fileno(stream) : -1;
    if (descriptor < 0 || position < 0) return;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    LARGE_INTEGER fileSize;
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &fileSize)) return;
    if (fileSize.QuadPart <= position ||
        static_cast<uint64_t>(fileSize.QuadPart - position) < kMinViewBytes ||
        static_cast<uint64_t>(fileSize.QuadPart) > SIZE_MAX) {
        return;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const int64_t start =
        position / system.dwAllocationGranularity * system.dwAllocationGranularity;
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return;
    const uint64_t length = static_cast<uint64_t>(fileSize.QuadPart - start);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                               static_cast<DWORD>(start & 0xFFFFFFFF), static_cast<SIZE_T>(length));
    // The view keeps the mapping object alive.
    CloseHandle(mapping);
    if (view == nullptr) return;
    mapping_ = view;
    mappingBytes_ = static_cast<size_t>(length);
    bytes_ = static_cast<const uint8_t*>(view) + (position - start);
    size_ = static_cast<size_t>(fileSize.QuadPart - position);
}

// The stream denies writing for as long as it is open, so the view stays whole.
bool FileView::StillGuarded() {
    return IsMapped();
}

void FileView::Unmap() {
    if (mapping_ != nullptr) UnmapViewOfFile(mapping_);
    mapping_ = nullptr;
    bytes_ = nullptr;
}

FileView::~FileView() {
    Unmap();
}

#else

namespace {

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// How long the system waits for a lease holder before it breaks the lease itself; 0 when
// unknown.
int64_t LeaseBreakNs() {
    const int file = open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[24];
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    int64_t seconds = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + (text[i] - '0');
        if (seconds > 1000000) break;
    }
    return seconds * 1000000000;
}

// A read lease on the stream's open file. The lease's owner is then set to none, so that
// a request that breaks it sends no signal to the host: the view watches the time instead. In
// the moment between the two calls a break would send SIGURG, whose default is to be ignored,
// rather than the default SIGIO, which would end the process.
bool TakeReadLease(int descriptor) {
    if (fcntl(descriptor, F_SETSIG, SIGURG) != 0) return false;
    if (fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0) return false;
    fcntl(descriptor, F_SETOWN, 0);
    return true;
}

// Whether every page of the mapping is in memory, so that reading it waits for no medium.
bool AllResident(void* mapping, size_t length) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kPagesAtOnce = 1024;
    unsigned char resident[kPagesAtOnce];
    auto* at = static_cast<unsigned char*>(mapping);
    for (size_t done = 0; done < length;) {
        const size_t bytes =
            length - done < kPagesAtOnce * page ? length - done : kPagesAtOnce * page;
        if (mincore(at + done, bytes, resident) != 0) return false;
        const size_t pages = (bytes + page - 1) / page;
        for (size_t i = 0; i < pages; ++i) {
            if ((resident[i] & 1) == 0) return false;
        }
        done += bytes;
    }
    return true;
}

}  // namespace

FileView::FileView(FILE* stream, int64_t position) : stream_(stream) {
    const int descriptor = stream != nullptr ? fileno(stream) : -1;
    if (descriptor < 0 || position < 0) return;
    // Half the break time: a lease that a request began to break at once is still held then.
    const int64_t guardNs = LeaseBreakNs() / 2;
    if (guardNs < 1000000000) return;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return;
    if (status.st_size <= position || status.st_size - position < int64_t{kMinViewBytes}) return;
    const int64_t leasedAt = MonotonicNs();
    if (!TakeReadLease(descriptor)) return;
    guardedUntilNs_ = leasedAt + guardNs;
    // The size once the lease is held: the file cannot be shorter than this until it is given up.
    if (fstat(descriptor, &status) != 0 || status.st_size <= position ||
        static_cast<uint64_t>(status.st_size) > SIZE_MAX) {
        Unmap();
        return;
    }
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t start = position / page * page;
    const size_t length = static_cast<size_t>(status.st_size - start);
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor,
                         static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
        Unmap();
        return;
    }
    mapping_ = mapping;
    mappingBytes_ = length;
    if (!AllResident(mapping, length)) {
        Unmap();
        return;
    }
    bytes_ = static_cast<const uint8_t*>(mapping) + (position - start);
    size_ = static_cast<size_t>(status.st_size - position);
}

bool FileView::StillGuarded() {
    if (bytes_ == nullptr) return false;
    if (MonotonicNs() < guardedUntilNs_) return true;
    Unmap();
    return false;
}

// Unmaps first, then gives the lease up: a truncation it held back may then go on.
void FileView::Unmap() {
    if (mapping_ != nullptr) munmap(mapping_, mappingBytes_);
    mapping_ = nullptr;
    bytes_ = nullptr;
    if (guardedUntilNs_ != 0) fcntl(fileno(stream_), F_SETLEASE, F_UNLCK);
    guardedUntilNs_ = 0;
}

FileView::~FileView() {
    Unmap();
}

#endif

}  // namespace kq
