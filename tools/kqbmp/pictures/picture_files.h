// SPDX-License-Identifier: MIT
// Standard image files from what a read delivers: a packed DIB becomes a .bmp file (a file
// header in front of the DIB as delivered); bilevel rows a 1-bit .bmp (palette white, black)
// or a binary .pbm (P4), both with black as set bits, as the rows hold them.
#ifndef KQBMP_PICTURE_FILES_H
#define KQBMP_PICTURE_FILES_H

#include <string>
#include <vector>

#include "pages/page_reading.h"

namespace kqbmp {

Bytes BmpFromDib(const Bytes& dib);
Bytes BmpFromBilevel(const PageImage& image);
Bytes PbmFromBilevel(const PageImage& image);

// The picture for `image`, by the output's extension (".pbm" for bilevel rows, else .bmp).
Bytes PictureFor(const PageImage& image, const std::string& outputPath);

// What `read -o` and `extract --format` write.
enum class OutputFormat { kBmp, kPbm, kPng, kTiff };

// True when this build reads and writes PNG and TIFF (it has libpng and libtiff).
bool HasPngAndTiff();

// The format of an output path by its extension, in any case; false for one kqbmp does not
// write (AcceptedExtensions names those it does).
bool FormatForPath(const std::string& path, OutputFormat* format);
// The format by the name `extract --format` takes: bmp, pbm, png or tiff.
bool FormatForName(const std::string& name, OutputFormat* format);
std::string AcceptedExtensions();
std::string AcceptedFormatNames();
const char* ExtensionOf(OutputFormat format);

// The file for `image` in `format`. A .pbm holds bilevel rows only; false with the reason for
// a page that the format cannot hold.
bool PictureFile(const PageImage& image, OutputFormat format, Bytes* file, std::string* why);

// 64-bit FNV-1a of the bytes: a short fingerprint of a pixel block.
uint64_t Fingerprint(const Bytes& bytes);

}  // namespace kqbmp

#endif  // KQBMP_PICTURE_FILES_H
