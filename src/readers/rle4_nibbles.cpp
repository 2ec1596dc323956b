#include "rle4_nibbles.h"

#include <algorithm>
#include <cstring>

namespace kq {
namespace {

uint8_t SwapNibbles(uint8_t byte) {
    return static_cast<uint8_t>((byte << 4) | (byte >> 4));
}

void PutOneNibble(uint8_t nibble, NibbleWriter* writer) {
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
const uint8_t* EmitSingle(const uint8_t* source, Rle4Run mode, NibbleHalf* selector,
                          NibbleWriter* writer) {
    const bool high = *selector == NibbleHalf::kHigh;
    PutOneNibble(high ? static_cast<uint8_t>(*source >> 4) : static_cast<uint8_t>(*source & 15u),
                 writer);
    *selector = high ? NibbleHalf::kLow : NibbleHalf::kHigh;
    return (!high && mode == Rle4Run::kAbsolute) ? source + 1 : source;
}

// `pairs` pairs of pixels into whole bytes, the writer standing at a byte boundary; the
// selector ends where it started.
const uint8_t* EmitPairs(const uint8_t* source, size_t pairs, Rle4Run mode, NibbleHalf selector,
                         NibbleWriter* writer) {
    const size_t room = writer->end - writer->at;
    const size_t n = std::min(pairs, room);
    uint8_t* out = writer->out + writer->at;
    const bool high = selector == NibbleHalf::kHigh;
    if (mode == Rle4Run::kEncoded) {
        std::memset(out, high ? *source : SwapNibbles(*source), n);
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

}  // namespace

const uint8_t* PutRle4Nibbles(const uint8_t* source, size_t count, Rle4Run mode,
                              NibbleHalf* selector, NibbleWriter* writer) {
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
