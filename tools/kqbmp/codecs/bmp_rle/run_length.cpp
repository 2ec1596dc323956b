// SPDX-License-Identifier: MIT
#include "codecs/bmp_rle/run_length.h"

#include <algorithm>

#include "pixels/picture.h"

namespace kqbmp {
namespace {

constexpr size_t kLongestRun = 255;
// Shorter literal stretches are written as encoded runs: an absolute run of two would be
// 00 02, which decoders read as a delta.
constexpr size_t kShortestAbsolute = 3;

size_t RunAt(const uint8_t* row, size_t x, size_t width) {
    size_t run = 1;
    while (x + run < width && run < kLongestRun && row[x + run] == row[x]) ++run;
    return run;
}

// Pixels from `x` up to where a run of three equal pixels begins (at most 255).
size_t LiteralAt(const uint8_t* row, size_t x, size_t width) {
    size_t end = x;
    while (end < width && end - x < kLongestRun) {
        if (end + 2 < width && row[end] == row[end + 1] && row[end] == row[end + 2]) break;
        ++end;
    }
    return end - x;
}

void PutLiteral(const uint8_t* pixels, size_t count, int bits, Bytes* out) {
    out->push_back(0);
    out->push_back(static_cast<uint8_t>(count));
    size_t dataBytes = count;
    if (bits == 8) {
        out->insert(out->end(), pixels, pixels + count);
    } else {
        dataBytes = (count + 1) / 2;
        out->resize(out->size() + dataBytes);
        PackNibbles(pixels, count, out->data() + out->size() - dataBytes);
    }
    if (dataBytes % 2 != 0) out->push_back(0);  // absolute runs end on a 16-bit boundary
}

void EncodeRow(const uint8_t* row, size_t width, int bits, Bytes* out) {
    size_t x = 0;
    while (x < width) {
        const size_t run = RunAt(row, x, width);
        size_t literal = run == 1 ? LiteralAt(row, x, width) : 0;
        // An odd RLE4 absolute run leaves its last byte half used, which Pillow 9.4 misreads:
        // its last pixel goes into the next code instead.
        if (bits == 4) literal -= literal % 2;
        if (literal >= kShortestAbsolute) {
            PutLiteral(row + x, literal, bits, out);
            x += literal;
            continue;
        }
        out->push_back(static_cast<uint8_t>(run));
        out->push_back(static_cast<uint8_t>(bits == 8 ? row[x] : (row[x] << 4) | row[x]));
        x += run;
    }
    out->push_back(0);
    out->push_back(0);  // end of line
}

}  // namespace

Bytes EncodeRunLength(const uint8_t* indicesTopFirst, uint32_t width, uint32_t height, int bits) {
    Bytes out;
    for (size_t y = height; y-- > 0;) {
        EncodeRow(indicesTopFirst + y * width, width, bits, &out);
    }
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return out;
}

void DecodeAsBmpMeans(const uint8_t* stream, size_t size, int bits, uint32_t width, uint32_t height,
                      Bytes* indicesTopFirst, LineSurvey* survey) {
    if (indicesTopFirst != nullptr) indicesTopFirst->assign(size_t{width} * height, 0);
    KqfSurveyRunLength(stream, size, bits, width, height,
                       indicesTopFirst != nullptr ? indicesTopFirst->data() : nullptr, survey);
}

}  // namespace kqbmp
