// Standard image files from what a read delivers: a packed DIB becomes a .bmp file (a file
// header in front of the DIB as delivered); bilevel rows a 1-bit .bmp (palette white, black)
// or a binary .pbm (P4), both with black as set bits, as the rows hold them.
#ifndef KQBMP_PICTURE_FILES_H
#define KQBMP_PICTURE_FILES_H

#include <string>

#include "page_reading.h"

namespace kqbmp {

Bytes BmpFromDib(const Bytes& dib);
Bytes BmpFromBilevel(const PageImage& image);
Bytes PbmFromBilevel(const PageImage& image);

// The picture for `image`, by the output's extension (".pbm" for bilevel rows, else .bmp).
Bytes PictureFor(const PageImage& image, const std::string& outputPath);

// 64-bit FNV-1a of the bytes: a short fingerprint of a pixel block.
uint64_t Fingerprint(const Bytes& bytes);

}  // namespace kqbmp

#endif  // KQBMP_PICTURE_FILES_H
