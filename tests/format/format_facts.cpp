// SPDX-License-Identifier: MIT
// Prints the format core's facts as JSON, for the test that holds python/kqbitmapio/_format.py
// to them: the record sizes and offsets, the marks and orders, and the rules' values over a
// table of inputs that reaches their edges (wrapping resolutions, 16-bit table sizes).
#include <cstdio>
#include <initializer_list>
#include <string>

#include "bmp_format.h"
#include "container_format.h"

namespace {

// One JSON member, name and number. The name is not escaped, so it must hold no quotes or
// backslashes.
std::string Pair(const char* name, uint64_t value) {
    return std::string("\"") + name + "\": " + std::to_string(value);
}

// A JSON array of decimal numbers; std::to_string takes each byte as an integer, not as a
// character. A count of zero gives [].
std::string Bytes(const uint8_t* bytes, size_t count) {
    std::string out = "[";
    for (size_t i = 0; i < count; ++i) out += (i ? ", " : "") + std::to_string(bytes[i]);
    return out + "]";
}

// Every member printed here ends in a comma, so something must follow it in the object.
void PrintRecords() {
    using F = kq::FileHeaderLayout;
    using I = kq::InfoHeaderLayout;
    using Q = kq::RgbQuadLayout;
    // The strings Pair returns are temporaries that live until the whole printf call ends, so
    // their c_str pointers stay valid while it prints.
    std::printf("\"sizes\": {%s, %s, %s, %s, %s},\n", Pair("file", kq::kFileHeaderSize).c_str(),
                Pair("info", kq::kInfoHeaderSize).c_str(),
                Pair("headers", kq::kBmpHeadersSize).c_str(),
                Pair("entry", kq::kPaletteEntrySize).c_str(),
                Pair("bilevelPalette", kq::kBilevelPaletteSize).c_str());
    std::printf("\"fileHeader\": {%s, %s, %s, %s, %s},\n", Pair("bfType", F::kType).c_str(),
                Pair("bfSize", F::kSize).c_str(), Pair("bfReserved1", F::kReserved1).c_str(),
                Pair("bfReserved2", F::kReserved2).c_str(), Pair("bfOffBits", F::kOffBits).c_str());
    std::printf(
        "\"infoHeader\": {%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s},\n",
        Pair("biSize", I::kSize).c_str(), Pair("biWidth", I::kWidth).c_str(),
        Pair("biHeight", I::kHeight).c_str(), Pair("biPlanes", I::kPlanes).c_str(),
        Pair("biBitCount", I::kBitCount).c_str(), Pair("biCompression", I::kCompression).c_str(),
        Pair("biSizeImage", I::kSizeImage).c_str(),
        Pair("biXPelsPerMeter", I::kXPelsPerMeter).c_str(),
        Pair("biYPelsPerMeter", I::kYPelsPerMeter).c_str(), Pair("biClrUsed", I::kClrUsed).c_str(),
        Pair("biClrImportant", I::kClrImportant).c_str());
    std::printf("\"rgbQuad\": {%s, %s, %s, %s},\n", Pair("blue", Q::kBlue).c_str(),
                Pair("green", Q::kGreen).c_str(), Pair("red", Q::kRed).c_str(),
                Pair("reserved", Q::kReserved).c_str());
    // Every field a distinct value, so that a field at the wrong offset shows.
    kq::BitmapInfoHeader info;
    info.biSize = 40;
    // Negative values show that the sign survives encoding: in two's complement -2 is 0xFFFFFFFE.
    info.biWidth = -2;
    info.biHeight = -3;
    info.biPlanes = 4;
    info.biBitCount = 5;
    info.biCompression = 6;
    info.biSizeImage = 7;
    info.biXPelsPerMeter = -8;
    info.biYPelsPerMeter = 9;
    info.biClrUsed = 10;
    // Four different bytes in one field make the byte order visible: stored little-endian, this
    // reads 4, 3, 2, 1.
    info.biClrImportant = 0x01020304;
    uint8_t infoBytes[kq::kInfoHeaderSize];
    info.Encode(infoBytes);
    kq::BitmapFileHeader file;
    // Each field has bytes that differ from one another, so swapped bytes show as well as
    // misplaced fields. bfType is not assigned, so the output carries the value the record starts
    // with.
    file.bfSize = 0x0A0B0C0D;
    file.bfReserved1 = 0x1112;
    file.bfReserved2 = 0x2122;
    file.bfOffBits = 0x31323334;
    uint8_t fileBytes[kq::kFileHeaderSize];
    file.Encode(fileBytes);
    std::printf("\"encodedFileHeader\": %s,\n", Bytes(fileBytes, sizeof fileBytes).c_str());
    std::printf("\"encodedInfoHeader\": %s,\n", Bytes(infoBytes, sizeof infoBytes).c_str());
}

void PrintContainer() {
    // The braces widen the signature to the unsigned that %u expects, and would not compile if the
    // conversion could lose bits.
    std::printf("\"signature\": %u,\n", unsigned{kq::kBmSignature});
    std::printf("\"compression\": {%s, %s, %s, %s, %s},\n", Pair("rgb", kq::kBiRgb).c_str(),
                Pair("rle8", kq::kBiRle8).c_str(), Pair("rle4", kq::kBiRle4).c_str(),
                Pair("bitfields", kq::kBiBitfields).c_str(),
                Pair("alphaBitfields", kq::kBiAlphaBitfields).c_str());
    std::printf("\"marks\": [%s, %s],\n", Bytes(kq::kPageMark, kq::kPageMarkSize).c_str(),
                Bytes(kq::kPageMark1, kq::kPageMarkSize).c_str());
    std::printf("\"gap\": %zu,\n\"mostPages\": %zu,\n", kq::kContainerColourGap,
                kq::kMostContainerPages);
    // Each order is a row of three byte-sized entries, printed as an array of its own.
    std::printf("\"groupReadOrder\": [%s, %s],\n", Bytes(kq::kGroupReadOrder[0], 3).c_str(),
                Bytes(kq::kGroupReadOrder[1], 3).c_str());
    std::printf("\"groupStoreOrder\": [%s, %s],\n", Bytes(kq::kGroupStoreOrder[0], 3).c_str(),
                Bytes(kq::kGroupStoreOrder[1], 3).c_str());
}

void PrintRules() {
    // Each string collects the rows of one table, inputs first and results after them, so a reader
    // of the JSON can recompute every row without knowing the lists below. An empty string means
    // no row has been added yet, which keeps a comma from leading the list.
    std::string rows, bilevel, tables, dpi, ppm;
    // The widths lie around multiples of 8, 16 and 32 pixels, where a 1-bit row needs another
    // byte, 16-bit word or 32-bit word: 31 pixels fit in 4 bytes, 33 need a fifth.
    for (const uint32_t width : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 65535u}) {
        for (const uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
            rows += (rows.empty() ? "" : ", ") + std::string("[") + std::to_string(width) + ", " +
                    std::to_string(bits) + ", " + std::to_string(kq::DibRowBytes(width, bits)) +
                    "]";
        }
        // This rule takes no depth, so it adds one row per width, outside the depth loop.
        bilevel += (bilevel.empty() ? "" : ", ") + std::string("[") + std::to_string(width) + ", " +
                   std::to_string(kq::BilevelRowBytes(width)) + "]";
    }
    for (const uint32_t bits : {0u, 1u, 4u, 8u, 16u, 24u, 32u}) {
        // The counts around 65536 tell a 16-bit table size from a full one: cut to 16 bits, 65536
        // becomes 0 and 65537 becomes 1.
        for (const uint32_t used : {0u, 2u, 16u, 300u, 65535u, 65536u, 65537u, 0xFFFFFFFFu}) {
            tables += (tables.empty() ? "" : ", ") + std::string("[") + std::to_string(bits) +
                      ", " + std::to_string(used) + ", " +
                      std::to_string(kq::DefaultTableEntries(bits)) + ", " +
                      std::to_string(kq::FileTableEntries(bits, used)) + ", " +
                      std::to_string(kq::BlockTableEntries(bits, used)) + "]";
        }
    }
    // An inch is 0.0254 metres. 11811 per metre is 299.9994 per inch, so rounding and truncating
    // part ways there, and 2580000 is 65532, near the top of 16 bits. Times 254, 8454660 gives
    // 2147483640, which still fits a signed 32-bit integer, while 8454661 does not. The lowest
    // value is written as a subtraction because its digits alone do not fit an int.
    for (const int64_t value :
         {int64_t{-2147483647 - 1}, int64_t{-10000}, int64_t{-40}, int64_t{-1}, int64_t{0},
          int64_t{1}, int64_t{2834}, int64_t{3779}, int64_t{7873}, int64_t{11811}, int64_t{23622},
          int64_t{2580000}, int64_t{8454660}, int64_t{8454661}, int64_t{16909320},
          int64_t{2147483647}}) {
        const auto perMetre = static_cast<int32_t>(value);
        dpi += (dpi.empty() ? "" : ", ") + std::string("[") + std::to_string(perMetre) + ", " +
               std::to_string(kq::DotsPerInch(perMetre)) + "]";
    }
    for (const uint16_t value : {0, 1, 72, 96, 199, 200, 300, 600, 1200, 65535}) {
        ppm += (ppm.empty() ? "" : ", ") + std::string("[") + std::to_string(value) + ", " +
               std::to_string(kq::PixelsPerMetreReadAs(value)) + "]";
    }
    std::printf("\"dibRowBytes\": [%s],\n\"bilevelRowBytes\": [%s],\n", rows.c_str(),
                bilevel.c_str());
    std::printf("\"tableEntries\": [%s],\n", tables.c_str());
    // The last member has no comma after it, as JSON allows none before the closing brace.
    std::printf("\"dotsPerInch\": [%s],\n\"pixelsPerMetreReadAs\": [%s]\n", dpi.c_str(),
                ppm.c_str());
}

}  // namespace

int main() {
    std::printf("{\n");
    // The three parts form a single object, and PrintRules has to come last because only its
    // output ends without a comma.
    PrintRecords();
    PrintContainer();
    PrintRules();
    std::printf("}\n");
    return 0;
}
