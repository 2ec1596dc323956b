// SPDX-License-Identifier: MIT
// A read of pages 1 to 3 of any bytes, in both modes, through the callback export, as a host
// calls it; every block a read leaves is released, and the live-block count must come back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kqbitmapio.h"
#include "kqwin32_testing.h"

namespace {

void WINAPI IgnoreProgress(LONG) {}

void RemoveInput();

// The input as a file in memory-backed storage, one per process, removed when it exits: -fork
// starts a process for every job, and each would leave its file behind in memory.
const std::string& InputPath() {
    // Never destroyed, so that the exit handler can still use it.
    static const std::string* const path = [] {
        auto* name = new std::string("/dev/shm/kqbitmapio-fuzz-" + std::to_string(getpid()));
        std::atexit(RemoveInput);
        return name;
    }();
    return *path;
}

void RemoveInput() {
    std::remove(InputPath().c_str());
}

bool WriteInput(const uint8_t* data, size_t size) {
    FILE* out = std::fopen(InputPath().c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && written;
}

void ReleaseDescriptorBlocks(HGLOBAL descriptor) {
    auto* d = static_cast<ImageDesc*>(GlobalLock(descriptor));
    if (d->dwBitsSize != 0) GlobalFree(d->hBits);
    if (d->hDib != nullptr) GlobalFree(d->hDib);
    d->dwBitsSize = 0;
    d->hDib = nullptr;
    GlobalUnlock(descriptor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small header can ask for a host block of gigabytes. The library leaves such a block
    // untouched, but AddressSanitizer keeps a shadow of it (a byte per 8 bytes), and that costs
    // about 0.4 s per GiB allocated and released. Larger blocks fail as in a crowded 32-bit
    // process, and that path is fuzzed too.
    KqwLimitGlobalAlloc(size_t{64} << 20);
    if (!WriteInput(data, size)) return 0;
    const size_t liveBefore = KqwLiveGlobalBlocks();
    HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    static_cast<ImageHolder*>(GlobalLock(holder))->hDesc = descriptor;
    GlobalUnlock(holder);
    for (WORD page = 1; page <= 3; ++page) {
        for (WORD mode : {WORD{MODE_BILEVEL}, WORD{MODE_DIB}}) {
            WORD result = 0;
            KqReadImageA(InputPath().c_str(), holder, page, IgnoreProgress, mode, &result);
            if ((GlobalFlags(holder) | GlobalFlags(descriptor)) & GMEM_LOCKCOUNT) std::abort();
            ReleaseDescriptorBlocks(descriptor);
        }
    }
    GlobalFree(descriptor);
    GlobalFree(holder);
    if (KqwLiveGlobalBlocks() != liveBefore) std::abort();  // a block leaked
    return 0;
}
