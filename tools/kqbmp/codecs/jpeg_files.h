// SPDX-License-Identifier: MIT
// JPEG files through libjpeg-turbo (WIC on Windows), read only: the pixels as the codec decodes
// them, grey as indexed grey and colour as RGB; CMYK converted to RGB and said; the resolution
// of the JFIF header or the EXIF data (jpeg_facts.h), 72 dpi without one.
#ifndef KQBMP_JPEG_FILES_H
#define KQBMP_JPEG_FILES_H

#include <string>

#include "pixels/picture.h"

namespace kqbmp {

bool ReadJpeg(const Bytes& file, Picture* picture, std::string* why);

// What the page of a JPEG file takes from its markers, whichever codec decoded its pixels: the
// resolution, and a note when its EXIF orientation is not upright.
void TakeJpegFacts(const Bytes& file, Picture* picture);

// The most decoded bytes a JPEG file's byte is taken to stand for, and the slack beside them:
// a blank page codes an 8 x 8 block in a few bits.
constexpr uint64_t kMostJpegExpansion = 4096;
constexpr uint64_t kJpegSlack = uint64_t{1} << 20;

}  // namespace kqbmp

#endif  // KQBMP_JPEG_FILES_H
