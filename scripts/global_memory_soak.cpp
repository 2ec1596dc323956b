// SPDX-License-Identifier: MIT
// Soak of the platform layer's global memory in a host built without position-independent code
// (the script builds it with -no-pie), where the main thread's heap lies low, within the first
// 1 GiB above the program. The main thread first allocates kPoolBlocks fixed blocks of 64 bytes
// there and keeps them live to the end. Then each of THREADS threads runs CYCLES / THREADS
// cycles of GlobalAlloc (movable) / GlobalLock / GlobalUnlock / GlobalFree, while it keeps fixed
// blocks of its own live beside them and replaces one every 16 cycles. Every call's result is
// checked: a handle that is null or a fixed block's address (its lock gives the handle), a lock
// count or size that is not the block's, a fixed block whose bytes changed, a released handle
// that is not refused. Last, the main thread alone runs CYCLES more cycles with kLiveMovable
// movable blocks live, where the address space reserved without access (handles' ranges) must
// not grow by more than one range: handles are reused, so it follows the blocks live at once,
// not the blocks ever allocated. Prints the figures and exits 1 on the first fault.
//
//   global_memory_soak CYCLES THREADS
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kqwin32.h"
#include "kqwin32_testing.h"

namespace {

constexpr size_t kFixedBytes = 64;
constexpr size_t kLiveFixed = 256;
constexpr size_t kPoolBlocks = 65536;  // about 5 MB of the main thread's heap
constexpr SIZE_T kSizes[] = {1, 16, 64, 200, 4096};

constexpr size_t kLiveMovable = 1000;
// The largest range of handles the layer reserves at once (1 GiB on 64-bit systems).
constexpr uint64_t kHandleRange = sizeof(void*) >= 8 ? uint64_t{1} << 30 : uint64_t{1} << 24;

std::atomic<bool> g_failed{false};

void Fail(unsigned thread, uint64_t cycle, const char* what) {
    if (!g_failed.exchange(true)) {
        std::fprintf(stderr, "thread %u, cycle %llu: %s\n", thread,
                     static_cast<unsigned long long>(cycle), what);
    }
}

HGLOBAL NewFixed(uint8_t tag) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, kFixedBytes);
    if (block != nullptr) std::memset(block, tag, kFixedBytes);
    return block;
}

bool FixedIsWhole(HGLOBAL block, uint8_t tag) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < kFixedBytes; ++i) {
        if (bytes[i] != tag) return false;
    }
    return GlobalSize(block) == kFixedBytes;
}

// One cycle on a movable block; false on a fault.
bool MovableCycle(unsigned thread, uint64_t cycle, const std::vector<HGLOBAL>& fixed) {
    const SIZE_T size = kSizes[cycle % (sizeof kSizes / sizeof kSizes[0])];
    const UINT flags = cycle % 8 == 0 ? GMEM_MOVEABLE | GMEM_ZEROINIT : GMEM_MOVEABLE;
    HGLOBAL handle = GlobalAlloc(flags, size);
    if (handle == nullptr) return Fail(thread, cycle, "GlobalAlloc gave null"), false;
    if (handle == fixed[cycle % kLiveFixed]) {
        return Fail(thread, cycle, "a handle is a live fixed block's address"), false;
    }
    auto* data = static_cast<uint8_t*>(GlobalLock(handle));
    if (data == nullptr || static_cast<void*>(data) == handle) {
        return Fail(thread, cycle, "GlobalLock gave null or the handle"), false;
    }
    if ((flags & GMEM_ZEROINIT) != 0 && (data[0] != 0 || data[size - 1] != 0)) {
        return Fail(thread, cycle, "a zero-filled block holds other bytes"), false;
    }
    data[0] = static_cast<uint8_t>(thread);
    data[size - 1] = static_cast<uint8_t>(cycle);
    if ((GlobalFlags(handle) & GMEM_LOCKCOUNT) != 1 || GlobalSize(handle) != size) {
        return Fail(thread, cycle, "the lock count or size is not the block's"), false;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    if (GlobalUnlock(handle) || GetLastError() != NO_ERROR) {
        return Fail(thread, cycle, "GlobalUnlock of a block locked once"), false;
    }
    if (GlobalFree(handle) != nullptr) return Fail(thread, cycle, "GlobalFree failed"), false;
    if (GlobalFlags(handle) != GMEM_INVALID_HANDLE || GlobalLock(handle) != nullptr) {
        return Fail(thread, cycle, "a released handle is not refused"), false;
    }
    return true;
}

// Bytes of this process's mappings that cannot be read, written or run.
uint64_t ReservedWithoutAccess() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    uint64_t total = 0;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        uintptr_t begin = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        fields >> std::hex >> begin >> dash >> end >> permissions;
        if (permissions.compare(0, 3, "---") == 0) total += end - begin;
    }
    return total;
}

// CYCLES movable blocks allocated and released one at a time beside kLiveMovable live ones, on
// this thread alone; returns how much the address space reserved without access grew.
uint64_t MovableChurn(uint64_t cycles) {
    std::vector<HGLOBAL> live(kLiveMovable);
    for (auto& block : live) block = GlobalAlloc(GMEM_MOVEABLE, 16);
    const uint64_t before = ReservedWithoutAccess();
    for (uint64_t cycle = 0; cycle < cycles && !g_failed; ++cycle) {
        HGLOBAL& slot = live[cycle % kLiveMovable];
        HGLOBAL released = slot;
        if (released == nullptr || GlobalFree(released) != nullptr) {
            Fail(0, cycle, "a live movable block is missing");
            break;
        }
        slot = GlobalAlloc(GMEM_MOVEABLE, 16);
        if (slot == released) Fail(0, cycle, "a released handle is given again at once");
    }
    const uint64_t grown = ReservedWithoutAccess() - before;
    for (HGLOBAL block : live) GlobalFree(block);
    return grown;
}

void Soak(unsigned thread, uint64_t cycles) {
    const auto tag = static_cast<uint8_t>(0x40 + thread);
    std::vector<HGLOBAL> fixed(kLiveFixed);
    for (auto& block : fixed) block = NewFixed(tag);
    for (uint64_t cycle = 0; cycle < cycles && !g_failed.load(std::memory_order_relaxed); ++cycle) {
        if (!MovableCycle(thread, cycle, fixed)) return;
        if (cycle % 16 != 0) continue;
        HGLOBAL& old = fixed[(cycle / 16) % kLiveFixed];
        if (old == nullptr || !FixedIsWhole(old, tag)) {
            return Fail(thread, cycle, "a fixed block is missing or was written");
        }
        if (GlobalFree(old) != nullptr) return Fail(thread, cycle, "GlobalFree of a fixed block");
        old = NewFixed(tag);
    }
    for (HGLOBAL block : fixed) {
        if (block == nullptr || !FixedIsWhole(block, tag)) {
            return Fail(thread, cycles, "a fixed block is missing or was written at the end");
        }
        GlobalFree(block);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CYCLES THREADS\n", argv[0]);
        return 2;
    }
    const uint64_t cycles = std::strtoull(argv[1], nullptr, 10);
    const unsigned threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    if (threads == 0) return 2;
    const size_t liveBefore = KqwLiveGlobalBlocks();
    std::vector<HGLOBAL> pool(kPoolBlocks);
    for (auto& block : pool) block = NewFixed(0x3C);
    // Where a handle counted up 16 at a time from 0x10000, as they once were, would first meet
    // one of them.
    const uintptr_t lowest =
        reinterpret_cast<uintptr_t>(*std::min_element(pool.begin(), pool.end()));
    std::printf(
        "main thread's fixed blocks from %#llx: a counted handle meets one after %llu cycles\n",
        static_cast<unsigned long long>(lowest),
        static_cast<unsigned long long>((lowest - 0x10000) / 16));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        const uint64_t share = cycles / threads + (t < cycles % threads ? 1 : 0);
        workers.emplace_back(Soak, t, share);
    }
    for (auto& worker : workers) worker.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (HGLOBAL block : pool) {
        if (block == nullptr || !FixedIsWhole(block, 0x3C)) {
            Fail(0, cycles, "a fixed block of the main thread is missing or was written");
            break;
        }
    }
    for (HGLOBAL block : pool) GlobalFree(block);
    const auto churnStart = std::chrono::steady_clock::now();
    const uint64_t grown = MovableChurn(cycles);
    const double churnSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - churnStart).count();
    std::printf(
        "main thread: %llu movable blocks beside %zu live, %.1f s: address space "
        "reserved without access grew by %llu bytes\n",
        static_cast<unsigned long long>(cycles), kLiveMovable, churnSeconds,
        static_cast<unsigned long long>(grown));
    if (grown >= kHandleRange) Fail(0, cycles, "handles' address space grows with every block");
    const size_t liveAfter = KqwLiveGlobalBlocks();
    if (liveAfter != liveBefore) Fail(0, cycles, "blocks left live at the end");
    std::printf("cycles %llu, threads %u, %.1f s, %.0f ns a cycle, live blocks %zu -> %zu: %s\n",
                static_cast<unsigned long long>(cycles), threads, seconds,
                seconds * 1e9 / static_cast<double>(cycles ? cycles : 1), liveBefore, liveAfter,
                g_failed ? "FAULT" : "ok");
    return g_failed ? 1 : 0;
}
