// The few stream operations the readers use. File positions are the format's signed 32-bit
// positions; a position outside 0..INT32_MAX is refused here rather than handed to fseek, whose
// `long` is 32 bits wide on Windows and 64 bits elsewhere.
#ifndef KQBITMAPIO_CONTAINER_FILE_STREAM_H
#define KQBITMAPIO_CONTAINER_FILE_STREAM_H

#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
#include <errno.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace kq {

constexpr int64_t kMaxFilePosition = 0x7FFFFFFF;

// Reads exactly `count` bytes; false on a short read.
inline bool ReadExact(FILE* stream, void* buffer, size_t count) {
    return std::fread(buffer, 1, count, stream) == count;
}

// Reads up to `count` bytes and returns how many arrived.
inline size_t ReadUpTo(FILE* stream, void* buffer, size_t count) {
    return std::fread(buffer, 1, count, stream);
}

inline bool SeekTo(FILE* stream, int64_t position) {
    if (position < 0 || position > kMaxFilePosition) return false;
    return std::fseek(stream, static_cast<long>(position), SEEK_SET) == 0;
}

// The current position; false when it is unknown or beyond the signed 32-bit range.
inline bool TellPosition(FILE* stream, int64_t* position) {
    const long here = std::ftell(stream);
    if (here < 0 || static_cast<int64_t>(here) > kMaxFilePosition) return false;
    *position = here;
    return true;
}

#if !defined(_WIN32)
// The native stream's file, for reads that bypass the stream's buffer: its descriptor, the
// stream's position and the file's length.
struct NativeFile {
    int descriptor = -1;
    int64_t position = 0;
    int64_t size = 0;
};

// True when the stream reads a regular file (a memory or cookie stream has no descriptor) and
// its position is known.
inline bool NativeFileOf(FILE* stream, NativeFile* file) {
    const int descriptor = fileno(stream);
    if (descriptor < 0) return false;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (!TellPosition(stream, &file->position)) return false;
    file->descriptor = descriptor;
    file->size = static_cast<int64_t>(status.st_size);
    return true;
}

// One scattered read at `position` into `count` pieces (at most IOV_MAX), continued until the
// pieces are full or the file ends; returns the bytes delivered. The pieces are used up.
inline size_t ReadScattered(int descriptor, int64_t position, iovec* pieces, int count) {
    size_t delivered = 0;
    while (count > 0) {
        const ssize_t got = preadv(descriptor, pieces, count, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<size_t>(got);
        position += got;
        // Skip the pieces the read filled and shorten the one it stopped in.
        size_t left = static_cast<size_t>(got);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return delivered;
}
#endif

// Closes the stream when the scope ends.
class StreamCloser {
  public:
    explicit StreamCloser(FILE* stream) : stream_(stream) {}
    ~StreamCloser() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

  private:
    FILE* stream_;
};

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_FILE_STREAM_H
