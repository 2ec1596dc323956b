#include "pixel_blocks.h"

namespace kq {

bool PrepareBilevelBlock(ImageDesc* descriptor, uint32_t needed, BilevelBlock* block) {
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
    block->allocated.Reset(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(needed) + 1));
    block->handle = block->allocated.Get();
    return block->handle != nullptr;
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

}  // namespace kq
