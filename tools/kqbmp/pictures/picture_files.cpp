// SPDX-License-Identifier: MIT
#include "pictures/picture_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "bmp_format.h"
#include "pictures/bmp_encoding.h"
#include "pixels/picture.h"
#include "system/system_names.h"
#if KQBMP_PNG_AND_TIFF
#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#endif

namespace kqbmp {
namespace {

// One row per accepted extension; a format with two extensions has two rows under the same name.
struct FormatName {
    const char* extension;
    const char* name;
    OutputFormat format;
    bool needsLibraries;
};

// Keep rows of one format together and its preferred extension first: AcceptedFormatNames compares
// neighbours only, and ExtensionOf takes the first match, which is "tif" for TIFF.
const FormatName kFormats[] = {
    {"bmp", "bmp", OutputFormat::kBmp, false},   {"pbm", "pbm", OutputFormat::kPbm, false},
    {"png", "png", OutputFormat::kPng, true},    {"tif", "tiff", OutputFormat::kTiff, true},
    {"tiff", "tiff", OutputFormat::kTiff, true},
};

// The lookups and the lists of accepted names go through this test, so what the messages offer is
// what the lookups accept.
bool Available(const FormatName& entry) {
    return !entry.needsLibraries || HasPngAndTiff();
}

std::string Lower(std::string text) {
    // A plain char may be negative for bytes above 127, and tolower is defined only for unsigned
    // char values and EOF, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "a, b, c or d".
std::string Listed(const std::vector<std::string>& items) {
    std::string out;
    // For the last index the separator is " or ", for earlier ones after the first it is ", ". An
    // empty list gives an empty string.
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    }
    return out;
}

}  // namespace

bool HasPngAndTiff() {
    return KQBMP_PNG_AND_TIFF != 0;
}

bool FormatForPath(const std::string& path, OutputFormat* format) {
    const std::string name = NameOf(SystemPath(path).filename());
    // The last dot decides, so "scan.bmp.png" is PNG. A name that ends in a dot has an empty
    // extension, which matches no row.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = Lower(name.substr(dot + 1));
    for (const FormatName& entry : kFormats) {
        if (extension == entry.extension && Available(entry)) {
            *format = entry.format;
            return true;
        }
    }
    return false;
}

// Only the name is put in lower case, as the table's own names already are. The "tif" row is
// matched through its name "tiff", so "tif" is not accepted here although it is as an extension.
bool FormatForName(const std::string& name, OutputFormat* format) {
    for (const FormatName& entry : kFormats) {
        if (Lower(name) == entry.name && Available(entry)) {
            *format = entry.format;
            return true;
        }
    }
    return false;
}

std::string AcceptedExtensions() {
    std::vector<std::string> items;
    for (const FormatName& entry : kFormats) {
        if (Available(entry)) items.push_back(std::string(".") + entry.extension);
    }
    return Listed(items);
}

std::string AcceptedFormatNames() {
    std::vector<std::string> items;
    for (const FormatName& entry : kFormats) {
        // The check for an empty list comes first because back() may not be called on one.
        if (Available(entry) && (items.empty() || items.back() != entry.name)) {
            items.push_back(entry.name);
        }
    }
    return Listed(items);
}

// Does not ask whether the build can write the format, so PNG gives "png" even without the
// libraries.
const char* ExtensionOf(OutputFormat format) {
    for (const FormatName& entry : kFormats) {
        if (entry.format == format) return entry.extension;
    }
    return "bmp";
}

// The result is built whole in memory. When a .pbm is refused, or the build lacks the libraries,
// *file is left untouched and *why holds the reason.
bool PictureFile(const PageImage& image, OutputFormat format, Bytes* file, std::string* why) {
    why->clear();
    switch (format) {
        case OutputFormat::kBmp:
            *file = image.form == FORM_DIB ? BmpFromDib(image.pixels) : BmpFromBilevel(image);
            return true;
        case OutputFormat::kPbm:
            // Only bilevel rows can be copied into a P4 file, so a page delivered as a DIB is
            // refused rather than converted.
            if (image.form != FORM_BILEVEL) {
                *why = "it is a " + std::to_string(image.bitCount) +
                       "-bit page and a .pbm holds only bilevel ones";
                return false;
            }
            *file = PbmFromBilevel(image);
            return true;
        case OutputFormat::kPng:
        case OutputFormat::kTiff:
            // PNG and TIFF go on below the switch, where the code depends on how the tool was
            // built.
            break;
    }
#if KQBMP_PNG_AND_TIFF
    Picture picture;
    if (!PictureFromPage(image, &picture, why)) return false;
    return format == OutputFormat::kPng ? WritePng(picture, file, why)
                                        : WriteTiff(picture, file, why);
#else
    *why = "this kqbmp is built without libpng and libtiff";
    return false;
#endif
}

// Starts from an offset at the very end, which stands when the DIB is too short to hold an info
// header; otherwise the header's depth and colour count give the place behind the table.
Bytes BmpFromDib(const Bytes& dib) {
    size_t offBits = kq::kFileHeaderSize + dib.size();
    if (dib.size() >= kq::kInfoHeaderSize) {
        const auto info = kq::BitmapInfoHeader::Decode(dib.data());
        const size_t entries = kq::BlockTableEntries(info.biBitCount, info.biClrUsed);
        // The minimum stops a header that claims a larger table than the DIB holds from pointing
        // bfOffBits past the end of the file.
        offBits = std::min(offBits, kq::kBmpHeadersSize + entries * kq::kPaletteEntrySize);
    }
    Bytes out = BmpFileHeader(kq::kFileHeaderSize + dib.size(), offBits);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

Bytes BmpFromBilevel(const PageImage& image) {
    const auto stride = static_cast<size_t>(kq::DibRowBytes(image.width, 1));
    const size_t pixelBytes = stride * image.height;
    // The palette lies between the headers and the pixels, so this sum has to agree with the order
    // of the inserts below.
    const size_t offBits = kq::kBmpHeadersSize + kq::kBilevelPaletteSize;
    Bytes out = BmpFileHeader(offBits + pixelBytes, offBits);
    InfoFields fields;
    fields.width = image.width;
    fields.height = image.height;
    fields.bits = 1;
    // Compression is left at its default of 0, as the rows are stored plain, and biSizeImage is
    // the padded size of them all.
    fields.sizeImage = static_cast<uint32_t>(pixelBytes);
    fields.xPerMetre = kq::PixelsPerMetreReadAs(image.xRes);
    fields.yPerMetre = kq::PixelsPerMetreReadAs(image.yRes);
    fields.clrUsed = 2;
    const Bytes info = InfoHeader(fields);
    out.insert(out.end(), info.begin(), info.end());
    const uint8_t palette[kq::kBilevelPaletteSize] = {255, 255, 255, 0,
                                                      0,   0,   0,   0};  // 0 white, 1 black
    out.insert(out.end(), palette, palette + kq::kBilevelPaletteSize);
    // The rows come top first, padded to 16 bits; a BMP stores them bottom first, padded to 32.
    const size_t copy = std::min<size_t>(image.rowBytes, stride);
    // Rows are appended from the last to the first. For width 100 a source row of 14 bytes is
    // copied and 2 zero bytes fill it up to the stride of 16; since the copy is capped at the
    // stride, the padding count cannot go below zero.
    for (size_t row = image.height; row-- > 0;) {
        const auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>(row * image.rowBytes);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(copy));
        out.insert(out.end(), stride - copy, 0);
    }
    return out;
}

Bytes PbmFromBilevel(const PageImage& image) {
    const std::string header =
        "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    Bytes out(header.begin(), header.end());
    // P4 wants rows padded to 8 bits, not 16: width 17 takes 3 of the 4 bytes that each source row
    // holds, and the source is still stepped by its own rowBytes.
    const size_t rowBytes = (size_t{image.width} + 7) / 8;
    for (size_t row = 0; row < image.height; ++row) {
        const auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>(row * image.rowBytes);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return out;
}

Bytes PictureFor(const PageImage& image, const std::string& outputPath) {
    if (image.form == FORM_DIB) return BmpFromDib(image.pixels);
    // The length test keeps the subtraction from wrapping for paths under four characters. Only a
    // lower-case ".pbm" counts, and other endings fall back to BMP.
    const bool pbm =
        outputPath.size() >= 4 && outputPath.compare(outputPath.size() - 4, 4, ".pbm") == 0;
    return pbm ? PbmFromBilevel(image) : BmpFromBilevel(image);
}

uint64_t Fingerprint(const Bytes& bytes) {
    // This start value is also the fingerprint of an empty block. Together with the multiplier it
    // is fixed by FNV-1a, so changing either would make new fingerprints differ from earlier ones.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

}  // namespace kqbmp
