// SPDX-License-Identifier: MIT
// The benchmark's pages: deterministic text-like A4 pages at a given resolution, in every kind
// the library reads, written as plain files and as container pages with each mark.
#ifndef KQBITMAPIO_BENCH_PAGES_H
#define KQBITMAPIO_BENCH_PAGES_H

#include <cstdint>
#include <string>
#include <vector>

namespace kqbench {

using Bytes = std::vector<uint8_t>;

enum class PageKind { kBilevel, kGrey8, kRle8, kRle4, kColour24 };

const char* KindName(PageKind kind);

struct PageFile {
    std::string path;
    PageKind kind;
    int dpi;
    std::string layout;    // "plain", "container", "container-mark1"
    uint16_t page;         // the page to read
    uint64_t pixelOffset;  // where the pixel data starts in the file
    uint64_t storedBytes;  // the pixel data as stored (compressed for RLE)
    uint64_t pixelBytes;   // the pixel area a read delivers
};

// A plain BMP file of an A4 page at `dpi`.
Bytes MakePage(PageKind kind, int dpi);

// Writes the page of `kind` at `dpi` into `folder` as a plain file and as page 2 of a
// three-page container with each first mark.
std::vector<PageFile> WritePageFiles(const std::string& folder, PageKind kind, int dpi);

// A container of `count` small 1-bit pages.
std::string WriteManyPageContainer(const std::string& folder, int count);

}  // namespace kqbench

#endif  // KQBITMAPIO_BENCH_PAGES_H
