// SPDX-License-Identifier: MIT
#include "tiff_builder.h"

namespace kqtest {
namespace {

// TIFF field types: a value of type 3 has 16 bits, one of type 4 has 32.
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// Appends the low `bytes` bytes of `value`, least significant first: 0x0102 in two bytes becomes
// 02 01. `bytes` must not exceed 4, since a shift by 32 is undefined.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One 12-byte entry with a count of 1. The value sits in the entry itself, and a 16-bit one is
// padded behind to fill the four-byte field.
void Entry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint32_t value) {
    Put(out, tag, 2);
    Put(out, type, 2);
    Put(out, 1, 4);
    Put(out, value, type == kShort ? 2 : 4);
    if (type == kShort) Put(out, 0, 2);
}

}  // namespace

// Strip offsets are worked out before the strips are written, because the header must already name
// the first directory. A page whose `strip` is out of range makes `at` throw.
std::vector<uint8_t> TiffFile(const std::vector<TiffPage>& pages,
                              const std::vector<std::vector<uint8_t>>& strips) {
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    std::vector<uint32_t> stripAt;
    size_t stripsEnd = 8;
    for (const auto& strip : strips) {
        stripAt.push_back(static_cast<uint32_t>(stripsEnd));
        stripsEnd += strip.size();
    }
    stripsEnd += stripsEnd % 2;  // directories begin on a word boundary
    Put(out, static_cast<uint32_t>(stripsEnd), 4);
    for (const auto& strip : strips) out.insert(out.end(), strip.begin(), strip.end());
    out.resize(stripsEnd, 0);
    constexpr uint16_t kEntries = 9;
    for (size_t i = 0; i < pages.size(); ++i) {
        const TiffPage& p = pages[i];
        Put(out, kEntries, 2);
        // TIFF wants the entries in ascending tag order; kEntries must match their number.
        Entry(out, 256, kLong, p.width);
        Entry(out, 257, kLong, p.height);
        Entry(out, 258, kShort, p.bits);
        Entry(out, 259, kShort, p.compression);
        Entry(out, 262, kShort, p.bits == 1 ? 0 : 1);  // min-is-white bilevel, min-is-black grey
        Entry(out, 273, kLong, stripAt.at(p.strip));
        Entry(out, 277, kShort, 1);
        Entry(out, 278, kLong, p.height);
        Entry(out, 279, kLong, static_cast<uint32_t>(strips.at(p.strip).size()));
        const bool last = i + 1 == pages.size();
        // The next directory starts right behind this four-byte link, hence size + 4; 0 ends the
        // chain.
        Put(out, last ? 0 : static_cast<uint32_t>(out.size() + 4), 4);
    }
    return out;
}

std::vector<uint8_t> SharedStripTiff(uint32_t width, uint32_t height, size_t count) {
    std::vector<uint8_t> strip(size_t{width} * height);
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i * 7);
    return TiffFile(std::vector<TiffPage>(count, TiffPage{width, height, 8, 0}), {strip});
}

std::vector<uint8_t> SharedWhiteG4Tiff(uint32_t side, size_t count) {
    // Against a white line above, a white line is one vertical-0 code (a single 1 bit): eight
    // lines a byte, then the end of the block (two end-of-line codes, 000000000001 each).
    std::vector<uint8_t> strip((side + 7) / 8, 0xFF);
    strip.insert(strip.end(), {0x00, 0x10, 0x01});
    TiffPage page{side, side, 1, 0, 4};
    return TiffFile(std::vector<TiffPage>(count, page), {strip});
}

}  // namespace kqtest
