// SPDX-License-Identifier: MIT
#include "cpu_features.h"

#if defined(KQ_X86_FEATURES)
#include <cpuid.h>

namespace kq {
namespace {

struct Features {
    bool ssse3 = false;
    bool avx2 = false;
    bool avx512BwVlBmi2 = false;
};

// CPUID leaf 1, ECX.
constexpr unsigned kSsse3 = 1u << 9;
constexpr unsigned kOsXsave = 1u << 27;
// CPUID leaf 7, EBX.
constexpr unsigned kAvx2 = 1u << 5;
constexpr unsigned kBmi2 = 1u << 8;
constexpr unsigned kAvx512F = 1u << 16;
constexpr unsigned kAvx512Bw = 1u << 30;
constexpr unsigned kAvx512Vl = 1u << 31;
// XCR0: SSE and AVX state; with the opmask and both halves of the ZMM state.
constexpr unsigned kAvxState = (1u << 1) | (1u << 2);
constexpr unsigned kAvx512State = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);

unsigned EnabledStateLow() {
    unsigned low = 0;
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return low;
}

Features Detect() {
    Features features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const unsigned highestLeaf = __get_cpuid_max(0, nullptr);
    if (highestLeaf < 1) return features;
    __cpuid(1, eax, ebx, ecx, edx);
    features.ssse3 = (ecx & kSsse3) != 0;
    if (highestLeaf < 7 || (ecx & kOsXsave) == 0) return features;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned wanted = kBmi2 | kAvx512F | kAvx512Bw | kAvx512Vl;
    // The enabled state is asked for only where the instructions exist.
    const unsigned state = (ebx & (kAvx2 | wanted)) != 0 ? EnabledStateLow() : 0;
    features.avx2 = (ebx & kAvx2) != 0 && (state & kAvxState) == kAvxState;
    features.avx512BwVlBmi2 = (ebx & wanted) == wanted && (state & kAvx512State) == kAvx512State;
    return features;
}

// Detected when the library loads: a guarded local static would take the C++ run-time's
// once-lock on the first read, and mingw-w64's allocates without checking, which a read where
// memory has run out cannot survive.
const Features kFeatures = Detect();

const Features& TheFeatures() {
    return kFeatures;
}

}  // namespace

bool HasSsse3() {
    return TheFeatures().ssse3;
}

bool HasAvx2() {
    return TheFeatures().avx2;
}

bool HasAvx512BwVlBmi2() {
    return TheFeatures().avx512BwVlBmi2;
}

}  // namespace kq
#endif
