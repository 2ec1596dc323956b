// SPDX-License-Identifier: MIT
// What a host holds in memory after a large page: it reads a 512 MiB page (1-bit, 65535 x
// 65535) and releases its block, then reads SMALL pages of 1 MiB and keeps every block; then,
// six times over, a 512 MiB page released and a 1 MiB page kept. Resident memory must stay
// within the kept blocks and a few MiB: a small block served by the large block's kept mapping
// must not hold the large block's memory. Prints the figures; exits 1 when memory is not
// bounded so.
//
//   resident_after_large_page FOLDER [SMALL]    (default 1000; the pages are written to FOLDER)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "read_host.h"
#include "resident_pages.h"
#include "test_files.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kSlack = 8 * kMiB;  // the kept mappings' pages, the program's own

void WritePage(const std::filesystem::path& path, int32_t width, int32_t height) {
    const size_t rows = size_t{kqtest::SourceStride(static_cast<uint32_t>(width), 1)} * height;
    const kqtest::Bytes file =
        kqtest::BilevelPage(width, height, kqtest::Bytes(rows, 0x5A)).Build();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// The page's row block, which the caller then owns; null when the read fails.
HGLOBAL ReadRows(const std::string& path) {
    kqtest::ReadHost host;
    WORD result = 0;
    if (!KqReadImageA(path.c_str(), host.Holder(), 1, nullptr, MODE_BILEVEL, &result)) {
        std::fprintf(stderr, "%s: result %u\n", path.c_str(), result);
        return nullptr;
    }
    ImageDesc d = host.Descriptor();
    HGLOBAL rows = d.hBits;
    d.hBits = nullptr;
    d.dwBitsSize = 0;
    host.SetDescriptor(d);
    return rows;
}

// Whether resident memory grew by no more than `kept` blocks of `block` bytes and the slack.
bool Bounded(const char* what, size_t before, size_t kept, size_t block) {
    const size_t now = kqtest::ProcessResidentBytes();
    const size_t allowed = before + kept * block + kSlack;
    std::printf(
        "%s: %zu MiB resident, %zu MiB more than at the start, behind %zu kept blocks of "
        "%zu bytes: %s\n",
        what, now / kMiB, (now - before) / kMiB, kept, block,
        now <= allowed ? "bounded" : "NOT BOUNDED");
    return now <= allowed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SMALL]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const size_t small = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
    const std::string large = (folder / "large.bmp").string();
    const std::string smallPage = (folder / "small.bmp").string();
    WritePage(large, 65535, 65535);
    WritePage(smallPage, 8192, 1024);

    const size_t before = kqtest::ProcessResidentBytes();
    bool bounded = true;
    std::vector<HGLOBAL> kept;
    HGLOBAL first = ReadRows(large);
    if (first == nullptr) return 1;
    GlobalFree(first);
    bounded &= Bounded("after the 512 MiB page", before, 0, 0);
    for (size_t i = 0; i < small; ++i) {
        HGLOBAL rows = ReadRows(smallPage);
        if (rows == nullptr) return 1;
        kept.push_back(rows);
    }
    const size_t block = kept.empty() ? 0 : GlobalSize(kept.front());
    bounded &= Bounded("after the small pages", before, kept.size(), block);
    for (HGLOBAL rows : kept) GlobalFree(rows);
    kept.clear();

    const size_t roundsBefore = kqtest::ProcessResidentBytes();
    for (int round = 0; round < 6; ++round) {
        HGLOBAL rows = ReadRows(large);
        if (rows == nullptr) return 1;
        GlobalFree(rows);
        kept.push_back(ReadRows(smallPage));
        if (kept.back() == nullptr) return 1;
    }
    bounded &= Bounded("six rounds of a 512 MiB page and a kept 1 MiB one", roundsBefore,
                       kept.size(), block);
    for (HGLOBAL rows : kept) GlobalFree(rows);
    return bounded ? 0 : 1;
}
