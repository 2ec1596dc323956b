// SPDX-License-Identifier: MIT
// Writes the seed corpora of kqbmp's fuzz targets: PNG and TIFF files of every kind the tool
// writes, multi-page TIFFs (with and without shared strips), and PBM, PGM and PPM in both
// forms. BMP files and containers come from make_corpus.
//   make_tool_corpus DIR     (writes DIR/tool_pack and DIR/tool_roundtrip)
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#include "pixels/picture.h"
#include "tiff_builder.h"

namespace {

namespace fs = std::filesystem;
using kqbmp::Bytes;
using kqbmp::Picture;
using kqbmp::PictureKind;

// Creates the folder on demand, which is no error where it already exists, so callers need no
// order among themselves. Opening the stream truncates, so a second run replaces a file of the
// same name instead of adding to it.
void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The literal's bytes, zeros included, without its terminating zero.
template <size_t N>
Bytes Text(const char (&text)[N]) {
    // The length comes from the array's type, not from a search for a zero: strlen would end the
    // OS/2 header below after 3 bytes. A \x escape takes in every hex digit after it, so a literal
    // must be split where plain text such as "A" or "5" follows one.
    return Bytes(text, text + N - 1);
}

// Builds a picture whose pixels follow a fixed formula, so each run yields the same samples.
// entries counts only for kIndexed, where it must not be 0 because the pixels are reduced modulo
// it.
Picture Sample(PictureKind kind, uint32_t width, uint32_t height, size_t entries) {
    Picture picture;
    std::string ignored;
    kqbmp::ShapePicture(kind, width, height, &picture, &ignored);
    picture.xDpi = 200;
    picture.yDpi = 300;
    if (kind == PictureKind::kIndexed) {
        picture.palette = kqbmp::GreyRamp(entries);
        // Unequal red, green and blue in one entry keep this palette from being purely grey,
        // unlike the 256-entry sample.
        if (entries == 5) picture.palette[2] = kqbmp::Rgb{200, 10, 30};
    }
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // The i / 7 term keeps the bytes from being plain multiples of 29. For i = 9 the sum is
        // 261 + 1 = 262, stored as 6.
        picture.pixels[i] = static_cast<uint8_t>(i * 29 + i / 7);
        // Keeps each index inside the palette: with 5 entries, the 6 at i = 9 becomes 1.
        if (kind == PictureKind::kIndexed) picture.pixels[i] %= entries;
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path pack = fs::path(argv[1]) / "tool_pack";
    // The names become file names. The 21-pixel bilevel width leaves 3 unused bits at the end of
    // each row.
    const std::vector<std::pair<std::string, Picture>> pictures = {
        {"bilevel", Sample(PictureKind::kBilevel, 21, 5, 0)},
        {"grey", Sample(PictureKind::kIndexed, 9, 4, 256)},
        {"palette", Sample(PictureKind::kIndexed, 7, 3, 5)},
        {"rgb", Sample(PictureKind::kRgb, 5, 4, 0)},
    };
    for (const auto& [name, picture] : pictures) {
        Bytes file;
        std::string why;
        if (kqbmp::WritePng(picture, &file, &why)) Write(pack, name + ".png", file);
        if (kqbmp::WriteTiff(picture, &file, &why)) Write(pack, name + ".tif", file);
    }
    // Strip sizes must fit the pages that name them: 12 x 4 pixels of 8 bits take 48 bytes, and 16
    // x 3 pixels of 1 bit take 2 bytes a row, 6 in all.
    const Bytes strip(12 * 4, 0x80);
    const Bytes bilevelStrip(2 * 3, 0x5A);
    Write(pack, "pages.tif",
          kqtest::TiffFile({{12, 4, 8, 0}, {16, 3, 1, 1}, {12, 4, 8, 0}}, {strip, bilevelStrip}));
    Write(pack, "shared-strips.tif", kqtest::SharedStripTiff(16, 8, 6));
    Write(pack, "p1.pbm", Text("P1\n# plain\n3 2\n1 0 1\n0 1 0\n"));
    Write(pack, "p2.pgm", Text("P2\n3 2\n15\n0 7 15\n3 9 1\n"));
    Write(pack, "p3.ppm", Text("P3\n2 1\n65535\n0 65535 300 9 8 7\n"));
    // Ten pixels take two bytes a row, of which the last 6 bits are padding.
    Write(pack, "p4.pbm", Text("P4\n10 2\n\xA5\xC0\x0F\x40"));
    Write(pack, "p5.pgm", Text("P5 3 2 255\n\x01\x80\xFF\x00\x10\x20"));
    Write(pack, "p6.ppm", Text("P6\n1 2\n255\n\xFF\x00\x00\x00\x00\xFF"));
    // Two images one after the other, as netpbm writes them.
    Write(pack, "two.pgm", Text("P5 2 1 255\n\x01\x80P2\n1 2\n15\n7 9\n"));
    // OS/2 1.x: a 12-byte header, a 2 x 2 page of 4 bits, 16 entries of 3 bytes, rows of 4.
    Bytes os2 = Text("BM\x6A\0\0\0\0\0\0\0\x5A\0\0\0\x0C\0\0\0\x02\0\x02\0\x01\0\x04\0");
    // Extends the 26 header bytes to 0x5A, the pixel offset the file header states, so the rows
    // appended next start there.
    os2.resize(0x5A, 0x40);
    // Each row is one byte of two 4-bit indices, 1 and 2, then 3 and 15, padded to 4 bytes.
    const Bytes os2Rows = Text("\x12\0\0\0\x3F\0\0\0");
    os2.insert(os2.end(), os2Rows.begin(), os2Rows.end());
    Write(pack, "os2.bmp", os2);
    // 16 bits, BI_BITFIELDS 5-6-5: a 2 x 1 page.
    Write(pack, "rgb565.bmp",
          Text("BM\x46\0\0\0\0\0\0\0\x42\0\0\0\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x10\0"
               "\x03\0\0\0\x04\0\0\0\x13\x0B\0\0\x13\x0B\0\0\0\0\0\0\0\0\0\0"
               "\0\xF8\0\0\xE0\x07\0\0\x1F\0\0\0\x1F\xF8\xE0\x07"));
    // A grey 8 x 8 JPEG at 300 dpi (JFIF), as Pillow writes it.
    Write(pack, "grey.jpg",
          Text("\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x01\x01\x2C\x01\x2C\x00\x00"
               "\xFF\xDB\x00\x43"
               "\x00\x1B\x12\x14\x17\x14\x11\x1B\x17\x16\x17\x1E\x1C\x1B\x20\x28\x42\x2B\x28\x25"
               "\x25\x28\x51\x3A"
               "\x3D\x30\x42\x60\x55\x65\x64\x5F\x55\x5D\x5B\x6A\x78\x99\x81\x6A\x71\x90\x73\x5B"
               "\x5D\x85\xB5\x86"
               "\x90\x9E\xA3\xAB\xAD\xAB\x67\x80\xBC\xC9\xBA\xA6\xC7\x99\xA8\xAB\xA4\xFF\xC0\x00"
               "\x0B\x08\x00\x08"
               "\x00\x08\x01\x01\x11\x00\xFF\xC4\x00\x1F\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01"
               "\x00\x00\x00\x00"
               "\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\xFF\xC4\x00\xB5\x10"
               "\x00\x02\x01\x03"
               "\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7D\x01\x02\x03\x00\x04\x11\x05\x12"
               "\x21\x31\x41\x06"
               "\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xA1\x08\x23\x42\xB1\xC1\x15\x52\xD1\xF0"
               "\x24\x33\x62\x72"
               "\x82\x09\x0A\x16\x17\x18\x19\x1A\x25\x26\x27\x28\x29\x2A\x34\x35\x36\x37\x38\x39"
               "\x3A\x43\x44\x45"
               "\x46\x47\x48\x49\x4A\x53\x54\x55\x56\x57\x58\x59\x5A\x63\x64\x65\x66\x67\x68\x69"
               "\x6A\x73\x74\x75"
               "\x76\x77\x78\x79\x7A\x83\x84\x85\x86\x87\x88\x89\x8A\x92\x93\x94\x95\x96\x97\x98"
               "\x99\x9A\xA2\xA3"
               "\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xC2\xC3\xC4\xC5"
               "\xC6\xC7\xC8\xC9"
               "\xCA\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA"
               "\xF1\xF2\xF3\xF4"
               "\xF5\xF6\xF7\xF8\xF9\xFA\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xA9\x5F\xFF\xD9"));
    const fs::path roundtrip = fs::path(argv[1]) / "tool_roundtrip";
    for (uint8_t kind = 0; kind < 3; ++kind) {
        // Laid out in the order MakePicture reads: kind, width 1 + 37 = 38, height 1 + 9 = 10,
        // then 201 and 301 dpi (44 + 256 = 300, plus 1). The 16 gives an indexed picture 17
        // palette entries; for the other kinds it is the first pixel byte.
        Bytes seed = {kind, 37, 0, 9, 200, 0, 44, 1, 16};
        // Twelve equal bytes alternate with eleven rising ones, giving run-length coding both runs
        // and literals. The 609 bytes in all are an odd size, which sets mark1 in the target; an
        // RGB picture needs 1140 pixel bytes, so its tail reads as zeros.
        for (int i = 0; i < 600; ++i) seed.push_back(static_cast<uint8_t>(i % 23 < 12 ? 3 : i));
        Write(roundtrip, "kind" + std::to_string(kind), seed);
    }
    return 0;
}
