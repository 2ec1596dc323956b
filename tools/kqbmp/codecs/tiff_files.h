// SPDX-License-Identifier: MIT
// TIFF files through libtiff. A bilevel page is written CCITT Group 4 compressed with
// min-is-white photometry; other pages Deflate compressed (8-bit grey for a grey-ramp table, a
// palette otherwise, RGB); the resolution in dots per inch. Reading takes every page of a file.
#ifndef KQBMP_TIFF_FILES_H
#define KQBMP_TIFF_FILES_H

#include <string>
#include <vector>

#include "pixels/picture.h"

namespace kqbmp {

bool WriteTiff(const Picture& picture, Bytes* file, std::string* why);

// Every page of the file in order, each at the nearest kind (as ReadPng).
bool ReadTiff(const Bytes& file, const SourceChoices& choices, std::vector<Picture>* pages,
              std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_TIFF_FILES_H
