// SPDX-License-Identifier: MIT
// Run-length data (RLE8, RLE4) read two ways at once: as the BMP format means it, which is how
// other programs show a page, and as this library's expansion takes it, where an end of line
// completes a row only by a fixed fill, 00 02 is an absolute run of two pixels rather than a
// move, an RLE4 pixel still pending when decoding stops is never stored, and the byte after an
// odd RLE4 absolute run is skipped only when it is zero. The survey counts where the two part.
#ifndef KQBITMAPIO_FINDINGS_RUN_LENGTH_SURVEY_H
#define KQBITMAPIO_FINDINGS_RUN_LENGTH_SURVEY_H

#include <cstddef>
#include <cstdint>

namespace kqf {

struct RunLengthSurvey {
    uint32_t lines = 0;            // lines closed by an end of line, and the last line when it
                                   // runs on into the next row
    uint32_t shiftingLines = 0;    // of those, lines the library places off the next row's start
    uint32_t firstPixels = 0;      // pixels in the first shifting line
    int64_t firstShift = 0;        // pixels that line moves the rows after it, read here
    uint32_t deltas = 0;           // 00 02 moves of the position
    uint32_t codesReadAsPads = 0;  // RLE4: non-zero bytes after odd absolute runs, codes to the
                                   // format and to the library the start of its next code
    bool endOfBitmap = false;      // decoding stopped at an end of bitmap, not the data's end
    uint64_t placingBytes = 0;     // the data up to the end of the last code that places a
                                   // pixel on the page, as the format reads it
    bool lostLastPixel = false;    // RLE4: the library stops with a pixel pending, and drops it
    uint32_t lastRow = 0;          // where that pixel lies, as the format places it (top row 0)
    uint32_t lastColumn = 0;
};

// Surveys `size` bytes of `bits`-bit run-length data (8 or 4) of a `width` x `height` page.
// `endsWithFile` tells that the file ended inside the data: the library then decodes the
// zeros that would follow, ends of line that complete a pending pixel. When
// `indicesTopFirst` is not null it receives `width` x `height` indices, top row first, as the
// format means them (rows the data does not reach and pixels a move skips are index 0).
void SurveyRunLength(const uint8_t* data, size_t size, int bits, uint32_t width, uint32_t height,
                     bool endsWithFile, uint8_t* indicesTopFirst, RunLengthSurvey* survey);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_RUN_LENGTH_SURVEY_H
