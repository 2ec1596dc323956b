// SPDX-License-Identifier: MIT
// Whether the readers take a page, and if not, with which result code and for which reason.
// Each verdict is one step of a reader, in the order the reader takes its steps; the readers
// call them where they decide, and the findings call the same functions to say in advance
// what a read will answer. A verdict that depends on the file's length takes it as the
// stream told it: -1 (not known) accepts, and the read itself then finds what is missing.
#ifndef KQBITMAPIO_READERS_PAGE_VERDICTS_H
#define KQBITMAPIO_READERS_PAGE_VERDICTS_H

#include <cstdint>

#include "bmp_format.h"
#include "kqbitmapio.h"

namespace kq {

struct DibGeometry;
struct PageHeaders;

// One reason for each refusal a verdict can give. The numbers are not stored anywhere; the
// findings give each its sentence.
enum class Refusal : uint16_t {
    kNone = 0,
    // The bilevel reader (RC_UNSUPPORTED, then RC_READ_FAILED).
    kBilevelDepth,        // biBitCount is not 1
    kBilevelColourCount,  // biClrUsed is neither 0 nor 2
    kBilevelPaletteCut,   // the file ends before the two palette entries
    // The colour reader's header (RC_BAD_FORMAT).
    kDibDepth,              // biBitCount is not 4, 8 or 24
    kDibNegativeWidth,      // biWidth below 0
    kDibSizeBeyond16Bits,   // biWidth or |biHeight| above 65535
    kDibRowBeyond16Bits,    // a 32-bit padded row of more than 65535 bytes
    kDibTableBeyond16Bits,  // biClrUsed above 65535 for 4 and 8 bits
    // The colour reader's block and file (RC_NO_MEMORY, RC_READ_FAILED).
    kDibBeyond4GiB,     // the DIB as read would take 4 GiB or more
    kDibTableCut,       // the file ends inside the colour table the block holds
    kDibPixelsMissing,  // the file holds no byte of the pixel data
    // The run-length expansion (the read fails with RC_NO_MEMORY).
    kExpansionTable,           // a colour table of more than kMostExpandedTableEntries
    kExpansionNegativeSize,    // a negative biWidth or biHeight
    kExpansionAreaBeyond2GiB,  // a pixel area of more than INT32_MAX bytes
};

struct Verdict {
    WORD code = 0;  // 0: taken; else the result code the read fails with
    Refusal reason = Refusal::kNone;

    bool Takes() const { return code == 0; }
};

// The bilevel reader's test of the info header: a 1-bit page of 0 or 2 colours.
Verdict BilevelHeaderVerdict(const BitmapInfoHeader& info);

// Whether the file holds the bilevel page's two palette entries, found at `palettePosition`.
Verdict BilevelPaletteVerdict(int64_t palettePosition, int64_t fileSize);

// The colour reader's test of the info header: the depths it takes (4, 8 and 24) with
// dimensions that a DIB block of 16-bit width, height and row size can describe truthfully.
// A header beyond these would promise far more than the block holds.
Verdict DibHeaderVerdict(const BitmapInfoHeader& info);

// Whether the block of an accepted page can be sized at all: a DIB whose size as read
// leaves 32 bits is refused, however little of it the block would hold.
Verdict DibBlockVerdict(const DibGeometry& geometry);

// Whether the file holds the colour table the block holds.
Verdict DibTableVerdict(const DibGeometry& geometry, int64_t fileSize);

// Whether the file holds the first byte of the pixel data. The reader finds this by the first
// read of its copy, once it has begun its progress reports.
Verdict DibPixelsVerdict(const DibGeometry& geometry, int64_t fileSize);

// The colour table entries of a run-length page's expansion: biClrUsed's low 16 bits, or the
// depth's default.
uint32_t ExpandedTableEntries(const BitmapInfoHeader& info);
// A table size must be expressible in 16 bits, as the header's consumers keep it.
constexpr uint32_t kMostExpandedTableEntries = 16383;

// Whether the run-length expansion lays out a DIB for this header (the header of the block
// the colour reader filled, which is the page's own).
Verdict ExpansionVerdict(const BitmapInfoHeader& info);

// The first refusal of a page read by the reader of `form` (FORM_BILEVEL or FORM_DIB), from its
// headers and the file's length, in the order the reader meets them; taken when none applies.
// Failures of memory and of the stream itself are not foreseen.
Verdict PageVerdict(const PageHeaders& headers, WORD form, int64_t fileSize);

}  // namespace kq

#endif  // KQBITMAPIO_READERS_PAGE_VERDICTS_H
