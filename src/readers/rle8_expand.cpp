// SPDX-License-Identifier: MIT
// BI_RLE8 as these files store it. Every element is two bytes, n v (n pixels of value v) or an
// escape 00 x: 00 00 ends a line by writing the row's fill bytes (R - width) at the write
// position, 00 01 ends the bitmap, and 00 n (n from 2) is an absolute run of n bytes, followed
// by one skipped byte when n is odd. Pixels are written one after the other from the start of
// the pixel area; nothing moves the write position.
#include <algorithm>
#include <cstring>

#include "cpu_features.h"

#if defined(KQ_X86_FEATURES)
#include <immintrin.h>
#define KQ_RLE8_MASKED_STORES 1
#endif

#include "rle_expansion.h"
#include "rle_frame.h"

namespace kq {
namespace {

// Pixel stores of a few words, with no call: the runs of a text-like page are mostly a few
// bytes long, where a library call or a string instruction costs more than the bytes. Every
// store is exact, so bytes past the run keep what they held.
void Store8(uint8_t* out, uint64_t word) {
    std::memcpy(out, &word, sizeof word);
}
uint64_t Load8(const uint8_t* in) {
    uint64_t word;
    std::memcpy(&word, in, sizeof word);
    return word;
}

// `count` (0 to 255) copies of `value`.
inline __attribute__((always_inline)) void FillRun(uint8_t* out, uint8_t value, size_t count) {
    const uint64_t word = value * uint64_t{0x0101010101010101};
    // The shortest runs first: on text-like pages most runs are one to three bytes.
    if (count < 4) {
        if (count >= 2) {
            std::memcpy(out, &word, 2);
            std::memcpy(out + count - 2, &word, 2);
        } else if (count == 1) {
            out[0] = value;
        }
    } else if (count <= 16) {
        if (count >= 8) {
            Store8(out, word);
            Store8(out + count - 8, word);
        } else {
            std::memcpy(out, &word, 4);
            std::memcpy(out + count - 4, &word, 4);
        }
    } else {
        for (size_t i = 0; i + 16 < count; i += 16) {
            Store8(out + i, word);
            Store8(out + i + 8, word);
        }
        Store8(out + count - 16, word);
        Store8(out + count - 8, word);
    }
}

// `count` (2 to 255) bytes of an absolute run; the two blocks never overlap.
inline __attribute__((always_inline)) void CopyRun(uint8_t* out, const uint8_t* in, size_t count) {
    if (count > 16) {
        for (size_t i = 0; i + 16 < count; i += 16) {
            Store8(out + i, Load8(in + i));
            Store8(out + i + 8, Load8(in + i + 8));
        }
        Store8(out + count - 16, Load8(in + count - 16));
        Store8(out + count - 8, Load8(in + count - 8));
    } else if (count >= 8) {
        const uint64_t head = Load8(in);
        const uint64_t tail = Load8(in + count - 8);
        Store8(out, head);
        Store8(out + count - 8, tail);
    } else if (count >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + count - 4, in + count - 4, 4);
    } else {
        std::memcpy(out, in, 2);
        std::memcpy(out + count - 2, in + count - 2, 2);
    }
}

struct WordStores {
    static constexpr size_t kReadAhead = 0;
    static void Fill(uint8_t* out, uint8_t value, size_t count) { FillRun(out, value, count); }
    static void Copy(uint8_t* out, const uint8_t* in, size_t count) { CopyRun(out, in, count); }
};

#if defined(KQ_RLE8_MASKED_STORES)
// Where the processor has AVX-512, a run of up to 32 bytes is one masked store: exact whatever
// its length, with no branch on it. An absolute run is loaded 32 bytes at a time, which may
// read up to 31 bytes past it, inside the encoded data.
struct MaskedStores {
    static constexpr size_t kReadAhead = 32;

    __attribute__((target("avx512bw,avx512vl,bmi2"))) static void Fill(uint8_t* out, uint8_t value,
                                                                       size_t count) {
        const __m256i bytes = _mm256_set1_epi8(static_cast<char>(value));
        size_t i = 0;
        for (; i + 32 < count; i += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
        }
        _mm256_mask_storeu_epi8(out + i, _bzhi_u32(~0u, static_cast<unsigned>(count - i)), bytes);
    }

    __attribute__((target("avx512bw,avx512vl,bmi2"))) static void Copy(uint8_t* out,
                                                                       const uint8_t* in,
                                                                       size_t count) {
        size_t i = 0;
        for (; i + 32 < count; i += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
        }
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_mask_storeu_epi8(out + i, _bzhi_u32(~0u, static_cast<unsigned>(count - i)), bytes);
    }
};

#endif

class Rle8Writer {
  public:
    Rle8Writer(uint8_t* area, size_t areaBytes) : area_(area), room_(areaBytes) {}

    // Far from both ends, the codes go without checks: a code takes at most 258 bytes of the
    // data, and a run or an end of line writes at most 255 bytes. Returns false at an end of
    // bitmap, true where the ends come near and the checked loop takes over.
    bool DecodeFarFromTheEnds(const uint8_t* stream, size_t limit, size_t fill, size_t* at,
                              Rle8Stores stores) {
#if defined(KQ_RLE8_MASKED_STORES)
        if (stores == Rle8Stores::kMasked) return DecodeMasked(stream, limit, fill, at);
#else
        (void)stores;
#endif
        return DecodeUnchecked<WordStores>(stream, limit, fill, at);
    }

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
    // The bytes written so far, all of them from the area's start.
    size_t Written() const {
        return at_;
    }

  private:
#if defined(KQ_RLE8_MASKED_STORES)
    __attribute__((target("avx512bw,avx512vl,bmi2"))) bool DecodeMasked(const uint8_t* stream,
                                                                        size_t limit, size_t fill,
                                                                        size_t* at) {
        return DecodeUnchecked<MaskedStores>(stream, limit, fill, at);
    }
#endif

    template <typename Stores>
    __attribute__((always_inline)) bool DecodeUnchecked(const uint8_t* stream, size_t limit,
                                                        size_t fill, size_t* at) {
        constexpr size_t kLongestCode = 2 + 255 + 1;
        constexpr size_t kLongestRun = 255;
        if (fill > kLongestRun) return true;
        size_t read = *at;
        uint8_t* const out = area_;
        size_t written = at_;
        const size_t fastEnd = room_ >= kLongestRun ? at_ + room_ - kLongestRun : at_;
        bool more = true;
        while (limit - read >= kLongestCode + Stores::kReadAhead && written < fastEnd) {
            const uint8_t first = stream[read];
            const uint8_t second = stream[read + 1];
            if (first != 0) {
                Stores::Fill(out + written, second, first);
                written += first;
                read += 2;
            } else if (second >= 2) {
                Stores::Copy(out + written, stream + read + 2, second);
                written += second;
                read += 2 + second + (second & 1u);
            } else if (second == 0) {
                Stores::Fill(out + written, 0, fill);
                written += fill;
                read += 2;
            } else {
                more = false;  // end of bitmap
                break;
            }
        }
        Advance(written - at_);
        *at = read;
        return more;
    }

    void Advance(size_t n) {
        at_ += n;
        room_ -= n;
    }

    uint8_t* area_;
    size_t at_ = 0;
    size_t room_;
};

void DecodeInto(const RleLayout& layout, Rle8Stores stores, Rle8Writer& writer) {
    const uint8_t* stream = layout.input + layout.streamStart;
    const size_t limit = layout.EncodedBytes(layout.sizeImage);
    const int64_t fill = std::max<int64_t>(0, int64_t{layout.stride} - layout.width);
    size_t at = 0;
    if (!writer.DecodeFarFromTheEnds(stream, limit, static_cast<size_t>(fill), &at, stores)) return;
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

template <Rle8Stores stores>
size_t DecodeRle8(const RleLayout& layout, uint8_t* area) {
    Rle8Writer writer(area, layout.areaBytes);
    DecodeInto(layout, stores, writer);
    return writer.Written();
}

}  // namespace

bool HasRle8MaskedStores() {
#if defined(KQ_RLE8_MASKED_STORES)
    return HasAvx512BwVlBmi2();
#else
    return false;
#endif
}

HGLOBAL ExpandRle8(HGLOBAL input) {
    return ExpandRle8With(input, HasRle8MaskedStores() ? Rle8Stores::kMasked : Rle8Stores::kWords);
}

HGLOBAL ExpandRle8With(HGLOBAL input, Rle8Stores stores) {
    const RleDecoder decode = stores == Rle8Stores::kMasked && HasRle8MaskedStores()
                                  ? DecodeRle8<Rle8Stores::kMasked>
                                  : DecodeRle8<Rle8Stores::kWords>;
    return ExpandRunLengthDib(input, decode, SizeImageSign::kUnsigned);
}

}  // namespace kq
