// SPDX-License-Identifier: MIT
#include "pixel_groups.h"

#include <cstring>

#include "container_format.h"
#include "cpu_features.h"

#if defined(KQ_X86_FEATURES)
#include <immintrin.h>
#define KQ_GROUPS_SSSE3 1
#endif

namespace kq {
namespace {

void CopyScalar(uint8_t* target, const uint8_t* source, size_t count, bool mark1) {
    const auto& order = kGroupReadOrder[mark1 ? 1 : 0];
    for (size_t i = 0; i + 3 <= count; i += 3) PermuteGroup(order, source + i, target + i);
}

#if defined(KQ_GROUPS_SSSE3)
// Five groups per 16-byte shuffle. The 16th byte, the next group's first, is written as it was
// read and written again, reordered, with the next five. Reading only the source keeps every
// load clear of the stores before it.
__attribute__((target("ssse3"))) size_t CopySsse3(uint8_t* target, const uint8_t* source,
                                                  size_t count, bool mark1) {
    const __m128i order = mark1
                              ? _mm_setr_epi8(1, 2, 0, 4, 5, 3, 7, 8, 6, 10, 11, 9, 13, 14, 12, 15)
                              : _mm_setr_epi8(0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13, 15);
    size_t i = 0;
    for (; i + 16 <= count; i += 15) {
        const __m128i groups = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_shuffle_epi8(groups, order));
    }
    return i;
}
#endif

}  // namespace

void ReorderGroups(uint8_t* bytes, size_t count, bool firstMarkIsMark1) {
    CopyScalar(bytes, bytes, count, firstMarkIsMark1);
}

void CopyReorderedGroups(uint8_t* target, const uint8_t* source, size_t count,
                         bool firstMarkIsMark1) {
    size_t done = 0;
#if defined(KQ_GROUPS_SSSE3)
    // A span too short for one shuffle does not ask the processor.
    if (count >= 16 && HasSsse3()) done = CopySsse3(target, source, count, firstMarkIsMark1);
#endif
    CopyScalar(target + done, source + done, count - done, firstMarkIsMark1);
}

}  // namespace kq
