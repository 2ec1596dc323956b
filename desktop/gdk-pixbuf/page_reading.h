// SPDX-License-Identifier: MIT
// Page 1 of a file through the library's exports, as a host reads it: the information query,
// then a read into a holder and a descriptor of our own, the pixel block held locked while the
// page is looked at and released after.
#ifndef KQ_PIXBUF_PAGE_READING_H
#define KQ_PIXBUF_PAGE_READING_H

#include <string>

#include "kqbitmapio.h"
#include "page_pixels.h"

namespace kqpixbuf {

// The blocks a read named in the descriptor; they are the host's, and go with this.
class HostBlocks {
  public:
    HostBlocks() = default;
    ~HostBlocks();
    HostBlocks(const HostBlocks&) = delete;
    HostBlocks& operator=(const HostBlocks&) = delete;
    // Takes the descriptor's blocks, and locks the one that holds the page into `page`.
    void Take(const ImageDesc& descriptor, HandedOverPage* page);

  private:
    HGLOBAL bits_ = nullptr;
    HGLOBAL dib_ = nullptr;
    HGLOBAL locked_ = nullptr;
};

struct FirstPage {
    bool answered = false;   // the information query succeeded
    ImageInf information{};  // what it tells: page count, resolution
    HandedOverPage page;     // valid while `blocks` lives
    HostBlocks blocks;
};

// Reads page 1 of `path` in the mode a host's "auto" asks for (the findings library's
// KqfAutoReadMode: the bilevel form when the query gives 1 bit, else a packed DIB). False with
// the library's result code.
bool ReadFirstPage(const std::string& path, bool inContainer, FirstPage* first, WORD* result);

// Why reading page 1 failed (the query, or the read after it): what the result code means, as
// the findings library's table words it, and the code's label at the end ("(RC_READ_FAILED
// 105)").
std::string ReadFailureText(const FirstPage& first, WORD result);

}  // namespace kqpixbuf

#endif  // KQ_PIXBUF_PAGE_READING_H
