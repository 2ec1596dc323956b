// SPDX-License-Identifier: MIT
// The descriptor's pixel-block rules: which block a read writes into, and what becomes of the
// block the descriptor named before. The two forms never touch each other's fields.
#ifndef KQBITMAPIO_INTERFACE_PIXEL_BLOCKS_H
#define KQBITMAPIO_INTERFACE_PIXEL_BLOCKS_H

#include <cstdint>

#include "global_block.h"
#include "kqbitmapio.h"

namespace kq {

// The block a bilevel read writes its rows into.
struct BilevelBlock {
    HGLOBAL handle = nullptr;    // what hBits will name; null for a page of no bytes
    OwnedGlobalBlock allocated;  // set when the block is new: released unless the read succeeds
    bool zeroFilled = false;     // new and allocated zero-filled: every byte not written is 0
};

// Bilevel rule, for a page of `needed` bytes of rows:
//  - the host's block is reused, unresized, when dwBitsSize > needed;
//  - otherwise a non-zero dwBitsSize has its block released (and dwBitsSize set to 0 at once),
//    and a new movable block of needed + 1 bytes is allocated: zero-filled when the file does
//    not hold every row (`fileFillsRows` false), where the allocator zeroes a large block
//    without touching its pages; not zero-filled when the rows will cover it.
// A page of 0 bytes gets no block at all: a 1-byte block recorded with a dwBitsSize of 0 could
// never be released by this rule, so any old block is released and hBits will be null.
// False when the allocation fails (the old block has been released by then).
bool PrepareBilevelBlock(ImageDesc* descriptor, uint32_t needed, bool fileFillsRows,
                         BilevelBlock* block);

// The bytes of a row block that the rows placed cover, [begin, end).
struct PlacedBytes {
    uint32_t begin;
    uint32_t end;
};

// After the rows are placed: the bytes of the page's `needed` that the rows did not reach
// become 0, and so does a new block's spare byte, so that no byte of the block holds what the
// allocator or an earlier page left there. The rows placed are not touched again, nor is a
// zero-filled block. False when the block cannot be locked.
bool ZeroRowsNotPlaced(const BilevelBlock& block, uint32_t needed, PlacedBytes placed);

// Writes the outcome of a successful bilevel read into the descriptor.
void CommitBilevelBlock(ImageDesc* descriptor, uint32_t needed, BilevelBlock* block);

// DIB rule, first half: the previous DIB is released, whatever its size, and hDib is set to
// null so that it never names a released block, even if the read then fails.
void ReleasePreviousDib(ImageDesc* descriptor);

// A new movable block of `dibSize` + 1 bytes. Not zero-filled when the file fills it: the reader
// then writes every byte, and clearing what the file covers is not paid for twice. Zero-filled
// (`zeroed`) when the file will not fill it: the allocator hands out a large block zeroed
// without touching its pages, where zeroing by hand would touch every one of them. Null when
// `dibSize` + 1 does not fit in 32 bits or the allocation fails.
HGLOBAL AllocateDibBlock(uint64_t dibSize, bool zeroed);

// Makes every byte of an unlocked block that was not zero-filled 0 after its first `written`
// bytes (`total` is its size), at the cost of the smaller part: the rest is zeroed in place,
// or, when it is large and longer than what was written, the written bytes move to a new
// zero-filled block, whose untouched pages cost nothing where the allocator maps them fresh,
// and `block` then owns that one. So a header that promises a large area the file does not
// reach costs what the file did reach. False when a lock fails (the block is then kept).
bool ZeroBlockPast(OwnedGlobalBlock* block, SIZE_T written, SIZE_T total);

}  // namespace kq

#endif  // KQBITMAPIO_INTERFACE_PIXEL_BLOCKS_H
