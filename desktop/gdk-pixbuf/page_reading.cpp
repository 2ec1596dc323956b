// SPDX-License-Identifier: MIT
#include "page_reading.h"

#include <algorithm>
#include <cstring>

#include "kqfindings.h"

namespace kqpixbuf {
namespace {

// A global memory block of our own, released when the guard goes.
class GlobalBlock {
  public:
    // GHND zero-fills the block, so a descriptor that a read never touched shows null handles and
    // a size of 0.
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

// Returns a copy, so the lock ends here and the fields stay usable after the descriptor block is
// freed.
ImageDesc DescriptorOf(HGLOBAL descriptor) {
    ImageDesc d;
    std::memcpy(&d, GlobalLock(descriptor), sizeof d);
    GlobalUnlock(descriptor);
    return d;
}

}  // namespace

// The unlock comes first because locked_ is a second name for bits_ or dib_, not a third block to
// free.
HostBlocks::~HostBlocks() {
    if (locked_ != nullptr) GlobalUnlock(locked_);
    if (bits_ != nullptr) GlobalFree(bits_);
    if (dib_ != nullptr) GlobalFree(dib_);
}

// Both handles are stored before either early return, so they are freed even when the page cannot
// be locked. Call it once per object: a second call would overwrite handles still owed a
// GlobalFree.
void HostBlocks::Take(const ImageDesc& d, HandedOverPage* page) {
    bits_ = d.hBits;
    dib_ = d.hDib;
    page->bilevel = d.wForm == FORM_BILEVEL;
    page->width = d.wWidth;
    page->height = d.wHeight;
    page->rowBytes = d.wRowBytes;
    HGLOBAL held = page->bilevel ? bits_ : dib_;
    // The page then keeps its default null block and size 0.
    if (held == nullptr) return;
    page->block = static_cast<const uint8_t*>(GlobalLock(held));
    if (page->block == nullptr) return;
    // Set only once the lock has succeeded, so the destructor never unlocks a block that was not
    // locked.
    locked_ = held;
    // The bilevel rows are the descriptor's count of bytes; a DIB is its whole block.
    page->blockSize =
        page->bilevel ? std::min<size_t>(d.dwBitsSize, GlobalSize(held)) : GlobalSize(held);
}

bool ReadFirstPage(const std::string& path, bool inContainer, FirstPage* first, WORD* result) {
    if (!GetImageInf(path.c_str(), &first->information, result)) return false;
    // Set before the read, so that ReadFailureText can blame page 1 rather than the whole file.
    first->answered = true;
    const WORD mode = KqfAutoReadMode(1, 1, first->information.wBitCount);
    GlobalBlock descriptor(sizeof(ImageDesc));
    GlobalBlock holder(sizeof(ImageHolder));
    if (descriptor.get() == nullptr || holder.get() == nullptr) {
        *result = RC_NO_MEMORY;
        return false;
    }
    static_cast<ImageHolder*>(GlobalLock(holder.get()))->hDesc = descriptor.get();
    GlobalUnlock(holder.get());
    const BOOL read = KqReadImageA(path.c_str(), holder.get(), 1, nullptr, mode, result);
    first->page.inContainer = inContainer;
    // Taken before the read's outcome is returned, so blocks named by a failed read are released
    // too. The guards free the descriptor and holder on return; the pixel blocks live on in
    // first->blocks.
    first->blocks.Take(DescriptorOf(descriptor.get()), &first->page);
    return read != FALSE;
}

std::string ReadFailureText(const FirstPage& first, WORD result) {
    const char* name = KqfResultName(result);
    const char* meaning = KqfResultSentence(result);
    const std::string code = std::to_string(result);
    // A code without a name or sentence is reported by its number alone.
    if (name == nullptr || meaning == nullptr)
        return "reading the file failed (result " + code + ")";
    const std::string subject = first.answered ? "page 1 of the file" : "the file";
    return subject + " could not be read: " + meaning + " (" + name + " " + code + ")";
}

}  // namespace kqpixbuf
