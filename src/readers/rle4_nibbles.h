// SPDX-License-Identifier: MIT
// The BI_RLE4 nibble emitter: places the pixels of one run, two to a byte with the left pixel
// in the high nibble, into the output. A run's pixels come either all from one colour byte
// (high nibble, low nibble, high, ...) or from consecutive nibbles of consecutive data bytes.
//
// Defined here, inline, because the decoder calls it once per code and most codes are short:
// the call and the general set-up would otherwise cost more than the pixels.
#ifndef KQBITMAPIO_READERS_RLE4_NIBBLES_H
#define KQBITMAPIO_READERS_RLE4_NIBBLES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace rle4_detail {

inline uint8_t SwapNibbles(uint8_t byte) {
    return static_cast<uint8_t>((byte << 4) | (byte >> 4));
}

inline void PutOneNibble(uint8_t nibble, NibbleWriter* writer) {
    if (writer->next == NibbleHalf::kHigh) {
        writer->pending = static_cast<uint8_t>(nibble << 4);
        writer->next = NibbleHalf::kLow;
        return;
    }
    if (writer->at == writer->end) {
        writer->full = true;
        return;
    }
    writer->out[writer->at++] = static_cast<uint8_t>(writer->pending | nibble);
    writer->pending = 0;
    writer->next = NibbleHalf::kHigh;
}

// One pixel, taken the slow way: its nibble, then the selector's move.
inline const uint8_t* EmitSingle(const uint8_t* source, Rle4Run mode, NibbleHalf* selector,
                                 NibbleWriter* writer) {
    const bool high = *selector == NibbleHalf::kHigh;
    PutOneNibble(high ? static_cast<uint8_t>(*source >> 4) : static_cast<uint8_t>(*source & 15u),
                 writer);
    *selector = high ? NibbleHalf::kLow : NibbleHalf::kHigh;
    return (!high && mode == Rle4Run::kAbsolute) ? source + 1 : source;
}

// Short fills are cheaper as a few stores than as a library call or a string instruction; the
// stores overlap inside the fill and never pass its end.
inline void FillBytes(uint8_t* out, uint8_t value, size_t n) {
    if (n >= 32) {
        std::memset(out, value, n);
        return;
    }
    const uint64_t word = value * uint64_t{0x0101010101010101};
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8) std::memcpy(out + i, &word, 8);
        std::memcpy(out + n - 8, &word, 8);
    } else if (n >= 4) {
        std::memcpy(out, &word, 4);
        std::memcpy(out + n - 4, &word, 4);
    } else if (n >= 2) {
        std::memcpy(out, &word, 2);
        std::memcpy(out + n - 2, &word, 2);
    } else if (n == 1) {
        out[0] = value;
    }
}

// `pairs` pairs of pixels into whole bytes, the writer standing at a byte boundary; the
// selector ends where it started.
inline const uint8_t* EmitPairs(const uint8_t* source, size_t pairs, Rle4Run mode,
                                NibbleHalf selector, NibbleWriter* writer) {
    const size_t room = writer->end - writer->at;
    const size_t n = pairs < room ? pairs : room;
    uint8_t* out = writer->out + writer->at;
    const bool high = selector == NibbleHalf::kHigh;
    if (mode == Rle4Run::kEncoded) {
        FillBytes(out, high ? *source : SwapNibbles(*source), n);
    } else if (high) {
        std::memcpy(out, source, n);
        source += n;
    } else {
        // Each byte is the low nibble of one data byte and the high nibble of the next.
        for (size_t i = 0; i < n; ++i) {
            out[i] = static_cast<uint8_t>((source[i] << 4) | (source[i + 1] >> 4));
        }
        source += n;
    }
    writer->at += n;
    if (n < pairs) writer->full = true;
    return source;
}

}  // namespace rle4_detail

// Emits `count` pixels. `source` is the colour byte of an encoded run or the first data byte
// of an absolute run; `selector` is the half of the source byte the next pixel comes from.
// Returns the source position after the run: unchanged for an encoded run; for an absolute
// run, past every byte whose low nibble was used. Whole bytes move in bulk.
inline const uint8_t* PutRle4Nibbles(const uint8_t* source, size_t count, Rle4Run mode,
                                     NibbleHalf* selector, NibbleWriter* writer) {
    using namespace rle4_detail;
    if (count == 0 || writer->full) return source;
    if (writer->next == NibbleHalf::kLow) {
        source = EmitSingle(source, mode, selector, writer);
        --count;
    }
    source = EmitPairs(source, count / 2, mode, *selector, writer);
    if (count % 2 != 0 && !writer->full) source = EmitSingle(source, mode, selector, writer);
    return source;
}

}  // namespace kq

#endif  // KQBITMAPIO_READERS_RLE4_NIBBLES_H
