// SPDX-License-Identifier: MIT
#include "refusal_text.h"

#include "dib_geometry.h"

namespace kqf {
namespace {

// Gives the singular to a depth of 1 alone: 1 makes "1 bit", while 0 makes "0 bits" and 16 makes
// "16 bits".
std::string Bits(uint32_t depth) {
    return std::to_string(depth) + (depth == 1 ? " bit" : " bits");
}

std::string DepthSentence(uint32_t depth) {
    return "its depth is " + Bits(depth) + ", and the library reads 1, 4, 8 and 24";
}

}  // namespace

// Returns a lower-case clause without a full stop, so a caller can set it after words of its own.
// The reason alone picks the clause; `info` only supplies the numbers and is not checked against
// the reason, so it must be the header that was judged.
std::string RefusalSentence(kq::Refusal reason, const kq::BitmapInfoHeader& info) {
    using kq::Refusal;
    // There is no default case, which lets a compiler warn when a new Refusal has no sentence
    // here.
    switch (reason) {
        case Refusal::kNone:
            break;
        // Both readers share one sentence, which names the depths of the library as a whole rather
        // than those of the reader that refused.
        case Refusal::kBilevelDepth:
        case Refusal::kDibDepth:
            return DepthSentence(info.biBitCount);
        case Refusal::kBilevelColourCount:
            return "its biClrUsed is " + std::to_string(info.biClrUsed) +
                   ", and a 1-bit page is read with 0 or 2";
        case Refusal::kBilevelPaletteCut:
            return "the file ends before its two palette entries";
        case Refusal::kDibNegativeWidth:
            return "its biWidth is negative";
        case Refusal::kDibSizeBeyond16Bits:
            return "its size " + std::to_string(info.biWidth) + " x " +
                   std::to_string(info.biHeight) + " is beyond 65535";
        case Refusal::kDibRowBeyond16Bits:
            return "its rows are longer than 65535 bytes";
        case Refusal::kDibTableBeyond16Bits:
            return "its biClrUsed of " + std::to_string(info.biClrUsed) + " is beyond 65535";
        case Refusal::kDibBeyond4GiB:
            return "its pixel data would take 4 GiB or more";
        case Refusal::kDibTableCut:
            return "the file ends inside its colour table";
        case Refusal::kDibPixelsMissing:
            return "the file ends before its pixel data";
        case Refusal::kExpansionTable:
            return "its colour table of " + std::to_string(kq::ExpandedTableEntries(info)) +
                   " entries is more than the expansion takes (" +
                   std::to_string(kq::kMostExpandedTableEntries) + ")";
        case Refusal::kExpansionNegativeSize:
            return "its run-length data has a negative height, which the expansion refuses";
        // The area is multiplied in 64 bits, so a large one prints whole: 65535 x 65535 at 8 bits
        // has rows of 65536 bytes and gives 4294901760.
        case Refusal::kExpansionAreaBeyond2GiB:
            return "its pixel area of " +
                   std::to_string(kq::DibRowBytes(info.biWidth, info.biBitCount) * info.biHeight) +
                   " bytes is more than the expansion makes (2 GiB): it could never be read";
    }
    // Reached for kNone, and for a value outside the enumeration: an empty string means there is
    // nothing to tell.
    return "";
}

}  // namespace kqf
