// SPDX-License-Identifier: MIT
#include "pixels/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bmp_format.h"
#include "kqfindings.h"
#include "pixels/picture_limits.h"

namespace kqbmp {
namespace {

bool PictureFromBilevel(const PageImage& image, Picture* picture, std::string* why) {
    if (!ShapePicture(PictureKind::kBilevel, image.width, image.height, picture, why)) {
        return false;
    }
    const size_t rowBytes = picture->RowBytes();
    // The second test covers the whole block the copy below reads, counted at the source's own row
    // length.
    if (image.rowBytes < rowBytes || image.pixels.size() < size_t{image.rowBytes} * image.height) {
        *why = "its bilevel rows are shorter than its width";
        return false;
    }
    // Copied row by row because the source's rows may be longer than the picture's, which follow
    // one another without a gap.
    for (size_t y = 0; y < image.height; ++y) {
        std::memcpy(picture->Row(y), image.pixels.data() + y * image.rowBytes, rowBytes);
    }
    // Bits past the width are padding; a picture keeps them clear.
    if (image.width % 8 != 0) {
        // The low byte of the shifted value has the used high bits set: a width of 10 leaves 2
        // pixels in the last byte, and 0xFF00 >> 2 is 0x3FC0, so the mask is 0xC0.
        const uint8_t keep = static_cast<uint8_t>(0xFF00 >> (image.width % 8));
        for (size_t y = 0; y < image.height; ++y) picture->Row(y)[rowBytes - 1] &= keep;
    }
    return true;
}

// Why the findings' view of a DIB finds no page in it, as a reason.
std::string ViewRefusal(int refusal, const KqfDibRows& view) {
    switch (refusal) {
        case KQF_VIEW_SHORT_HEADER:
            return "its DIB is shorter than its header";
        case KQF_VIEW_DEPTH:
            return "its depth is " + std::to_string(view.bitCount) + " bits";
        case KQF_VIEW_NEGATIVE_WIDTH:
            return "its DIB is empty";
    }
    return "its DIB is cut short";
}

bool PictureFromDib(const PageImage& image, Picture* picture, std::string* why) {
    // A copy, since the rows may have to be lengthened below and the page itself is const.
    Bytes dib = image.pixels;
    KqfDibRows view;
    const int refusal =
        KqfViewDib(dib.data(), dib.size(), image.height, image.inContainer ? 1 : 0, &view);
    const uint32_t bits = view.bitCount;
    const PictureKind kind = bits == 24 ? PictureKind::kRgb : PictureKind::kIndexed;
    // The order matters: ShapePicture runs only once the view has a usable header, depth and size.
    // A view refused for another reason is still shaped first, so a size out of range is the
    // reason given before missing data is.
    if (refusal == KQF_VIEW_SHORT_HEADER || refusal == KQF_VIEW_DEPTH ||
        refusal == KQF_VIEW_NEGATIVE_WIDTH || view.width == 0 || view.rows == 0 ||
        !ShapePicture(kind, view.width, view.rows, picture, why)) {
        // ShapePicture has already written its own reason if it was the one to refuse; the text is
        // empty here only for the tests before it, which holds because PictureFromPage clears it.
        if (why->empty()) *why = ViewRefusal(refusal, view);
        return false;
    }
    if (refusal != KQF_VIEW_OK) {
        *why = ViewRefusal(refusal, view);
        return false;
    }
    const uint64_t stride = view.stride;
    // A compressed 24-bit page comes as stored, unexpanded: its bytes are taken as rows, and
    // rows the file did not hold are blank.
    dib.resize(
        static_cast<size_t>(std::max<uint64_t>(dib.size(), view.firstRowAt + stride * view.rows)),
        0);
    picture->xDpi = image.xRes;
    picture->yDpi = image.yRes;
    if (kind == PictureKind::kIndexed) {
        // Entries past what the depth can index are never used.
        const size_t listed = std::min<size_t>(view.tableEntries, size_t{1} << bits);
        picture->palette.resize(listed);
        for (size_t i = 0; i < listed; ++i) {
            // The table follows the info header, and its entries hold blue, green, red, hence the
            // reversed subscripts.
            const uint8_t* q = dib.data() + kq::kInfoHeaderSize + i * kq::kPaletteEntrySize;
            picture->palette[i] = Rgb{q[2], q[1], q[0]};
        }
    }
    for (size_t y = 0; y < picture->height; ++y) {
        // A bottom-up DIB is turned here: of 100 rows, picture row 0 comes from stored row 99.
        const size_t row = view.topRowFirst ? y : picture->height - 1 - y;
        const uint8_t* from = dib.data() + view.firstRowAt + row * stride;
        uint8_t* to = picture->Row(y);
        for (size_t x = 0; x < picture->width; ++x) {
            if (bits == 24) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            } else if (bits == 8) {
                to[x] = from[x];
            } else {
                // Two pixels a byte, the left one in the high nibble: x = 4 is the high half of
                // byte 2 and x = 5 its low half.
                to[x] = (from[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
            }
        }
    }
    // Must follow the pixel loop, as it looks for the highest index in the finished rows.
    if (kind == PictureKind::kIndexed) CoverIndices(picture);
    return true;
}

}  // namespace

// Widened to size_t before the arithmetic, so a large width does not wrap in 32 bits. A bilevel
// row rounds up to whole bytes: 10 pixels take 2.
size_t Picture::RowBytes() const {
    switch (kind) {
        case PictureKind::kBilevel:
            return (size_t{width} + 7) / 8;
        case PictureKind::kIndexed:
            return width;
        case PictureKind::kRgb:
            return size_t{width} * 3;
    }
    return 0;
}

bool SourceCanHold(uint64_t rowBytes, uint64_t rows, uint64_t held, std::string* why) {
    // Dividing asks the same as rowBytes * rows <= held: with 1000 bytes held and 3 rows the limit
    // is 333 a row, and 334 is refused as it would need 1002.
    if (rows == 0 || rowBytes <= held / rows) return true;  // the product could overflow
    *why = "its header claims more pixels than its data can hold";
    return false;
}

bool ShapePicture(PictureKind kind, uint64_t width, uint64_t height, Picture* picture,
                  std::string* why) {
    // Width and height arrive as 64-bit values and are checked before they are narrowed, so an
    // oversized one cannot wrap into range.
    if (width == 0 || height == 0 || width > kMostPictureSide || height > kMostPictureSide) {
        *why = "its size " + std::to_string(width) + " x " + std::to_string(height) +
               " is outside 1 to 65535";
        return false;
    }
    // Kind and width must be set before RowBytes is called, since it works from both. Palette,
    // resolution and notes are left as they were.
    picture->kind = kind;
    picture->width = static_cast<uint32_t>(width);
    picture->height = static_cast<uint32_t>(height);
    // 65535 rows of 21845 RGB pixels are about 4 GiB; a tool that holds a page whole keeps to a
    // quarter of that.
    if (uint64_t{picture->RowBytes()} * picture->height > kMostPictureBytes) {
        *why = "its " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels are more than kqbmp holds at once";
        return false;
    }
    // Zeroed, which is white in a bilevel picture, index 0 in an indexed one and black in RGB.
    picture->pixels.assign(picture->RowBytes() * picture->height, 0);
    return true;
}

std::vector<Rgb> GreyRamp(size_t entries) {
    std::vector<Rgb> ramp(entries);
    for (size_t i = 0; i < entries; ++i) {
        // Half the divisor is added to round to nearest: 3 entries give 0, 128 and 255. A single
        // entry is black, which also avoids a division by zero.
        const auto level =
            static_cast<uint8_t>(entries > 1 ? (i * 255 + (entries - 1) / 2) / (entries - 1) : 0);
        ramp[i] = Rgb{level, level, level};
    }
    return ramp;
}

bool GreyOfRgb(const Picture& rgb, Picture* grey) {
    std::string ignored;
    if (!ShapePicture(PictureKind::kIndexed, rgb.width, rgb.height, grey, &ignored)) return false;
    // With 256 entries the ramp's level equals its index, so the red sample serves as the index
    // unchanged. Green and blue are not looked at; the caller must know the source is grey.
    for (size_t i = 0; i < grey->pixels.size(); ++i) grey->pixels[i] = rgb.pixels[3 * i];
    grey->palette = GreyRamp(256);
    grey->xDpi = rgb.xDpi;
    grey->yDpi = rgb.yDpi;
    return true;
}

// The palette is compared with a ramp of its own length, so one running from white to black does
// not match. Without the lower bound an empty table or a single black entry would count as a ramp.
bool IsGreyRamp(const std::vector<Rgb>& palette) {
    return palette.size() >= 2 && palette == GreyRamp(palette.size());
}

void CoverIndices(Picture* picture) {
    uint8_t highest = 0;
    for (const uint8_t index : picture->pixels) highest = index > highest ? index : highest;
    // New entries are default Rgb values, that is black: 4 entries and a highest index of 9 give
    // 10 entries. A table that is long enough is never cut.
    if (picture->palette.size() <= highest) picture->palette.resize(size_t{highest} + 1);
}

void PackNibbles(const uint8_t* indices, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; i += 2) {
        const uint8_t low = i + 1 < count ? indices[i + 1] : 0;
        // Indices 1, 2, 3 become 12 30 in hex. An index of 16 or more would spoil its byte, since
        // nothing masks it here.
        out[i / 2] = static_cast<uint8_t>((indices[i] << 4) | low);
    }
}

bool PictureFromPage(const PageImage& image, Picture* picture, std::string* why) {
    why->clear();
    if (image.form == FORM_BILEVEL) {
        if (!PictureFromBilevel(image, picture, why)) return false;
        picture->xDpi = image.xRes;
        picture->yDpi = image.yRes;
        return true;
    }
    return PictureFromDib(image, picture, why);
}

bool BilevelFromIndexed(Picture* picture) {
    if (picture->kind != PictureKind::kIndexed || picture->palette.empty() ||
        picture->palette.size() > 2) {
        return false;
    }
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    bool isBlack[2] = {false, false};
    for (size_t i = 0; i < picture->palette.size(); ++i) {
        // Every entry is checked before anything is changed, which is what leaves a refused
        // picture as it was. The two colours may come in either order, so the table's meaning is
        // kept in isBlack.
        if (!(picture->palette[i] == black) && !(picture->palette[i] == white)) return false;
        isBlack[i] = picture->palette[i] == black;
    }
    Picture bilevel;
    std::string ignored;
    // The result can be ignored for a picture that ShapePicture sized: the sides are the same and
    // a bilevel row is no longer than an indexed one.
    ShapePicture(PictureKind::kBilevel, picture->width, picture->height, &bilevel, &ignored);
    for (size_t y = 0; y < picture->height; ++y) {
        const uint8_t* from = picture->Row(y);
        uint8_t* to = bilevel.Row(y);
        for (size_t x = 0; x < picture->width; ++x) {
            // An index the table lacks stays white, and the test keeps the lookup inside isBlack.
            // Pixel 10 is bit 0x20 of byte 1.
            if (from[x] < 2 && isBlack[from[x]]) to[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    bilevel.xDpi = picture->xDpi;
    bilevel.yDpi = picture->yDpi;
    *picture = std::move(bilevel);
    return true;
}

uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    // The two weights add up to 255 and 127 rounds to nearest: alpha 255 gives the value back,
    // alpha 0 gives 255, and black at alpha 128 gives 127.
    return static_cast<uint8_t>((uint32_t{value} * alpha + 255u * (255u - alpha) + 127) / 255);
}

uint32_t NearestPixelsPerMetre(uint16_t dpi) {
    // An inch is 0.0254 metres: 200 dpi is 7874.02, stored as 7874.
    return static_cast<uint32_t>(std::lround(dpi / 0.0254));
}

uint16_t StoredDpi(double dpi, Picture* picture) {
    const double rounded = std::round(dpi);
    // Written as a negated test so that a NaN, which fails every comparison, lands here too. 0.4
    // rounds to 0 and becomes 72, while 0.5 rounds to 1 and is kept.
    if (!(rounded >= 1)) return kNoResolutionDpi;
    if (rounded <= kMostDpi) return static_cast<uint16_t>(rounded);
    const std::string note = ResolutionAboveMost(dpi);
    // The same note is kept once, as when both directions give the same excessive value.
    if (std::find(picture->notes.begin(), picture->notes.end(), note) == picture->notes.end())
        picture->notes.push_back(note);
    return kMostDpi;
}

std::string ResolutionAboveMost(double dpi) {
    char text[40];
    std::snprintf(text, sizeof text, "%.0f", dpi);
    return std::string("its resolution of ") + text +
           " dpi is above 65535, the most a page holds: the page says 65535 dpi";
}

int32_t ReadablePixelsPerMetre(int32_t perMetre) {
    if (perMetre <= 0) return static_cast<int32_t>(kq::PixelsPerMetreReadAs(kNoResolutionDpi));
    // The cap keeps the later cast to 16 bits in range. 7873 gives 199.97, so 200; 19 gives 0.48,
    // so 0.
    const auto dpi = static_cast<uint32_t>(std::min(65535.0, std::round(perMetre * 0.0254)));
    // A value the library already reads as the rounded resolution stays.
    if (kq::DotsPerInch(perMetre) == dpi) return perMetre;
    return static_cast<int32_t>(kq::PixelsPerMetreReadAs(static_cast<uint16_t>(dpi)));
}

}  // namespace kqbmp
