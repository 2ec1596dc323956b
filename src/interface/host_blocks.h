// SPDX-License-Identifier: MIT
// The host's holder and descriptor, locked for the length of a read: holder first, descriptor
// second; unlocked descriptor first (its handle taken from the still-locked holder again, as
// the holder is the host's record of it), holder last, on every path. A lock that fails (no
// memory for it) leaves the blocks as they were, and the read does not begin.
#ifndef KQBITMAPIO_INTERFACE_HOST_BLOCKS_H
#define KQBITMAPIO_INTERFACE_HOST_BLOCKS_H

#include "kqbitmapio.h"

namespace kq {

class LockedHostBlocks {
  public:
    explicit LockedHostBlocks(HGLOBAL holder)
        : holderBlock_(holder), holder_(static_cast<ImageHolder*>(GlobalLock(holder))) {
        if (holder_ != nullptr) descriptor_ = static_cast<ImageDesc*>(GlobalLock(holder_->hDesc));
    }
    ~LockedHostBlocks() {
        if (descriptor_ != nullptr) GlobalUnlock(holder_->hDesc);
        if (holder_ != nullptr) GlobalUnlock(holderBlock_);
    }
    LockedHostBlocks(const LockedHostBlocks&) = delete;
    LockedHostBlocks& operator=(const LockedHostBlocks&) = delete;

    bool IsLocked() const { return descriptor_ != nullptr; }
    ImageDesc* Descriptor() const { return descriptor_; }

  private:
    HGLOBAL holderBlock_;
    ImageHolder* holder_;
    ImageDesc* descriptor_ = nullptr;
};

}  // namespace kq

#endif  // KQBITMAPIO_INTERFACE_HOST_BLOCKS_H
