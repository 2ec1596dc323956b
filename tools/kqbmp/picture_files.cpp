/*
 * Turns a page as read from the library into the bytes of a picture file, and maps file extensions
 * and format names to the formats it can write. One table, kFormats, drives the lookups and the
 * lists of accepted names, filtered by whether the build has the PNG and TIFF libraries.
 * PictureFile is the main path: BMP and PBM are put together here byte by byte, while PNG and TIFF
 * go through a Picture to their own writers. Nothing here touches the disk; results are returned
 * or stored in the caller's buffer, and no state is kept between calls.
 */
#include "picture_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "little_endian.h"
#include "picture.h"
#include "system_names.h"
#if KQBMP_PNG_AND_TIFF
#include "png_files.h"
#include "tiff_files.h"
#endif

namespace kqbmp {
namespace {

// The buffer starts as zeros, so the four reserved bytes at offset 6 need no write of their own.
Bytes FileHeader(size_t fileSize, size_t offBits) {
    Bytes header(14, 0);
    // Stored low byte first, 0x4D42 becomes 0x42 0x4D, the letters "BM".
    PutLe16(header, 0, 0x4D42);
    PutLe32(header, 2, static_cast<uint32_t>(fileSize));
    PutLe32(header, 10, static_cast<uint32_t>(offBits));
    return header;
}

struct FormatName {
    const char* extension;
    const char* name;
    OutputFormat format;
    bool needsLibraries;
};

// The order counts: ExtensionOf returns the first row of a format, so TIFF gives "tif", and
// AcceptedFormatNames drops a repeated name only when its rows are adjacent.
const FormatName kFormats[] = {
    {"bmp", "bmp", OutputFormat::kBmp, false},   {"pbm", "pbm", OutputFormat::kPbm, false},
    {"png", "png", OutputFormat::kPng, true},    {"tif", "tiff", OutputFormat::kTiff, true},
    {"tiff", "tiff", OutputFormat::kTiff, true},
};

bool Available(const FormatName& entry) {
    return !entry.needsLibraries || HasPngAndTiff();
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "a, b, c or d".
std::string Listed(const std::vector<std::string>& items) {
    std::string out;
    // The last item gets " or " and the ones between get a comma, so three items read "a, b or c",
    // two read "a or b", and one stands alone.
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
    // Only the last path component is searched, so a dot in a directory name is not taken for the
    // start of an extension.
    const std::string name = NameOf(SystemPath(path).filename());
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = Lower(name.substr(dot + 1));
    // A format this build lacks is passed over like an unknown one, and *format is left as it was
    // when nothing matches.
    for (const FormatName& entry : kFormats) {
        if (extension == entry.extension && Available(entry)) {
            *format = entry.format;
            return true;
        }
    }
    return false;
}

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
        // The two TIFF rows share a name, so comparing with the last item added lists "tiff" once.
        if (Available(entry) && (items.empty() || items.back() != entry.name)) {
            items.push_back(entry.name);
        }
    }
    return Listed(items);
}

const char* ExtensionOf(OutputFormat format) {
    for (const FormatName& entry : kFormats) {
        if (entry.format == format) return entry.extension;
    }
    return "bmp";
}

// Clears *why first, so it must not be null, and a reason left from an earlier call does not
// survive a success.
bool PictureFile(const PageImage& image, OutputFormat format, Bytes* file, std::string* why) {
    why->clear();
    switch (format) {
        case OutputFormat::kBmp:
            *file = image.form == FORM_DIB ? BmpFromDib(image.pixels) : BmpFromBilevel(image);
            return true;
        case OutputFormat::kPbm:
            if (image.form != FORM_BILEVEL) {
                *why = "it is a " + std::to_string(image.bitCount) +
                       "-bit page and a .pbm holds only bilevel ones";
                return false;
            }
            *file = PbmFromBilevel(image);
            return true;
        case OutputFormat::kPng:
        // Both leave the switch for the shared code below, which first needs the page as a
        // Picture.
        case OutputFormat::kTiff:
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

// The DIB is copied unchanged; only bfOffBits has to be worked out, from the header's depth and
// colour count. A DIB shorter than 40 bytes has no full header to read, so its offset is the end
// of the file.
Bytes BmpFromDib(const Bytes& dib) {
    size_t offBits = 14 + dib.size();
    if (dib.size() >= 40) {
        const uint32_t bits = dib[14] | (dib[15] << 8);
        const uint32_t clrUsed = Le32(dib, 32);
        // A biClrUsed of 0 means a full table up to 8 bits and none above: 8 bits give 256 entries
        // and offset 14 + 40 + 1024 = 1078, 24 bits give 54. The minimum below keeps the offset
        // within the file when the header claims more entries than the DIB has bytes.
        const size_t entries = clrUsed != 0 ? clrUsed : (bits <= 8 ? (size_t{1} << bits) : 0);
        offBits = std::min(offBits, 14 + 40 + entries * 4);
    }
    Bytes out = FileHeader(14 + dib.size(), offBits);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

Bytes BmpFromBilevel(const PageImage& image) {
    // Width 100 gives 131 / 32 = 4 words, so 16 bytes a row, of which the source rows padded to 16
    // bits fill 14.
    const size_t stride = (size_t{image.width} + 31) / 32 * 4;
    const size_t pixelBytes = stride * image.height;
    Bytes out = FileHeader(14 + 40 + 8 + pixelBytes, 14 + 40 + 8);
    Bytes info(40, 0);
    PutLe32(info, 0, 40);
    PutLe32(info, 4, image.width);
    PutLe32(info, 8, image.height);
    PutLe16(info, 12, 1);
    PutLe16(info, 14, 1);
    PutLe32(info, 20, static_cast<uint32_t>(pixelBytes));
    PutLe32(info, 24, PixelsPerMetre(image.xRes));
    PutLe32(info, 28, PixelsPerMetre(image.yRes));
    PutLe32(info, 32, 2);
    out.insert(out.end(), info.begin(), info.end());
    const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};  // 0 white, 1 black
    out.insert(out.end(), palette, palette + 8);
    // The rows come top first, padded to 16 bits; a BMP stores them bottom first, padded to 32.
    const size_t copy = std::min<size_t>(image.rowBytes, stride);
    // Testing before the decrement lets the unsigned counter run down to row 0 and stop, and skips
    // the loop for a height of 0.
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
    // P4 rows are padded to whole bytes only, so the source's further padding is left out: width
    // 100 takes 13 of each 14 bytes. The rows stay top first and the bits unchanged, as a set bit
    // is black in both.
    const size_t rowBytes = (size_t{image.width} + 7) / 8;
    for (size_t row = 0; row < image.height; ++row) {
        const auto from = image.pixels.begin() + static_cast<std::ptrdiff_t>(row * image.rowBytes);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return out;
}

// A DIB becomes a BMP whatever the path says. The suffix test is case-sensitive, unlike
// FormatForPath.
Bytes PictureFor(const PageImage& image, const std::string& outputPath) {
    if (image.form == FORM_DIB) return BmpFromDib(image.pixels);
    const bool pbm =
        outputPath.size() >= 4 && outputPath.compare(outputPath.size() - 4, 4, ".pbm") == 0;
    return pbm ? PbmFromBilevel(image) : BmpFromBilevel(image);
}

uint64_t Fingerprint(const Bytes& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    // FNV-1a xors before it multiplies, and the product wraps modulo 2^64 by design; swapping the
    // two steps would give other fingerprints.
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

}  // namespace kqbmp
