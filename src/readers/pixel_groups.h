// The byte order of 24-bit pixels in a container page: every whole group of three bytes is
// written back in the order the file's first mark calls for.
#ifndef KQBITMAPIO_READERS_PIXEL_GROUPS_H
#define KQBITMAPIO_READERS_PIXEL_GROUPS_H

#include <cstddef>
#include <cstdint>

namespace kq {

// Reorders the count / 3 whole groups at `bytes`: kPageMark1 makes b0 b1 b2 into b1 b2 b0,
// kPageMark into b0 b2 b1. Bytes after the last whole group stay as they are.
void ReorderGroups(uint8_t* bytes, size_t count, bool firstMarkIsMark1);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_PIXEL_GROUPS_H
