// SPDX-License-Identifier: MIT
// kqwin32's test hooks, in front of its global memory (see kqwin32_testing.h). kqwin32's own
// functions are found by name in the kqwin32 the process has loaded, whichever copy that is (a
// build's, an install's, a wheel's), on the first call that needs them: this library does not
// link kqwin32, so that preloading it into a host loads no copy of its own.
#include "kqwin32_testing.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Kqwin32 {
    HGLOBAL (*globalAlloc)(UINT, SIZE_T);
    LPVOID (*globalLock)(HGLOBAL);
    BOOL (*globalUnlock)(HGLOBAL);
    HGLOBAL (*globalFree)(HGLOBAL);
    SIZE_T (*globalSize)(HGLOBAL);
    UINT (*globalFlags)(HGLOBAL);
    void (*setLastError)(DWORD);
};

constexpr char kLibraryName[] = "libkqwin32.so";

bool IsKqwin32(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    return std::strncmp(name, kLibraryName, sizeof kLibraryName - 1) == 0;
}

int FindKqwin32(dl_phdr_info* info, size_t, void* found) {
    if (info->dlpi_name == nullptr || !IsKqwin32(info->dlpi_name)) return 0;
    *static_cast<void**>(found) = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    return *static_cast<void**>(found) != nullptr ? 1 : 0;
}

template <typename Function>
void Bind(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    if (*function == nullptr) {
        std::fprintf(stderr, "kqwin32_testing: kqwin32 has no %s\n", name);
        std::abort();
    }
}

Kqwin32 Load() {
    void* library = nullptr;
    dl_iterate_phdr(FindKqwin32, &library);
    if (library == nullptr) {
        std::fprintf(stderr, "kqwin32_testing: no kqwin32 is loaded\n");
        std::abort();
    }
    Kqwin32 real{};
    Bind(library, "GlobalAlloc", &real.globalAlloc);
    Bind(library, "GlobalLock", &real.globalLock);
    Bind(library, "GlobalUnlock", &real.globalUnlock);
    Bind(library, "GlobalFree", &real.globalFree);
    Bind(library, "GlobalSize", &real.globalSize);
    Bind(library, "GlobalFlags", &real.globalFlags);
    Bind(library, "SetLastError", &real.setLastError);
    return real;
}

const Kqwin32& Real() {
    static const Kqwin32 real = Load();
    return real;
}

struct Hooks {
    std::mutex mutex;
    size_t liveBlocks = 0;
    int allocFailureCountdown = -1;
    int lockFailureCountdown = -1;
    int uninitialisedFill = -1;
    SIZE_T allocationLimit = 0;  // 0: none
};

Hooks& State() {
    static Hooks hooks;
    return hooks;
}

// Called with the mutex held: true when this call is the one a test asked to fail.
bool TakeInjectedFailure(int& countdown) {
    if (countdown < 0) return false;
    return countdown-- == 0;
}

bool AllocationRefused(SIZE_T bytes) {
    Hooks& hooks = State();
    std::lock_guard<std::mutex> guard(hooks.mutex);
    return TakeInjectedFailure(hooks.allocFailureCountdown) ||
           (hooks.allocationLimit != 0 && bytes > hooks.allocationLimit);
}

// A fresh block's bytes, all of them, as the fill asks; the block's lock count is as it was.
void Fill(HGLOBAL block, int byte) {
    const Kqwin32& real = Real();
    void* data = real.globalLock(block);
    if (data == nullptr) return;  // a movable block of 0 bytes has no memory
    std::memset(data, byte, real.globalSize(block));
    real.globalUnlock(block);
}

}  // namespace

extern "C" {

KQWIN32_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    const Kqwin32& real = Real();
    if (AllocationRefused(bytes)) {
        real.setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL block = real.globalAlloc(flags, bytes);
    if (block == nullptr) return nullptr;
    int fill = -1;
    {
        Hooks& hooks = State();
        std::lock_guard<std::mutex> guard(hooks.mutex);
        ++hooks.liveBlocks;
        fill = hooks.uninitialisedFill;
    }
    if ((flags & GMEM_ZEROINIT) == 0 && fill >= 0) Fill(block, fill);
    return block;
}

// An unknown handle and a discarded block fail as kqwin32 fails them, without taking the
// injected failure, which is for a lock that would have succeeded.
KQWIN32_API LPVOID WINAPI GlobalLock(HGLOBAL block) {
    const Kqwin32& real = Real();
    const UINT flags = real.globalFlags(block);
    if (flags != GMEM_INVALID_HANDLE && (flags & GMEM_DISCARDED) == 0) {
        Hooks& hooks = State();
        std::unique_lock<std::mutex> guard(hooks.mutex);
        if (TakeInjectedFailure(hooks.lockFailureCountdown)) {
            guard.unlock();
            real.setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    return real.globalLock(block);
}

KQWIN32_API HGLOBAL WINAPI GlobalFree(HGLOBAL block) {
    HGLOBAL left = Real().globalFree(block);
    if (block != nullptr && left == nullptr) {
        Hooks& hooks = State();
        std::lock_guard<std::mutex> guard(hooks.mutex);
        --hooks.liveBlocks;
    }
    return left;
}

KQWIN32_API size_t KqwLiveGlobalBlocks(void) {
    Hooks& hooks = State();
    std::lock_guard<std::mutex> guard(hooks.mutex);
    return hooks.liveBlocks;
}

KQWIN32_API void KqwFailGlobalAllocAfter(int skip) {
    Hooks& hooks = State();
    std::lock_guard<std::mutex> guard(hooks.mutex);
    hooks.allocFailureCountdown = skip;
}

KQWIN32_API void KqwFailGlobalLockAfter(int skip) {
    Hooks& hooks = State();
    std::lock_guard<std::mutex> guard(hooks.mutex);
    hooks.lockFailureCountdown = skip;
}

KQWIN32_API void KqwFillUninitialisedBlocksWith(int byte) {
    Hooks& hooks = State();
    std::lock_guard<std::mutex> guard(hooks.mutex);
    hooks.uninitialisedFill = byte < 0 ? -1 : (byte & 0xFF);
}

KQWIN32_API void KqwLimitGlobalAlloc(size_t bytes) {
    Hooks& hooks = State();
    std::lock_guard<std::mutex> guard(hooks.mutex);
    hooks.allocationLimit = bytes;
}

}  // extern "C"
