// SPDX-License-Identifier: MIT
#include "bilevel_rows.h"

#include <cstring>
#include <utility>

#include "cpu_features.h"

#if defined(KQ_X86_FEATURES)
#include <immintrin.h>
#endif

namespace kq {
namespace {

void CopyMasked(uint8_t* out, const uint8_t* source, size_t bytes, uint8_t mask) {
    if (mask == 0) {
        // Through the library call: inlined as a string instruction, a short row copy
        // costs several times as much.
        std::memmove(out, source, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~source[i]);
}

// Output row `row` of a batch, computed afresh so that no pointer is ever formed past the rows
// (stepping after the last row of a bottom-first batch would point before the block).
uint8_t* RowOut(const RowBatch& b, size_t row) {
    return b.out + static_cast<ptrdiff_t>(row) * b.outStep;
}

void PlaceRowsBytewise(const RowBatch& b) {
    for (size_t row = 0; row < b.count; ++row) {
        CopyMasked(RowOut(b, row), b.source + row * b.stride, b.rowBytes, b.mask);
    }
}

// The row pointers of one pair of a turned run, `pair` counted from the run's start.
struct RunPair {
    uint8_t* lowSource;
    uint8_t* highSource;
    uint8_t* lowOut;   // receives the high source row
    uint8_t* highOut;  // receives the low source row
};

RunPair PairOf(const TurnedRun& r, uint8_t* sources, size_t pair) {
    const size_t partner = r.count - 1 - pair;
    return RunPair{sources + pair * r.stride, sources + partner * r.stride,
                   r.out + pair * r.rowBytes, r.out + partner * r.rowBytes};
}

// Pairs from the middle outwards: the low source row is set aside first, because the high
// source row's new place overlaps it; neither new place overlaps a row not yet moved.
void TurnPairsPortable(const TurnedRun& r, uint8_t* spareRow) {
    uint8_t* sources = TurnedRunSource(r.out, r.count, r.stride, r.rowBytes);
    for (size_t pair = r.count / 2; pair-- > 0;) {
        const RunPair p = PairOf(r, sources, pair);
        std::memcpy(spareRow, p.lowSource, r.rowBytes);
        CopyMasked(p.lowOut, p.highSource, r.rowBytes, r.mask);
        CopyMasked(p.highOut, spareRow, r.rowBytes, r.mask);
    }
}

#if defined(KQ_X86_FEATURES)
constexpr size_t kVectorBytes = 32;

// Rows of at least 32 bytes, 32 bytes at a time where the processor has AVX2: a row's last
// vector ends on its last byte, overlapping the one before it, so no row needs a byte loop
// and no store goes past its row. Inline, this is a quarter faster than a library copy per row.
__attribute__((target("avx2"))) void PlaceRowsAvx2(const RowBatch& b) {
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(b.mask));
    const size_t last = b.rowBytes - kVectorBytes;
    for (size_t row = 0; row < b.count; ++row) {
        uint8_t* out = RowOut(b, row);
        const uint8_t* source = b.source + row * b.stride;
        for (size_t i = 0; i < last; i += kVectorBytes) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(v, mask));
        }
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + last));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + last), _mm256_xor_si256(v, mask));
    }
}

#endif

#if defined(KQ_X86_FEATURES) && defined(__x86_64__)
// 64-bit masks of 64-byte vectors: on 64-bit processors only.
#define KQ_WIDE_TURN 1
constexpr size_t kWideBytes = 64;
// Rows up to this many 64-byte vectors are held in registers while their pair moves.
constexpr size_t kHeldVectors = 16;

#define KQ_AVX512_TARGET __attribute__((target("avx512f,avx512bw,bmi2")))

KQ_AVX512_TARGET inline __mmask64 TailMask(size_t bytes) {
    return _bzhi_u64(~0ull, static_cast<unsigned>(bytes));
}

// Rows without padding: each pair swaps places, 64 bytes at a time, whatever the row's length.
KQ_AVX512_TARGET void SwapPairsAvx512(const TurnedRun& r) {
    const __m512i mask = _mm512_set1_epi8(static_cast<char>(r.mask));
    const size_t whole = r.rowBytes / kWideBytes * kWideBytes;
    const __mmask64 tail = TailMask(r.rowBytes - whole);
    for (size_t pair = 0; pair < r.count / 2; ++pair) {
        const RunPair p = PairOf(r, r.out, pair);
        for (size_t i = 0; i < whole; i += kWideBytes) {
            const __m512i low = _mm512_loadu_si512(p.lowSource + i);
            const __m512i high = _mm512_loadu_si512(p.highSource + i);
            _mm512_storeu_si512(p.lowOut + i, _mm512_xor_si512(high, mask));
            _mm512_storeu_si512(p.highOut + i, _mm512_xor_si512(low, mask));
        }
        if (whole < r.rowBytes) {
            const __m512i low = _mm512_maskz_loadu_epi8(tail, p.lowSource + whole);
            const __m512i high = _mm512_maskz_loadu_epi8(tail, p.highSource + whole);
            _mm512_mask_storeu_epi8(p.lowOut + whole, tail, _mm512_xor_si512(high, mask));
            _mm512_mask_storeu_epi8(p.highOut + whole, tail, _mm512_xor_si512(low, mask));
        }
    }
}

// Padded rows of `Vectors` 64-byte vectors at most: the low source row waits in registers.
template <size_t Vectors>
KQ_AVX512_TARGET void TurnPairsHeld(const TurnedRun& r) {
    const __m512i mask = _mm512_set1_epi8(static_cast<char>(r.mask));
    const size_t last = (Vectors - 1) * kWideBytes;
    const __mmask64 tail = TailMask(r.rowBytes - last);
    uint8_t* sources = TurnedRunSource(r.out, r.count, r.stride, r.rowBytes);
    for (size_t pair = r.count / 2; pair-- > 0;) {
        const RunPair p = PairOf(r, sources, pair);
        __m512i held[Vectors];
#pragma GCC unroll 16
        for (size_t v = 0; v + 1 < Vectors; ++v) {
            held[v] = _mm512_loadu_si512(p.lowSource + v * kWideBytes);
        }
        held[Vectors - 1] = _mm512_maskz_loadu_epi8(tail, p.lowSource + last);
#pragma GCC unroll 16
        for (size_t v = 0; v + 1 < Vectors; ++v) {
            const __m512i high = _mm512_loadu_si512(p.highSource + v * kWideBytes);
            _mm512_storeu_si512(p.lowOut + v * kWideBytes, _mm512_xor_si512(high, mask));
        }
        const __m512i high = _mm512_maskz_loadu_epi8(tail, p.highSource + last);
        _mm512_mask_storeu_epi8(p.lowOut + last, tail, _mm512_xor_si512(high, mask));
#pragma GCC unroll 16
        for (size_t v = 0; v + 1 < Vectors; ++v) {
            _mm512_storeu_si512(p.highOut + v * kWideBytes, _mm512_xor_si512(held[v], mask));
        }
        _mm512_mask_storeu_epi8(p.highOut + last, tail, _mm512_xor_si512(held[Vectors - 1], mask));
    }
}

using PairTurner = void (*)(const TurnedRun&);

template <size_t... Vectors>
PairTurner HeldTurner(size_t vectors, std::index_sequence<Vectors...> /*unused*/) {
    static constexpr PairTurner kTurners[] = {&TurnPairsHeld<Vectors + 1>...};
    return kTurners[vectors - 1];
}

// True when the pairs were turned here.
bool TurnPairsAvx512(const TurnedRun& r) {
    if (!HasAvx512BwVlBmi2()) return false;
    if (r.stride == r.rowBytes) {
        SwapPairsAvx512(r);
        return true;
    }
    const size_t vectors = (r.rowBytes + kWideBytes - 1) / kWideBytes;
    if (vectors > kHeldVectors) return false;
    HeldTurner(vectors, std::make_index_sequence<kHeldVectors>{})(r);
    return true;
}
#endif

}  // namespace

void PlaceRows(const RowBatch& batch) {
#if defined(KQ_X86_FEATURES)
    if (batch.rowBytes >= kVectorBytes && HasAvx2()) {
        PlaceRowsAvx2(batch);
        return;
    }
#endif
    PlaceRowsBytewise(batch);
}

void TurnRunInPlace(const TurnedRun& run, uint8_t* spareRow) {
    if (run.count % 2 != 0 && run.mask != 0) {
        // The middle row's source lies where the row belongs.
        uint8_t* middle = run.out + run.count / 2 * run.rowBytes;
        CopyMasked(middle, middle, run.rowBytes, run.mask);
    }
#if defined(KQ_WIDE_TURN)
    if (TurnPairsAvx512(run)) return;
#endif
    TurnPairsPortable(run, spareRow);
}

}  // namespace kq
