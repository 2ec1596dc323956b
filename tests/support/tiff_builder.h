// SPDX-License-Identifier: MIT
// Builds small uncompressed TIFF files for tests and seeds, directory by directory, including
// ones whose directories share a strip.
#ifndef KQBITMAPIO_TESTS_TIFF_BUILDER_H
#define KQBITMAPIO_TESTS_TIFF_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kqtest {

// One directory: an uncompressed grey (8-bit, min-is-black) or bilevel (1-bit, min-is-white)
// page in one strip. `strip` names the strip it points at; pages may share one.
struct TiffPage {
    uint32_t width = 1;
    uint32_t height = 1;
    uint16_t bits = 8;
    size_t strip = 0;
    uint16_t compression = 1;  // the Compression tag: 1 none, 4 CCITT Group 4
};

// A little-endian TIFF: the strips first, then the directories in order, each linked to the
// next.
std::vector<uint8_t> TiffFile(const std::vector<TiffPage>& pages,
                              const std::vector<std::vector<uint8_t>>& strips);

// `count` pages of `width` x `height` grey pixels that all point at one strip of the right size.
std::vector<uint8_t> SharedStripTiff(uint32_t width, uint32_t height, size_t count);

// `count` pages of `side` x `side` white bilevel pixels that all point at one Group 4 strip.
std::vector<uint8_t> SharedWhiteG4Tiff(uint32_t side, size_t count);

}  // namespace kqtest

#endif  // KQBITMAPIO_TESTS_TIFF_BUILDER_H
