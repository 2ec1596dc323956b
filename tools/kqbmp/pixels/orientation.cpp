// SPDX-License-Identifier: MIT
#include "pixels/orientation.h"

#include <cstring>
#include <utility>

namespace kqbmp {
namespace {

// Pixel (x, y) of `from` into pixel (toX, toY) of `to`, both of the same kind.
void CopyPixel(const Picture& from, size_t x, size_t y, Picture* to, size_t toX, size_t toY) {
    if (from.kind == PictureKind::kBilevel) {
        const bool set = (from.Row(y)[x / 8] >> (7 - x % 8)) & 1;
        uint8_t& byte = to->Row(toY)[toX / 8];
        const auto bit = static_cast<uint8_t>(0x80 >> (toX % 8));
        byte = static_cast<uint8_t>(set ? byte | bit : byte & ~bit);
        return;
    }
    const size_t bytes = from.kind == PictureKind::kRgb ? 3 : 1;
    std::memcpy(to->Row(toY) + toX * bytes, from.Row(y) + x * bytes, bytes);
}

}  // namespace

void TurnUpright(uint16_t orientation, Picture* picture) {
    if (orientation <= kUpright || orientation > kMostOrientation) return;
    const bool swapped = orientation >= 5;
    // Whether the stored rows run from the page's bottom (or, swapped, its right) up, and the
    // stored columns from its right (or, swapped, its bottom).
    const bool rowsReversed =
        swapped ? orientation == 6 || orientation == 7 : orientation == 3 || orientation == 4;
    const bool columnsReversed =
        swapped ? orientation == 7 || orientation == 8 : orientation == 2 || orientation == 3;
    Picture upright;
    std::string ignored;
    // The same number of pixels, each side at most 65535: the shape is always taken.
    ShapePicture(picture->kind, swapped ? picture->height : picture->width,
                 swapped ? picture->width : picture->height, &upright, &ignored);
    const size_t rows = picture->height, columns = picture->width;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t column = 0; column < columns; ++column) {
            const size_t along = rowsReversed ? rows - 1 - row : row;
            const size_t across = columnsReversed ? columns - 1 - column : column;
            // Unswapped, a stored row is a page row; swapped, it is a page column.
            const size_t x = swapped ? along : across, y = swapped ? across : along;
            CopyPixel(*picture, column, row, &upright, x, y);
        }
    }
    upright.xDpi = swapped ? picture->yDpi : picture->xDpi;
    upright.yDpi = swapped ? picture->xDpi : picture->yDpi;
    upright.palette = std::move(picture->palette);
    upright.notes = std::move(picture->notes);
    *picture = std::move(upright);
}

}  // namespace kqbmp
