// SPDX-License-Identifier: MIT
// Placing 1-bit rows: each output row is the first `rowBytes` bytes of its source row (source
// rows are `stride` bytes apart, padded to 32 bits; output rows are padded to 16), XORed with
// one mask byte (0x00 copies, 0xFF inverts).
#ifndef KQBITMAPIO_READERS_BILEVEL_ROWS_H
#define KQBITMAPIO_READERS_BILEVEL_ROWS_H

#include <cstddef>
#include <cstdint>

namespace kq {

// Consecutive source rows into output rows `outStep` bytes apart (negative when the page is
// turned over). Source and output do not overlap.
struct RowBatch {
    uint8_t* out;
    ptrdiff_t outStep;
    const uint8_t* source;
    size_t stride;
    size_t rowBytes;
    size_t count;
    uint8_t mask;
};

void PlaceRows(const RowBatch& batch);

// A run of `count` source rows that a read has put into the output block itself, to be turned
// over there: output row j of the run (counted from the run's lowest address, `out`) is source
// row count - 1 - j. The source rows must lie `stride` bytes apart from
// TurnedRunSource(out, ...), which starts a little below `out` and ends a little above the
// run's output rows when rows carry padding; TurnedRunBelow and TurnedRunAbove say how far.
// In that layout every row can be moved in one pass, pairs of rows from the middle outwards,
// without a move overwriting a row not yet moved.
struct TurnedRun {
    uint8_t* out;
    size_t stride;
    size_t rowBytes;
    size_t count;
    uint8_t mask;
};

inline size_t TurnedRunBelow(size_t count, size_t stride, size_t rowBytes) {
    return count / 2 * (stride - rowBytes);
}
inline size_t TurnedRunAbove(size_t count, size_t stride, size_t rowBytes) {
    return (count - count / 2) * (stride - rowBytes);
}
inline uint8_t* TurnedRunSource(uint8_t* out, size_t count, size_t stride, size_t rowBytes) {
    return out - TurnedRunBelow(count, stride, rowBytes);
}

// Turns the run in place. `spareRow` holds at least rowBytes bytes, for rows too long to be
// held in registers.
void TurnRunInPlace(const TurnedRun& run, uint8_t* spareRow);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_BILEVEL_ROWS_H
