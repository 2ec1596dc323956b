// SPDX-License-Identifier: MIT
// The sample layouts of a TIFF page that kqbmp reads, whichever codec reads them (libtiff, or
// WIC on Windows), and the sentence that names a layout it does not read: a codec's own
// "cannot handle" says neither which layout the page has nor which ones would do.
#ifndef KQBMP_TIFF_LAYOUTS_H
#define KQBMP_TIFF_LAYOUTS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kqbmp {

struct TiffSampleLayout {
    uint16_t bits = 1;     // BitsPerSample
    uint16_t samples = 1;  // SamplesPerPixel, extra samples included
    uint16_t extraSamples = 0;
    uint16_t photometric = 0;  // PhotometricInterpretation
};

// Whether the layout is among those kqbmp reads: grey of 1, 2, 4, 8 or 16 bits, palettes of
// 1, 2, 4 or 8, RGB of 8 or 16, CMYK and YCbCr of 8 bits a sample.
bool IsReadableTiffLayout(const TiffSampleLayout& layout);

// The layout of page `page` (from 1) of a classic TIFF file, read from its directory's bytes;
// false when the file does not hold that directory. For codecs that refuse such a page before
// they say what it holds.
bool TiffLayoutOfPage(const uint8_t* file, size_t size, size_t page, TiffSampleLayout* layout);

// "its pixels are 3 samples of 12 bits (RGB), a layout kqbmp does not read; it reads ...".
std::string UnreadableTiffLayout(const TiffSampleLayout& layout);

}  // namespace kqbmp

#endif  // KQBMP_TIFF_LAYOUTS_H
