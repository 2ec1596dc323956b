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
    uint32_t sizeImage;      // biSizeImage as stored: each decoder reads it its own way
    uint32_t tableBytes;     // colour table entries * 4, below 65536
    uint32_t rowBytes;       // ((width * bitCount + 31) / 32) * 4
    uint32_t areaBytes;      // rowBytes * height, at most INT32_MAX
    size_t streamStart;      // biSize + tableBytes, inside the input block
    size_t streamAvailable;  // the input block's bytes from streamStart on

    // The encoded bytes a decoder may read: `count`, cut to what the block holds.
    size_t EncodedBytes(uint64_t count) const {
        return count < streamAvailable ? static_cast<size_t>(count) : streamAvailable;
    }
};

// Writes the pixel area (layout.areaBytes bytes at `area`) from the encoded data.
using RleDecoder = void (*)(const RleLayout& layout, uint8_t* area);

// Locks the input, sizes and allocates the output, writes its header and colour table, runs
// the decoder and releases the input; the contract is that of ExpandRle8 and ExpandRle4.
HGLOBAL ExpandRunLengthDib(HGLOBAL input, RleDecoder decode);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_RLE_FRAME_H
