// SPDX-License-Identifier: MIT
#include "packing/container_packer.h"

#include <algorithm>
#include <cstring>

#include "kqfindings.h"
#include "pages/little_endian.h"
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
    size_t rowBytes;
};

Fields FieldsOf(const uint8_t* info) {
    return Fields{Le32(info),
                  static_cast<int32_t>(Le32(info + 4)),
                  static_cast<int32_t>(Le32(info + 8)),
                  static_cast<uint32_t>(info[14] | (info[15] << 8)),
                  Le32(info + 16),
                  Le32(info + 20),
                  Le32(info + 32),
                  0};
}

// Whether the library reads back a page of these fields as they describe it; sets the row
// size. The layout carries pages of 1 to 65535 pixels each way, bottom row first, whose
// header is at least the 40 bytes it stores, and 1-bit pages only uncompressed (the bilevel
// reader takes every 1-bit page's bytes as plain rows); whether the library reads the page
// at all is the library's own verdict.
bool CanCarry(const uint8_t* info, Fields* s, std::string* why) {
    if (s->width <= 0 || s->width > 0xFFFF || s->height <= 0 || s->height > 0xFFFF) {
        *why = "its size is outside 1 to 65535 (top-down files are not packed)";
    } else if (s->infoSize < kInfoHeaderBytes) {
        *why = "its info header is shorter than 40 bytes";
    } else if (s->bits == 1 && s->compression != 0) {
        *why = "a 1-bit page must be uncompressed";
    } else {
        char reason[256];
        if (KqfJudgeInfoHeader(info, reason, sizeof reason) != 0) *why = reason;
    }
    if (!why->empty()) return false;
    s->rowBytes = (size_t{static_cast<uint32_t>(s->width)} * s->bits + 31) / 32 * 4;
    return true;
}

// `count` bytes of `file` from `at`, which the caller has checked the file holds.
Bytes Take(const Bytes& file, uint64_t at, size_t count) {
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(at);
    return Bytes(from, from + static_cast<std::ptrdiff_t>(count));
}

// The parts of the plain BMP file `file`, whose headers give `s`.
bool PartsOfFile(const Bytes& file, const Fields& s, BmpParts* parts, std::string* why) {
    const uint64_t tableAt = kFileHeaderBytes + uint64_t{s.infoSize};
    uint64_t tableBytes = kBilevelPaletteBytes;
    size_t pixelBytes = s.rowBytes * static_cast<size_t>(s.height);
    if (s.bits != 1) {
        const uint64_t defaultEntries = s.bits == 24 ? 0 : (uint64_t{1} << s.bits);
        tableBytes = (s.clrUsed != 0 ? uint64_t{s.clrUsed} : defaultEntries) * kPaletteEntryBytes;
        if (s.compression != 0) pixelBytes = s.sizeImage;
    }
    const uint64_t pixelsAt = tableAt + tableBytes;
    if (pixelsAt + pixelBytes > file.size() || (s.bits != 1 && pixelBytes == 0)) {
        *why =
            s.bits == 1 ? "its rows are cut short" : "its colour table or pixel data is cut short";
        return false;
    }
    parts->info = Take(file, kFileHeaderBytes, kInfoHeaderBytes);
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

// Stores every whole group of a row so that the reader's reorder gives back the source:
// kPageMark reads b0 b2 b1 (its own inverse); kPageMark1 reads b1 b2 b0, so s0 s1 s2 is
// stored s2 s0 s1.
void EncodeGroups(Bytes* rows, size_t rowBytes, bool mark1) {
    for (size_t start = 0; start < rows->size(); start += rowBytes) {
        uint8_t* row = rows->data() + start;
        for (size_t i = 0; i + 3 <= rowBytes; i += 3) {
            const uint8_t s0 = row[i], s1 = row[i + 1], s2 = row[i + 2];
            if (mark1) {
                row[i] = s2;
                row[i + 1] = s0;
                row[i + 2] = s1;
            } else {
                row[i + 1] = s2;
                row[i + 2] = s1;
            }
        }
    }
}

// The page's BMP file as a container holds it: a 1-bit page's palette and rows follow its
// info header; a colour page's table and pixels come after the gap; uncompressed rows top
// row first, 24-bit groups in the marks' byte order.
Bytes ContainerBmp(const BmpParts& parts, const Fields& s, bool mark1) {
    Bytes pixels = parts.pixels;
    if (s.compression == 0 || s.bits == 1) {
        pixels = RowsTopFirst(pixels, s.rowBytes, static_cast<size_t>(s.height));
        if (s.bits == 24) EncodeGroups(&pixels, s.rowBytes, mark1);
    }
    const size_t gap = s.bits == 1 ? 0 : kContainerColourGap;
    Bytes info = parts.info;
    PutLe32(info, 0, kInfoHeaderBytes);
    // Pixels per metre that read back as the source's resolution rounded, not truncated.
    for (const size_t at : {size_t{24}, size_t{28}}) {
        PutLe32(
            info, at,
            static_cast<uint32_t>(ReadablePixelsPerMetre(static_cast<int32_t>(Le32(info, at)))));
    }
    const size_t offBits = kBmpHeadersBytes + gap + parts.table.size();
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
    const uint8_t* mark = mark1 ? kPageMark1 : kPageMark;
    page->assign(mark, mark + kPageMarkBytes);
    page->insert(page->end(), bmp.begin(), bmp.end());
    return true;
}

}  // namespace

bool PackPage(const Bytes& source, bool firstMarkIsMark1, Bytes* page, std::string* why) {
    why->clear();
    if (source.size() < kBmpHeadersBytes || source[0] != 'B' || source[1] != 'M') {
        *why = "not a plain BMP file";
        return false;
    }
    const uint8_t* info = source.data() + kFileHeaderBytes;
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
