// SPDX-License-Identifier: MIT
// Writes the benchmark's plain A4 pages of every kind and times the native library's reads of
// them, for comparisons with other builds of the library on the very same files (the
// WebAssembly one: web/bench/read_times.mjs).
//   kq_bench_pages FOLDER DPI...
// prints, per page, a line: kind, dpi, file, the best of a few fresh reads in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_pages.h"
#include "kqbitmapio.h"

namespace {

using kqbench::PageKind;

constexpr int kReads = 7;

// One read as a host that frees every page does it: fresh holder and descriptor, blocks
// released after.
bool ReadOnce(const std::string& path, WORD mode) {
    HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    static_cast<ImageHolder*>(GlobalLock(holder))->hDesc = descriptor;
    GlobalUnlock(holder);
    WORD result = 0;
    const BOOL ok = KqReadImageA(path.c_str(), holder, 1, nullptr, mode, &result);
    auto* d = static_cast<ImageDesc*>(GlobalLock(descriptor));
    if (d->hBits != nullptr) GlobalFree(d->hBits);
    if (d->hDib != nullptr) GlobalFree(d->hDib);
    GlobalUnlock(descriptor);
    GlobalFree(descriptor);
    GlobalFree(holder);
    return ok != FALSE;
}

double BestMilliseconds(const std::string& path, WORD mode) {
    double best = -1;
    for (int i = 0; i < kReads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!ReadOnce(path, mode)) return -1;
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - start;
        best = best < 0 ? spent.count() : std::min(best, spent.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kq_bench_pages FOLDER DPI...\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    for (int i = 2; i < argc; ++i) {
        const int dpi = std::atoi(argv[i]);
        for (PageKind kind : {PageKind::kBilevel, PageKind::kRle4, PageKind::kGrey8,
                              PageKind::kRle8, PageKind::kColour24}) {
            const kqbench::Bytes page = kqbench::MakePage(kind, dpi);
            std::string name = std::string(kqbench::KindName(kind)) + "-" + argv[i] + ".bmp";
            std::replace(name.begin(), name.end(), ' ', '-');
            const std::string path = folder + "/" + name;
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(page.data()),
                       static_cast<std::streamsize>(page.size()));
            const WORD mode = kind == PageKind::kBilevel ? MODE_BILEVEL : MODE_DIB;
            std::printf("%s\t%d\t%s\t%.2f\n", kqbench::KindName(kind), dpi, path.c_str(),
                        BestMilliseconds(path, mode));
        }
    }
    return 0;
}
