// SPDX-License-Identifier: MIT
#include "pictures/bmp_encoding.h"

#include <algorithm>

#include "bmp_format.h"
#include "codecs/bmp_rle/run_length.h"

namespace kqbmp {
namespace {

constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

// A compression of 0 means plain rows, and an empty table means the pixels hold their colours
// themselves.
struct Layout {
    uint32_t bits;
    uint32_t compression;
    std::vector<Rgb> table;
};

// The choices affect indexed pictures only; bilevel and RGB ones are stored uncompressed whatever
// is asked.
Layout LayoutFor(const Picture& picture, const BmpChoices& choices) {
    switch (picture.kind) {
        case PictureKind::kBilevel:
            return {1, 0, {Rgb{255, 255, 255}, Rgb{0, 0, 0}}};
        case PictureKind::kIndexed: {
            // Four bits need both the request and a palette of at most 16 entries, since a nibble
            // holds indices 0 to 15. With 17 entries the page stays at 8 bits, and run-length data
            // is then RLE8 rather than RLE4.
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
Bytes BottomFirstRows(const Picture& picture, uint32_t bits) {
    const auto stride = static_cast<size_t>(kq::DibRowBytes(picture.width, bits));
    // Zero-filling here supplies the padding at the end of each row, which the copies below do not
    // write.
    Bytes out(stride * picture.height, 0);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.Row(y);
        // Source row 0 goes to the last stride of the buffer: with 10 rows, row 0 lands at 9 *
        // stride and row 9 at 0.
        uint8_t* to = out.data() + (picture.height - 1 - y) * stride;
        if (bits == 1) {
            std::copy(from, from + picture.RowBytes(), to);
        } else if (bits == 4) {
            PackNibbles(from, picture.width, to);
        } else if (bits == 8) {
            std::copy(from, from + picture.width, to);
        } else {
            // The picture holds red, green, blue, and a 24-bit BMP holds blue, green, red, so the
            // outer two bytes change places.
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
    kq::BitmapFileHeader fields;
    fields.bfSize = static_cast<uint32_t>(fileSize);
    fields.bfOffBits = static_cast<uint32_t>(offBits);
    Bytes header(kq::kFileHeaderSize, 0);
    fields.Encode(header.data());
    return header;
}

Bytes InfoHeader(const InfoFields& f) {
    // Fields not assigned below keep the defaults of the struct, among them the header size and
    // the planes. AsSigned32 is used where the format has signed fields but InfoFields holds
    // unsigned ones.
    kq::BitmapInfoHeader fields;
    fields.biWidth = kq::AsSigned32(f.width);
    fields.biHeight = kq::AsSigned32(f.height);
    fields.biBitCount = static_cast<uint16_t>(f.bits);
    fields.biCompression = f.compression;
    fields.biSizeImage = f.sizeImage;
    fields.biXPelsPerMeter = kq::AsSigned32(f.xPerMetre);
    fields.biYPelsPerMeter = kq::AsSigned32(f.yPerMetre);
    fields.biClrUsed = f.clrUsed;
    Bytes info(kq::kInfoHeaderSize, 0);
    fields.Encode(info.data());
    return info;
}

// The pixels are made before the header, because the size of run-length data is known only once it
// is encoded and biSizeImage must state it.
BmpParts BmpPartsFromPicture(const Picture& picture, const BmpChoices& choices) {
    const Layout layout = LayoutFor(picture, choices);
    BmpParts parts;
    parts.pixels = layout.compression != 0
                       ? EncodeRunLength(picture.pixels.data(), picture.width, picture.height,
                                         static_cast<int>(layout.bits))
                       : BottomFirstRows(picture, layout.bits);
    InfoFields fields;
    fields.width = picture.width;
    fields.height = picture.height;
    fields.bits = layout.bits;
    fields.compression = layout.compression;
    fields.sizeImage = static_cast<uint32_t>(parts.pixels.size());
    fields.xPerMetre = kq::PixelsPerMetreReadAs(picture.xDpi);
    fields.yPerMetre = kq::PixelsPerMetreReadAs(picture.yDpi);
    // The table's real length is written, even when it is shorter than the depth allows, so that a
    // reader finds the pixel data right behind it. It is 0 for RGB.
    fields.clrUsed = static_cast<uint32_t>(layout.table.size());
    parts.info = InfoHeader(fields);
    for (const Rgb& entry : layout.table) {
        // A BMP colour entry is blue, green, red and a reserved zero byte, four bytes in all.
        parts.table.insert(parts.table.end(), {entry.blue, entry.green, entry.red, 0});
    }
    return parts;
}

Bytes BmpFileOf(const BmpParts& parts) {
    // The offset comes from the parts' real sizes, so the order of the inserts below must match
    // it. With a 40-byte header, a bilevel page gives 14 + 40 + 8 = 62 and a 256-colour one 14 +
    // 40 + 1024 = 1078.
    const size_t offBits = kq::kFileHeaderSize + parts.info.size() + parts.table.size();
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
