// SPDX-License-Identifier: MIT
// Container pages from the files people have: BMP, PNG, TIFF (every page), JPEG and PBM, PGM
// or PPM (every image), each page at the nearest depth that the library reads back exactly.
#ifndef KQBMP_SOURCE_PACKING_H
#define KQBMP_SOURCE_PACKING_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pictures/bmp_encoding.h"
#include "pixels/picture.h"

namespace kqbmp {

enum class SourceFormat { kBmp, kPng, kTiff, kPnm, kJpeg, kUnknown };

// The format by the file's first bytes.
SourceFormat SniffSource(const Bytes& file);

struct PackChoices {
    bool mark1 = false;      // every page's mark Tessalinko1 (24-bit byte order)
    BmpChoices bmp;          // --rle, --depth 4
    bool normalize = false;  // run-length BMP pages re-encoded as other programs show them
    SourceChoices source;    // --flatten
};

struct PackedSource {
    std::vector<Bytes> pages;           // each a mark and a BMP file, when `take` is not set
    std::vector<std::string> warnings;  // "page 1 reads here unlike elsewhere: ..."
    // Where the pages go as they are made, one at a time, instead of into `pages`; `expect`
    // hears how many pages a source will give before its first is decoded. Either stops the
    // packing by returning false, with the reason.
    std::function<bool(size_t pages, std::string* why)> expect;
    std::function<bool(Bytes&& page, std::string* why)> take;

    bool Expect(size_t count, std::string* why) const { return !expect || expect(count, why); }
    bool Add(Bytes&& page, std::string* why);
};

// The pages of the source at `path`, whose bytes are `file`. BMP files are read through the
// library where a page must change (--rle, --depth 4, --normalize) and are carried over
// byte for byte otherwise. False with the reason.
bool PackSource(const std::string& path, const Bytes& file, const PackChoices& choices,
                PackedSource* packed, std::string* why);

// The pages of the TIFF file open in `stream` (`size` bytes), read in place: its pages are
// decoded one by one from the file, never held whole (on choices.source.threads threads).
bool PackTiffFile(FILE* stream, uint64_t size, const PackChoices& choices, PackedSource* packed,
                  std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_SOURCE_PACKING_H
