// SPDX-License-Identifier: MIT
// How a page is stored in a PNG or TIFF file, whichever codec writes it (libpng, libtiff, or
// WIC on Windows): a bilevel page as 1-bit samples, an indexed page as 8-bit grey when its
// table is a grey ramp and as a palette of 4 bits (16 entries or fewer) or 8 bits otherwise,
// RGB as 8-bit RGB. The back ends only translate the plan into their own words.
#ifndef KQBMP_OUTPUT_PLAN_H
#define KQBMP_OUTPUT_PLAN_H

#include <vector>

#include "pixels/picture.h"

namespace kqbmp {

enum class OutputLayout {
    kBilevel,   // 1 bit a pixel, a set bit black (the picture's own rows)
    kGrey8,     // 8 bits a pixel, 0 black
    kPalette4,  // two indices a byte, the first in the high nibble
    kPalette8,
    kRgb8,  // red, green, blue
};

struct OutputPlan {
    OutputLayout layout = OutputLayout::kRgb8;
    size_t rowBytes = 0;  // no padding between rows
    Bytes rows;           // top row first
    std::vector<Rgb> palette;

    int BitsPerSample() const;
    int SamplesPerPixel() const { return layout == OutputLayout::kRgb8 ? 3 : 1; }
    const uint8_t* Row(size_t y) const { return rows.data() + y * rowBytes; }
};

OutputPlan PlanOutput(const Picture& picture);

}  // namespace kqbmp

#endif  // KQBMP_OUTPUT_PLAN_H
