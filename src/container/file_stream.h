// SPDX-License-Identifier: MIT
// The few stream operations the readers use. File positions are the format's signed 32-bit
// positions; a position outside 0..INT32_MAX is refused here rather than handed to fseek, whose
// `long` is 32 bits wide on Windows and 64 bits elsewhere.
#ifndef KQBITMAPIO_CONTAINER_FILE_STREAM_H
#define KQBITMAPIO_CONTAINER_FILE_STREAM_H

#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
#include <unistd.h>

#include <cerrno>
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

#if !defined(_WIN32)
// Reads up to `count` bytes at `position` of the stream's file straight from the file, past the
// stream's buffer and without moving the stream; returns how many arrived.
inline size_t ReadUpToAt(FILE* stream, int64_t position, void* buffer, size_t count) {
    const int file = fileno(stream);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(file, static_cast<char*>(buffer) + got, count - got,
                                static_cast<off_t>(position + static_cast<int64_t>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}
#endif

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

// The file's size, or -1 when the stream cannot tell it. The stream is left at the end.
inline int64_t FileSizeOf(FILE* stream) {
    int64_t size = -1;
    if (std::fseek(stream, 0, SEEK_END) != 0 || !TellPosition(stream, &size)) return -1;
    return size;
}

// Closes the stream when the scope ends.
class StreamCloser {
  public:
    explicit StreamCloser(FILE* stream) : stream_(stream) {}
    ~StreamCloser() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;
    // The stream is someone else's to close from now on.
    void Release() { stream_ = nullptr; }
    // Closes `stream` in its place (after a Release).
    void Hold(FILE* stream) { stream_ = stream; }

  private:
    FILE* stream_;
};

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_FILE_STREAM_H
