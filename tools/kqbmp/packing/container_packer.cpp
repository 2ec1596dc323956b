// SPDX-License-Identifier: MIT
#include "packing/container_packer.h"

#include <algorithm>
#include <cstring>

#include "bmp_format.h"
#include "container_format.h"
#include "pictures/picture.h"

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

// The library expands a run-length page into a DIB of at most 2 GiB with a table of at most
// 16383 entries; a page past either reads as RC_NO_MEMORY wherever it is read.
bool CanExpand(const Fields& s, std::string* why) {
    constexpr uint64_t kMostExpandedBytes = 0x7FFFFFFF;
    constexpr uint32_t kMostTableEntries = 16383;
    const uint64_t expanded = uint64_t{s.stride} * static_cast<uint32_t>(s.height);
    if (expanded > kMostExpandedBytes) {
        *why = "its run-length pixels expand to " + std::to_string(expanded) +
               " bytes, and the library expands a page of at most 2 GiB: it could never be read";
        return false;
    }
    if ((s.clrUsed & 0xFFFF) > kMostTableEntries) {
        *why = "its colour table has " + std::to_string(s.clrUsed & 0xFFFF) +
               " entries, and the library expands run-length pages of at most 16383";
        return false;
    }
    return true;
}

// Whether the library reads back a page of these fields as they describe it; sets the row
// size.
bool CanCarry(Fields* s, std::string* why) {
    if (s->infoSize < kq::kInfoHeaderSize) *why = "its info header is shorter than 40 bytes";
    if (s->bits != 1 && s->bits != 4 && s->bits != 8 && s->bits != 24) {
        *why = "its depth is " + std::to_string(s->bits) + " bits (1, 4, 8 or 24 are read)";
    }
    if (s->width <= 0 || s->width > 0xFFFF || s->height <= 0 || s->height > 0xFFFF) {
        *why = "its size is outside 1 to 65535 (top-down files are not packed)";
    }
    if (!why->empty()) return false;
    s->stride = static_cast<size_t>(kq::DibRowBytes(static_cast<uint32_t>(s->width), s->bits));
    if (s->stride > 0xFFFF) *why = "its rows are longer than 65535 bytes";
    if (s->bits == 1 && (s->compression != 0 || (s->clrUsed != 0 && s->clrUsed != 2))) {
        *why = "a 1-bit page must be uncompressed with two colours";
    }
    if (s->bits != 24 && s->clrUsed > 0xFFFF) *why = "its colour table is too large";
    if (!why->empty()) return false;
    return s->compression == 0 || s->bits == 1 || s->bits == 24 || CanExpand(*s, why);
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
    Fields s = FieldsOf(source.data() + kq::kFileHeaderSize);
    BmpParts parts;
    return CanCarry(&s, why) && PartsOfFile(source, s, &parts, why) &&
           ContainerPage(parts, s, firstMarkIsMark1, page);
}

bool PackParts(const BmpParts& parts, bool firstMarkIsMark1, Bytes* page, std::string* why) {
    why->clear();
    Fields s = FieldsOf(parts.info.data());
    return CanCarry(&s, why) && ContainerPage(parts, s, firstMarkIsMark1, page);
}

bool PackPicture(const Picture& picture, const BmpChoices& choices, bool firstMarkIsMark1,
                 Bytes* page, std::string* why) {
    return PackParts(BmpPartsFromPicture(picture, choices), firstMarkIsMark1, page, why);
}

}  // namespace kqbmp
