// SPDX-License-Identifier: MIT
// The reader object: built on the stack of each exported call, it carries the call's progress
// target (or none) and owns the operations that read a file. It keeps no other state.
#ifndef KQBITMAPIO_READERS_KQ_BITMAP_IO_H
#define KQBITMAPIO_READERS_KQ_BITMAP_IO_H

#include <cstdint>
#include <cstdio>

#include "kqbitmapio.h"
#include "page_headers.h"

namespace kq {

class CImageIOProgress;
struct PageLocation;

class CKqBitmapIO {
  public:
    explicit CKqBitmapIO(CImageIOProgress* progress) : m_progress(progress) {}
    // Releases nothing: the progress object belongs to the caller.
    virtual ~CKqBitmapIO() = default;

    CKqBitmapIO(const CKqBitmapIO&) = delete;
    CKqBitmapIO& operator=(const CKqBitmapIO&) = delete;

    // Information on the first page of the file open at position 0 (see image_information.cpp).
    bool QueryImageInf(FILE* stream, ImageInf* information, WORD* result);

    // Recognises a container from the file's first 14 bytes (which do not begin "BM") and loads
    // page 1's file header, leaving the stream at position 25 (see page_container.cpp).
    bool ProbeFileHeader(FILE* stream, uint8_t* header, bool* isContainer, WORD* result);

    // Decodes a 1-bit page into top-row-first rows padded to 16 bits, black as set bits, in
    // the descriptor's bilevel block (see bilevel_reader.cpp). The stream is at position 0, or,
    // when `known` holds the page's headers as ReadPageHeaders read them from this stream, where
    // that read left it.
    bool ReadBilevel(FILE* stream, WORD* result, ImageDesc* descriptor, WORD page,
                     const PageHeaders* known = nullptr);

    // Decodes a 4-, 8- or 24-bit page into a packed DIB named by the descriptor's hDib (see
    // dib_reader.cpp). The stream stands as for ReadBilevel.
    bool ReadDib(FILE* stream, WORD* result, ImageDesc* descriptor, WORD page,
                 const PageHeaders* known = nullptr);

    CImageIOProgress* m_progress;
};

}  // namespace kq

#endif  // KQBITMAPIO_READERS_KQ_BITMAP_IO_H
