// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets from our fixture builder: plain files of every
// depth, run-length pages, and containers with both marks.
//   make_corpus DIR     (writes DIR/information, DIR/read, DIR/survey, DIR/rle)
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_builder.h"

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;
namespace fs = std::filesystem;

// Up to 8 bits the page gets a full grey ramp as its colour table; deeper pages get none. The
// height must be positive, because it is cast to unsigned before it sizes the pixel area, and the
// depth must not be 0, since the ramp divides by the highest index.
BmpFile Page(int32_t width, int32_t height, uint16_t bitCount) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    if (bitCount <= 8) {
        for (uint32_t i = 0; i < (1u << bitCount); ++i) {
            // The ramp ends at 255 at each depth: at 4 bits the step is 17, so entry 5 is 85, and
            // at 1 bit the entries are 0 and 255.
            const uint8_t n = static_cast<uint8_t>(i * 255 / ((1u << bitCount) - 1));
            file.palette.push_back({n, n, n, 0});
        }
    }
    const uint32_t stride = kqtest::SourceStride(static_cast<uint32_t>(width), bitCount);
    file.pixels.resize(size_t{stride} * static_cast<uint32_t>(height));
    for (size_t i = 0; i < file.pixels.size(); ++i) file.pixels[i] = static_cast<uint8_t>(i * 37);
    return file;
}

// Keeps the header and colour table of Page but swaps its pixels for the encoded stream, so
// sizeImage has to carry the stream's length: width and height no longer give it.
BmpFile RlePage(uint16_t bitCount, int32_t width, int32_t height, const Bytes& stream) {
    BmpFile file = Page(width, height, bitCount);
    file.info.compression = bitCount == 8 ? 1 : 2;
    file.info.sizeImage = static_cast<uint32_t>(stream.size());
    file.pixels = stream;
    return file;
}

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A run-length block as the colour reader hands it over: header, table, data, a zero byte.
Bytes RleBlock(uint8_t selector, const BmpFile& page) {
    Bytes bytes{selector};
    const Bytes header = kqtest::InfoHeaderBytes(page.info);
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (const kqtest::Rgbquad& entry : page.palette)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.insert(bytes.end(), page.pixels.begin(), page.pixels.end());
    bytes.push_back(0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path root(argv[1]);
    // A run of four 0x11, end of line, three literal indices 1 2 3 with a pad byte to an even
    // length, a delta of 5 and 6 that leaves the 4 by 3 page, end of line, a run of two 9s, end of
    // bitmap.
    const Bytes rle8Stream{4, 0x11, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 5, 6, 0, 0, 2, 9, 0, 1};
    const Bytes rle4Stream{6, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 0x0A, 0, 1};
    BmpFile longHeader = Page(9, 3, 8);
    longHeader.info.size = 108;
    BmpFile fewColours = Page(7, 2, 4);
    // The count and the table shrink together, but the pixels still use all 16 values: byte 1 is
    // 37 (0x25), whose second index, 5, lies past the three entries.
    fewColours.info.clrUsed = 3;
    fewColours.palette.resize(3);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"bilevel.bmp", Page(40, 5, 1).Build()},
        {"grey4.bmp", Page(13, 4, 4).Build()},
        {"grey8.bmp", Page(11, 3, 8).Build()},
        {"colour24.bmp", Page(5, 3, 24).Build()},
        {"rle8.bmp", RlePage(8, 4, 3, rle8Stream).Build()},
        {"rle4.bmp", RlePage(4, 6, 2, rle4Stream).Build()},
        {"longheader.bmp", longHeader.Build()},
        {"fewcolours.bmp", fewColours.Build()},
        {"container.kq",
         kqtest::Container(std::vector<Bytes>{Page(16, 2, 1).Build(), Page(5, 3, 24).Build(),
                                              RlePage(8, 4, 3, rle8Stream).Build()})},
        {"container-mark1.kq", kqtest::Container(std::vector<kqtest::ContainerPage>{
                                   {kqtest::PageMark1(), Page(5, 3, 24).Build()},
                                   {kqtest::PageMark(), Page(16, 2, 1).Build()},
                                   {kqtest::PageMark1(), Page(6, 2, 4).Build()}})},
    };
    for (const auto& [name, bytes] : files) {
        Write(root / "information", name, bytes);
        Write(root / "read", name, bytes);
        Write(root / "survey", name, bytes);
    }
    // The selector must agree with the depth: the target tests its low bit, 0 for RLE8 and 1 for
    // RLE4.
    Write(root / "rle", "rle8", RleBlock(0, RlePage(8, 4, 3, rle8Stream)));
    Write(root / "rle", "rle4", RleBlock(1, RlePage(4, 6, 2, rle4Stream)));
    return 0;
}
