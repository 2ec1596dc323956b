// Writes page containers from plain BMP files, laid out so that every page reads back through
// the library exactly as its source file reads: the layout of docs/container-format.md.
#ifndef KQBMP_CONTAINER_PACKER_H
#define KQBMP_CONTAINER_PACKER_H

#include <string>
#include <vector>

#include "page_reading.h"

namespace kqbmp {

// A container's page numbers are 16 bits: it holds at most 65535 pages.
constexpr size_t kMostContainerPages = 0xFFFF;

// One page: its 11-byte mark and its BMP file. `firstMarkIsMark1` chooses the container's
// marks (every page gets the same one) and with them the byte order of 24-bit pixels. False,
// with the reason in `*why`, for a source the layout cannot carry.
bool PackPage(const Bytes& source, bool firstMarkIsMark1, Bytes* page, std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_CONTAINER_PACKER_H
