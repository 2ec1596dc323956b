// SPDX-License-Identifier: MIT
#include "bench_pages.h"

#include <cstring>
#include <fstream>

#include "bmp_builder.h"
#include "bmp_format.h"
#include "packing/container_packer.h"

namespace kqbench {
namespace {

// Ink of a text-like page at (x, y): lines of words made of letter strokes, margins blank.
// Returns 0 (paper) to 255 (full ink).
uint8_t Ink(int x, int y, int width, int height, int dpi) {
    // The margin of dpi pixels stays blank on all four sides. The function needs a dpi of at least
    // 6: from 1 to 5 the line height below is 0 and the remainder by it is undefined. At 300 dpi a
    // line is 50 pixels high, a letter cell 25 wide and a stroke 5 thick.
    const int margin = dpi;  // an inch
    if (x < margin || y < margin || x >= width - margin || y >= height - margin) return 0;
    const int lineHeight = dpi / 6;
    const int inLine = (y - margin) % lineHeight;
    const int xHeight = lineHeight / 2;
    // Stems may reach an eighth of a line below the horizontal bars: at 300 dpi ink can appear in
    // rows 0 to 30 of each 50, the rest being the gap between lines.
    if (inLine >= xHeight + lineHeight / 8) return 0;
    const int line = (y - margin) / lineHeight;
    const int letter = dpi / 12;
    const int column = (x - margin) / letter;
    // Words of 2 to 9 letters, spaces between them, shifted from line to line.
    const unsigned word = static_cast<unsigned>((column + line * 7) * 2654435761u) >> 29;
    // The remainder leaves a gap at least every 11 columns, and the hash, whose top three bits
    // give 0 to 7, adds irregular gaps wherever it yields 0. Both depend only on position, so each
    // run draws the same page.
    if ((column + line * 3) % 11 == 0 || word == 0) return 0;
    const int inLetter = (x - margin) % letter;
    const int stroke = letter / 5;
    const bool vertical =
        inLetter < stroke || (inLetter >= letter - 2 * stroke && inLetter < letter - stroke);
    const bool horizontal = inLine < stroke || (inLine >= xHeight - stroke && inLine < xHeight);
    if (!(vertical || horizontal)) return 0;
    // Ink varies from 180 to 243, so neighbouring 8-bit pixels in a stroke differ and break up the
    // RLE8 runs, while every stroke pixel still exceeds the 127 threshold of the 1-bit page.
    return static_cast<uint8_t>(180 + ((x * 7 + y * 3) & 63));
}

struct Geometry {
    int width;
    int height;
};

// Integer division drops the fraction: 300 dpi gives 2481 by 3507 pixels, 20 dpi gives 165 by 233.
Geometry A4(int dpi) {
    return {dpi * 827 / 100, dpi * 1169 / 100};
}

Bytes Rows(PageKind kind, Geometry g, int dpi) {
    const uint16_t bits = kind == PageKind::kBilevel    ? 1
                          : kind == PageKind::kRle4     ? 4
                          : kind == PageKind::kColour24 ? 24
                                                        : 8;
    const size_t stride = kqtest::SourceStride(static_cast<uint32_t>(g.width), bits);
    // The rows must start zeroed, because the 1-bit and 4-bit cases only OR bits in; padding at
    // the row ends stays 0 too.
    Bytes rows(stride * static_cast<size_t>(g.height), 0);
    for (int y = 0; y < g.height; ++y) {
        // BMP rows are stored bottom-up, so the top line, y = 0, goes into the last row of the
        // buffer.
        uint8_t* row = rows.data() + static_cast<size_t>(g.height - 1 - y) * stride;
        for (int x = 0; x < g.width; ++x) {
            const uint8_t ink = Ink(x, y, g.width, g.height, dpi);
            switch (bits) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set bit
                    // selects palette entry 1, which MakePage makes black.
                    if (ink > 127) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    break;
                case 4:
                    row[x / 2] |= static_cast<uint8_t>((15 - ink / 17) << (x % 2 ? 0 : 4));
                    break;
                case 8:
                    row[x] = static_cast<uint8_t>(255 - ink);
                    break;
                default:
                    // Bytes go in blue, green, red order, each derived differently so that strokes
                    // are coloured: ink 200 gives 55, 155, 63.
                    row[3 * x] = static_cast<uint8_t>(255 - ink);
                    row[3 * x + 1] = static_cast<uint8_t>(255 - ink / 2);
                    row[3 * x + 2] = static_cast<uint8_t>(255 - (ink & 0xF0));
            }
        }
    }
    return rows;
}

// Encoded runs for repeats, absolute runs of 3 or more otherwise; every row ends with an end
// of line and the page with an end of bitmap. 4-bit runs repeat one pixel value.
void AppendRun(Bytes* out, const uint8_t* pixels, int count, bool fourBit) {
    // Writes one absolute run: a zero, the pixel count, then the pixels. The count must be 3 to
    // 255, since 0, 1 and 2 after a zero are the format's escapes for end of line, end of bitmap
    // and delta. The data is padded to an even number of bytes.
    if (!fourBit) {
        out->insert(out->end(), {0, static_cast<uint8_t>(count)});
        out->insert(out->end(), pixels, pixels + count);
        if (count % 2) out->push_back(0);
        return;
    }
    out->insert(out->end(), {0, static_cast<uint8_t>(count)});
    // Two pixels share a byte, the first in the high half, so 5 pixels take 3 bytes with a zero
    // low half at the end. The padding below therefore depends on the byte count, not the pixel
    // count.
    const int bytes = (count + 1) / 2;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t high = pixels[2 * i];
        const uint8_t low = 2 * i + 1 < count ? pixels[2 * i + 1] : 0;
        out->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    if (bytes % 2) out->push_back(0);
}

Bytes EncodeRle(const std::vector<std::vector<uint8_t>>& lines, bool fourBit) {
    Bytes out;
    for (const std::vector<uint8_t>& line : lines) {
        const int width = static_cast<int>(line.size());
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 255 && line[x + run] == line[x]) ++run;
            // A tail of one or two pixels also goes out as encoded runs, even of length 1, because
            // an absolute run cannot be that short.
            if (run >= 3 || width - x < 3) {
                const uint8_t value =
                    fourBit ? static_cast<uint8_t>(line[x] << 4 | line[x]) : line[x];
                out.insert(out.end(), {static_cast<uint8_t>(run), value});
                x += run;
                continue;
            }
            int end = x;
            // Literal pixels are collected until three equal ones start, which are cheaper as an
            // encoded run. The limit of 254 keeps the count in one byte and is even, so a full
            // 8-bit run needs no padding.
            while (end < width && end - x < 254 &&
                   !(end + 2 < width && line[end] == line[end + 1] && line[end] == line[end + 2])) {
                ++end;
            }
            // Stretches a short literal to the minimum of 3, taking pixels from the repeat after
            // it. The line A B C C C stops at 2, becomes the absolute run A B C, and the remaining
            // C C follows as an encoded run of 2.
            if (end - x < 3) end = x + 3 <= width ? x + 3 : width;
            AppendRun(&out, line.data() + x, end - x, fourBit);
            x = end;
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

std::vector<std::vector<uint8_t>> Lines(Geometry g, int dpi, bool fourBit) {
    std::vector<std::vector<uint8_t>> lines(static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
        // Lines are in file order, bottom first, with one palette index per byte even for 4 bits;
        // EncodeRle does the nibble packing. In 4 bits paper is 15 and strokes are 1 to 5.
        std::vector<uint8_t>& line = lines[static_cast<size_t>(g.height - 1 - y)];
        line.resize(static_cast<size_t>(g.width));
        for (int x = 0; x < g.width; ++x) {
            const uint8_t ink = Ink(x, y, g.width, g.height, dpi);
            line[static_cast<size_t>(x)] =
                fourBit ? static_cast<uint8_t>(15 - ink / 17) : static_cast<uint8_t>(255 - ink);
        }
    }
    return lines;
}

void Save(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// These words end up in the row names that --only searches and in the file names of
// kq_bench_pages, so changing one changes both.
const char* KindName(PageKind kind) {
    switch (kind) {
        case PageKind::kBilevel:
            return "1-bit";
        case PageKind::kGrey8:
            return "8-bit grey";
        case PageKind::kRle8:
            return "8-bit RLE8";
        case PageKind::kRle4:
            return "4-bit RLE4";
        default:
            return "24-bit";
    }
}

Bytes MakePage(PageKind kind, int dpi) {
    const Geometry g = A4(dpi);
    kqtest::BmpFile file;
    file.info.width = g.width;
    file.info.height = g.height;
    // Converts dots per inch to pixels per metre, rounding down: 300 dpi gives 11811.
    file.info.xPelsPerMeter = file.info.yPelsPerMeter = dpi * 10000 / 254;
    switch (kind) {
        case PageKind::kBilevel:
            file.info.bitCount = 1;
            file.palette = {kqtest::kWhite, kqtest::kBlack};
            file.pixels = Rows(kind, g, dpi);
            break;
        case PageKind::kRle4:
            file.info.bitCount = 4;
            // Steps of 17 spread 16 greys evenly from 0 to 255, matching the division of ink by 17
            // in Lines.
            for (int i = 0; i < 16; ++i)
                file.palette.push_back({uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17), 0});
            file.info.compression = 2;
            file.pixels = EncodeRle(Lines(g, dpi, true), true);
            // A compressed size cannot be worked out from the width and height, so the header has
            // to carry it.
            file.info.sizeImage = static_cast<uint32_t>(file.pixels.size());
            break;
        case PageKind::kColour24:
            file.info.bitCount = 24;
            file.pixels = Rows(kind, g, dpi);
            break;
        default:
            file.info.bitCount = 8;
            for (int i = 0; i < 256; ++i)
                file.palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
            if (kind == PageKind::kRle8) {
                file.info.compression = 1;
                file.pixels = EncodeRle(Lines(g, dpi, false), false);
                file.info.sizeImage = static_cast<uint32_t>(file.pixels.size());
            } else {
                file.pixels = Rows(kind, g, dpi);
            }
    }
    return file.Build();
}

std::vector<PageFile> WritePageFiles(const std::string& folder, PageKind kind, int dpi) {
    const Bytes plain = MakePage(kind, dpi);
    const std::string stem = folder + "/" + std::to_string(dpi) + "-" + std::to_string(int(kind));
    // The sizes are decoded from the finished file, so the offsets and byte counts handed to the
    // benchmark describe the bytes actually written.
    const auto info = kq::BitmapInfoHeader::Decode(plain.data() + kq::kFileHeaderSize);
    const auto width = static_cast<uint32_t>(info.biWidth);
    const auto height = static_cast<uint64_t>(static_cast<uint32_t>(info.biHeight));
    // What a read delivers: bilevel rows padded to 16 bits, DIB rows to 32.
    const uint64_t area = info.biBitCount == 1 ? uint64_t{kq::BilevelRowBytes(width)} * height
                                               : kq::DibRowBytes(width, info.biBitCount) * height;
    const uint64_t offset = kq::BitmapFileHeader::Decode(plain.data()).bfOffBits;
    // Counts everything after the pixel offset as pixel data, which relies on the pixels being the
    // last part of the file.
    const uint64_t stored = plain.size() - offset;
    std::vector<PageFile> files;
    Save(stem + ".bmp", plain);
    files.push_back({stem + ".bmp", kind, dpi, "plain", 1, offset, stored, area});
    // At 20 dpi the stroke width rounds to 0, so this filler for pages 1 and 3 is a blank sheet.
    const Bytes small = MakePage(PageKind::kBilevel, 20);
    for (const bool mark1 : {false, true}) {
        Bytes container;
        uint64_t pageOffset = 0;
        for (int i = 0; i < 3; ++i) {
            Bytes page;
            std::string why;
            kqbmp::PackPage(i == 1 ? plain : small, mark1, &page, &why);
            // Must be taken before the page is appended, while the container's size is still the
            // position where page 2 begins.
            if (i == 1) pageOffset = container.size() + 11;
            container.insert(container.end(), page.begin(), page.end());
        }
        const std::string path = stem + (mark1 ? "-mark1.kq" : ".kq");
        Save(path, container);
        const uint64_t colourShift = kind == PageKind::kBilevel ? 0 : 14;
        // The limit run reads storedBytes from this offset directly, without the library, so it
        // must follow any change in how pages are packed.
        files.push_back({path, kind, dpi, mark1 ? "container-mark1" : "container", 2,
                         pageOffset + offset + colourShift, stored, area});
    }
    return files;
}

std::string WriteManyPageContainer(const std::string& folder, int count) {
    kqtest::BmpFile file;
    file.info.width = 64;
    file.info.height = 8;
    file.palette = {kqtest::kWhite, kqtest::kBlack};
    // 64 pixels at 1 bit are 8 bytes a row, and 8 rows make 64 bytes.
    file.pixels.assign(64, 0x5A);
    // All pages are identical, which lets the benchmark find each page's start by dividing the
    // file size by count.
    std::vector<Bytes> pages(static_cast<size_t>(count), file.Build());
    const std::string path = folder + "/many-pages.kq";
    Save(path, kqtest::Container(pages));
    return path;
}

}  // namespace kqbench
