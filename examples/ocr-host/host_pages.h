// SPDX-License-Identifier: MIT
// Pages read as a host reads them: one holder and one descriptor block, both the host's, kept
// across the pages of a file so that the library reuses or replaces the pixel blocks they name;
// whatever blocks are left at the end are freed by the host.
#ifndef OCR_HOST_HOST_PAGES_H
#define OCR_HOST_HOST_PAGES_H

#include <cstddef>
#include <span>

#include "kqbitmapio.h"

namespace ocrhost {

// Locks a global memory block for as long as it lives.
class BlockLock {
  public:
    explicit BlockLock(HGLOBAL block);
    ~BlockLock();
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    // The block's bytes; empty for a null handle or a block that does not lock.
    std::span<const BYTE> Bytes() const { return bytes_; }
    template <typename Record>
    Record* As() const {
        return bytes_.size() >= sizeof(Record) ? static_cast<Record*>(address_) : nullptr;
    }

  private:
    HGLOBAL block_;
    void* address_ = nullptr;
    std::span<const BYTE> bytes_;
};

class HostPages {
  public:
    HostPages();
    ~HostPages();
    HostPages(const HostPages&) = delete;
    HostPages& operator=(const HostPages&) = delete;

    // False when the blocks could not be allocated.
    bool Ready() const { return holder_ != nullptr && descriptor_ != nullptr; }

    // Reads `page` of `path` into the descriptor; on failure `*result` holds the RC_ code.
    bool Read(const char* path, WORD page, WORD mode, ReadProgressProc progress, WORD* result);

    // The descriptor as the last read left it.
    ImageDesc Descriptor() const;

  private:
    HGLOBAL holder_ = nullptr;
    HGLOBAL descriptor_ = nullptr;
};

}  // namespace ocrhost

#endif  // OCR_HOST_HOST_PAGES_H
