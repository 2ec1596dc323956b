// SPDX-License-Identifier: MIT
// Bytes in memory: a file's contents, a page's pixels.
#ifndef KQBMP_BYTES_H
#define KQBMP_BYTES_H

#include <cstdint>
#include <vector>

namespace kqbmp {

using Bytes = std::vector<uint8_t>;

}  // namespace kqbmp

#endif  // KQBMP_BYTES_H
