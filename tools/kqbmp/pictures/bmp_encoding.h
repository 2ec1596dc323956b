// SPDX-License-Identifier: MIT
// Plain BMP files from pictures, in the depth the library reads back exactly: bilevel as
// 1 bit (entry 0 white, entry 1 black, so black is the set bit), indexed as 8 bits with the
// picture's table (4 bits on request where it has 16 entries or fewer), RGB as 24 bits. The
// one place the tool writes a BMP file's headers.
#ifndef KQBMP_BMP_ENCODING_H
#define KQBMP_BMP_ENCODING_H

#include "pixels/picture.h"

namespace kqbmp {

struct BmpChoices {
    bool runLength = false;  // indexed pages as RLE8 or RLE4
    bool depth4 = false;     // indexed pages of 16 entries or fewer as 4 bits
};

// The fields of a BITMAPINFOHEADER that the tool sets; planes are 1, the rest 0.
struct InfoFields {
    uint32_t width = 0, height = 0, bits = 0, compression = 0, sizeImage = 0;
    uint32_t xPerMetre = 0, yPerMetre = 0, clrUsed = 0;
};

// The 14-byte file header of a BMP file of `fileSize` bytes whose pixel data is at `offBits`.
Bytes BmpFileHeader(size_t fileSize, size_t offBits);

// A 40-byte BITMAPINFOHEADER.
Bytes InfoHeader(const InfoFields& fields);

// A BMP page in parts: its 40-byte info header, its colour table and its pixel data as a
// plain file stores it (rows bottom first, each padded to 32 bits, or run-length data).
struct BmpParts {
    Bytes info;
    Bytes table;
    Bytes pixels;
};

BmpParts BmpPartsFromPicture(const Picture& picture, const BmpChoices& choices);

// The plain BMP file of the parts: the file header, then the parts in order.
Bytes BmpFileOf(const BmpParts& parts);

Bytes BmpFromPicture(const Picture& picture, const BmpChoices& choices);

}  // namespace kqbmp

#endif  // KQBMP_BMP_ENCODING_H
