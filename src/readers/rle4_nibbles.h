// The BI_RLE4 nibble emitter: places the pixels of one run, two to a byte with the left pixel
// in the high nibble, into the output. A run's pixels come either all from one colour byte
// (high nibble, low nibble, high, ...) or from consecutive nibbles of consecutive data bytes.
#ifndef KQBITMAPIO_READERS_RLE4_NIBBLES_H
#define KQBITMAPIO_READERS_RLE4_NIBBLES_H

#include <cstddef>
#include <cstdint>

namespace kq {

enum class Rle4Run { kEncoded, kAbsolute };
enum class NibbleHalf { kHigh, kLow };

// The output side: a byte is stored once both its halves are known, so a pending high half
// is never stored on its own. A store that would pass `end` sets `full` instead, and nothing
// more is stored after it.
struct NibbleWriter {
    uint8_t* out;
    size_t at;
    size_t end;
    uint8_t pending = 0;
    NibbleHalf next = NibbleHalf::kHigh;
    bool full = false;
};

// Emits `count` pixels. `source` is the colour byte of an encoded run or the first data byte
// of an absolute run; `selector` is the half of the source byte the next pixel comes from.
// Returns the source position after the run: unchanged for an encoded run; for an absolute
// run, past every byte whose low nibble was used. Whole bytes move in bulk.
const uint8_t* PutRle4Nibbles(const uint8_t* source, size_t count, Rle4Run mode,
                              NibbleHalf* selector, NibbleWriter* writer);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_RLE4_NIBBLES_H
