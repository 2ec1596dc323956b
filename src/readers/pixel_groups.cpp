#include "pixel_groups.h"

#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KQ_GROUPS_SSSE3 1
#endif

namespace kq {
namespace {

void ReorderScalar(uint8_t* bytes, size_t count, bool mark1) {
    if (mark1) {
        for (size_t i = 0; i + 3 <= count; i += 3) {
            const uint8_t b0 = bytes[i];
            bytes[i] = bytes[i + 1];
            bytes[i + 1] = bytes[i + 2];
            bytes[i + 2] = b0;
        }
    } else {
        for (size_t i = 0; i + 3 <= count; i += 3) std::swap(bytes[i + 1], bytes[i + 2]);
    }
}

#if defined(KQ_GROUPS_SSSE3)
// Five groups per 16-byte shuffle; the 16th byte, the next group's first, is stored back as it
// was loaded and taken again with the next five.
__attribute__((target("ssse3"))) size_t ReorderSsse3(uint8_t* bytes, size_t count, bool mark1) {
    const __m128i order = mark1
                              ? _mm_setr_epi8(1, 2, 0, 4, 5, 3, 7, 8, 6, 10, 11, 9, 13, 14, 12, 15)
                              : _mm_setr_epi8(0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13, 15);
    size_t i = 0;
    for (; i + 16 <= count; i += 15) {
        __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
        _mm_storeu_si128(at, _mm_shuffle_epi8(_mm_loadu_si128(at), order));
    }
    return i;
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

}  // namespace

void ReorderGroups(uint8_t* bytes, size_t count, bool firstMarkIsMark1) {
    size_t done = 0;
#if defined(KQ_GROUPS_SSSE3)
    if (HasSsse3()) done = ReorderSsse3(bytes, count, firstMarkIsMark1);
#endif
    ReorderScalar(bytes + done, count - done, firstMarkIsMark1);
}

}  // namespace kq
