// SPDX-License-Identifier: MIT
#include "packing/container_packer.h"

#include <algorithm>
#include <cstring>

#include "bmp_format.h"
#include "container_format.h"
#include "kqfindings.h"
#include "little_endian.h"
#include "pixels/picture.h"

namespace kqbmp {
namespace {

// The fields of a page's info header that decide how it is laid out and whether the library
// can read it.
struct Fields {
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint32_t bits;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t clrUsed;
    size_t stride;  // bytes a row, padded to 32 bits
};

Fields FieldsOf(const uint8_t* info) {
    const auto h = kq::BitmapInfoHeader::Decode(info);
    return Fields{h.biSize,        h.biWidth,     h.biHeight,  h.biBitCount,
                  h.biCompression, h.biSizeImage, h.biClrUsed, 0};
}

// Whether the library reads back a page of these fields as they describe it; sets the row
// size. The layout carries pages of 1 to 65535 pixels each way, bottom row first, whose
// header is at least the 40 bytes it stores, and 1-bit pages only uncompressed (the bilevel
// reader takes every 1-bit page's bytes as plain rows); whether the library reads the page
// at all is the library's own verdict.
bool CanCarry(const uint8_t* info, Fields* s, std::string* why) {
    if (s->width <= 0 || s->width > 0xFFFF || s->height <= 0 || s->height > 0xFFFF) {
        *why = "its size is outside 1 to 65535 (top-down files are not packed)";
    } else if (s->infoSize < kq::kInfoHeaderSize) {
        *why = "its info header is shorter than 40 bytes";
    } else if (s->bits == 1 && s->compression != 0) {
        *why = "a 1-bit page must be uncompressed";
    } else {
        char reason[256];
        if (KqfJudgeInfoHeader(info, reason, sizeof reason) != 0) *why = reason;
    }
    if (!why->empty()) return false;
    s->stride = static_cast<size_t>(kq::DibRowBytes(static_cast<uint32_t>(s->width), s->bits));
    return true;
}

// `count` bytes of `file` from `at`, which the caller has checked the file holds.
Bytes Take(const Bytes& file, uint64_t at, size_t count) {
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(at);
    return Bytes(from, from + static_cast<std::ptrdiff_t>(count));
}

// The parts of the plain BMP file `file`, whose headers give `s`.
bool PartsOfFile(const Bytes& file, const Fields& s, BmpParts* parts, std::string* why) {
    const uint64_t tableAt = kq::kFileHeaderSize + uint64_t{s.infoSize};
    uint64_t tableBytes = kq::kBilevelPaletteSize;
    size_t pixelBytes = s.stride * static_cast<size_t>(s.height);
    if (s.bits != 1) {
        tableBytes = kq::FileTableEntries(s.bits, s.clrUsed) * kq::kPaletteEntrySize;
        if (s.compression != 0) pixelBytes = s.sizeImage;
    }
    const uint64_t pixelsAt = tableAt + tableBytes;
    if (pixelsAt + pixelBytes > file.size() || (s.bits != 1 && pixelBytes == 0)) {
        *why =
            s.bits == 1 ? "its rows are cut short" : "its colour table or pixel data is cut short";
        return false;
    }
    parts->info = Take(file, kq::kFileHeaderSize, kq::kInfoHeaderSize);
    parts->table = Take(file, tableAt, static_cast<size_t>(tableBytes));
    parts->pixels = Take(file, pixelsAt, pixelBytes);
    return true;
}

// Rows of the source, bottom row first as stored, in the container's order: top row first.
Bytes RowsTopFirst(const Bytes& bottomFirst, size_t rowBytes, size_t height) {
    Bytes out(bottomFirst.size());
    for (size_t row = 0; row < height; ++row) {
        std::memcpy(out.data() + row * rowBytes, bottomFirst.data() + (height - 1 - row) * rowBytes,
                    rowBytes);
    }
    return out;
}

// Stores every whole group of a row so that the reader's reorder gives back the source.
void EncodeGroups(Bytes* rows, size_t rowBytes, bool mark1) {
    const auto& order = kq::kGroupStoreOrder[mark1 ? 1 : 0];
    for (size_t start = 0; start < rows->size(); start += rowBytes) {
        uint8_t* row = rows->data() + start;
        for (size_t i = 0; i + 3 <= rowBytes; i += 3) kq::PermuteGroup(order, row + i, row + i);
    }
}

// The page's BMP file as a container holds it: a 1-bit page's palette and rows follow its
// info header; a colour page's table and pixels come after the gap; uncompressed rows top
// row first, 24-bit groups in the marks' byte order.
Bytes ContainerBmp(const BmpParts& parts, const Fields& s, bool mark1) {
    Bytes pixels = parts.pixels;
    if (s.compression == 0 || s.bits == 1) {
        pixels = RowsTopFirst(pixels, s.stride, static_cast<size_t>(s.height));
        if (s.bits == 24) EncodeGroups(&pixels, s.stride, mark1);
    }
    const size_t gap = s.bits == 1 ? 0 : kq::kContainerColourGap;
    Bytes info = parts.info;
    auto fields = kq::BitmapInfoHeader::Decode(info.data());
    fields.biSize = kq::kInfoHeaderSize;
    // Pixels per metre that read back as the source's resolution rounded, not truncated.
    fields.biXPelsPerMeter = ReadablePixelsPerMetre(fields.biXPelsPerMeter);
    fields.biYPelsPerMeter = ReadablePixelsPerMetre(fields.biYPelsPerMeter);
    fields.Encode(info.data());
    const size_t offBits = kq::kBmpHeadersSize + gap + parts.table.size();
    Bytes out = BmpFileHeader(offBits + pixels.size(), offBits);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), gap, 0);
    out.insert(out.end(), parts.table.begin(), parts.table.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The page: its mark, then its BMP file.
bool ContainerPage(const BmpParts& parts, const Fields& s, bool mark1, Bytes* page) {
    const Bytes bmp = ContainerBmp(parts, s, mark1);
    const uint8_t* mark = mark1 ? kq::kPageMark1 : kq::kPageMark;
    page->assign(mark, mark + kq::kPageMarkSize);
    page->insert(page->end(), bmp.begin(), bmp.end());
    return true;
}

}  // namespace

bool PackPage(const Bytes& source, bool firstMarkIsMark1, Bytes* page, std::string* why) {
    why->clear();
    if (source.size() < kq::kBmpHeadersSize || !kq::BeginsWithBm(source.data())) {
        *why = "not a plain BMP file";
        return false;
    }
    const uint8_t* info = source.data() + kq::kFileHeaderSize;
    Fields s = FieldsOf(info);
    BmpParts parts;
    return CanCarry(info, &s, why) && PartsOfFile(source, s, &parts, why) &&
           ContainerPage(parts, s, firstMarkIsMark1, page);
}

bool PackParts(const BmpParts& parts, bool firstMarkIsMark1, Bytes* page, std::string* why) {
    why->clear();
    Fields s = FieldsOf(parts.info.data());
    return CanCarry(parts.info.data(), &s, why) && ContainerPage(parts, s, firstMarkIsMark1, page);
}

bool PackPicture(const Picture& picture, const BmpChoices& choices, bool firstMarkIsMark1,
                 Bytes* page, std::string* why) {
    return PackParts(BmpPartsFromPicture(picture, choices), firstMarkIsMark1, page, why);
}

}  // namespace kqbmp
