// SPDX-License-Identifier: MIT
#include "host_pages.h"

#include <cstring>

namespace ocrhost {

BlockLock::BlockLock(HGLOBAL block) : block_(block) {
    if (block_ == nullptr) return;
    address_ = GlobalLock(block_);
    if (address_ != nullptr) bytes_ = {static_cast<const BYTE*>(address_), GlobalSize(block_)};
}

BlockLock::~BlockLock() {
    if (address_ != nullptr) GlobalUnlock(block_);
}

HostPages::HostPages() {
    holder_ = GlobalAlloc(GHND, sizeof(ImageHolder));
    descriptor_ = GlobalAlloc(GHND, sizeof(ImageDesc));  // zeroed: no pixel blocks yet
    if (!Ready()) return;
    BlockLock holder(holder_);
    if (auto* fields = holder.As<ImageHolder>()) fields->hDesc = descriptor_;
}

HostPages::~HostPages() {
    if (descriptor_ != nullptr) {
        // The blocks that the last reads left are the host's to free: the bilevel rows when
        // dwBitsSize says there is a block, the DIB when there is one.
        const ImageDesc last = Descriptor();
        if (last.dwBitsSize != 0) GlobalFree(last.hBits);
        if (last.hDib != nullptr) GlobalFree(last.hDib);
        GlobalFree(descriptor_);
    }
    if (holder_ != nullptr) GlobalFree(holder_);
}

bool HostPages::Read(const char* path, WORD page, WORD mode, ReadProgressProc progress,
                     WORD* result) {
    return KqReadImageA(path, holder_, page, progress, mode, result) != FALSE;
}

ImageDesc HostPages::Descriptor() const {
    ImageDesc fields{};
    BlockLock descriptor(descriptor_);
    if (const auto* locked = descriptor.As<ImageDesc>())
        std::memcpy(&fields, locked, sizeof fields);
    return fields;
}

}  // namespace ocrhost
