// SPDX-License-Identifier: MIT
// What a JPEG file says of its page outside the coded pixels, read from its markers' bytes
// whichever codec decodes it (libjpeg-turbo, or WIC on Windows): the resolution of its JFIF
// header or, without one in inches or centimetres, of its EXIF data; and EXIF's orientation.
#ifndef KQBMP_JPEG_FACTS_H
#define KQBMP_JPEG_FACTS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kqbmp {

struct JpegFacts {
    double xDpi = 0, yDpi = 0;  // 0: none given
    uint16_t orientation = 1;   // EXIF's Orientation, 1 when it has none
};

// The facts of the file's markers up to its first scan; what a marker does not hold whole is
// not taken.
JpegFacts JpegFactsOf(const uint8_t* file, size_t size);

// The note of a page whose EXIF orientation is not applied: kqbmp stores the pixels as the
// codec decodes them.
std::string OrientationNotApplied(uint16_t orientation);

// Whether the file begins as a JPEG file does (a start-of-image marker, then another marker).
bool IsJpeg(const uint8_t* file, size_t size);

}  // namespace kqbmp

#endif  // KQBMP_JPEG_FACTS_H
