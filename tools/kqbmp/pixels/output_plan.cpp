// SPDX-License-Identifier: MIT
#include "pixels/output_plan.h"

#include <algorithm>

namespace kqbmp {
namespace {

// A palette page's indices, packed as its depth stores them.
void PackIndices(const Picture& picture, OutputPlan* plan) {
    const size_t width = picture.width;
    const bool four = plan->layout == OutputLayout::kPalette4;
    // Half a byte an index, rounded up so that an odd width keeps its last pixel: 5 indices take 3
    // bytes.
    plan->rowBytes = four ? (width + 1) / 2 : width;
    if (!four) {
        plan->rows = picture.pixels;
        return;
    }
    plan->rows.assign(plan->rowBytes * picture.height, 0);
    for (size_t y = 0; y < picture.height; ++y) {
        PackNibbles(picture.Row(y), width, plan->rows.data() + y * plan->rowBytes);
    }
}

}  // namespace

int OutputPlan::BitsPerSample() const {
    switch (layout) {
        case OutputLayout::kBilevel:
            return 1;
        case OutputLayout::kPalette4:
            return 4;
        default:
            return 8;
    }
}

OutputPlan PlanOutput(const Picture& picture) {
    OutputPlan plan;
    if (picture.kind == PictureKind::kBilevel || picture.kind == PictureKind::kRgb) {
        plan.layout =
            picture.kind == PictureKind::kBilevel ? OutputLayout::kBilevel : OutputLayout::kRgb8;
        // The picture's rows already have the planned layout, so they are copied whole and the
        // plan's palette stays empty.
        plan.rows = picture.pixels;
        plan.rowBytes = picture.RowBytes();
        return plan;
    }
    // Tested before the palette sizes, so a 16-entry ramp becomes 8-bit grey and not a 4-bit
    // palette.
    if (IsGreyRamp(picture.palette)) {
        plan.layout = OutputLayout::kGrey8;
        plan.rowBytes = picture.width;
        plan.rows.resize(picture.pixels.size());
        // Each index becomes its entry's level, red standing for all three channels: in a 16-entry
        // ramp index 5 becomes 85. The lookup has no bounds check and relies on the picture's rule
        // that every index lies inside its palette.
        std::transform(picture.pixels.begin(), picture.pixels.end(), plan.rows.begin(),
                       [&](uint8_t index) { return picture.palette[index].red; });
        return plan;
    }
    plan.layout = picture.palette.size() <= 16 ? OutputLayout::kPalette4 : OutputLayout::kPalette8;
    plan.palette = picture.palette;
    PackIndices(picture, &plan);
    return plan;
}

}  // namespace kqbmp
