// SPDX-License-Identifier: MIT
// What the pages of a TIFF source may claim before any room is given them, whichever codec
// reads them (libtiff, or WIC on Windows). Several directories may point at one strip, so the
// pages together must fit the file: each takes the least share of it that its compression
// could expand to its samples.
#ifndef KQBMP_TIFF_COSTS_H
#define KQBMP_TIFF_COSTS_H

#include <cstdint>
#include <string>

namespace kqbmp {

// The most a compression (the Compression tag's value) expands its data: deflate about 1032
// times, PackBits 64, LZW some 2700; the fax codes spend at least a bit on a row of up to 65535
// pixels, and the rest are taken as no better.
uint64_t TiffMostExpansion(uint16_t compression);

class TiffFileShares {
  public:
    explicit TiffFileShares(uint64_t fileSize) : size_(fileSize), left_(fileSize) {}
    // Takes the share of a page of `rows` rows of `rowBytes` bytes each, or refuses it with
    // the reason when what the pages before it left cannot hold it.
    bool Take(uint64_t rowBytes, uint64_t rows, uint16_t compression, std::string* why);

  private:
    uint64_t size_;
    uint64_t left_;
};

}  // namespace kqbmp

#endif  // KQBMP_TIFF_COSTS_H
