// SPDX-License-Identifier: MIT
// What pack checks and reads of a BMP source itself, before or instead of the library: whether
// the file holds what its header promises, and 16- and 32-bit pages, which the library does
// not read.
#ifndef KQBMP_BMP_SOURCES_H
#define KQBMP_BMP_SOURCES_H

#include <string>
#include <vector>

#include "pixels/picture.h"

namespace kqbmp {

// False, with the reason, when the file's pixel data could not hold the page its header
// describes: uncompressed rows far past the file's end (a page cut short within 64 times what
// the file holds, and 1 MiB, is read as the library pads it), or run-length data too short to
// code so many pixels: biSizeImage bytes of it, or with `runsToTheEnd` every byte the file
// holds from its start (as a repair decodes it past a short biSizeImage). Checked before the
// library is asked to read the page, so that what packing a BMP costs follows the file's size.
bool BmpSourceCanHold(const Bytes& file, std::string* why, bool runsToTheEnd = false);

// A top-down 1-bit page (negative biHeight) as the BMP format means it, in a file whose rows
// are stored bottom row first: its 40-byte header, its two palette entries and the rows from
// its bfOffBits on, those the file lacks blank. False, with the reason, for any other page.
bool TurnedBilevelPage(const Bytes& file, Bytes* turned, std::string* why);

// A copy of the file whose pixel data, taken from where its bfOffBits puts it, begins where
// the library reads it (after the info header and the colour table), its bfOffBits and bfSize
// set to match. False, with the reason, for a file shorter than its headers.
bool PixelsWhereTheLibraryReads(const Bytes& file, Bytes* moved, std::string* why);

// The 1-bit page of the file, which the library read as `picture` (bilevel, black as set
// bits), as an indexed picture of the file's own two colours. False, with the reason, when the
// file does not hold its palette.
bool IndexedFromBilevel(const Bytes& file, Picture* picture, std::string* why);

// The notes of a page stored with the file's resolution: one above the most a page holds is
// stored as that most (the packer keeps the pixels per metre in range).
std::vector<std::string> BmpResolutionNotes(const Bytes& file);

// The file's biBitCount, 0 for a file too short to hold it.
uint32_t BmpBitCount(const Bytes& file);

// Whether the file's page is 16 or 32 bits a pixel, under a header of 40 bytes or more.
bool IsDirectColourBmp(const Bytes& file);

// A 16- or 32-bit page (BI_RGB, or BI_BITFIELDS / BI_ALPHABITFIELDS with their masks; 16-bit
// BI_RGB is 5 bits a colour) as RGB, each channel scaled to 8 bits, rounded. The library reads
// neither depth. An alpha channel in use needs --flatten, which lays it over white; one that
// is zero throughout is taken as unused, as other programs take it.
bool ReadDirectColourBmp(const Bytes& file, const SourceChoices& choices, Picture* picture,
                         std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_BMP_SOURCES_H
