// SPDX-License-Identifier: MIT
// What a host sets up for a read: a holder block naming a descriptor block, both movable, and
// the calls that look into them afterwards. Pixel blocks a read leaves are released with it.
#ifndef KQBITMAPIO_TESTS_READ_HOST_H
#define KQBITMAPIO_TESTS_READ_HOST_H

#include <cstring>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"

namespace kqtest {

inline HANDLE const kHostOwn = reinterpret_cast<HANDLE>(0x4242);

// A descriptor as a reader is handed it: zeroed, with marker values in fields that the reader
// must leave alone.
inline ImageDesc MarkedDescriptor() {
    ImageDesc descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    descriptor.wReserved = 0x5151;
    descriptor.wPageCount = 77;
    return descriptor;
}

inline UINT LockCount(HGLOBAL block) {
    return GlobalFlags(block) & GMEM_LOCKCOUNT;
}

// The bytes of a pixel block, or none for a null handle.
inline Bytes BlockBytes(HGLOBAL block, size_t count) {
    if (block == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    Bytes out(bytes, bytes + count);
    GlobalUnlock(block);
    return out;
}

class ReadHost {
  public:
    ReadHost() {
        descriptor_ = GlobalAlloc(GHND, sizeof(ImageDesc));
        holder_ = GlobalAlloc(GHND, sizeof(ImageHolder));
        auto* holder = static_cast<ImageHolder*>(GlobalLock(holder_));
        holder->hHostOwn = kHostOwn;
        holder->hDesc = descriptor_;
        GlobalUnlock(holder_);
    }
    ~ReadHost() {
        const ImageDesc d = Descriptor();
        if (d.dwBitsSize != 0) GlobalFree(d.hBits);
        if (d.hDib != nullptr) GlobalFree(d.hDib);
        GlobalFree(descriptor_);
        GlobalFree(holder_);
    }
    ReadHost(const ReadHost&) = delete;
    ReadHost& operator=(const ReadHost&) = delete;

    HGLOBAL Holder() const { return holder_; }
    HGLOBAL DescriptorBlock() const { return descriptor_; }

    ImageDesc Descriptor() const {
        ImageDesc d;
        std::memcpy(&d, GlobalLock(descriptor_), sizeof d);
        GlobalUnlock(descriptor_);
        return d;
    }
    void SetDescriptor(const ImageDesc& d) {
        std::memcpy(GlobalLock(descriptor_), &d, sizeof d);
        GlobalUnlock(descriptor_);
    }
    HANDLE HostOwn() const {
        const HANDLE own = static_cast<ImageHolder*>(GlobalLock(holder_))->hHostOwn;
        GlobalUnlock(holder_);
        return own;
    }

    // What the read delivered: the bilevel rows or the whole DIB block, by the form.
    Bytes Pixels() const {
        const ImageDesc d = Descriptor();
        if (d.wForm == FORM_DIB) return BlockBytes(d.hDib, GlobalSize(d.hDib));
        return BlockBytes(d.hBits, d.dwBitsSize);
    }

  private:
    HGLOBAL holder_;
    HGLOBAL descriptor_;
};

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_READ_HOST_H
