// SPDX-License-Identifier: MIT
#include "codecs/tiff_costs.h"

#include "pixels/picture_limits.h"

namespace kqbmp {
namespace {

// The Compression tag's values, as the TIFF format numbers them.
constexpr uint16_t kNone = 1;
constexpr uint16_t kLzw = 5;
constexpr uint16_t kAdobeDeflate = 8;
constexpr uint16_t kPackBits = 32773;
constexpr uint16_t kDeflate = 32946;

}  // namespace

uint64_t TiffMostExpansion(uint16_t compression) {
    switch (compression) {
        case kNone:
            return 1;
        case kPackBits:
            return 64;
        case kAdobeDeflate:
        case kDeflate:
            return kMostDeflateExpansion;
        case kLzw:
            return 4096;
        default:
            return 65536;
    }
}

bool TiffFileShares::Take(uint64_t rowBytes, uint64_t rows, uint16_t compression,
                          std::string* why) {
    const uint64_t expansion = TiffMostExpansion(compression);
    // At most 65535 rows of 65535 samples of 65535 bits each: the product fits 64 bits.
    const uint64_t share = (rowBytes * rows + expansion - 1) / expansion;
    if (share > left_) {
        *why = "its header claims more pixels than its data can hold";
        if (left_ < size_) *why += " once the pages before it have their share";
        return false;
    }
    left_ -= share;
    return true;
}

}  // namespace kqbmp
