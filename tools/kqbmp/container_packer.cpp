#include "container_packer.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"
#include "picture.h"

namespace kqbmp {
namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Colour tables and pixel data of a container's colour pages lie 14 bytes further on than in
// a plain file: the writer fills the gap.
constexpr size_t kColourGap = 14;
const uint8_t kMark[11] = {'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', 0};
const uint8_t kMark1[11] = {'T', 'e', 's', 's', 'a', 'l', 'i', 'n', 'k', 'o', '1'};

struct Source {
    const Bytes* file;
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint32_t bits;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t clrUsed;
    size_t rowBytes;

    // `count` bytes from `at`, which the caller has checked the file holds.
    Bytes Take(uint64_t at, size_t count) const {
        const auto from = file->begin() + static_cast<std::ptrdiff_t>(at);
        return Bytes(from, from + static_cast<std::ptrdiff_t>(count));
    }
};

// The library expands a run-length page into a DIB of at most 2 GiB with a table of at most
// 16383 entries; a page past either reads as RC_NO_MEMORY wherever it is read.
bool CanExpand(const Source& s, std::string* why) {
    constexpr uint64_t kMostExpandedBytes = 0x7FFFFFFF;
    constexpr uint32_t kMostTableEntries = 16383;
    const uint64_t expanded = uint64_t{s.rowBytes} * static_cast<uint32_t>(s.height);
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

bool Describe(const Bytes& file, Source* s, std::string* why) {
    if (file.size() < kFileHeader + kInfoHeader || file[0] != 'B' || file[1] != 'M') {
        *why = "not a plain BMP file";
        return false;
    }
    *s = Source{&file,
                Le32(file, 14),
                static_cast<int32_t>(Le32(file, 18)),
                static_cast<int32_t>(Le32(file, 22)),
                static_cast<uint32_t>(file[28] | (file[29] << 8)),
                Le32(file, 30),
                Le32(file, 34),
                Le32(file, 46),
                0};
    if (s->infoSize < kInfoHeader) *why = "its info header is shorter than 40 bytes";
    if (s->bits != 1 && s->bits != 4 && s->bits != 8 && s->bits != 24) {
        *why = "its depth is " + std::to_string(s->bits) + " bits (1, 4, 8 or 24 are read)";
    }
    if (s->width <= 0 || s->width > 0xFFFF || s->height <= 0 || s->height > 0xFFFF) {
        *why = "its size is outside 1 to 65535 (top-down files are not packed)";
    }
    if (!why->empty()) return false;
    s->rowBytes = (size_t{static_cast<uint32_t>(s->width)} * s->bits + 31) / 32 * 4;
    if (s->rowBytes > 0xFFFF) *why = "its rows are longer than 65535 bytes";
    if (s->bits == 1 && (s->compression != 0 || (s->clrUsed != 0 && s->clrUsed != 2))) {
        *why = "a 1-bit page must be uncompressed with two colours";
    }
    if (s->bits != 24 && s->clrUsed > 0xFFFF) *why = "its colour table is too large";
    if (!why->empty()) return false;
    return s->compression == 0 || s->bits == 1 || s->bits == 24 || CanExpand(*s, why);
}

Bytes PageFile(Bytes info, size_t gap, const Bytes& table, const Bytes& pixels) {
    PutLe32(info, 0, kInfoHeader);
    Bytes out(kFileHeader, 0);
    out[0] = 'B';
    out[1] = 'M';
    const size_t offBits = kFileHeader + kInfoHeader + gap + table.size();
    PutLe32(out, 2, static_cast<uint32_t>(offBits + pixels.size()));
    PutLe32(out, 10, static_cast<uint32_t>(offBits));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), gap, 0);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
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

bool BilevelPage(const Source& s, Bytes* bmp, std::string* why) {
    const uint64_t rowsAt = kFileHeader + uint64_t{s.infoSize} + 8;
    const size_t rowsBytes = s.rowBytes * static_cast<size_t>(s.height);
    if (rowsAt + rowsBytes > s.file->size()) {
        *why = "its rows are cut short";
        return false;
    }
    const Bytes rows = RowsTopFirst(s.Take(rowsAt, rowsBytes), s.rowBytes, s.height);
    *bmp = PageFile(s.Take(kFileHeader, kInfoHeader), 0, s.Take(kFileHeader + s.infoSize, 8), rows);
    return true;
}

bool ColourPage(const Source& s, bool mark1, Bytes* bmp, std::string* why) {
    const uint64_t defaultEntries = s.bits == 24 ? 0 : (uint64_t{1} << s.bits);
    const uint64_t fileTable = s.clrUsed != 0 ? uint64_t{s.clrUsed} * 4 : defaultEntries * 4;
    const uint64_t tableAt = kFileHeader + uint64_t{s.infoSize};
    const uint64_t pixelsAt = tableAt + fileTable;
    const bool compressed = s.compression != 0;
    const size_t pixelBytes = compressed ? s.sizeImage : s.rowBytes * static_cast<size_t>(s.height);
    if (pixelBytes == 0 || pixelsAt + pixelBytes > s.file->size()) {
        *why = "its colour table or pixel data is cut short";
        return false;
    }
    Bytes pixels = s.Take(pixelsAt, pixelBytes);
    if (!compressed) {
        pixels = RowsTopFirst(pixels, s.rowBytes, s.height);
        if (s.bits == 24) EncodeGroups(&pixels, s.rowBytes, mark1);
    }
    *bmp = PageFile(s.Take(kFileHeader, kInfoHeader), kColourGap,
                    s.Take(tableAt, static_cast<size_t>(fileTable)), pixels);
    return true;
}

}  // namespace

bool PackPage(const Bytes& source, bool firstMarkIsMark1, Bytes* page, std::string* why) {
    why->clear();
    Source s;
    if (!Describe(source, &s, why)) return false;
    Bytes bmp;
    const bool packed =
        s.bits == 1 ? BilevelPage(s, &bmp, why) : ColourPage(s, firstMarkIsMark1, &bmp, why);
    if (!packed) return false;
    // Pixels per metre that read back as the source's resolution rounded, not truncated.
    for (const size_t at : {kFileHeader + 24, kFileHeader + 28}) {
        PutLe32(bmp, at,
                static_cast<uint32_t>(ReadablePixelsPerMetre(static_cast<int32_t>(Le32(bmp, at)))));
    }
    const uint8_t* mark = firstMarkIsMark1 ? kMark1 : kMark;
    page->assign(mark, mark + 11);
    page->insert(page->end(), bmp.begin(), bmp.end());
    return true;
}

}  // namespace kqbmp
