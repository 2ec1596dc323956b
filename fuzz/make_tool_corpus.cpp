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

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The literal's bytes, zeros included, without its terminating zero.
template <size_t N>
Bytes Text(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}

Picture Sample(PictureKind kind, uint32_t width, uint32_t height, size_t entries) {
    Picture picture;
    std::string ignored;
    kqbmp::ShapePicture(kind, width, height, &picture, &ignored);
    picture.xDpi = 200;
    picture.yDpi = 300;
    if (kind == PictureKind::kIndexed) {
        picture.palette = kqbmp::GreyRamp(entries);
        if (entries == 5) picture.palette[2] = kqbmp::Rgb{200, 10, 30};
    }
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = static_cast<uint8_t>(i * 29 + i / 7);
        if (kind == PictureKind::kIndexed) picture.pixels[i] %= entries;
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path pack = fs::path(argv[1]) / "tool_pack";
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
    const Bytes strip(12 * 4, 0x80);
    const Bytes bilevelStrip(2 * 3, 0x5A);
    Write(pack, "pages.tif",
          kqtest::TiffFile({{12, 4, 8, 0}, {16, 3, 1, 1}, {12, 4, 8, 0}}, {strip, bilevelStrip}));
    Write(pack, "shared-strips.tif", kqtest::SharedStripTiff(16, 8, 6));
    Write(pack, "p1.pbm", Text("P1\n# plain\n3 2\n1 0 1\n0 1 0\n"));
    Write(pack, "p2.pgm", Text("P2\n3 2\n15\n0 7 15\n3 9 1\n"));
    Write(pack, "p3.ppm", Text("P3\n2 1\n65535\n0 65535 300 9 8 7\n"));
    Write(pack, "p4.pbm", Text("P4\n10 2\n\xA5\xC0\x0F\x40"));
    Write(pack, "p5.pgm", Text("P5 3 2 255\n\x01\x80\xFF\x00\x10\x20"));
    Write(pack, "p6.ppm", Text("P6\n1 2\n255\n\xFF\x00\x00\x00\x00\xFF"));
    const fs::path roundtrip = fs::path(argv[1]) / "tool_roundtrip";
    for (uint8_t kind = 0; kind < 3; ++kind) {
        Bytes seed = {kind, 37, 0, 9, 200, 0, 44, 1, 16};
        for (int i = 0; i < 600; ++i) seed.push_back(static_cast<uint8_t>(i % 23 < 12 ? 3 : i));
        Write(roundtrip, "kind" + std::to_string(kind), seed);
    }
    return 0;
}
