// SPDX-License-Identifier: MIT
// BI_RLE4 as these files store it. An element n c is n pixels from the colour byte c (high
// nibble, low nibble, ...); 00 00 ends a line by adding the row's pad pixels (row pixels -
// width zero nibbles) when the line came out short, without moving to the next row; 00 01 ends
// the bitmap; 00 n (n from 2) is an absolute run of n nibbles in (n + 1) / 2 data bytes. The
// run is aligned to 16 bits only when its data bytes are odd in number: after an even n the
// padding byte is always skipped, after an odd n only when it is 0.
#include <algorithm>
#include <cstring>

#include "bmp_format.h"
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
        rowPixels_ = int64_t{layout.stride} * 2;
        padPixels_ = rowPixels_ - layout.width;
    }

    // The bytes stored so far, all of them from the area's start; a pending high half is not.
    size_t Written() const { return writer_.at; }

    void Run() {
        while (at_ < limit_ && !writer_.full) {
            RunUnchecked();
            if (at_ >= limit_ || writer_.full) return;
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
    // Far from both ends, no code can reach past the encoded data (a code takes at most 131
    // bytes) or past the pixel area (a run stores at most 128 bytes), so runs, absolute runs
    // and ends of line go without the checks. Stops at an end of bitmap. Data that is mostly
    // ends of line (a file that ends long before its biSizeImage leaves zeros) goes as fast.
    static constexpr size_t kLongestCode = 132;
    static constexpr size_t kLongestRun = 130;

    void RunUnchecked() {
        while (limit_ - at_ >= kLongestCode && writer_.end - writer_.at >= kLongestRun) {
            const uint8_t first = stream_[at_];
            const uint8_t second = stream_[at_ + 1];
            if (first != 0) {
                FillUnchecked(second, first);
                at_ += 2;
                lineCount_ += first;
            } else if (second >= 2) {
                const size_t dataBytes = (second + 1u) / 2u;
                CopyUnchecked(stream_ + at_ + 2, second);
                at_ += 2 + dataBytes;
                lineCount_ += second;
                if (dataBytes % 2 != 0 && (second % 2 == 0 || stream_[at_] == 0)) ++at_;
            } else if (second == 0 && padPixels_ <= 255) {
                // An end of line: its pad pixels are zero nibbles, at most 128 bytes.
                if (lineCount_ < static_cast<uint64_t>(std::max<int64_t>(rowPixels_, 0)) &&
                    padPixels_ > 0) {
                    FillUnchecked(0, static_cast<size_t>(padPixels_));
                }
                lineCount_ = 0;
                at_ += 2;
            } else {
                return;
            }
        }
    }

    // `count` pixels alternating the nibbles of `colour`, as PutRle4Nibbles places them.
    void FillUnchecked(uint8_t colour, size_t count) {
        uint8_t* out = writer_.out + writer_.at;
        uint8_t pattern = colour;
        if (writer_.next == NibbleHalf::kLow) {
            *out++ = static_cast<uint8_t>(writer_.pending | (colour >> 4));
            pattern = rle4_detail::SwapNibbles(colour);
            --count;
        }
        rle4_detail::FillBytes(out, pattern, count / 2);
        out += count / 2;
        EndRun(out, count % 2 != 0, static_cast<uint8_t>(pattern & 0xF0));
    }

    // `count` nibbles of `data`, high nibble first, as PutRle4Nibbles places them.
    void CopyUnchecked(const uint8_t* data, size_t count) {
        uint8_t* out = writer_.out + writer_.at;
        if (writer_.next == NibbleHalf::kHigh) {
            std::memcpy(out, data, count / 2);
            out += count / 2;
            EndRun(out, count % 2 != 0, static_cast<uint8_t>(data[count / 2] & 0xF0));
            return;
        }
        *out++ = static_cast<uint8_t>(writer_.pending | (data[0] >> 4));
        const size_t pairs = (count - 1) / 2;
        for (size_t i = 0; i < pairs; ++i) {
            out[i] = static_cast<uint8_t>((data[i] << 4) | (data[i + 1] >> 4));
        }
        out += pairs;
        EndRun(out, (count - 1) % 2 != 0, static_cast<uint8_t>(data[pairs] << 4));
    }

    void EndRun(uint8_t* out, bool halfPending, uint8_t pending) {
        writer_.at = static_cast<size_t>(out - writer_.out);
        writer_.next = halfPending ? NibbleHalf::kLow : NibbleHalf::kHigh;
        writer_.pending = halfPending ? pending : 0;
    }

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

size_t DecodeRle4(const RleLayout& layout, uint8_t* area) {
    Rle4Decoder decoder(layout, area);
    decoder.Run();
    return decoder.Written();
}

}  // namespace

HGLOBAL ExpandRle4(HGLOBAL input) {
    return ExpandRunLengthDib(input, DecodeRle4, SizeImageSign::kSigned);
}

}  // namespace kq
