// BI_RLE4 as these files store it. An element n c is n pixels from the colour byte c (high
// nibble, low nibble, ...); 00 00 ends a line by adding the row's pad pixels (row pixels -
// width zero nibbles) when the line came out short, without moving to the next row; 00 01 ends
// the bitmap; 00 n (n from 2) is an absolute run of n nibbles in (n + 1) / 2 data bytes. The
// run is aligned to 16 bits only when its data bytes are odd in number: after an even n the
// padding byte is always skipped, after an odd n only when it is 0.
#include <algorithm>

#include "bmp_headers.h"
#include "rle4_nibbles.h"
#include "rle_expansion.h"
#include "rle_frame.h"

namespace kq {
namespace {

// Taken to 32 bits signed: a count with the top bit set decodes nothing.
size_t Rle4EncodedBytes(const RleLayout& layout) {
    const int32_t count = AsSigned32(layout.sizeImage);
    return count > 0 ? layout.EncodedBytes(static_cast<uint64_t>(count)) : 0;
}

class Rle4Decoder {
  public:
    Rle4Decoder(const RleLayout& layout, uint8_t* area)
        : stream_(layout.input + layout.streamStart), limit_(Rle4EncodedBytes(layout)) {
        writer_.out = area;
        writer_.at = 0;
        writer_.end = layout.areaBytes;
        rowPixels_ = int64_t{layout.rowBytes} * 2;
        padPixels_ = rowPixels_ - layout.width;
    }

    void Run() {
        while (at_ < limit_ && !writer_.full) {
            if (limit_ - at_ < 2) return;
            const uint8_t first = stream_[at_];
            const uint8_t second = stream_[at_ + 1];
            at_ += 2;
            if (first != 0) {
                Emit(stream_ + at_ - 1, first, Rle4Run::kEncoded);
            } else if (second == 0) {
                EndLine();
            } else if (second == 1) {
                return;
            } else if (!AbsoluteRun(second)) {
                return;
            }
        }
    }

  private:
    void Emit(const uint8_t* source, size_t count, Rle4Run mode) {
        NibbleHalf selector = NibbleHalf::kHigh;
        PutRle4Nibbles(source, count, mode, &selector, &writer_);
        lineCount_ += count;
    }

    void EndLine() {
        if (lineCount_ < static_cast<uint64_t>(std::max<int64_t>(rowPixels_, 0)) &&
            padPixels_ > 0) {
            static const uint8_t kZero = 0;
            NibbleHalf selector = NibbleHalf::kHigh;
            PutRle4Nibbles(&kZero, static_cast<size_t>(padPixels_), Rle4Run::kEncoded, &selector,
                           &writer_);
        }
        lineCount_ = 0;
    }

    // False when the run's data bytes are not all there.
    bool AbsoluteRun(uint8_t count) {
        const size_t dataBytes = (count + 1u) / 2u;
        if (limit_ - at_ < dataBytes) return false;
        Emit(stream_ + at_, count, Rle4Run::kAbsolute);
        at_ += dataBytes;
        if (dataBytes % 2 != 0) {
            const bool evenCount = count % 2 == 0;
            if (evenCount || (at_ < limit_ && stream_[at_] == 0)) ++at_;
        }
        return true;
    }

    const uint8_t* stream_;
    const size_t limit_;
    size_t at_ = 0;
    uint64_t lineCount_ = 0;
    int64_t rowPixels_;
    int64_t padPixels_;
    NibbleWriter writer_{};
};

void DecodeRle4(const RleLayout& layout, uint8_t* area) {
    Rle4Decoder(layout, area).Run();
}

}  // namespace

HGLOBAL ExpandRle4(HGLOBAL input) {
    return ExpandRunLengthDib(input, DecodeRle4);
}

}  // namespace kq
