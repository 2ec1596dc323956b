// SPDX-License-Identifier: MIT
#include "pnm_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ocrhost {
namespace {

// Writes a picture as a text header followed by raw pixel data. WritePnm opens the file, picks the
// header by picture kind and leaves the pixels to WriteBody, which packs bitmap rows one at a time
// through PackedRow.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// A PBM row: eight pixels to a byte, the leftmost in the high bit, 1 for black.
std::vector<uint8_t> PackedRow(const uint8_t* pixels, uint32_t width) {
    // Ten pixels take 2 bytes; the vector starts zeroed, so the 6 unused bits stay 0.
    std::vector<uint8_t> row((size_t{width} + 7) / 8);
    for (uint32_t x = 0; x < width; ++x) {
        if (pixels[x] != 0) row[x / 8] = static_cast<uint8_t>(row[x / 8] | 0x80u >> (x % 8));
    }
    return row;
}

bool WriteBody(const EnginePicture& picture, FILE* file) {
    // Grey and colour samples are already in file order without row padding, so one write covers
    // them.
    if (picture.kind != PictureKind::kBitmap) {
        return std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file) ==
               picture.pixels.size();
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        const std::vector<uint8_t> row =
            PackedRow(&picture.pixels[size_t{y} * picture.width], picture.width);
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return true;
}

}  // namespace

bool WritePnm(const EnginePicture& picture, const std::string& path, std::string* why) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const char* magic = picture.kind == PictureKind::kBitmap ? "P4"
                        : picture.kind == PictureKind::kGrey ? "P5"
                                                             : "P6";
    // PBM has no maximum-value line; the other two kinds need it before the pixels.
    const char* levels = picture.kind == PictureKind::kBitmap ? "" : "255\n";
    const bool written = std::fprintf(file.get(), "%s\n%u %u\n%s", magic, picture.width,
                                      picture.height, levels) > 0 &&
                         WriteBody(picture, file.get());
    // Buffered data may fail to reach the file until the close, so its result counts too.
    // release() prevents a second close by the deleter, which still closes the file when writing
    // failed.
    if (!written || std::fclose(file.release()) != 0) {
        *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ocrhost
