// A read-only view of a file's bytes from a position to its end, mapped into memory, so that a
// reader can copy rows straight from the file's cached pages into a block in one pass.
//
// A view is only made where nobody can shorten the file while it is open: a mapped page past a
// truncated file's end cannot be read, and touching one stops the process (SIGBUS natively).
//  - Windows: the stream was opened deny-write, so the file keeps its length while it is open.
//  - Elsewhere: the stream's open file takes a read lease, with which the system holds back
//    every open for writing and every truncation of the file until the lease is given up, or
//    until the system's lease-break time (/proc/sys/fs/lease-break-time) has passed after such
//    a request. The view counts as guarded only for half that time after the lease was taken;
//    a reader asks StillGuarded() before each run it copies and goes on through the stream
//    once it is false. A lease is granted only to the file's owner (or a process that may
//    lease any file) and only while no one has the file open for writing; the file's pages
//    must all be in memory already, so that no copy from the view waits for (or fails in) a
//    read from the medium. Where any of this is not so, there is no view and the reader reads
//    through the stream.
// A view is not made for files whose bytes from the position on are fewer than kMinViewBytes:
// mapping costs more than it saves there.
#ifndef KQBITMAPIO_CONTAINER_FILE_VIEW_H
#define KQBITMAPIO_CONTAINER_FILE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kq {

class FileView {
  public:
    static constexpr size_t kMinViewBytes = 2 * 1024 * 1024;

    // A view of the stream's file from `position` to its end, when one can be made safely; none
    // for a null stream. Every stream the readers are given is opened deny-write (OpenReadStream).
    FileView(FILE* stream, int64_t position);
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    bool IsMapped() const { return bytes_ != nullptr; }
    // The file's bytes from the position on, and how many there are.
    const uint8_t* Bytes() const { return bytes_; }
    size_t Size() const { return size_; }
    // True while the file cannot have been shortened; false for good once it may have been.
    bool StillGuarded();

  private:
    void Unmap();

    FILE* stream_;
    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;  // the whole mapping, from a page boundary at or before position
    size_t mappingBytes_ = 0;
    int64_t guardedUntilNs_ = 0;  // natively: a monotonic time
};

}  // namespace kq

#endif  // KQBITMAPIO_CONTAINER_FILE_VIEW_H
