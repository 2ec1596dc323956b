// SPDX-License-Identifier: MIT
// One read as a host makes it, measured: KqReadImageA into a fresh descriptor, a callback that
// does nothing, in a process of its own. Prints one line:
//   ms=<wall time of the call> peak_kb=<growth of the peak resident memory during the call>
//   ret=... result=... <descriptor fields> dib=<size>:<checksum> bits=<size>:<checksum>
// The blocks are summed after the measurement, so reading them costs the call nothing.
//   hostile_read_probe FILE PAGE MODE
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kqbitmapio.h"

#if defined(_WIN32)
#include <psapi.h>
#endif

namespace {

void WINAPI IgnoreProgress(LONG) {}

// The process's peak resident memory so far, in KiB.
long long PeakResidentKb() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long long>(counters.PeakWorkingSetSize / 1024);
#else
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long long peak = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atoll(line + 6);
    }
    std::fclose(status);
    return peak;
#endif
}

// FNV-1a over a whole block, with its size: "-" for no block.
std::string Digest(HGLOBAL block) {
    if (block == nullptr) return "-";
    const SIZE_T size = GlobalSize(block);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) return std::to_string(size) + ":unlockable";
    uint64_t hash = 1469598103934665603ull;
    for (SIZE_T i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    GlobalUnlock(block);
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%016llx", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hostile_read_probe FILE PAGE MODE\n");
        return 2;
    }
    const WORD page = static_cast<WORD>(std::atoi(argv[2]));
    const WORD mode = static_cast<WORD>(std::atoi(argv[3]));
    HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    static_cast<ImageHolder*>(GlobalLock(holder))->hDesc = descriptor;
    GlobalUnlock(holder);
    WORD result = 0;

    const long long peakBefore = PeakResidentKb();
    const auto start = std::chrono::steady_clock::now();
    const BOOL ok = KqReadImageA(argv[1], holder, page, IgnoreProgress, mode, &result);
    const auto stop = std::chrono::steady_clock::now();
    const long long peakAfter = PeakResidentKb();

    const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
    const auto* d = static_cast<const ImageDesc*>(GlobalLock(descriptor));
    std::printf(
        "ms=%.3f peak_kb=%lld ret=%d result=%u xres=%u yres=%u width=%u height=%u bits=%u "
        "rowbytes=%u form=%u page=%u pages=%u bitssize=%lu dib=%s hbits=%s\n",
        ms, peakAfter - peakBefore, ok ? 1 : 0, result, d->wXRes, d->wYRes, d->wWidth, d->wHeight,
        d->wBitCount, d->wRowBytes, d->wForm, d->wPage, d->wPageCount,
        static_cast<unsigned long>(d->dwBitsSize), Digest(d->hDib).c_str(),
        Digest(d->dwBitsSize != 0 ? d->hBits : nullptr).c_str());
    return 0;
}
