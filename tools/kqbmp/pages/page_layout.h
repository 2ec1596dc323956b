// SPDX-License-Identifier: MIT
// The sizes and marks of the BMP files and container pages the tool reads and writes, each
// stated once (docs/container-format.md describes the layout).
#ifndef KQBMP_PAGE_LAYOUT_H
#define KQBMP_PAGE_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace kqbmp {

constexpr size_t kFileHeaderBytes = 14;  // BITMAPFILEHEADER
constexpr size_t kInfoHeaderBytes = 40;  // BITMAPINFOHEADER
constexpr size_t kBmpHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr size_t kBilevelPaletteBytes = 8;  // a 1-bit page's two entries
constexpr size_t kPaletteEntryBytes = 4;    // blue, green, red, 0

// Colour tables and pixel data of a container's colour pages lie this much further on than in
// a plain file; a writer fills the gap.
constexpr size_t kContainerColourGap = 14;

// Every page of a container begins with one of the two marks: the first page's tells the
// byte order of 24-bit pixels.
constexpr size_t kPageMarkBytes = 11;
constexpr uint8_t kPageMark[kPageMarkBytes] = {'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', 0};
constexpr uint8_t kPageMark1[kPageMarkBytes] = {'T', 'e', 's', 's', 'a', 'l',
                                                'i', 'n', 'k', 'o', '1'};

// A container's page numbers are 16 bits: it holds at most 65535 pages.
constexpr size_t kMostContainerPages = 0xFFFF;

}  // namespace kqbmp

#endif  // KQBMP_PAGE_LAYOUT_H
