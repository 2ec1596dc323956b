// SPDX-License-Identifier: MIT
// The DLL's reads against the raw limit in the same Windows process (under wine here):
//   kq_wine_bench PAGE.bmp...
// For each plain BMP page, a load as a host makes it (KqReadImageA of page 1 with no callback
// into a fresh descriptor, the blocks and the descriptor freed afterwards; bilevel rows for a
// 1-bit page, a packed DIB otherwise) is timed in turn with the limit: the file opened,
// one ReadFile of the pixel bytes as stored into a GlobalAlloc block, the block freed and the
// file closed (for a run-length page also the expanded size written into a block of its own,
// the least an expansion writes). Prints one tab-separated line per page: the page, the
// median microseconds of ours and of the limit, and their ratio.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bmp_format.h"
#include "kqbitmapio.h"

namespace {

struct Page {
    std::string path;
    WORD mode = MODE_DIB;
    DWORD pixelOffset = 0;
    DWORD storedBytes = 0;
    DWORD expandedBytes = 0;  // 0 for a page stored uncompressed
};

bool ReadPage(const char* path, Page* page) {
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t header[kq::kBmpHeadersSize];
    DWORD got = 0;
    const BOOL ok = ReadFile(file, header, sizeof header, &got, nullptr);
    LARGE_INTEGER size;
    const BOOL sized = GetFileSizeEx(file, &size);
    CloseHandle(file);
    if (!ok || !sized || got != sizeof header || !kq::BeginsWithBm(header)) return false;
    const auto info = kq::BitmapInfoHeader::Decode(header + kq::kFileHeaderSize);
    const int32_t width = info.biWidth;
    const int32_t height = info.biHeight;
    const unsigned bitCount = info.biBitCount;
    const uint32_t compression = info.biCompression;
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    const uint64_t rows =
        static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    const uint64_t dib = kq::DibRowBytes(static_cast<uint64_t>(width), bitCount) * rows;
    page->path = path;
    page->mode = bitCount == 1 ? MODE_BILEVEL : MODE_DIB;
    page->pixelOffset = kq::BitmapFileHeader::Decode(header).bfOffBits;
    if (page->pixelOffset >= static_cast<uint64_t>(size.QuadPart) || dib > 0x7FFFFFFF) return false;
    const uint64_t inFile = static_cast<uint64_t>(size.QuadPart) - page->pixelOffset;
    page->storedBytes = static_cast<DWORD>(compression == 0 ? std::min(dib, inFile) : inFile);
    page->expandedBytes = compression == 0 ? 0 : static_cast<DWORD>(dib);
    return true;
}

bool OurLoad(const Page& page) {
    const HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    const HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    static_cast<ImageHolder*>(GlobalLock(holder))->hDesc = descriptor;
    GlobalUnlock(holder);
    WORD result = 0;
    const BOOL ok = KqReadImageA(page.path.c_str(), holder, 1, nullptr, page.mode, &result);
    auto* d = static_cast<ImageDesc*>(GlobalLock(descriptor));
    if (d->dwBitsSize != 0) GlobalFree(d->hBits);
    if (d->hDib != nullptr) GlobalFree(d->hDib);
    GlobalUnlock(descriptor);
    GlobalFree(descriptor);
    GlobalFree(holder);
    return ok != FALSE;
}

bool LimitLoad(const Page& page) {
    const HANDLE file = CreateFileA(page.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, page.storedBytes);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    DWORD got = 0;
    bool ok = bytes != nullptr &&
              SetFilePointer(file, static_cast<LONG>(page.pixelOffset), nullptr, FILE_BEGIN) ==
                  page.pixelOffset &&
              ReadFile(file, bytes, page.storedBytes, &got, nullptr) && got == page.storedBytes;
    if (ok && page.expandedBytes != 0) {
        const HGLOBAL expanded = GlobalAlloc(GMEM_MOVEABLE, page.expandedBytes);
        auto* area = static_cast<uint8_t*>(GlobalLock(expanded));
        ok = area != nullptr;
        if (ok) std::memset(area, bytes[0], page.expandedBytes);
        ok = ok && area[page.expandedBytes - 1] == bytes[0];
        GlobalUnlock(expanded);
        GlobalFree(expanded);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    CloseHandle(file);
    return ok;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& rate) {
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(rate.QuadPart);
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// Both loads taken in turn, in a shuffled order, two untimed rounds first, until each has been
// timed at least 20 times and 0.2 s. False when either load fails.
bool TimeInTurn(const Page& page, double* oursUs, double* limitUs) {
    LARGE_INTEGER rate;
    QueryPerformanceFrequency(&rate);
    std::vector<double> times[2];
    double spent[2] = {0, 0};
    std::mt19937 shuffler(12345);
    for (int round = 0; round < 2 || times[0].size() < 20 || spent[0] < 0.2 || spent[1] < 0.2;
         ++round) {
        const bool oursFirst = (shuffler() & 1) != 0;
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn == 0) == oursFirst ? 0 : 1;
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            if (!(which == 0 ? OurLoad(page) : LimitLoad(page))) return false;
            QueryPerformanceCounter(&end);
            if (round < 2) continue;
            times[which].push_back(Seconds(start, end, rate));
            spent[which] += times[which].back();
        }
        if (round > 100000) break;
    }
    *oursUs = Median(times[0]) * 1e6;
    *limitUs = Median(times[1]) * 1e6;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kq_wine_bench PAGE.bmp...\n");
        return 2;
    }
    std::printf("page\tours_us\tlimit_us\tratio\n");
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        Page page;
        double ours = 0, limit = 0;
        if (!ReadPage(argv[i], &page) || !TimeInTurn(page, &ours, &limit)) {
            std::fprintf(stderr, "kq_wine_bench: %s: cannot be read\n", argv[i]);
            ++failures;
            continue;
        }
        const char* name = std::strrchr(argv[i], '/');
        std::printf("%s\t%.1f\t%.1f\t%.2f\n", name != nullptr ? name + 1 : argv[i], ours, limit,
                    ours / limit);
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
