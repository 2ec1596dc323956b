// SPDX-License-Identifier: MIT
#include "packing/bmp_sources.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "bmp_format.h"
#include "container_format.h"
#include "little_endian.h"
#include "pixels/source_acceptance.h"

namespace kqbmp {
namespace {

constexpr size_t kHeaders = kq::kBmpHeadersSize;
// A run-length code of two bytes gives at most 255 pixels; the rest of a page's rows may be
// skipped by one end of bitmap, and a row's worth of slack covers that for small pages.
constexpr uint64_t kMostRunLengthPixels = 128;
// The library reads a page cut short with zero rows where the file ends, and --normalize
// stores it so. What the file lacks may cost up to this many times what it holds, and 1 MiB.
constexpr uint64_t kMostCutRatio = 64;
constexpr uint64_t kCutSlack = uint64_t{1} << 20;

struct BmpHeader {
    uint32_t infoSize, compression, sizeImage, clrUsed, pixelsAt;
    int64_t width, height;
    uint32_t bits;
    uint32_t xPerMetre, yPerMetre;
};

// The headers of a file of at least kHeaders bytes.
BmpHeader HeaderOf(const Bytes& file) {
    const auto stated = kq::BitmapFileHeader::Decode(file.data());
    const auto info = kq::BitmapInfoHeader::Decode(file.data() + kq::kFileHeaderSize);
    return BmpHeader{info.biSize,
                     info.biCompression,
                     info.biSizeImage,
                     info.biClrUsed,
                     stated.bfOffBits,
                     info.biWidth,
                     info.biHeight,
                     info.biBitCount,
                     static_cast<uint32_t>(info.biXPelsPerMeter),
                     static_cast<uint32_t>(info.biYPelsPerMeter)};
}

// One channel by its mask: the bits it covers, scaled to 8. In a 16-bit page a channel of
// fewer bits is widened by repeating its bits (5 bits abcde become abcdeabc), as ImageMagick
// widens it, and a colour without a mask is 0, as it reads there; otherwise the value is
// scaled and rounded, and a channel without a mask is full.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t most = 0;
    int bits = 0;
    bool repeat = false;
    uint8_t absent = 255;

    Channel(uint32_t m, uint32_t pixelBits, bool colour) : mask(m) {
        absent = pixelBits == 16 && colour ? 0 : 255;
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        most = mask >> shift;
        while (bits < 32 && (most >> bits) != 0) ++bits;
        // Repeating gives the scaled value only for a mask of contiguous bits.
        repeat = pixelBits == 16 && bits < 8 && most == (1u << bits) - 1;
    }
    uint8_t Of(uint32_t pixel) const {
        if (most == 0) return absent;
        const uint32_t value = (pixel & mask) >> shift;
        if (repeat) {
            uint32_t wide = 0;
            int filled = 0;
            for (; filled < 8; filled += bits) wide = wide << bits | value;
            return static_cast<uint8_t>(wide >> (filled - 8));
        }
        return static_cast<uint8_t>((uint64_t{value} * 255 + most / 2) / most);
    }
};

// The masks of a 16- or 32-bit page: after a 40-byte header, or inside a longer one; without
// them, 5 bits each (16 bits) or 8 bits each with the top byte as alpha (32 bits).
bool MasksOf(const Bytes& file, const BmpHeader& h, uint32_t masks[4], std::string* why) {
    const bool wide = h.bits == 32;
    masks[0] = wide ? 0x00FF0000 : 0x7C00;
    masks[1] = wide ? 0x0000FF00 : 0x03E0;
    masks[2] = wide ? 0x000000FF : 0x001F;
    masks[3] = wide ? 0xFF000000 : 0;
    if (h.compression == 0) return true;
    if (h.compression != kq::kBiBitfields && h.compression != kq::kBiAlphaBitfields) {
        *why = "its " + std::to_string(h.bits) + "-bit pixels are compressed (" +
               std::to_string(h.compression) + ")";
        return false;
    }
    const size_t count = h.compression == kq::kBiAlphaBitfields || h.infoSize >= 56 ? 4 : 3;
    if (file.size() < kHeaders + 4 * count) {
        *why = "its colour masks are cut short";
        return false;
    }
    for (size_t i = 0; i < 4; ++i) masks[i] = i < count ? kq::LoadLe32(&file[kHeaders + 4 * i]) : 0;
    return true;
}

// Pixel `x` of a row of 16- or 32-bit pixels.
uint32_t PixelAt(const uint8_t* row, size_t x, uint32_t bits) {
    return bits == 32 ? kq::LoadLe32(row + 4 * x)
                      : static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
}

}  // namespace

bool BmpSourceCanHold(const Bytes& file, std::string* why, bool runsToTheEnd) {
    if (file.size() < kHeaders) return true;  // the packer refuses it
    const BmpHeader h = HeaderOf(file);
    const uint64_t width = static_cast<uint64_t>(std::llabs(h.width));
    const uint64_t height = static_cast<uint64_t>(std::llabs(h.height));
    const uint64_t stride = kq::DibRowBytes(width, h.bits);
    const bool runLength = (h.bits == 4 || h.bits == 8) && h.compression != 0;
    if (!runLength) {
        // A compressed page of another depth is read as biSizeImage bytes taken as rows.
        const uint64_t held = h.pixelsAt < file.size() ? file.size() - h.pixelsAt : 0;
        const uint64_t most = held * kMostCutRatio + kCutSlack;
        return SourceCanHold(stride, height, most, why) &&
               (h.compression == 0 || SourceCanHold(h.sizeImage, 1, most, why));
    }
    // The data begins after the header and the colour table, as the library finds it.
    const uint64_t streamAt = kq::kFileHeaderSize + uint64_t{h.infoSize} +
                              kq::FileTableEntries(h.bits, h.clrUsed) * kq::kPaletteEntrySize;
    const uint64_t held = streamAt < file.size() ? file.size() - streamAt : 0;
    const uint64_t stream = runsToTheEnd ? held : std::min<uint64_t>(held, h.sizeImage);
    if (height == 0 || width <= (stream * kMostRunLengthPixels + kCutSlack) / height) return true;
    *why = "its run-length data (" + std::to_string(stream) + " bytes) cannot code " +
           std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
}

bool TurnedBilevelPage(const Bytes& file, Bytes* turned, std::string* why) {
    constexpr size_t kPaletteBytes = kq::kBilevelPaletteSize;
    const BmpHeader h = file.size() >= kHeaders ? HeaderOf(file) : BmpHeader{};
    const uint64_t paletteAt = kq::kFileHeaderSize + uint64_t{h.infoSize};
    if (h.bits != 1 || h.height >= 0 || h.compression != 0 || h.infoSize < kq::kInfoHeaderSize ||
        paletteAt + kPaletteBytes > file.size()) {
        *why = "it is not a whole top-down 1-bit page";
        return false;
    }
    const uint64_t rows = static_cast<uint64_t>(-h.height);
    const uint64_t stride = kq::DibRowBytes(static_cast<uint64_t>(std::llabs(h.width)), 1);
    const uint64_t held = h.pixelsAt < file.size() ? file.size() - h.pixelsAt : 0;
    if (!SourceCanHold(stride, rows, held * kMostCutRatio + kCutSlack, why)) return false;
    turned->assign(file.begin(), file.begin() + kHeaders);
    auto stated = kq::BitmapFileHeader::Decode(turned->data());
    stated.bfOffBits = static_cast<uint32_t>(kHeaders + kPaletteBytes);
    stated.bfSize = static_cast<uint32_t>(kHeaders + kPaletteBytes + stride * rows);
    stated.Encode(turned->data());
    auto info = kq::BitmapInfoHeader::Decode(turned->data() + kq::kFileHeaderSize);
    info.biSize = kq::kInfoHeaderSize;
    info.biHeight = static_cast<int32_t>(rows);
    info.Encode(turned->data() + kq::kFileHeaderSize);
    const auto palette = file.begin() + static_cast<std::ptrdiff_t>(paletteAt);
    turned->insert(turned->end(), palette, palette + kPaletteBytes);
    // The stored rows come top row first: the last of them is the page's bottom row.
    for (uint64_t row = rows; row-- > 0;) {
        const uint64_t at = h.pixelsAt + row * stride;
        const uint64_t have = at < file.size() ? std::min<uint64_t>(stride, file.size() - at) : 0;
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(at);
        if (have != 0)
            turned->insert(turned->end(), from, from + static_cast<std::ptrdiff_t>(have));
        turned->insert(turned->end(), static_cast<size_t>(stride - have), 0);
    }
    return true;
}

bool PixelsWhereTheLibraryReads(const Bytes& file, Bytes* moved, std::string* why) {
    if (file.size() < kHeaders) {
        *why = "its headers are cut short";
        return false;
    }
    const BmpHeader h = HeaderOf(file);
    uint64_t tableBytes = kq::kBilevelPaletteSize;
    if (h.bits != 1) tableBytes = kq::FileTableEntries(h.bits, h.clrUsed) * kq::kPaletteEntrySize;
    const uint64_t libraryAt = kq::kFileHeaderSize + uint64_t{h.infoSize} + tableBytes;
    if (libraryAt > file.size()) {
        *why = "the file ends inside its colour table";
        return false;
    }
    moved->assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(libraryAt));
    if (h.pixelsAt < file.size())
        moved->insert(moved->end(), file.begin() + h.pixelsAt, file.end());
    auto stated = kq::BitmapFileHeader::Decode(moved->data());
    stated.bfOffBits = static_cast<uint32_t>(libraryAt);
    stated.bfSize = static_cast<uint32_t>(moved->size());
    stated.Encode(moved->data());
    return true;
}

bool IndexedFromBilevel(const Bytes& file, Picture* picture, std::string* why) {
    const uint64_t paletteAt =
        kq::kFileHeaderSize + uint64_t{file.size() >= kHeaders ? HeaderOf(file).infoSize : 0};
    if (file.size() < kHeaders || picture->kind != PictureKind::kBilevel ||
        paletteAt + kq::kBilevelPaletteSize > file.size()) {
        *why = "it is not a whole 1-bit page";
        return false;
    }
    const uint8_t* entry = file.data() + paletteAt;
    // The library shows entry 0 as its set bits when it is black, and entry 1 otherwise.
    const uint8_t set = entry[0] == 0 && entry[1] == 0 && entry[2] == 0 ? 0 : 1;
    Picture indexed;
    if (!ShapePicture(PictureKind::kIndexed, picture->width, picture->height, &indexed, why)) {
        return false;
    }
    for (size_t y = 0; y < picture->height; ++y) {
        const uint8_t* bits = picture->Row(y);
        uint8_t* to = indexed.Row(y);
        for (size_t x = 0; x < picture->width; ++x) {
            const bool on = (bits[x / 8] >> (7 - x % 8)) & 1;
            to[x] = on ? set : static_cast<uint8_t>(1 - set);
        }
    }
    indexed.palette = {Rgb{entry[2], entry[1], entry[0]}, Rgb{entry[6], entry[5], entry[4]}};
    indexed.xDpi = picture->xDpi;
    indexed.yDpi = picture->yDpi;
    *picture = std::move(indexed);
    return true;
}

std::vector<std::string> BmpResolutionNotes(const Bytes& file) {
    if (file.size() < kHeaders) return {};
    Picture page;
    for (const size_t at : {size_t{38}, size_t{42}})
        StoredDpi(DpiOfPixelsPerMetre(static_cast<int32_t>(kq::LoadLe32(file.data() + at))), &page);
    return page.notes;
}

uint32_t BmpBitCount(const Bytes& file) {
    return file.size() >= 30 ? static_cast<uint32_t>(file[28] | (file[29] << 8)) : 0;
}

bool IsDirectColourBmp(const Bytes& file) {
    const uint32_t bits = BmpBitCount(file);
    return file.size() >= kHeaders && kq::LoadLe32(file.data() + 14) >= kq::kInfoHeaderSize &&
           (bits == 16 || bits == 32);
}

bool ReadDirectColourBmp(const Bytes& file, const SourceChoices& choices, Picture* picture,
                         std::string* why) {
    if (!IsDirectColourBmp(file)) {
        *why = "not a 16- or 32-bit BMP file";
        return false;
    }
    const BmpHeader h = HeaderOf(file);
    uint32_t masks[4];
    const uint64_t width = static_cast<uint64_t>(std::llabs(h.width));
    const uint64_t height = static_cast<uint64_t>(std::llabs(h.height));
    const uint64_t stride = (width * h.bits + 31) / 32 * 4;
    // The tool reads these rows itself: every one must lie in the file.
    const uint64_t held = h.pixelsAt < file.size() ? file.size() - h.pixelsAt : 0;
    if (!MasksOf(file, h, masks, why) || !SourceCanHold(stride, height, held, why)) return false;
    if (!ShapePicture(PictureKind::kRgb, width, height, picture, why)) return false;
    const Channel red(masks[0], h.bits, true), green(masks[1], h.bits, true),
        blue(masks[2], h.bits, true), alpha(masks[3], h.bits, false);
    const bool topDown = h.height < 0;
    const uint8_t* rows = file.data() + h.pixelsAt;
    // An alpha channel that is zero everywhere is the padding of writers that have none.
    bool alphaUsed = false;
    for (size_t y = 0; y < height && masks[3] != 0; ++y) {
        for (size_t x = 0; x < width && !alphaUsed; ++x)
            alphaUsed = (PixelAt(rows + y * stride, x, h.bits) & masks[3]) != 0;
    }
    bool transparent = false;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = rows + (topDown ? y : height - 1 - y) * stride;
        uint8_t* to = picture->Row(y);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t pixel = PixelAt(row, x, h.bits);
            const uint8_t a = alphaUsed ? alpha.Of(pixel) : 255;
            transparent = transparent || a != 255;
            to[3 * x] = OverWhite(red.Of(pixel), a);
            to[3 * x + 1] = OverWhite(green.Of(pixel), a);
            to[3 * x + 2] = OverWhite(blue.Of(pixel), a);
        }
    }
    if (!SourceAccepts(choices, transparent, 8, why)) return false;
    // Pixels per metre are signed; none given (0 or below) is 72 dpi.
    picture->xDpi = StoredDpi(
        DpiOfPixelsPerMetre(static_cast<int32_t>(kq::LoadLe32(file.data() + 38))), picture);
    picture->yDpi = StoredDpi(
        DpiOfPixelsPerMetre(static_cast<int32_t>(kq::LoadLe32(file.data() + 42))), picture);
    return true;
}

}  // namespace kqbmp
