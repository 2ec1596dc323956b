// SPDX-License-Identifier: MIT
// A page as the picture formats see it, between the files the tool reads and writes and the
// pages the library reads: rows top first, at one of three kinds of pixel.
#ifndef KQBMP_PICTURE_H
#define KQBMP_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pages/page_reading.h"

namespace kqbmp {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

enum class PictureKind {
    kBilevel,  // 1 bit a pixel, the leftmost in the high bit, 1 for black; rows of whole bytes
    kIndexed,  // 1 byte a pixel: an index into `palette` (grey pictures have a grey ramp)
    kRgb,      // 3 bytes a pixel: red, green, blue
};

// The resolution of a page whose source gives none.
constexpr uint16_t kNoResolutionDpi = 72;

struct Picture {
    PictureKind kind = PictureKind::kRgb;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t xDpi = kNoResolutionDpi;
    uint16_t yDpi = kNoResolutionDpi;
    std::vector<Rgb> palette;  // kIndexed: at most 256 entries, every index in the rows inside
    Bytes pixels;
    // How the source's page changed on its way into the picture, each said as a warning
    // ("its CMYK samples are converted to RGB").
    std::vector<std::string> notes;

    size_t RowBytes() const;
    uint8_t* Row(size_t y) { return pixels.data() + y * RowBytes(); }
    const uint8_t* Row(size_t y) const { return pixels.data() + y * RowBytes(); }
};

// How sources are taken in.
struct SourceChoices {
    bool flatten = false;  // lay transparency over white and reduce 16-bit samples to 8
    size_t threads = 1;    // the threads a codec may decode a file's pages on
};

// Sets the kind and size and gives the rows room; false, with the reason, for a size the
// library cannot read (it reads 1 to 65535 pixels each way).
bool ShapePicture(PictureKind kind, uint64_t width, uint64_t height, Picture* picture,
                  std::string* why);

// False, with the reason, when `rows` rows of `rowBytes` bytes, as a source's header describes
// them, are more than its `held` bytes can hold. Sources check this before they size anything
// from the header, so what reading a file costs follows the file's size.
bool SourceCanHold(uint64_t rowBytes, uint64_t rows, uint64_t held, std::string* why);

// Entries 0 to n - 1 evenly from black to white.
std::vector<Rgb> GreyRamp(size_t entries);

// The grey page that an RGB picture of a grey source stands for: its red samples as levels of
// a 256-entry ramp, its resolution kept. False when there is no room for it.
bool GreyOfRgb(const Picture& rgb, Picture* grey);

// True when every entry is grey and the entries rise evenly from black to white.
bool IsGreyRamp(const std::vector<Rgb>& palette);

// Gives an indexed picture's palette an entry for every index its pixels use: entries a short
// table lacks are black, as such pixels read.
void CoverIndices(Picture* picture);

// `count` indices below 16, two to a byte with the left one in the high nibble, into
// (count + 1) / 2 bytes at `out`; an odd count's last low nibble is 0.
void PackNibbles(const uint8_t* indices, size_t count, uint8_t* out);

// The picture of a page as the library delivered it: bilevel rows, or a packed DIB of 4, 8 or
// 24 bits. False with the reason for what no picture describes.
bool PictureFromPage(const PageImage& image, Picture* picture, std::string* why);

// A 1-bit indexed picture whose entries are black and white becomes bilevel; false, and the
// picture as it was, for any other.
bool BilevelFromIndexed(Picture* picture);

// A CMYK ink's colour channel as Pillow converts it to RGB: (255 - ink) x (255 - black) / 255,
// rounded (libtiff's own conversion truncates).
inline uint8_t RgbOfInk(uint8_t ink, uint8_t black) {
    return static_cast<uint8_t>(((255u - ink) * (255u - black) + 127) / 255);
}

// The note of a page whose CMYK source was converted.
constexpr const char* kCmykConverted = "its CMYK samples are converted to RGB";

// A sample of `value` at opacity `alpha` laid over white.
uint8_t OverWhite(uint8_t value, uint8_t alpha);

// A 16-bit sample to the nearest 8-bit one.
inline uint8_t EightBits(uint16_t sample) {
    return static_cast<uint8_t>((uint32_t{sample} * 255 + 32767) / 65535);
}

// Pixels per metre nearest to `dpi`, as formats that store a resolution per metre mean it.
uint32_t NearestPixelsPerMetre(uint16_t dpi);

// The most dots per inch a page holds: the library's resolution is 16 bits.
constexpr uint16_t kMostDpi = 0xFFFF;

// A source's resolution in dots per inch as the picture stores it: rounded; 72 when it is
// below half a dot per inch or not a number (none given); above 65535, the most a page holds,
// 65535 with a note on the picture that says so.
uint16_t StoredDpi(double dpi, Picture* picture);

// What a note says of a source resolution of `dpi`, above the most a page holds.
std::string ResolutionAboveMost(double dpi);

// A resolution in pixels per metre in dots per inch.
inline double DpiOfPixelsPerMetre(double perMetre) {
    return perMetre * 0.0254;
}

// The pixels per metre to store for a page whose source gives `perMetre`: the value the
// library reads back as the source's resolution rounded to the nearest dot per inch (it
// truncates, so 7873, which is 199.97 dpi, would read as 199). A value that already reads so
// stays; none given (0 or below) becomes 72 dpi, as for every source without a resolution;
// below half a dot per inch becomes 0.
int32_t ReadablePixelsPerMetre(int32_t perMetre);

}  // namespace kqbmp

#endif  // KQBMP_PICTURE_H
