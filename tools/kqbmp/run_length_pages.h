// The run-length pages of a BMP file or a page container, found in the file's own bytes, and
// whether each reads here as other programs show it.
#ifndef KQBMP_RUN_LENGTH_PAGES_H
#define KQBMP_RUN_LENGTH_PAGES_H

#include <functional>
#include <string>
#include <vector>

#include "page_reading.h"

namespace kqbmp {

struct RunLengthPage {
    WORD page = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 8;  // 8 for RLE8, 4 for RLE4
    Bytes stream;
};

// The run-length data of one page's BMP file (`bmp` holds it from its "BM" on); false for a
// page that is not a 4- or 8-bit run-length page. In a container the colour table and the
// data lie 14 bytes further on than in a plain file.
bool RunLengthOf(const Bytes& bmp, bool inContainer, RunLengthPage* page);

// Calls `visit` with every run-length page of the file at `path`, in order, one page in memory
// at a time; with none when it cannot be read.
void ForEachRunLengthPage(const std::string& path,
                          const std::function<void(const RunLengthPage&)>& visit);

// How the page reads here unlike elsewhere, or empty when it reads the same.
std::string HowPageDiffers(const RunLengthPage& page);

}  // namespace kqbmp

#endif  // KQBMP_RUN_LENGTH_PAGES_H
