// SPDX-License-Identifier: MIT
// Guards for global memory: a lock undone when the scope ends, and a block released unless it
// is handed on. Every early return then leaves lock counts and blocks as they should be.
#ifndef KQBITMAPIO_INTERFACE_GLOBAL_BLOCK_H
#define KQBITMAPIO_INTERFACE_GLOBAL_BLOCK_H

#include "kqbitmapio.h"

namespace kq {

class GlobalLockGuard {
  public:
    explicit GlobalLockGuard(HGLOBAL block)
        : block_(block), address_(block != nullptr ? GlobalLock(block) : nullptr) {}
    ~GlobalLockGuard() { Unlock(); }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

    bool IsLocked() const { return address_ != nullptr; }
    template <typename T>
    T* As() const {
        return static_cast<T*>(address_);
    }
    void Unlock() {
        if (address_ != nullptr) GlobalUnlock(block_);
        address_ = nullptr;
    }

  private:
    HGLOBAL block_;
    void* address_;
};

// A block this library allocated and has not yet handed to the host.
class OwnedGlobalBlock {
  public:
    OwnedGlobalBlock() = default;
    explicit OwnedGlobalBlock(HGLOBAL block) : block_(block) {}
    ~OwnedGlobalBlock() { Reset(nullptr); }
    OwnedGlobalBlock(const OwnedGlobalBlock&) = delete;
    OwnedGlobalBlock& operator=(const OwnedGlobalBlock&) = delete;

    HGLOBAL Get() const { return block_; }
    // Gives the block away: it is no longer released here.
    HGLOBAL Release() {
        HGLOBAL block = block_;
        block_ = nullptr;
        return block;
    }
    void Reset(HGLOBAL block) {
        if (block_ != nullptr) GlobalFree(block_);
        block_ = block;
    }

  private:
    HGLOBAL block_ = nullptr;
};

}  // namespace kq

#endif  // KQBITMAPIO_INTERFACE_GLOBAL_BLOCK_H
