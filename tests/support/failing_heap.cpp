// SPDX-License-Identifier: MIT
// libkq_failing_heap: the C library's allocator with failures on demand (see
// failing_allocations.h). It defines malloc, calloc and realloc, which a program linked with it
// first meets before the C library's, and hands each call on to the C library's own; free and
// the rest stay the C library's, which owns every block either way.
#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
}

namespace {

std::atomic<bool> g_armed{false};
std::atomic<long> g_counted{0};
std::atomic<long> g_failFrom{0};
std::atomic<bool> g_persistent{false};

// Counts the allocation; true when it is to fail.
bool Refused() {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    const long index = g_counted.fetch_add(1, std::memory_order_relaxed);
    const long from = g_failFrom.load(std::memory_order_relaxed);
    if (index == from || (index > from && g_persistent.load(std::memory_order_relaxed))) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t bytes) {
    return Refused() ? nullptr : __libc_malloc(bytes);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t bytes) {
    return Refused() ? nullptr : __libc_calloc(count, bytes);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t bytes) {
    return Refused() ? nullptr : __libc_realloc(block, bytes);
}

// What failing_allocations.h calls natively.
__attribute__((visibility("default"))) void KqtArmHeapFailures(long failFrom, int persistent) {
    g_counted.store(0, std::memory_order_relaxed);
    g_failFrom.store(failFrom, std::memory_order_relaxed);
    g_persistent.store(persistent != 0, std::memory_order_relaxed);
    g_armed.store(true, std::memory_order_release);
}

__attribute__((visibility("default"))) long KqtDisarmHeapFailures(void) {
    g_armed.store(false, std::memory_order_release);
    return g_counted.load(std::memory_order_relaxed);
}

}  // extern "C"
