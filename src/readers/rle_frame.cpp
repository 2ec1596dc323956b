// SPDX-License-Identifier: MIT
#include "rle_frame.h"

#include <cstring>

#include "bmp_format.h"
#include "dib_geometry.h"
#include "global_block.h"
#include "page_verdicts.h"
#include "pixel_blocks.h"

namespace kq {
namespace {

// Sizes of the output DIB from the input's header; false for a header whose sizes are
// negative or do not fit the signed 32-bit arithmetic that defines them.
bool PlanExpansion(const uint8_t* input, size_t inputBytes, SizeImageSign sign, RleLayout* layout) {
    if (inputBytes < kInfoHeaderSize) return false;
    const BitmapInfoHeader info = BitmapInfoHeader::Decode(input);
    if (!ExpansionVerdict(info).Takes()) return false;
    const uint32_t entries = ExpandedTableEntries(info);
    // ExpansionVerdict took only widths and heights that are not negative.
    const auto rowBytes =
        static_cast<int64_t>(DibRowBytes(static_cast<uint32_t>(info.biWidth), info.biBitCount));
    const int64_t areaBytes = rowBytes * info.biHeight;
    const uint64_t streamStart = uint64_t{info.biSize} + entries * kPaletteEntrySize;
    if (streamStart > inputBytes) return false;

    layout->input = input;
    layout->width = info.biWidth;
    layout->bitCount = info.biBitCount;
    layout->sizeImage = info.biSizeImage;
    const bool promisesNothing = sign == SizeImageSign::kSigned && AsSigned32(info.biSizeImage) < 0;
    layout->promisedBytes = promisesNothing ? 0 : info.biSizeImage;
    layout->tableBytes = entries * static_cast<uint32_t>(kPaletteEntrySize);
    layout->stride = static_cast<uint32_t>(rowBytes);
    layout->areaBytes = static_cast<uint32_t>(areaBytes);
    layout->streamStart = static_cast<size_t>(streamStart);
    layout->streamAvailable = inputBytes - layout->streamStart;
    return true;
}

void WriteHeader(const RleLayout& layout, uint8_t* out) {
    using L = InfoHeaderLayout;
    std::memcpy(out, layout.input, kInfoHeaderSize);
    StoreLe32(out + L::kSize, static_cast<uint32_t>(kInfoHeaderSize));
    StoreLe16(out + L::kPlanes, 1);
    StoreLe32(out + L::kCompression, 0);
    StoreLe32(out + L::kSizeImage, layout.areaBytes);
}

// The colour table sits at the input's biSize; the reserved byte of every entry becomes 0.
void CopyColourTable(const RleLayout& layout, uint8_t* out) {
    const uint8_t* table = layout.input + layout.streamStart - layout.tableBytes;
    std::memcpy(out, table, layout.tableBytes);
    for (uint32_t at = 3; at < layout.tableBytes; at += kPaletteEntrySize) out[at] = 0;
}

}  // namespace

HGLOBAL ExpandRunLengthDib(HGLOBAL input, RleDecoder decode, SizeImageSign sign) {
    GlobalLockGuard inputLock(input);
    if (!inputLock.IsLocked()) return nullptr;
    RleLayout layout;
    if (!PlanExpansion(inputLock.As<uint8_t>(), GlobalSize(input), sign, &layout)) {
        return nullptr;
    }
    const SIZE_T outputBytes =
        static_cast<SIZE_T>(kInfoHeaderSize) + layout.tableBytes + layout.areaBytes;
    // Zeros past the block's end write zeros only: a zero-filled area holds them untouched.
    const bool zeroed = layout.EndsBeforePromise();
    const UINT flags = zeroed ? GMEM_MOVEABLE | GMEM_ZEROINIT : GMEM_MOVEABLE;
    OwnedGlobalBlock output(GlobalAlloc(flags, outputBytes));
    if (output.Get() == nullptr) return nullptr;
    const SIZE_T areaStart = static_cast<SIZE_T>(kInfoHeaderSize) + layout.tableBytes;
    size_t written = 0;
    {
        GlobalLockGuard outputLock(output.Get());
        if (!outputLock.IsLocked()) return nullptr;
        uint8_t* out = outputLock.As<uint8_t>();
        WriteHeader(layout, out);
        CopyColourTable(layout, out + kInfoHeaderSize);
        written = decode(layout, out + areaStart);
    }
    // What decoding did not reach is zero, as in a zero-filled block, never what the allocator
    // left there.
    if (!zeroed && !ZeroBlockPast(&output, areaStart + written, outputBytes)) return nullptr;
    inputLock.Unlock();
    GlobalFree(input);
    return output.Release();
}

}  // namespace kq
