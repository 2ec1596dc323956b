// SPDX-License-Identifier: MIT
// What a test counts of the process around a call, to see that the call left nothing behind:
// its open files and its live global memory blocks.
#ifndef KQTEST_PROCESS_COUNTS_H
#define KQTEST_PROCESS_COUNTS_H

#include <cstddef>
#include <filesystem>

#include "kqbitmapio.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace kqtest {

// The process's open file descriptors; 0 on Windows, where tests show a file closed by
// deleting it.
inline size_t OpenFiles() {
#if defined(_WIN32)
    return 0;
#else
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
#endif
}

// Windows has no count of live blocks; the lock counts are checked there all the same.
#if defined(_WIN32)
constexpr bool kCountsBlocks = false;
inline size_t LiveBlocks() {
    return 0;
}
#else
constexpr bool kCountsBlocks = true;
inline size_t LiveBlocks() {
    return KqwLiveGlobalBlocks();
}
#endif

}  // namespace kqtest

#endif  // KQTEST_PROCESS_COUNTS_H
