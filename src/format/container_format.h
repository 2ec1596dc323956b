// SPDX-License-Identifier: MIT
// The facts of the page container, each stated once (docs/container-format.md describes the
// layout): pages laid end to end, each an 11-byte page mark followed by a complete BMP file; a
// colour page's table and pixels 14 bytes further on than in a plain file; 24-bit pixels in a
// byte order the file's first mark chooses.
#ifndef KQBITMAPIO_FORMAT_CONTAINER_FORMAT_H
#define KQBITMAPIO_FORMAT_CONTAINER_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bmp_format.h"

namespace kq {

constexpr size_t kPageMarkSize = 11;
// "Tessalinko" + NUL, and "Tessalinko1". Only a file's first 11 bytes are ever compared.
inline constexpr uint8_t kPageMark[kPageMarkSize] = {'T', 'e', 's', 's', 'a', 'l',
                                                     'i', 'n', 'k', 'o', 0};
inline constexpr uint8_t kPageMark1[kPageMarkSize] = {'T', 'e', 's', 's', 'a', 'l',
                                                      'i', 'n', 'k', 'o', '1'};

enum class FirstMark { kNone, kMark, kMark1 };

// Which page mark, if any, a file's first 11 bytes hold.
inline FirstMark RecognisePageMark(const uint8_t* firstBytes) {
    if (std::memcmp(firstBytes, kPageMark, kPageMarkSize) == 0) return FirstMark::kMark;
    if (std::memcmp(firstBytes, kPageMark1, kPageMarkSize) == 0) return FirstMark::kMark1;
    return FirstMark::kNone;
}

// A colour page's table and pixel data lie this much further on than in a plain file (its info
// header's position plus 14 plus biSize); a writer fills the gap. A 1-bit page has no gap.
constexpr size_t kContainerColourGap = 14;

// Page numbers are 16 bits: a container holds at most 65535 pages a read can reach.
constexpr size_t kMostContainerPages = 0xFFFF;

// The byte order of 24-bit pixels in a container page. Every whole group of three stored bytes
// is delivered as stored[order[0]], stored[order[1]], stored[order[2]]: kPageMark makes
// b0 b1 b2 into b0 b2 b1 (its own inverse), kPageMark1 into b1 b2 b0. Indexed by whether the
// file's first mark is kPageMark1.
inline constexpr uint8_t kGroupReadOrder[2][3] = {{0, 2, 1}, {1, 2, 0}};
// What a writer stores so that a read gives back the source: stored[i] = source[order[i]].
inline constexpr uint8_t kGroupStoreOrder[2][3] = {{0, 2, 1}, {2, 0, 1}};

// One group through an order; `from` and `to` may be the same three bytes.
inline void PermuteGroup(const uint8_t (&order)[3], const uint8_t* from, uint8_t* to) {
    const uint8_t group[3] = {from[0], from[1], from[2]};
    to[0] = group[order[0]];
    to[1] = group[order[1]];
    to[2] = group[order[2]];
}

}  // namespace kq

#endif  // KQBITMAPIO_FORMAT_CONTAINER_FORMAT_H
