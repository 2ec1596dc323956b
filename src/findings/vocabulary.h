// SPDX-License-Identifier: MIT
// The findings' two vocabularies as tables: every finding code with what its count counts and
// how kqbmp pack --normalize repairs it, and every result code with its name and meaning.
// kqbmp, the Python package and the examples take both through kqfindings.h.
#ifndef KQBITMAPIO_FINDINGS_VOCABULARY_H
#define KQBITMAPIO_FINDINGS_VOCABULARY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "kqfindings.h"

namespace kqf {

enum class FindingCode {
    kRleLineWidth,
    kRleDelta,
    kRle4End,
    kRle4Padding,
    kRleKind,
    kTopDown,
    kCutShort,
    kSizeImage,
    kCompressed24Bit,
    kCompressed1Bit,
    kResolution,
    kPixelOffset,
    kBilevelColours,
    kPaletteIndex,
    kColourTable,
    kInfoHeader,
    kPageCount,
    kSize16Bit,
    kRleSizeShort,
    kOs2Bitmap,
    kUncountedPage,
    kRefused,
    kCount  // not a code: the number of codes
};

constexpr size_t kFindingCodes = static_cast<size_t>(FindingCode::kCount);

// The row of `code` in the finding table.
const KqfFindingKind& KindOf(FindingCode code);

// The table's rows in the order of FindingCode.
const KqfFindingKind* FindingKinds();

// "RC_READ_FAILED", or null for a code the library does not store.
const char* ResultName(uint16_t code);

// What a result code means, or null for a code the library does not store.
const char* ResultSentence(uint16_t code);

// "bmp", "container" or "container-mark1", or null for a value that is no file kind.
const char* KindName(int kind);

// "RC_READ_FAILED 105"; a code the library does not store is "result 42".
std::string ResultLabel(uint16_t code);

}  // namespace kqf

#endif  // KQBITMAPIO_FINDINGS_VOCABULARY_H
