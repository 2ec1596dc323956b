// SPDX-License-Identifier: MIT
// The byte order of 24-bit pixels in a container page, applied to a span: every whole group of
// three bytes in the order the file's first mark calls for (kGroupReadOrder).
#ifndef KQBITMAPIO_READERS_PIXEL_GROUPS_H
#define KQBITMAPIO_READERS_PIXEL_GROUPS_H

#include <cstddef>
#include <cstdint>

namespace kq {

// Reorders the count / 3 whole groups at `bytes` in place; bytes after them stay.
void ReorderGroups(uint8_t* bytes, size_t count, bool firstMarkIsMark1);

// Writes the `count` bytes of `source`, a multiple of 3, to `target` (which does not overlap
// it) with every group reordered.
void CopyReorderedGroups(uint8_t* target, const uint8_t* source, size_t count,
                         bool firstMarkIsMark1);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_PIXEL_GROUPS_H
