// SPDX-License-Identifier: MIT
#include "page_verdicts.h"

#include "bilevel_geometry.h"
#include "dib_geometry.h"
#include "file_stream.h"
#include "page_headers.h"

namespace kq {
namespace {

// Held in 64 bits so that the header's signed 32-bit fields, and its own negation, compare without
// wrapping.
constexpr int64_t kMaxDimension = 0xFFFF;

// A row's bytes for a width already known not to be negative, in the signed arithmetic of the
// limits it is weighed against.
int64_t SignedRowBytes(int32_t width, uint32_t depth) {
    return static_cast<int64_t>(DibRowBytes(static_cast<uint32_t>(width), depth));
}

Verdict Refuse(WORD code, Refusal reason) {
    return Verdict{code, reason};
}

// Whether the file, of `fileSize` bytes (-1: not known), holds the bytes [from, from + count).
bool FileHolds(int64_t from, int64_t count, int64_t fileSize) {
    // This limit applies even when the length is unknown. With a known length the end may touch
    // it: 1024 bytes from 54 fit a file of 1078 bytes, not one of 1077.
    if (from > kMaxFilePosition) return false;
    return fileSize < 0 || from + count <= fileSize;
}

}  // namespace

Verdict BilevelHeaderVerdict(const BitmapInfoHeader& info) {
    if (info.biBitCount != 1) return Refuse(RC_UNSUPPORTED, Refusal::kBilevelDepth);
    if (info.biClrUsed != 0 && info.biClrUsed != 2) {
        return Refuse(RC_UNSUPPORTED, Refusal::kBilevelColourCount);
    }
    return Verdict{};
}

Verdict BilevelPaletteVerdict(int64_t palettePosition, int64_t fileSize) {
    if (!FileHolds(palettePosition, kBilevelPaletteBytes, fileSize)) {
        return Refuse(RC_READ_FAILED, Refusal::kBilevelPaletteCut);
    }
    return Verdict{};
}

Verdict DibHeaderVerdict(const BitmapInfoHeader& info) {
    const uint32_t depth = info.biBitCount;
    if (!IsColourReaderDepth(depth)) return Refuse(RC_BAD_FORMAT, Refusal::kDibDepth);
    // This has to come before the row test below, because SignedRowBytes casts the width to
    // unsigned.
    if (info.biWidth < 0) return Refuse(RC_BAD_FORMAT, Refusal::kDibNegativeWidth);
    // Height is checked against both bounds rather than negated, so a negative one down to -65535
    // passes and the lowest 32-bit value cannot overflow.
    if (info.biWidth > kMaxDimension || info.biHeight > kMaxDimension ||
        info.biHeight < -kMaxDimension) {
        return Refuse(RC_BAD_FORMAT, Refusal::kDibSizeBeyond16Bits);
    }
    // Padding counts: at 24 bits a width of 21844 gives 65532 bytes and passes, while 21845 gives
    // 65535, padded to 65536, and is refused.
    if (SignedRowBytes(info.biWidth, depth) > kMaxDimension) {
        return Refuse(RC_BAD_FORMAT, Refusal::kDibRowBeyond16Bits);
    }
    if (depth != 24 && info.biClrUsed > 0xFFFFu) {
        return Refuse(RC_BAD_FORMAT, Refusal::kDibTableBeyond16Bits);
    }
    return Verdict{};
}

Verdict DibBlockVerdict(const DibGeometry& g) {
    if (g.total >= UINT32_MAX) return Refuse(RC_NO_MEMORY, Refusal::kDibBeyond4GiB);
    return Verdict{};
}

Verdict DibTableVerdict(const DibGeometry& g, int64_t fileSize) {
    // With no table in the block its position is not looked at, just as ReadColourTable then
    // returns without seeking.
    if (g.blockTableBytes != 0 &&
        !FileHolds(g.tablePosition, int64_t{g.blockTableBytes}, fileSize)) {
        return Refuse(RC_READ_FAILED, Refusal::kDibTableCut);
    }
    return Verdict{};
}

Verdict DibPixelsVerdict(const DibGeometry& g, int64_t fileSize) {
    // One byte is enough, so pixel data that is cut short later on still passes.
    if (!FileHolds(g.pixelPosition, 1, fileSize)) {
        return Refuse(RC_READ_FAILED, Refusal::kDibPixelsMissing);
    }
    return Verdict{};
}

uint32_t ExpandedTableEntries(const BitmapInfoHeader& info) {
    // A nonzero count whose low 16 bits are 0, such as 0x10000, gives 0 entries and not the
    // depth's default.
    if (info.biClrUsed != 0) return info.biClrUsed & 0xFFFFu;
    switch (info.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

Verdict ExpansionVerdict(const BitmapInfoHeader& info) {
    if (ExpandedTableEntries(info) > kMostExpandedTableEntries) {
        return Refuse(RC_NO_MEMORY, Refusal::kExpansionTable);
    }
    // DibHeaderVerdict lets a negative height through, so a run-length page with one is refused
    // only here.
    if (info.biWidth < 0 || info.biHeight < 0) {
        return Refuse(RC_NO_MEMORY, Refusal::kExpansionNegativeSize);
    }
    const int64_t bits = int64_t{info.biWidth} * info.biBitCount;
    // The bit count is tested first, so the row is computed only for a width that fits. At 8 bits,
    // 40000 by 60000 passes the header test but needs 2400000000 bytes and is refused.
    if (bits + 31 > INT32_MAX ||
        SignedRowBytes(info.biWidth, info.biBitCount) * info.biHeight > INT32_MAX) {
        return Refuse(RC_NO_MEMORY, Refusal::kExpansionAreaBeyond2GiB);
    }
    return Verdict{};
}

Verdict PageVerdict(const PageHeaders& headers, WORD form, int64_t fileSize) {
    const BitmapInfoHeader& info = headers.info;
    if (form != FORM_DIB) {
        const Verdict header = BilevelHeaderVerdict(info);
        if (!header.Takes()) return header;
        return BilevelPaletteVerdict(GeometryOfBilevelPage(headers).palettePosition, fileSize);
    }
    // The order follows ReadDib and FillDibBlock, since a page with several faults must report the
    // code of the first one met.
    const Verdict header = DibHeaderVerdict(info);
    if (!header.Takes()) return header;
    const DibGeometry g = GeometryOfDibPage(headers);
    const Verdict block = DibBlockVerdict(g);
    if (!block.Takes()) return block;
    const Verdict table = DibTableVerdict(g, fileSize);
    if (!table.Takes()) return table;
    const Verdict pixels = DibPixelsVerdict(g, fileSize);
    if (!pixels.Takes()) return pixels;
    // ExpandCompressed leaves 24-bit data as read, so the expansion's limits do not apply to it.
    if (g.compressed && g.depth != 24) return ExpansionVerdict(info);
    return Verdict{};
}

}  // namespace kq
