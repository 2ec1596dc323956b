// SPDX-License-Identifier: MIT
#include "page_reading.h"

#include <algorithm>
#include <cstring>

#include "result_text.h"

namespace kqpixbuf {
namespace {

// A global memory block of our own, released when the guard goes.
class GlobalBlock {
  public:
    explicit GlobalBlock(SIZE_T bytes) : handle_(GlobalAlloc(GHND, bytes)) {}
    ~GlobalBlock() {
        if (handle_ != nullptr) GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;
    HGLOBAL get() const { return handle_; }

  private:
    HGLOBAL handle_;
};

std::vector<uint8_t> CopyBlock(HGLOBAL block, size_t count) {
    if (block == nullptr || count == 0) return {};
    count = std::min<size_t>(count, GlobalSize(block));
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) return {};
    std::vector<uint8_t> copy(bytes, bytes + count);
    GlobalUnlock(block);
    return copy;
}

// The descriptor's fields, its pixel blocks copied out and then released: they are the host's.
HandedOverPage TakePage(HGLOBAL descriptor, bool inContainer) {
    ImageDesc d;
    std::memcpy(&d, GlobalLock(descriptor), sizeof d);
    GlobalUnlock(descriptor);
    HandedOverPage page;
    page.bilevel = d.wForm == FORM_BILEVEL;
    page.inContainer = inContainer;
    page.width = d.wWidth;
    page.height = d.wHeight;
    page.rowBytes = d.wRowBytes;
    page.block = page.bilevel ? CopyBlock(d.hBits, d.dwBitsSize)
                              : CopyBlock(d.hDib, d.hDib != nullptr ? GlobalSize(d.hDib) : 0);
    if (d.hBits != nullptr) GlobalFree(d.hBits);
    if (d.hDib != nullptr) GlobalFree(d.hDib);
    return page;
}

}  // namespace

bool ReadFirstPage(const std::string& path, bool inContainer, FirstPage* first, WORD* result) {
    if (!GetImageInf(path.c_str(), &first->information, result)) return false;
    first->answered = true;
    const WORD mode = first->information.wBitCount == 1 ? MODE_BILEVEL : MODE_DIB;
    GlobalBlock descriptor(sizeof(ImageDesc));
    GlobalBlock holder(sizeof(ImageHolder));
    if (descriptor.get() == nullptr || holder.get() == nullptr) {
        *result = RC_NO_MEMORY;
        return false;
    }
    static_cast<ImageHolder*>(GlobalLock(holder.get()))->hDesc = descriptor.get();
    GlobalUnlock(holder.get());
    const BOOL read = KqReadImageA(path.c_str(), holder.get(), 1, nullptr, mode, result);
    first->page = TakePage(descriptor.get(), inContainer);
    return read != FALSE;
}

std::string ReadFailureText(const FirstPage& first, WORD result) {
    const std::string name = "the file";
    return first.answered ? kqbmp::ReadFailure(name, 1, first.information.wPageCount, result)
                          : kqbmp::QueryFailure(name, result);
}

}  // namespace kqpixbuf
