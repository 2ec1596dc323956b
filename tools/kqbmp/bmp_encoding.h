// Plain BMP files from pictures, in the depth the library reads back exactly: bilevel as
// 1 bit (entry 0 white, entry 1 black, so black is the set bit), indexed as 8 bits with the
// picture's table (4 bits on request where it has 16 entries or fewer), RGB as 24 bits.
#ifndef KQBMP_BMP_ENCODING_H
#define KQBMP_BMP_ENCODING_H

#include "picture.h"

namespace kqbmp {

struct BmpChoices {
    bool runLength = false;  // indexed pages as RLE8 or RLE4
    bool depth4 = false;     // indexed pages of 16 entries or fewer as 4 bits
};

Bytes BmpFromPicture(const Picture& picture, const BmpChoices& choices);

}  // namespace kqbmp

#endif  // KQBMP_BMP_ENCODING_H
