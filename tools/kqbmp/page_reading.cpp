// SPDX-License-Identifier: MIT
#include "page_reading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "little_endian.h"
#include "system_names.h"

namespace kqbmp {
namespace {

// The two explicit modes map straight across. Automatic mode asks QueryImage for page 1's depth,
// so a 1-bit page is read as MODE_BILEVEL and a 24-bit one as MODE_DIB. The query's own result
// code is dropped: when it fails the page is still tried as a DIB, and the read reports the error.
WORD ModeFor(const std::string& path, WORD page, ReadMode mode) {
    if (mode == ReadMode::kDib) return MODE_DIB;
    if (mode == ReadMode::kBilevel) return MODE_BILEVEL;
    ImageInf info{};
    WORD result = 0;
    // Later pages are read by their own depth whatever the mode; page 1 by the query's depth.
    if (page > 1 || !QueryImage(path, &info, &result)) return MODE_DIB;
    return info.wBitCount > 1 ? MODE_DIB : MODE_BILEVEL;
}

// Copies the first `count` bytes while the block is locked. A null handle, a zero count or a
// failed lock gives an empty vector. `count` must not exceed the block's size, and the caller
// still owns the block.
Bytes CopyBlock(HGLOBAL block, size_t count) {
    if (block == nullptr || count == 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) return {};
    Bytes out(bytes, bytes + count);
    GlobalUnlock(block);
    return out;
}

// A top-down DIB's header, colour table and stored rows: a plain file's begin its rows, a
// container's end them. False when the DIB is not an uncompressed top-down one.
bool CopyStoredRows(const ImageDesc& d, PageImage* image) {
    const size_t size = GlobalSize(d.hDib);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(d.hDib));
    if (dib == nullptr) return false;
    // The size test comes first so that the height at offset 8 and the compression at 16 are read
    // only from a complete header.
    const bool topDown =
        size >= 40 && static_cast<int32_t>(Le32(dib + 8)) < 0 && Le32(dib + 16) == 0;
    bool copied = false;
    if (topDown) {
        const uint32_t bits = dib[14] | (dib[15] << 8);
        const uint32_t clrUsed = Le32(dib + 32);
        // A zero clrUsed stands for the full table up to 8 bits (256 entries at 8) and for no
        // table above that.
        const uint64_t entries = clrUsed != 0 ? clrUsed : (bits <= 8 ? (1u << bits) : 0u);
        const uint64_t stride = (uint64_t{Le32(dib + 4)} * bits + 31) / 32 * 4;
        const uint64_t tableEnd = 40 + entries * 4;
        // The unsigned negation turns a stored -100 into 100 rows. With wHeight 65436, a
        // container's rows then start at row 65336 and a plain file's at row 0.
        const uint64_t count = std::min<uint64_t>(0u - Le32(dib + 8), d.wHeight);
        const uint64_t firstRow = image->inContainer ? d.wHeight - count : 0;
        // Checked before anything is written to `image`, so a false return leaves it as it was and
        // TakeImage can copy the whole block instead.
        copied = tableEnd + (firstRow + count) * stride <= size;
        if (copied) {
            // The header goes over unchanged and keeps its negative height; only image->height
            // takes the row count.
            image->pixels.assign(dib, dib + tableEnd);
            const uint8_t* rows = dib + tableEnd + firstRow * stride;
            image->pixels.insert(image->pixels.end(), rows, rows + count * stride);
            image->height = static_cast<WORD>(count);
        }
    }
    GlobalUnlock(d.hDib);
    return copied;
}

void TakeImage(const ImageDesc& d, bool storedRowsOnly, PageImage* image) {
    image->form = d.wForm;
    image->width = d.wWidth;
    image->height = d.wHeight;
    image->bitCount = d.wBitCount;
    image->xRes = d.wXRes;
    image->yRes = d.wYRes;
    image->rowBytes = d.wRowBytes;
    image->page = d.wPage;
    if (d.wForm == FORM_DIB) {
        if (storedRowsOnly && CopyStoredRows(d, image)) return;
        Bytes whole = CopyBlock(d.hDib, GlobalSize(d.hDib));
        // GlobalSize may report more than was asked for, so the tail is cut off. PackedDibSize
        // never exceeds the size passed in, so this only shrinks, and an empty copy stays empty.
        whole.resize(PackedDibSize(whole.data(), whole.size()));
        image->pixels = std::move(whole);
    } else {
        image->pixels = CopyBlock(d.hBits, d.dwBitsSize);
    }
}

bool BeginsWithBm(const std::string& path) {
    char first[2] = {};
    FILE* stream = OpenFile(path, "rb");
    if (stream == nullptr) return false;
    const bool bm = std::fread(first, 1, 2, stream) == 2 && first[0] == 'B' && first[1] == 'M';
    std::fclose(stream);
    return bm;
}

}  // namespace

// Header, colour table and pixel area added up, capped at `available`. A 10 by 4 page at 24 bits
// has 32-byte rows and gives 40 + 0 + 128 = 168. Fewer than 40 bytes are returned as they are,
// with no field read.
size_t PackedDibSize(const uint8_t* dib, size_t available) {
    if (available < 40) return available;
    const int64_t width = static_cast<int32_t>(Le32(dib + 4));
    const int64_t height = static_cast<int32_t>(Le32(dib + 8));
    const uint32_t bits = dib[14] | (dib[15] << 8);
    const uint32_t compression = Le32(dib + 16);
    const uint32_t clrUsed = Le32(dib + 32);
    const uint64_t entries = clrUsed != 0 ? clrUsed : (bits <= 8 ? (1u << bits) : 0u);
    const uint64_t rowBytes = static_cast<uint64_t>((width * bits + 31) / 32 * 4);
    // A top-down page's block holds the rows its height reads as in 16 bits.
    const uint64_t rows =
        height < 0 ? (static_cast<uint64_t>(height) & 0xFFFF) : static_cast<uint64_t>(height);
    // Compressed rows have no fixed length, so their size comes from the header's image size field
    // at offset 20.
    const uint64_t image = compression == 0 ? rowBytes * rows : Le32(dib + 20);
    return static_cast<size_t>(std::min<uint64_t>(available, 40 + entries * 4 + image));
}

namespace {

bool ReadPageInto(const std::string& path, WORD page, ReadMode mode, ReadProgressProc progress,
                  bool storedRowsOnly, PageImage* image, WORD* result) {
    // GHND zero-fills the blocks, so descriptor fields that a failed read leaves alone are zero
    // when the cleanup below tests them.
    HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    if (descriptor == nullptr || holder == nullptr) {
        if (descriptor != nullptr) GlobalFree(descriptor);
        if (holder != nullptr) GlobalFree(holder);
        *result = RC_NO_MEMORY;
        return false;
    }
    // The holder must name the descriptor before the read, which is given only the holder.
    static_cast<ImageHolder*>(GlobalLock(holder))->hDesc = descriptor;
    GlobalUnlock(holder);
    const BOOL ok = ReadImageFile(path, holder, page, progress, ModeFor(path, page, mode), result);
    ImageDesc d;
    std::memcpy(&d, GlobalLock(descriptor), sizeof d);
    GlobalUnlock(descriptor);
    if (ok) {
        // Set before TakeImage, because CopyStoredRows picks the end of the block holding the rows
        // by it.
        image->inContainer = !BeginsWithBm(path);
        TakeImage(d, storedRowsOnly, image);
    }
    // Runs after failed reads too. The pixels were copied out above, so the blocks can go.
    if (d.dwBitsSize != 0) GlobalFree(d.hBits);
    if (d.hDib != nullptr) GlobalFree(d.hDib);
    GlobalFree(descriptor);
    GlobalFree(holder);
    return ok != FALSE;
}

}  // namespace

bool ReadPage(const std::string& path, WORD page, ReadMode mode, ReadProgressProc progress,
              PageImage* image, WORD* result) {
    return ReadPageInto(path, page, mode, progress, false, image, result);
}

bool ReadPageStoredRows(const std::string& path, PageImage* image, WORD* result) {
    return ReadPageInto(path, 1, ReadMode::kAuto, nullptr, true, image, result);
}

}  // namespace kqbmp
