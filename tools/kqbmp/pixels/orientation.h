// SPDX-License-Identifier: MIT
// A page stored turned, as TIFF's Orientation tag (and EXIF's, which numbers alike) describes
// it, turned upright as libtiff's and Pillow's readers show it.
#ifndef KQBMP_ORIENTATION_H
#define KQBMP_ORIENTATION_H

#include <cstdint>

#include "pixels/picture.h"

namespace kqbmp {

// Where the stored first row and first column lie on the page: 1 top and left (as stored),
// 2 top and right, 3 bottom and right, 4 bottom and left; 5 to 8 store the page's columns as
// rows (5 left and top, 6 right and top, 7 right and bottom, 8 left and bottom).
constexpr uint16_t kUpright = 1;
constexpr uint16_t kMostOrientation = 8;

// The picture, stored as `orientation` says, turned upright: 2 to 4 flip its rows or columns,
// 5 to 8 also swap its width and height. Any other value leaves it as stored.
void TurnUpright(uint16_t orientation, Picture* picture);

}  // namespace kqbmp

#endif  // KQBMP_ORIENTATION_H
