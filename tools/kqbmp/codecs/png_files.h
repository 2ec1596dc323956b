// SPDX-License-Identifier: MIT
// PNG files through libpng. Pages are written as the page is: a bilevel page as 1-bit grey,
// an indexed page as 8-bit grey when its table is a grey ramp and as a palette otherwise, RGB
// as 8-bit RGB; the resolution goes into pHYs.
#ifndef KQBMP_PNG_FILES_H
#define KQBMP_PNG_FILES_H

#include <string>

#include "pixels/picture.h"

namespace kqbmp {

bool WritePng(const Picture& picture, Bytes* file, std::string* why);

// The picture a PNG file holds, at the nearest kind: 1-bit black and white as bilevel, grey
// and palette pictures as indexed, colour as RGB (72 dpi without pHYs).
bool ReadPng(const Bytes& file, const SourceChoices& choices, Picture* picture, std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_PNG_FILES_H
