// SPDX-License-Identifier: MIT
#include "pages/page_reading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bmp_format.h"
#include "kqfindings.h"
#include "system/system_names.h"

namespace kqbmp {
namespace {

WORD ModeFor(const std::string& path, WORD page, ReadMode mode) {
    if (mode == ReadMode::kDib) return MODE_DIB;
    if (mode == ReadMode::kBilevel) return MODE_BILEVEL;
    ImageInf info{};
    WORD result = 0;
    const bool queried = page <= 1 && QueryImage(path, &info, &result);
    return KqfAutoReadMode(page, queried ? 1 : 0, info.wBitCount);
}

Bytes CopyBlock(HGLOBAL block, size_t count) {
    if (block == nullptr || count == 0) return {};
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) return {};
    Bytes out(bytes, bytes + count);
    GlobalUnlock(block);
    return out;
}

// The bottom-up DIB of a top-down page's rows alone (the findings' view of the block says which
// rows they are), which reads as the page wherever it goes; what taking it costs follows the
// rows the file stored.
void CopyTopDownPage(const uint8_t* dib, const KqfDibRows& view, Bytes* pixels) {
    const uint64_t tableEnd = kq::kInfoHeaderSize + uint64_t{view.tableEntries} * 4;
    pixels->assign(dib, dib + tableEnd);
    auto header = kq::BitmapInfoHeader::Decode(pixels->data());
    header.biHeight = static_cast<int32_t>(view.rows);
    header.biSizeImage = static_cast<uint32_t>(view.rows * view.stride);
    header.Encode(pixels->data());
    const uint8_t* rows = dib + view.firstRowAt;
    if (!view.topRowFirst) {
        pixels->insert(pixels->end(), rows, rows + view.rows * view.stride);
        return;
    }
    for (uint64_t row = view.rows; row-- > 0;) {
        pixels->insert(pixels->end(), rows + row * view.stride, rows + (row + 1) * view.stride);
    }
}

// A top-down DIB as the page it shows: the library hands it over as 65536 - |height| rows under
// a header that keeps the negative height. False, with nothing taken, when the DIB is not an
// uncompressed top-down one that holds its rows.
bool TakeStoredRows(const ImageDesc& d, bool inContainer, Bytes* pixels) {
    const size_t size = GlobalSize(d.hDib);
    const auto* dib = static_cast<const uint8_t*>(GlobalLock(d.hDib));
    if (dib == nullptr) return false;
    bool taken = false;
    if (size >= kq::kInfoHeaderSize) {
        const auto header = kq::BitmapInfoHeader::Decode(dib);
        KqfDibRows view;
        taken = header.biHeight < 0 && header.biCompression == kq::kBiRgb &&
                KqfViewDib(dib, size, d.wHeight, inContainer ? 1 : 0, &view) == KQF_VIEW_OK;
        if (taken) CopyTopDownPage(dib, view, pixels);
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

bool IsPlainBmpFile(const std::string& path) {
    char first[2] = {};
    FILE* stream = OpenFile(path, "rb");
    if (stream == nullptr) return false;
    const bool bm = std::fread(first, 1, 2, stream) == 2 && first[0] == 'B' && first[1] == 'M';
    std::fclose(stream);
    return bm;
}

}  // namespace

size_t PackedDibSize(const uint8_t* dib, size_t available) {
    if (available < kq::kInfoHeaderSize) return available;
    const auto header = kq::BitmapInfoHeader::Decode(dib);
    const uint64_t entries = kq::BlockTableEntries(header.biBitCount, header.biClrUsed);
    // A width the library never hands over is taken as none.
    const uint64_t width = header.biWidth > 0 ? static_cast<uint32_t>(header.biWidth) : 0;
    const uint64_t rowBytes = kq::DibRowBytes(width, header.biBitCount);
    // A top-down page's block holds the rows its height reads as in 16 bits.
    const uint64_t rows = static_cast<uint32_t>(header.biHeight) & 0xFFFFu;
    const uint64_t image =
        header.biCompression == kq::kBiRgb ? rowBytes * rows : header.biSizeImage;
    return static_cast<size_t>(
        std::min<uint64_t>(available, kq::kInfoHeaderSize + entries * 4 + image));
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
    const BOOL ok =
        ReadThroughExports(path, holder, page, progress, ModeFor(path, page, mode), result);
    ImageDesc d;
    std::memcpy(&d, GlobalLock(descriptor), sizeof d);
    GlobalUnlock(descriptor);
    if (ok) {
        image->inContainer = !IsPlainBmpFile(path);
        TakeImage(d, image);
    }
    if (d.dwBitsSize != 0) GlobalFree(d.hBits);
    if (d.hDib != nullptr) GlobalFree(d.hDib);
    GlobalFree(descriptor);
    GlobalFree(holder);
    return ok != FALSE;
}

}  // namespace kqbmp
