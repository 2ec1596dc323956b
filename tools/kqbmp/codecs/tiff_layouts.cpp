// SPDX-License-Identifier: MIT
#include "codecs/tiff_layouts.h"

#include <initializer_list>

namespace kqbmp {
namespace {

// PhotometricInterpretation values, as the TIFF format numbers them.
enum Photometric : uint16_t {
    kMinIsWhite = 0,
    kMinIsBlack = 1,
    kRgb = 2,
    kPalette = 3,
    kMask = 4,
    kSeparated = 5,
    kYCbCr = 6,
    kCieLab = 8,
    kIccLab = 9,
    kItuLab = 10,
    kLogL = 32844,
    kLogLuv = 32845,
};

std::string NameOf(uint16_t photometric) {
    switch (photometric) {
        case kMinIsWhite:
            return "grey, min-is-white";
        case kMinIsBlack:
            return "grey, min-is-black";
        case kRgb:
            return "RGB";
        case kPalette:
            return "palette";
        case kMask:
            return "transparency mask";
        case kSeparated:
            return "CMYK";
        case kYCbCr:
            return "YCbCr";
        case kCieLab:
        case kIccLab:
        case kItuLab:
            return "CIE L*a*b*";
        case kLogL:
        case kLogLuv:
            return "LogLuv";
    }
    return "photometric interpretation " + std::to_string(photometric);
}

bool OneOf(uint16_t bits, std::initializer_list<uint16_t> allowed) {
    for (const uint16_t each : allowed) {
        if (bits == each) return true;
    }
    return false;
}

}  // namespace

bool IsReadableTiffLayout(const TiffSampleLayout& l) {
    const int colours = l.samples - l.extraSamples;
    switch (l.photometric) {
        case kMinIsWhite:
        case kMinIsBlack:
            return colours == 1 && OneOf(l.bits, {1, 2, 4, 8, 16});
        case kPalette:
            return colours == 1 && OneOf(l.bits, {1, 2, 4, 8});
        case kRgb:
            return colours == 3 && OneOf(l.bits, {8, 16});
        case kSeparated:
            return colours == 4 && l.bits == 8;
        case kYCbCr:
            return colours == 3 && l.bits == 8;
    }
    return false;
}

std::string UnreadableTiffLayout(const TiffSampleLayout& l) {
    const std::string bits = std::to_string(l.bits) + (l.bits == 1 ? " bit" : " bits");
    return "its pixels are " + std::to_string(l.samples) +
           (l.samples == 1 ? " sample of " : " samples of ") + bits + " (" +
           NameOf(l.photometric) +
           "), a layout kqbmp does not read; it reads grey of 1, 2, 4, 8 or 16 bits a sample, "
           "palettes of 1, 2, 4 or 8 bits, RGB of 8 or 16 bits, CMYK and YCbCr of 8 bits";
}

}  // namespace kqbmp
