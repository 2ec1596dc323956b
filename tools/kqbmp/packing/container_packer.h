// SPDX-License-Identifier: MIT
// Writes container pages, laid out so that every page reads back through the library exactly
// as its source reads: the layout of docs/container-format.md.
#ifndef KQBMP_CONTAINER_PACKER_H
#define KQBMP_CONTAINER_PACKER_H

#include <string>
#include <vector>

#include "pages/page_reading.h"
#include "pictures/bmp_encoding.h"

namespace kqbmp {

// One page from a plain BMP file `source`: its 11-byte mark and its BMP file.
// `firstMarkIsMark1` chooses the container's marks (every page gets the same one) and with
// them the byte order of 24-bit pixels. False, with the reason in `*why`, for a source the
// layout cannot carry.
bool PackPage(const Bytes& source, bool firstMarkIsMark1, Bytes* page, std::string* why);

// The same from a page's parts, as a plain file would hold them.
bool PackParts(const BmpParts& parts, bool firstMarkIsMark1, Bytes* page, std::string* why);

// The same straight from a picture, stored as BmpFromPicture would store it.
bool PackPicture(const Picture& picture, const BmpChoices& choices, bool firstMarkIsMark1,
                 Bytes* page, std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_CONTAINER_PACKER_H
