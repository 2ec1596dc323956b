// SPDX-License-Identifier: MIT
// TIFF files through libtiff. A bilevel page is written CCITT Group 4 compressed with
// min-is-white photometry; other pages Deflate compressed (8-bit grey for a grey-ramp table, a
// palette otherwise, RGB); the resolution in dots per inch. Reading takes every page of a file.
#ifndef KQBMP_TIFF_FILES_H
#define KQBMP_TIFF_FILES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pixels/picture.h"

namespace kqbmp {

bool WriteTiff(const Picture& picture, Bytes* file, std::string* why);

// Every page of the file in order, each at the nearest kind (as ReadPng).
bool ReadTiff(const Bytes& file, const SourceChoices& choices, std::vector<Picture>* pages,
              std::string* why);

// The same, each page handed on as soon as it is decoded (libtiff holds one at a time, or one
// a thread), after `count` has heard how many pages the file's directories give. What the
// directories alone decide (each page's share of the file) is decided for them all before the
// first page is decoded. `make`, when set, runs on the thread that decoded a page and may make
// bytes of it; `take` gets each page and what was made of it, in order, on the calling thread.
// Any of them stops the read by returning false, with its reason in `*why`.
using TiffPageCount = std::function<bool(size_t pages, std::string* why)>;
using TiffPageMaker = std::function<bool(Picture* page, Bytes* made, std::string* why)>;
using TiffPageTaker = std::function<bool(Picture&& page, Bytes&& made, std::string* why)>;
struct TiffPageSteps {
    TiffPageCount count;
    TiffPageMaker make;
    TiffPageTaker take;
};
bool ReadTiffPages(const Bytes& file, const SourceChoices& choices, const TiffPageSteps& steps,
                   std::string* why);

// Steps that keep every page's picture in `pages`, in order.
inline TiffPageSteps CollectingPages(std::vector<Picture>* pages) {
    pages->clear();
    TiffPageSteps steps;
    steps.count = [](size_t, std::string*) { return true; };
    steps.take = [pages](Picture&& page, Bytes&&, std::string*) {
        pages->push_back(std::move(page));
        return true;
    };
    return steps;
}

// A TIFF file read in place: an open stream of `size` bytes, read where the decoder asks (by
// position, so that several threads may read it at once), so that a file of many pages is
// never held whole.
struct TiffStream {
    FILE* stream = nullptr;
    uint64_t size = 0;
};
bool ReadTiffPages(const TiffStream& file, const SourceChoices& choices, const TiffPageSteps& steps,
                   std::string* why);

}  // namespace kqbmp

#endif  // KQBMP_TIFF_FILES_H
