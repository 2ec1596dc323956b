// SPDX-License-Identifier: MIT
// Netpbm files: PBM, PGM and PPM, binary (P4, P5, P6) and plain (P1, P2, P3). No library
// reads them for us, and the format is a header of a few numbers in front of the samples.
#ifndef KQBMP_PNM_FILES_H
#define KQBMP_PNM_FILES_H

#include <string>
#include <vector>

#include "pixels/picture.h"

namespace kqbmp {

// A PBM as bilevel, a PGM as indexed grey, a PPM as RGB (samples scaled to 8 bits; maxima
// above 255 only with --flatten). The format carries no resolution: 72 dpi.
bool ReadPnm(const Bytes& file, const SourceChoices& choices, Picture* picture, std::string* why);

// Every image of the file, each read as ReadPnm reads one: netpbm writes several images to a
// file one after the other.
bool ReadPnmImages(const Bytes& file, const SourceChoices& choices, std::vector<Picture>* pages,
                   std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_PNM_FILES_H
