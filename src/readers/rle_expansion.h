// SPDX-License-Identifier: MIT
// Run-length expansion of a packed DIB: from the movable block the colour reader fills (info
// header, colour table, BI_RLE8 or BI_RLE4 data) to a new movable block holding the same image
// uncompressed, with a 40-byte header, the colour table (reserved bytes 0) and the pixel rows.
//
// On success the input block has been released and the new, unlocked block is returned; on
// failure the result is null, the input block is still allocated and unlocked, and nothing
// else is left allocated. Failures: a lock or allocation fails; the input is too short for its
// own header and colour table; the header asks for a negative or wider than 32-bit pixel area,
// or a colour table of 16384 entries or more.
//
// Both decoders follow these stored files' rules rather than the usual ones: 00 02 is an
// absolute run of two pixels (there is no delta), and an end of line writes a fixed padding
// without moving to the next row. Decoding never writes past the pixel area and never reads
// past the encoded data: a run cut by the end of the area, or a code that would need bytes past
// the end of the data, ends decoding, and the expansion succeeds with what was decoded. Pixel
// bytes that decoding does not reach are 0, never what the allocator left in the block.
//
// The encoded data is biSizeImage bytes long (RLE4: none when its top bit is set), or shorter
// when the block ends first. A block that ends first stands for a file that ends first, whose
// rest is zeros: ends of line, which write zeros and nothing else once every code the file began
// is complete. They are not decoded: the new block is then allocated zero-filled, so that they
// are there already, and decoding stops at the block's end. The colour reader leaves
// kLongestRleCode zero bytes (or the rest of biSizeImage) after what the file delivered, so
// that the code the file's end cut, and the end of line that completes a pending RLE4 pixel,
// are decoded from the block: the new block is then the decode of the whole promise.
#ifndef KQBITMAPIO_READERS_RLE_EXPANSION_H
#define KQBITMAPIO_READERS_RLE_EXPANSION_H

#include <cstdint>

#include "kqbitmapio.h"

namespace kq {

// The longest code of either scheme: 00 FF, 255 pixel bytes and a padding byte (RLE8).
constexpr uint64_t kLongestRleCode = 258;

HGLOBAL ExpandRle8(HGLOBAL input);
HGLOBAL ExpandRle4(HGLOBAL input);

// How an RLE8 expansion stores its runs: word by word, or, where the processor has AVX-512, a
// run of up to 32 bytes in one masked store. Both write the same bytes; ExpandRle8 takes the
// fastest the processor has.
enum class Rle8Stores { kWords, kMasked };
bool HasRle8MaskedStores();
// ExpandRle8 with the stores named; masked stores where the processor has none are word stores.
HGLOBAL ExpandRle8With(HGLOBAL input, Rle8Stores stores);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_RLE_EXPANSION_H
