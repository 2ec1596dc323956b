// BI_RLE8 as these files store it. Every element is two bytes, n v (n pixels of value v) or an
// escape 00 x: 00 00 ends a line by writing the row's fill bytes (R - width) at the write
// position, 00 01 ends the bitmap, and 00 n (n from 2) is an absolute run of n bytes, followed
// by one skipped byte when n is odd. Pixels are written one after the other from the start of
// the pixel area; nothing moves the write position.
#include <algorithm>
#include <cstring>

#include "rle_expansion.h"
#include "rle_frame.h"

namespace kq {
namespace {

class Rle8Writer {
  public:
    Rle8Writer(uint8_t* area, size_t areaBytes) : area_(area), room_(areaBytes) {}

    // False when the pixel area cannot take all `count` bytes: as many as fit are written.
    bool Fill(uint8_t value, size_t count) {
        const size_t n = std::min(count, room_);
        std::memset(area_ + at_, value, n);
        Advance(n);
        return n == count;
    }
    bool Copy(const uint8_t* source, size_t count) {
        const size_t n = std::min(count, room_);
        std::memcpy(area_ + at_, source, n);
        Advance(n);
        return n == count;
    }

  private:
    void Advance(size_t n) {
        at_ += n;
        room_ -= n;
    }

    uint8_t* area_;
    size_t at_ = 0;
    size_t room_;
};

void DecodeRle8(const RleLayout& layout, uint8_t* area) {
    const uint8_t* stream = layout.input + layout.streamStart;
    const size_t limit = layout.EncodedBytes(layout.sizeImage);
    const int64_t fill = std::max<int64_t>(0, int64_t{layout.rowBytes} - layout.width);
    Rle8Writer writer(area, layout.areaBytes);
    size_t at = 0;
    while (at < limit) {
        if (limit - at < 2) return;
        const uint8_t first = stream[at];
        const uint8_t second = stream[at + 1];
        at += 2;
        if (first != 0) {
            if (!writer.Fill(second, first)) return;
        } else if (second == 0) {
            if (!writer.Fill(0, static_cast<size_t>(std::min<int64_t>(fill, INT32_MAX)))) return;
        } else if (second == 1) {
            return;
        } else {
            if (limit - at < second) return;
            if (!writer.Copy(stream + at, second)) return;
            at += second + (second & 1u);
        }
    }
}

}  // namespace

HGLOBAL ExpandRle8(HGLOBAL input) {
    return ExpandRunLengthDib(input, DecodeRle8, SizeImageSign::kUnsigned);
}

}  // namespace kq
