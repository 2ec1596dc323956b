// SPDX-License-Identifier: MIT
// BMP files of OS/2 1.x: a 12-byte BITMAPCOREHEADER (16-bit width and height, bottom row first)
// and a colour table of 3-byte entries. The library takes the 40 bytes at the header as a
// BITMAPINFOHEADER and cannot read such a page, so pack reads it itself.
#ifndef KQBMP_CORE_HEADER_SOURCES_H
#define KQBMP_CORE_HEADER_SOURCES_H

#include <string>

#include "pixels/picture.h"

namespace kqbmp {

// Whether the file's info header is a 12-byte BITMAPCOREHEADER.
bool IsCoreHeaderBmp(const Bytes& file);

// Its page: 1-bit black and white as bilevel, 1-, 4- and 8-bit pages as indexed with their
// table, 24-bit as RGB; 72 dpi, as the header has no resolution. False with the reason.
bool ReadCoreHeaderBmp(const Bytes& file, Picture* picture, std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_CORE_HEADER_SOURCES_H
