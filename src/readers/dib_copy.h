// SPDX-License-Identifier: MIT
// The copy of a page's pixel data into its locked DIB block, chunk by chunk, with the progress
// calls of the colour reader: PumpMessages before each chunk, Begin(total) once the first chunk
// is read, Step as the block fills, End after the copy.
#ifndef KQBITMAPIO_READERS_DIB_COPY_H
#define KQBITMAPIO_READERS_DIB_COPY_H

#include <cstdint>
#include <cstdio>

#include "dib_geometry.h"

namespace kq {

class CImageIOProgress;

constexpr size_t kDibChunkBytes = 20000;
// A plain file's pixel data is read this many bytes at a time, 50 chunks.
constexpr uint64_t kDibSpanBytes = 50 * kDibChunkBytes;

struct DibCopy {
    FILE* stream;                // at the pixel data, unless `positioned` is false
    bool positioned;             // false: the pixel data's position could not be reached
    CImageIOProgress* progress;  // may be null
    const DibGeometry* geometry;
    uint8_t* block;  // the locked block, BlockBytes() + 1 bytes: header and colour table written
};

// Both copies leave the block as a zero-filled block would be after them: every byte of the
// pixel area that the file does not reach, and the spare byte after it, are 0. A block that the
// file does not fill was allocated zero-filled and is not written there at all. Progress counts
// the pixel bytes that the header promises (total), whatever the block holds of them.

// The bytes in the order stored, until the pixel area is full or the file ends. False when the
// first read delivers nothing (Begin has been called, End has not).
bool CopyInFileOrder(const DibCopy& copy);

// A container page: rows of R bytes placed from the last row of the pixel area to the first;
// for 24 bits each whole group of three bytes counted from the row's start is reordered by
// the file's first mark (kPageMark1: b1 b2 b0; kPageMark: b0 b2 b1), a group the row's end
// cuts short is kept as stored. False as above.
bool CopyContainerRows(const DibCopy& copy, bool firstMarkIsMark1);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_DIB_COPY_H
