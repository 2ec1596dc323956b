// SPDX-License-Identifier: MIT
#include "pixel_blocks.h"

#include <cstring>

namespace kq {

bool PrepareBilevelBlock(ImageDesc* descriptor, uint32_t needed, bool fileFillsRows,
                         BilevelBlock* block) {
    if (needed > 0 && descriptor->dwBitsSize > needed) {
        block->handle = descriptor->hBits;
        return true;
    }
    if (descriptor->dwBitsSize != 0) {
        GlobalFree(descriptor->hBits);
        descriptor->dwBitsSize = 0;
    }
    if (needed == 0) {
        block->handle = nullptr;
        return true;
    }
    const UINT flags = fileFillsRows ? GMEM_MOVEABLE : GMEM_MOVEABLE | GMEM_ZEROINIT;
    block->allocated.Reset(GlobalAlloc(flags, static_cast<SIZE_T>(needed) + 1));
    block->handle = block->allocated.Get();
    block->zeroFilled = !fileFillsRows;
    return block->handle != nullptr;
}

bool ZeroRowsNotPlaced(const BilevelBlock& block, uint32_t needed, PlacedBytes placed) {
    if (block.handle == nullptr || block.zeroFilled) return true;
    GlobalLockGuard lock(block.handle);
    if (!lock.IsLocked()) return false;
    uint8_t* bytes = lock.As<uint8_t>();
    // The host's own block keeps its bytes past the page; ours has one spare byte there.
    const size_t end = block.allocated.Get() != nullptr ? size_t{needed} + 1 : size_t{needed};
    std::memset(bytes, 0, placed.begin);
    std::memset(bytes + placed.end, 0, end - placed.end);
    return true;
}

void CommitBilevelBlock(ImageDesc* descriptor, uint32_t needed, BilevelBlock* block) {
    block->allocated.Release();
    descriptor->hBits = block->handle;
    descriptor->dwBitsSize = needed;
}

void ReleasePreviousDib(ImageDesc* descriptor) {
    if (descriptor->hDib != nullptr) GlobalFree(descriptor->hDib);
    descriptor->hDib = nullptr;
}

HGLOBAL AllocateDibBlock(uint64_t dibSize, bool zeroed) {
    if (dibSize >= UINT32_MAX) return nullptr;
    const UINT flags = zeroed ? GMEM_MOVEABLE | GMEM_ZEROINIT : GMEM_MOVEABLE;
    return GlobalAlloc(flags, static_cast<SIZE_T>(dibSize + 1));
}

namespace {

// From this many bytes to clear, a fresh zero-filled block is cheaper than zeroing in place:
// the size from which our platform layer maps blocks, as Windows does for its large ones.
constexpr SIZE_T kLargeRest = SIZE_T{1} << 20;

// The first `count` bytes of `from` in a new zero-filled block of `total` bytes; null when it
// cannot be had.
HGLOBAL CopyIntoZeroedBlock(HGLOBAL from, SIZE_T count, SIZE_T total) {
    OwnedGlobalBlock fresh(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total));
    if (fresh.Get() == nullptr) return nullptr;
    GlobalLockGuard source(from);
    GlobalLockGuard target(fresh.Get());
    if (!source.IsLocked() || !target.IsLocked()) return nullptr;
    std::memcpy(target.As<uint8_t>(), source.As<uint8_t>(), count);
    return fresh.Release();
}

}  // namespace

bool ZeroBlockPast(OwnedGlobalBlock* block, SIZE_T written, SIZE_T total) {
    const SIZE_T rest = total - written;
    if (rest == 0) return true;
    if (rest >= kLargeRest && rest > written) {
        // Where no second block can be had, the rest is zeroed in place after all.
        HGLOBAL fresh = CopyIntoZeroedBlock(block->Get(), written, total);
        if (fresh != nullptr) {
            block->Reset(fresh);
            return true;
        }
    }
    GlobalLockGuard lock(block->Get());
    if (!lock.IsLocked()) return false;
    std::memset(lock.As<uint8_t>() + written, 0, rest);
    return true;
}

}  // namespace kq
