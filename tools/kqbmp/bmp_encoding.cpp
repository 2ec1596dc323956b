/*
 * Turns a picture into the bytes of a complete, uncompressed or run-length BMP. The layout is
 * settled first, from the picture's kind and the choices; it fixes the depth, the compression
 * field and the colour table. The pixels are coded next, because the headers need their size, and
 * then headers, table and pixels are joined in that order.
 */
#include "bmp_encoding.h"

#include "little_endian.h"
#include "run_length.h"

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
            // Four bits need both the request and a table of at most 16 entries; otherwise the
            // page silently stays at 8.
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
    // Rounds up to whole 32-bit words: 9 pixels at 4 bits are 36 bits, so (36 + 31) / 32 = 2
    // words, 8 bytes.
    const size_t stride = (size_t{picture.width} * bits + 31) / 32 * 4;
    Bytes out(stride * picture.height, 0);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.Row(y);
        uint8_t* to = out.data() + (picture.height - 1 - y) * stride;
        for (size_t x = 0; x < picture.width; ++x) {
            if (bits == 1) {
                // Eight pixels share a byte, so it is copied once, at the first of them.
                if (x % 8 == 0) to[x / 8] = from[x / 8];
            } else if (bits == 4) {
                // The even pixel takes the high half. The OR relies on the zeroed buffer and on
                // indexes below 16.
                to[x / 2] |= static_cast<uint8_t>(from[x] << (x % 2 ? 0 : 4));
            } else if (bits == 8) {
                to[x] = from[x];
            } else {
                // The picture holds red first, BMP blue first.
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
    }
    return out;
}

}  // namespace

Bytes BmpFromPicture(const Picture& picture, const BmpChoices& choices) {
    const Layout layout = LayoutFor(picture, choices);
    const Bytes pixels = layout.compression != 0
                             ? EncodeRunLength(picture.pixels.data(), picture.width, picture.height,
                                               static_cast<int>(layout.bits))
                             : StoredRows(picture, layout.bits);
    // File header, info header and table: 256 entries give 54 + 1024 = 1078.
    const size_t offBits = 14 + 40 + layout.table.size() * 4;
    Bytes out(offBits, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, static_cast<uint32_t>(offBits + pixels.size()), 4);
    PutLe(out, 10, static_cast<uint32_t>(offBits), 4);
    PutLe(out, 14, 40, 4);
    PutLe(out, 18, picture.width, 4);
    PutLe(out, 22, picture.height, 4);
    PutLe(out, 26, 1, 2);
    PutLe(out, 28, layout.bits, 2);
    PutLe(out, 30, layout.compression, 4);
    PutLe(out, 34, static_cast<uint32_t>(pixels.size()), 4);
    PutLe(out, 38, PixelsPerMetre(picture.xDpi), 4);
    PutLe(out, 42, PixelsPerMetre(picture.yDpi), 4);
    PutLe(out, 46, static_cast<uint32_t>(layout.table.size()), 4);
    // Each entry's fourth byte keeps its zero.
    for (size_t i = 0; i < layout.table.size(); ++i) {
        out[54 + 4 * i] = layout.table[i].blue;
        out[55 + 4 * i] = layout.table[i].green;
        out[56 + 4 * i] = layout.table[i].red;
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

}  // namespace kqbmp
