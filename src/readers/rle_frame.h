// SPDX-License-Identifier: MIT
// What the two run-length expansions share: the sizes taken from the input's header, the
// output's header and colour table, and the block handling around a decoder.
#ifndef KQBITMAPIO_READERS_RLE_FRAME_H
#define KQBITMAPIO_READERS_RLE_FRAME_H

#include <cstddef>
#include <cstdint>

#include "kqbitmapio.h"

namespace kq {

struct RleLayout {
    const uint8_t* input;  // the locked input block
    int32_t width;         // biWidth, never negative here
    uint16_t bitCount;
    uint32_t sizeImage;      // biSizeImage as stored
    uint64_t promisedBytes;  // the stream's length by biSizeImage, read the scheme's way
    uint32_t tableBytes;     // colour table entries * 4, below 65536
    uint32_t stride;         // ((width * bitCount + 31) / 32) * 4
    uint32_t areaBytes;      // stride * height, at most INT32_MAX
    size_t streamStart;      // biSize + tableBytes, inside the input block
    size_t streamAvailable;  // the input block's bytes from streamStart on

    // The encoded bytes a decoder may read: `count`, cut to what the block holds.
    size_t EncodedBytes(uint64_t count) const {
        return count < streamAvailable ? static_cast<size_t>(count) : streamAvailable;
    }
    // True when the block ends before the promised stream does: the stream's rest is zeros,
    // and the new block is allocated zero-filled.
    bool EndsBeforePromise() const { return streamAvailable < promisedBytes; }
};

// How a scheme reads biSizeImage: RLE8 as unsigned, RLE4 as signed 32 bits, so that a count with
// the top bit set promises nothing.
enum class SizeImageSign { kUnsigned, kSigned };

// Writes the pixel area (layout.areaBytes bytes at `area`) from the encoded data, front to back
// with no gap, and returns how many bytes of it were written: decoding may end before the area
// does (an end of bitmap, a code the data cuts), and the bytes after these are the frame's.
using RleDecoder = size_t (*)(const RleLayout& layout, uint8_t* area);

// Locks the input, sizes and allocates the output, writes its header and colour table, runs
// the decoder and releases the input; the contract is that of ExpandRle8 and ExpandRle4.
HGLOBAL ExpandRunLengthDib(HGLOBAL input, RleDecoder decode, SizeImageSign sign);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_RLE_FRAME_H
