// SPDX-License-Identifier: MIT
// The arithmetic both progress implementations share.
#include "image_io_progress.h"

namespace kq {

int32_t WholePercent(int32_t done, int32_t total) {
    if (total <= 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(done) * 100 / total);
}

int64_t NextRisingCount(int64_t done, int32_t total) {
    if (total <= 0 || done >= total) return total;
    const int64_t current = done < 0 ? 0 : done * 100 / total;
    if (current >= 99) return total;
    // Smallest n with n * 100 / total >= current + 1, that is n * 100 >= (current + 1) * total.
    const int64_t next = ((current + 1) * total + 99) / 100;
    return next > done ? next : done + 1;
}

}  // namespace kq
