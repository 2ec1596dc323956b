// SPDX-License-Identifier: MIT
#include "pictures/bmp_encoding.h"

#include <algorithm>

#include "codecs/bmp_rle/run_length.h"
#include "pages/little_endian.h"
#include "pages/page_layout.h"

namespace kqbmp {
namespace {

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

struct Layout {
    uint32_t bits;
    uint32_t compression;
    std::vector<Rgb> table;
};

Layout LayoutFor(const Picture& picture, const BmpChoices& choices) {
    switch (picture.kind) {
        case PictureKind::kBilevel:
            return {1, 0, {Rgb{255, 255, 255}, Rgb{0, 0, 0}}};
        case PictureKind::kIndexed: {
            const uint32_t bits = choices.depth4 && picture.palette.size() <= 16 ? 4 : 8;
            const uint32_t compression = !choices.runLength ? 0 : bits == 8 ? kRle8 : kRle4;
            return {bits, compression, picture.palette};
        }
        case PictureKind::kRgb:
            break;
    }
    return {24, 0, {}};
}

// Rows bottom first, each padded to 32 bits.
Bytes StoredRows(const Picture& picture, uint32_t bits) {
    const size_t stride = (size_t{picture.width} * bits + 31) / 32 * 4;
    Bytes out(stride * picture.height, 0);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.Row(y);
        uint8_t* to = out.data() + (picture.height - 1 - y) * stride;
        if (bits == 1) {
            std::copy(from, from + picture.RowBytes(), to);
        } else if (bits == 4) {
            PackNibbles(from, picture.width, to);
        } else if (bits == 8) {
            std::copy(from, from + picture.width, to);
        } else {
            for (size_t x = 0; x < picture.width; ++x) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
    }
    return out;
}

}  // namespace

Bytes BmpFileHeader(size_t fileSize, size_t offBits) {
    Bytes header(kFileHeaderBytes, 0);
    header[0] = 'B';
    header[1] = 'M';
    PutLe32(header, 2, static_cast<uint32_t>(fileSize));
    PutLe32(header, 10, static_cast<uint32_t>(offBits));
    return header;
}

Bytes InfoHeader(const InfoFields& f) {
    Bytes info(kInfoHeaderBytes, 0);
    PutLe32(info, 0, kInfoHeaderBytes);
    PutLe32(info, 4, f.width);
    PutLe32(info, 8, f.height);
    PutLe16(info, 12, 1);
    PutLe16(info, 14, f.bits);
    PutLe32(info, 16, f.compression);
    PutLe32(info, 20, f.sizeImage);
    PutLe32(info, 24, f.xPerMetre);
    PutLe32(info, 28, f.yPerMetre);
    PutLe32(info, 32, f.clrUsed);
    return info;
}

BmpParts BmpPartsFromPicture(const Picture& picture, const BmpChoices& choices) {
    const Layout layout = LayoutFor(picture, choices);
    BmpParts parts;
    parts.pixels = layout.compression != 0
                       ? EncodeRunLength(picture.pixels.data(), picture.width, picture.height,
                                         static_cast<int>(layout.bits))
                       : StoredRows(picture, layout.bits);
    InfoFields fields;
    fields.width = picture.width;
    fields.height = picture.height;
    fields.bits = layout.bits;
    fields.compression = layout.compression;
    fields.sizeImage = static_cast<uint32_t>(parts.pixels.size());
    fields.xPerMetre = PixelsPerMetre(picture.xDpi);
    fields.yPerMetre = PixelsPerMetre(picture.yDpi);
    fields.clrUsed = static_cast<uint32_t>(layout.table.size());
    parts.info = InfoHeader(fields);
    for (const Rgb& entry : layout.table) {
        parts.table.insert(parts.table.end(), {entry.blue, entry.green, entry.red, 0});
    }
    return parts;
}

Bytes BmpFileOf(const BmpParts& parts) {
    const size_t offBits = kFileHeaderBytes + parts.info.size() + parts.table.size();
    Bytes out = BmpFileHeader(offBits + parts.pixels.size(), offBits);
    out.insert(out.end(), parts.info.begin(), parts.info.end());
    out.insert(out.end(), parts.table.begin(), parts.table.end());
    out.insert(out.end(), parts.pixels.begin(), parts.pixels.end());
    return out;
}

Bytes BmpFromPicture(const Picture& picture, const BmpChoices& choices) {
    return BmpFileOf(BmpPartsFromPicture(picture, choices));
}

}  // namespace kqbmp
