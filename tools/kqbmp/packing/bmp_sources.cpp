// SPDX-License-Identifier: MIT
#include "packing/bmp_sources.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "bmp_format.h"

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

// One channel by its mask: the bits it covers, scaled to 8.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t most = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        most = mask >> shift;
    }
    uint8_t Of(uint32_t pixel) const {
        if (most == 0) return 255;
        return static_cast<uint8_t>((uint64_t{(pixel & mask) >> shift} * 255 + most / 2) / most);
    }
};

// The masks of a 32-bit page: after a 40-byte header, or inside a longer one.
bool MasksOf(const Bytes& file, const BmpHeader& h, uint32_t masks[4], std::string* why) {
    masks[0] = 0x00FF0000;
    masks[1] = 0x0000FF00;
    masks[2] = 0x000000FF;
    masks[3] = 0xFF000000;
    if (h.compression == 0) return true;
    if (h.compression != kq::kBiBitfields && h.compression != kq::kBiAlphaBitfields) {
        *why = "its 32-bit pixels are compressed (" + std::to_string(h.compression) + ")";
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

}  // namespace

bool BmpSourceCanHold(const Bytes& file, std::string* why) {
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
    const uint64_t stream = std::min<uint64_t>(held, h.sizeImage);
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

bool IsBmp32(const Bytes& file) {
    return file.size() >= kHeaders && HeaderOf(file).bits == 32;
}

bool ReadBmp32(const Bytes& file, const SourceChoices& choices, Picture* picture,
               std::string* why) {
    if (!IsBmp32(file)) {
        *why = "not a 32-bit BMP file";
        return false;
    }
    const BmpHeader h = HeaderOf(file);
    uint32_t masks[4];
    const uint64_t width = static_cast<uint64_t>(std::llabs(h.width));
    const uint64_t height = static_cast<uint64_t>(std::llabs(h.height));
    // The tool reads these rows itself: every one must lie in the file.
    const uint64_t held = h.pixelsAt < file.size() ? file.size() - h.pixelsAt : 0;
    if (!MasksOf(file, h, masks, why) || !SourceCanHold(width * 4, height, held, why)) return false;
    if (!ShapePicture(PictureKind::kRgb, width, height, picture, why)) return false;
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    const bool topDown = h.height < 0;
    // An alpha channel that is zero everywhere is the padding byte of writers that have none.
    bool alphaUsed = false;
    for (size_t y = 0; y < height && masks[3] != 0; ++y) {
        const uint8_t* row = file.data() + h.pixelsAt + y * width * 4;
        for (size_t x = 0; x < width && !alphaUsed; ++x)
            alphaUsed = (kq::LoadLe32(row + 4 * x) & masks[3]) != 0;
    }
    bool transparent = false;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = file.data() + h.pixelsAt + (topDown ? y : height - 1 - y) * width * 4;
        uint8_t* to = picture->Row(y);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t pixel = kq::LoadLe32(row + 4 * x);
            const uint8_t a = alphaUsed ? alpha.Of(pixel) : 255;
            transparent = transparent || a != 255;
            to[3 * x] = OverWhite(red.Of(pixel), a);
            to[3 * x + 1] = OverWhite(green.Of(pixel), a);
            to[3 * x + 2] = OverWhite(blue.Of(pixel), a);
        }
    }
    if (transparent && !choices.flatten) {
        *why = "it has transparency; --flatten lays it over white";
        return false;
    }
    picture->xDpi = DpiFromPixelsPerMetre(h.xPerMetre);
    picture->yDpi = DpiFromPixelsPerMetre(h.yPerMetre);
    return true;
}

}  // namespace kqbmp
