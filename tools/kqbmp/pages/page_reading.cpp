// SPDX-License-Identifier: MIT
#include "pages/page_reading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pages/little_endian.h"
#include "system/system_names.h"

namespace kqbmp {
namespace {

WORD ModeFor(const std::string& path, WORD page, ReadMode mode) {
    if (mode == ReadMode::kDib) return MODE_DIB;
    if (mode == ReadMode::kBilevel) return MODE_BILEVEL;
    ImageInf info{};
    WORD result = 0;
    // Later pages are read by their own depth whatever the mode; page 1 by the query's depth.
    if (page > 1 || !QueryImage(path, &info, &result)) return MODE_DIB;
    return info.wBitCount > 1 ? MODE_DIB : MODE_BILEVEL;
}

Bytes CopyBlock(HGLOBAL block, size_t count) {
    if (block == nullptr || count == 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) return {};
    Bytes out(bytes, bytes + count);
    GlobalUnlock(block);
    return out;
}

// A top-down DIB as the page it shows: the library hands it over as 65536 - |height| rows under
// a header that keeps the negative height, a plain file's stored rows at its start (top row
// first), a container's at its end (bottom row first, as the library places every row). The
// copy is a bottom-up DIB of those rows alone, which reads as the page wherever it goes, and
// what taking it costs follows the rows the file stored. False, with nothing taken, when the
// DIB is not an uncompressed top-down one that holds them.
bool TakeStoredRows(const ImageDesc& d, bool inContainer, Bytes* pixels) {
    const size_t size = GlobalSize(d.hDib);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(d.hDib));
    if (dib == nullptr) return false;
    const bool topDown =
        size >= 40 && static_cast<int32_t>(Le32(dib + 8)) < 0 && Le32(dib + 16) == 0;
    bool taken = false;
    if (topDown) {
        const uint32_t bits = dib[14] | (dib[15] << 8);
        const uint32_t clrUsed = Le32(dib + 32);
        const uint64_t entries = clrUsed != 0 ? clrUsed : (bits <= 8 ? (1u << bits) : 0u);
        const uint64_t stride = (uint64_t{Le32(dib + 4)} * bits + 31) / 32 * 4;
        const uint64_t tableEnd = 40 + entries * 4;
        const uint64_t count = std::min<uint64_t>(0u - Le32(dib + 8), d.wHeight);
        const uint64_t firstRow = inContainer ? d.wHeight - count : 0;
        taken = tableEnd + (firstRow + count) * stride <= size;
        if (taken) {
            pixels->assign(dib, dib + tableEnd);
            PutLe32(*pixels, 8, static_cast<uint32_t>(count));
            PutLe32(*pixels, 20, static_cast<uint32_t>(count * stride));
            const uint8_t* rows = dib + tableEnd + firstRow * stride;
            if (inContainer) {
                pixels->insert(pixels->end(), rows, rows + count * stride);
            } else {
                for (uint64_t row = count; row-- > 0;) {
                    pixels->insert(pixels->end(), rows + row * stride, rows + (row + 1) * stride);
                }
            }
        }
    }
    GlobalUnlock(d.hDib);
    return taken;
}

void TakeImage(const ImageDesc& d, PageImage* image) {
    image->form = d.wForm;
    image->width = d.wWidth;
    image->height = d.wHeight;
    image->bitCount = d.wBitCount;
    image->xRes = d.wXRes;
    image->yRes = d.wYRes;
    image->rowBytes = d.wRowBytes;
    image->page = d.wPage;
    if (d.wForm == FORM_DIB) {
        if (TakeStoredRows(d, image->inContainer, &image->pixels)) return;
        Bytes whole = CopyBlock(d.hDib, GlobalSize(d.hDib));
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
    const uint64_t image = compression == 0 ? rowBytes * rows : Le32(dib + 20);
    return static_cast<size_t>(std::min<uint64_t>(available, 40 + entries * 4 + image));
}

bool ReadPage(const std::string& path, WORD page, ReadMode mode, ReadProgressProc progress,
              PageImage* image, WORD* result) {
    HGLOBAL descriptor = GlobalAlloc(GHND, sizeof(ImageDesc));
    HGLOBAL holder = GlobalAlloc(GHND, sizeof(ImageHolder));
    if (descriptor == nullptr || holder == nullptr) {
        if (descriptor != nullptr) GlobalFree(descriptor);
        if (holder != nullptr) GlobalFree(holder);
        *result = RC_NO_MEMORY;
        return false;
    }
    static_cast<ImageHolder*>(GlobalLock(holder))->hDesc = descriptor;
    GlobalUnlock(holder);
    const BOOL ok = ReadImageFile(path, holder, page, progress, ModeFor(path, page, mode), result);
    ImageDesc d;
    std::memcpy(&d, GlobalLock(descriptor), sizeof d);
    GlobalUnlock(descriptor);
    if (ok) {
        image->inContainer = !BeginsWithBm(path);
        TakeImage(d, image);
    }
    if (d.dwBitsSize != 0) GlobalFree(d.hBits);
    if (d.hDib != nullptr) GlobalFree(d.hDib);
    GlobalFree(descriptor);
    GlobalFree(holder);
    return ok != FALSE;
}

}  // namespace kqbmp
