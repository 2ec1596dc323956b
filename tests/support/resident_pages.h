// SPDX-License-Identifier: MIT
// How much of a block the process holds in memory: pages never touched are not resident.
#ifndef KQBITMAPIO_TESTS_RESIDENT_PAGES_H
#define KQBITMAPIO_TESTS_RESIDENT_PAGES_H

// Our platform layer maps large blocks from the system, except under AddressSanitizer, which
// keeps every block on its heap: only there can a block be seen to be left untouched.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ_TEST_UNDER_ASAN 1
#endif
#endif
// ThreadSanitizer maps blocks too, but keeps shadow memory of its own for what they held.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KQ_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(KQ_TEST_UNDER_TSAN)
#define KQ_TEST_UNDER_TSAN 1
#endif
#if !defined(KQ_TEST_UNDER_TSAN)
#define KQ_TEST_UNDER_TSAN 0
#endif
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__) || defined(KQ_TEST_UNDER_ASAN)
#define KQ_TEST_LARGE_BLOCKS_MAPPED 0
#else
#define KQ_TEST_LARGE_BLOCKS_MAPPED 1
#endif

#if KQ_TEST_LARGE_BLOCKS_MAPPED
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kqtest {

// Resident bytes of the pages that `length` bytes at `address` lie in (all of them when the
// system cannot tell).
inline size_t ResidentBytes(const void* address, size_t length) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) / page * page;
    const size_t pages = (reinterpret_cast<uintptr_t>(address) + length - start + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(reinterpret_cast<void*>(start), pages * page, resident.data()) != 0) {
        return pages * page;
    }
    return page * static_cast<size_t>(std::count_if(resident.begin(), resident.end(),
                                                    [](unsigned char r) { return (r & 1) != 0; }));
}

// Resident bytes of the whole process, as the system counts them (0 when it cannot tell).
inline size_t ProcessResidentBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long total = 0;
    unsigned long resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &total, &resident) == 2;
    std::fclose(statm);
    return read ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace kqtest

#endif
#endif  // KQBITMAPIO_TESTS_RESIDENT_PAGES_H
