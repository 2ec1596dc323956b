// SPDX-License-Identifier: MIT
// BMP run-length data, both ways. Encoding writes only what every decoder reads alike: lines of
// exactly the page's width, each closed by an end of line, the last followed by an end of
// bitmap, and absolute runs of 3 pixels or more (00 02 is never written), of an even count in
// RLE4, whose odd runs some readers (Pillow 9.4) misplace. Decoding follows the lines as the
// BMP format means them, which is how other programs show a page.
#ifndef KQBMP_RUN_LENGTH_H
#define KQBMP_RUN_LENGTH_H

#include <cstdint>
#include <string>
#include <vector>

#include "kqfindings.h"
#include "pages/page_reading.h"

namespace kqbmp {

// The RLE8 (`bits` 8) or RLE4 (`bits` 4) data of `height` rows of `width` indices, the rows
// given top first (the data holds them bottom first).
Bytes EncodeRunLength(const uint8_t* indicesTopFirst, uint32_t width, uint32_t height, int bits);

// What a page's lines hold, seen by the BMP format's meaning and by the library's expansion.
using LineSurvey = KqfRunLengthSurvey;

// Decodes `stream` into `height` rows of `width` indices, top row first, as the format means
// them (rows the data does not reach and pixels a delta skips are index 0), and surveys its
// lines, through the findings library. A null `indicesTopFirst` surveys only.
void DecodeAsBmpMeans(const uint8_t* stream, size_t size, int bits, uint32_t width, uint32_t height,
                      Bytes* indicesTopFirst, LineSurvey* survey);

}  // namespace kqbmp

#endif  // KQBMP_RUN_LENGTH_H
