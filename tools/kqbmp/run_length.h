// BMP run-length data, both ways. Encoding writes only what every decoder reads alike: lines of
// exactly the page's width, each closed by an end of line, the last followed by an end of
// bitmap, and absolute runs of 3 pixels or more (00 02 is never written). Decoding follows the
// lines as the BMP format means them, which is how other programs show a page; this library's
// own expansion differs where a line does not hold exactly the width or 00 02 moves the
// position, and the line survey says where.
#ifndef KQBMP_RUN_LENGTH_H
#define KQBMP_RUN_LENGTH_H

#include <cstdint>
#include <string>
#include <vector>

#include "page_reading.h"

namespace kqbmp {

// The RLE8 (`bits` 8) or RLE4 (`bits` 4) data of `height` rows of `width` indices, the rows
// given top first (the data holds them bottom first).
Bytes EncodeRunLength(const uint8_t* indicesTopFirst, uint32_t width, uint32_t height, int bits);

// What a page's lines hold, seen by the BMP format's meaning.
struct LineSurvey {
    uint32_t lines = 0;          // lines closed by an end of line
    uint32_t shiftingLines = 0;  // of those, lines this library places off the row start
    uint32_t firstPixels = 0;    // pixels in the first shifting line
    int64_t firstShift = 0;      // pixels that line moves the rows after it, read here
    uint32_t deltas = 0;         // 00 02 moves of the position
};

// Decodes `stream` into `height` rows of `width` indices, top row first (rows the data does
// not reach and pixels a delta skips are index 0), and surveys its lines. A null
// `indicesTopFirst` surveys only.
void DecodeAsBmpMeans(const uint8_t* stream, size_t size, int bits, uint32_t width, uint32_t height,
                      Bytes* indicesTopFirst, LineSurvey* survey);

// How a page with this survey reads here compared with other programs, or empty when it reads
// the same.
std::string DifferenceText(const LineSurvey& survey, uint32_t width);

}  // namespace kqbmp

#endif  // KQBMP_RUN_LENGTH_H
