// SPDX-License-Identifier: MIT
// What pack takes from its sources and what it refuses: a cost that follows the file (pages
// sharing strips, BMP headers that promise more than the file holds), damage that libtiff and
// libpng report, pages the library could never read, 32-bit BMPs, and resolutions that read
// back rounded.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "bmp_builder.h"
#include "cli/result_text.h"
#include "packing/container_packer.h"
#include "packing/source_packing.h"
#include "pages/page_reading.h"
#include "pixels/picture.h"
#include "test_files.h"
#include "tiff_builder.h"
#if KQBMP_PNG_AND_TIFF
#include "codecs/png_files.h"
#include "codecs/tiff_files.h"
#endif

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;

struct Packing {
    bool ok;
    std::string why;
    kqbmp::PackedSource packed;
};

Packing Pack(const Bytes& source, const kqbmp::PackChoices& choices = {}) {
    kqtest::TempFolder folder;
    const std::string path = kqtest::NarrowPath(folder.Write("source", source));
    Packing p;
    p.ok = kqbmp::PackSource(path, source, choices, &p.packed, &p.why);
    return p;
}

kqbmp::PackChoices RunLength() {
    kqbmp::PackChoices choices;
    choices.bmp.runLength = true;
    return choices;
}

// The page as the library reads it from a container of the packed pages.
kqbmp::PageImage ReadPacked(const kqbmp::PackedSource& packed, WORD page = 1) {
    kqtest::TempFolder folder;
    Bytes container;
    for (const Bytes& p : packed.pages) container.insert(container.end(), p.begin(), p.end());
    const std::string path = kqtest::NarrowPath(folder.Write("packed.kq", container));
    kqbmp::PageImage image;
    WORD result = 0;
    EXPECT_TRUE(kqbmp::ReadPage(path, page, kqbmp::ReadMode::kAuto, nullptr, &image, &result))
        << kqbmp::CodeLabel(result);
    return image;
}

// An 8-bit grey page; its pixel data `pixels`, or whole rows of 0x40 when none are given.
BmpFile Grey8(int32_t width, int32_t height, std::optional<Bytes> pixels = std::nullopt) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = 8;
    for (int i = 0; i < 256; ++i) {
        file.palette.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    }
    file.pixels = pixels ? *pixels : Bytes(size_t{kqtest::SourceStride(width, 8)} * height, 0x40);
    return file;
}

#if KQBMP_PNG_AND_TIFF
TEST(SourceCost, TiffPagesThatShareAStripAreBoundedTogether) {
    // 1,000 directories of 128 x 128 grey pixels all point at one 16 KiB strip: 130 KB that
    // would make 16 MB of pixels, and more in the container.
    const Bytes many = kqtest::SharedStripTiff(128, 128, 1000);
    ASSERT_LT(many.size(), 140000u);
    const Packing refused = Pack(many);
    EXPECT_FALSE(refused.ok);
    // As many pages as the file's bytes could hold are taken, then the next is refused.
    const std::string next = "page " + std::to_string(many.size() / (128 * 128) + 1) + ": ";
    EXPECT_EQ(refused.why.find(next + "its header claims more pixels than its data can hold "
                                      "once the pages before it have their share"),
              0u)
        << refused.why;
    // Pages that each have their own strip, or that together fit the file, are packed.
    const Packing fits = Pack(kqtest::SharedStripTiff(16, 8, 1));
    EXPECT_TRUE(fits.ok) << fits.why;
    const Bytes strip(12 * 4, 0x80), bilevel(2 * 3, 0x5A);
    const Packing own = Pack(kqtest::TiffFile({{12, 4, 8, 0}, {16, 3, 1, 1}}, {strip, bilevel}));
    ASSERT_TRUE(own.ok) << own.why;
    EXPECT_EQ(own.packed.pages.size(), 2u);
}

TEST(SourceCost, TiffSharesAreDecidedBeforeAnyPageIsDecoded) {
    // 1,000 directories share the Group 4 strip of one white 16384 x 16384 page: 130 KB whose
    // pages would be 32 MB each. Its first page alone is a fine page.
    const Bytes one = kqtest::SharedWhiteG4Tiff(16384, 1);
    const Bytes many = kqtest::SharedWhiteG4Tiff(16384, 1000);
    ASSERT_LT(many.size(), 140000u);
    for (const Bytes* file : {&one, &many}) {
        kqtest::TempFolder folder;
        const std::string path = kqtest::NarrowPath(folder.Write("source.tif", *file));
        std::vector<size_t> heard;
        size_t taken = 0;
        kqbmp::PackedSource packed;
        packed.expect = [&heard](size_t count, std::string*) {
            heard.push_back(count);
            return true;
        };
        packed.take = [&taken](Bytes&&, std::string*) {
            ++taken;
            return true;
        };
        std::string why;
        const bool ok = kqbmp::PackSource(path, *file, {}, &packed, &why);
        if (file == &one) {
            EXPECT_TRUE(ok) << why;
            EXPECT_EQ(heard, std::vector<size_t>{1});
            EXPECT_EQ(taken, 1u);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(taken, 0u);
        // The first page the file's bytes cannot cover is named, as the page loop named it.
        const uint64_t share = (uint64_t{16384} * 16384 / 8 + 65535) / 65536;
        EXPECT_EQ(why.find("page " + std::to_string(many.size() / share + 1) + ": "), 0u) << why;
    }
}

// A TIFF's pages decoded on several threads come out as on one: the same pages in order, the
// same refusal naming the same page.
TEST(TiffPages, SeveralThreadsGiveWhatOneGives) {
    std::vector<kqtest::TiffPage> pages;
    std::vector<Bytes> strips;
    for (uint32_t i = 0; i < 9; ++i) {
        const uint16_t bits = i % 3 == 0 ? 1 : 8;
        const uint32_t width = 8 + 8 * i, height = 3 + i;
        pages.push_back({width, height, bits, i});
        strips.push_back(
            Bytes(size_t{(width * bits + 7) / 8} * height, static_cast<uint8_t>(i * 37)));
    }
    const Bytes whole = kqtest::TiffFile(pages, strips);
    // The last directory links to one past the end of the file: a page lost, not the end.
    Bytes lostLinkBytes = whole;
    for (size_t i = lostLinkBytes.size() - 4; i < lostLinkBytes.size(); ++i)
        lostLinkBytes[i] = 0x7F;
    const Bytes& lostLink = lostLinkBytes;
    const Bytes shared = kqtest::SharedStripTiff(64, 64, 40);
    struct Outcome {
        bool ok;
        std::string why;
        std::vector<Bytes> pixels;
    };
    for (const Bytes* file : {&whole, &lostLink, &shared}) {
        std::vector<Outcome> outcomes;
        for (const size_t threads : {size_t{1}, size_t{4}}) {
            kqbmp::SourceChoices choices;
            choices.threads = threads;
            Outcome out;
            kqbmp::TiffPageSteps steps;
            steps.count = [](size_t, std::string*) { return true; };
            // What is made on the decoding thread arrives with its page.
            steps.make = [](kqbmp::Picture* page, Bytes* made, std::string*) {
                *made = page->pixels;
                return true;
            };
            steps.take = [&out](kqbmp::Picture&& page, Bytes&& made, std::string*) {
                EXPECT_EQ(made, page.pixels);
                out.pixels.push_back(page.pixels);
                return true;
            };
            out.ok = kqbmp::ReadTiffPages(*file, choices, steps, &out.why);
            outcomes.push_back(out);
        }
        EXPECT_EQ(outcomes[0].ok, file == &whole) << outcomes[0].why;
        EXPECT_EQ(outcomes[0].why, outcomes[1].why);
        EXPECT_EQ(outcomes[0].pixels, outcomes[1].pixels);
        EXPECT_EQ(outcomes[0].pixels.size(), file == &shared ? 0u : 9u);
    }
}

#endif

TEST(SourceCost, BmpHeadersThatPromiseMoreThanTheFileHoldsAreRefusedBeforeAnyRoom) {
    // Each asks the library for hundreds of megabytes from a file of a few hundred bytes.
    BmpFile plain = Grey8(60000, 60000, Bytes(64, 0));
    BmpFile runLength = Grey8(8198, 65026, Bytes{0, 1});  // end of bitmap: every pixel zero
    runLength.info.compression = 1;
    // A compressed 24-bit page is read as biSizeImage bytes taken as rows: 1.9 GB here.
    BmpFile compressed24;
    compressed24.info.width = 5;
    compressed24.info.height = 3;
    compressed24.info.bitCount = 24;
    compressed24.info.compression = 0x270000;
    compressed24.info.sizeImage = 0x706D6F63;
    compressed24.pixels = Bytes(6, 0x12);
    runLength.info.sizeImage = 2;
    for (const BmpFile* file : {&plain, &runLength, &compressed24}) {
        for (const bool normalize : {false, true}) {
            kqbmp::PackChoices choices = RunLength();
            choices.normalize = normalize;
            const Packing p = Pack(file->Build(), choices);
            EXPECT_FALSE(p.ok) << file->info.width;
            // Refused by the promise, or (carried over as it is) for the bytes it lacks.
            EXPECT_TRUE(p.why.find("claims more pixels") != std::string::npos ||
                        p.why.find("cannot code") != std::string::npos ||
                        (!normalize && p.why.find("cut short") != std::string::npos))
                << p.why;
        }
    }
    // Run-length data that codes its page in full, and a short white page, pack.
    BmpFile coded = Grey8(600, 2);
    coded.info.compression = 1;
    coded.pixels = {255, 7, 255, 7, 90, 7, 0, 0, 255, 7, 255, 7, 90, 7, 0, 1};
    coded.info.sizeImage = static_cast<uint32_t>(coded.pixels.size());
    const Packing p = Pack(coded.Build(), RunLength());
    EXPECT_TRUE(p.ok) << p.why;
}

TEST(SourceCost, PagesTheLibraryCouldNeverExpandAreRefused) {
    // A run-length page of 63521 x 64004 expands to 4 GB: the library reads RC_NO_MEMORY, so
    // pack must not write it, even as the source's bytes.
    BmpFile huge = Grey8(63521, 64004, Bytes{0, 1});
    huge.info.compression = 1;
    huge.info.sizeImage = 2;
    Bytes page;
    std::string why;
    EXPECT_FALSE(kqbmp::PackPage(huge.Build(), false, &page, &why));
    EXPECT_NE(why.find("could never be read"), std::string::npos) << why;
    BmpFile wideTable = Grey8(4, 2, Bytes{0, 1});
    wideTable.info.compression = 1;
    wideTable.info.clrUsed = 20000;
    wideTable.palette.resize(20000);
    EXPECT_FALSE(kqbmp::PackPage(wideTable.Build(), false, &page, &why));
    EXPECT_NE(why.find("16383"), std::string::npos) << why;
}

#if KQBMP_PNG_AND_TIFF
// A text-like bilevel page from our own TIFF writer (Group 4), 200 bytes of its data turned over.
Bytes DamagedG4() {
    kqbmp::Picture text;
    std::string why;
    kqbmp::ShapePicture(kqbmp::PictureKind::kBilevel, 300, 200, &text, &why);
    for (size_t y = 20; y < 180; ++y) {
        for (size_t x = 2; x < text.RowBytes() - 2; ++x) {
            text.Row(y)[x] = static_cast<uint8_t>((x * 7 + y / 9) % 5 == 0 ? 0xF0 : 0x00);
        }
    }
    Bytes tiff;
    EXPECT_TRUE(kqbmp::WriteTiff(text, &tiff, &why)) << why;
    for (size_t i = 0; i < 200; ++i) tiff[200 + i] ^= 0xFF;  // the strip follows the header
    return tiff;
}

TEST(SourceDamage, LibtiffReportsOnTheScanlinePathRefuseTheSource) {
#if defined(_WIN32)
    // WIC's own reports are not libtiff's; wine's encoder stores the page uncompressed, so the
    // bytes turned over here are pixels, not damage, and its decoder's reports go unchecked.
    GTEST_SKIP() << "libtiff's reports only; wine writes no Group 4 data to damage";
#endif
    std::vector<kqbmp::Picture> pages;
    std::string why;
    EXPECT_FALSE(kqbmp::ReadTiff(DamagedG4(), {}, &pages, &why));
    EXPECT_NE(why.find("libtiff: "), std::string::npos) << why;
}

// A PNG chunk with its length and CRC.
void PutChunk(Bytes* png, const char* type, const Bytes& data) {
    auto be32 = [png](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png->push_back(static_cast<uint8_t>(v >> s));
    };
    be32(static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : body) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    png->insert(png->end(), body.begin(), body.end());
    be32(crc ^ 0xFFFFFFFF);
}

TEST(SourceDamage, LibpngWarningsWhileDecodingPixelsRefuseTheSource) {
#if defined(_WIN32)
    // Wine's decoder drops the rows past the header's height without a failure; what Windows'
    // own does with them is not checked here.
    GTEST_SKIP() << "libpng's warnings only; wine's WIC decodes the extra rows without one";
#endif
    // Our own PNG of 40 x 30 grey, its header then saying 40 x 20: the image data holds ten
    // rows more than the header, which libpng drops with a warning.
    kqbmp::Picture grey;
    std::string why;
    kqbmp::ShapePicture(kqbmp::PictureKind::kIndexed, 40, 30, &grey, &why);
    grey.palette = kqbmp::GreyRamp(256);
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint8_t>(i * 7);
    Bytes png;
    ASSERT_TRUE(kqbmp::WritePng(grey, &png, &why)) << why;
    const Bytes ihdr(png.begin() + 16, png.begin() + 29);
    Bytes shorter = ihdr;
    shorter[7] = 20;  // height, low byte
    Bytes damaged(png.begin(), png.begin() + 8);
    PutChunk(&damaged, "IHDR", shorter);
    damaged.insert(damaged.end(), png.begin() + 33, png.end());
    kqbmp::Picture picture;
    EXPECT_TRUE(kqbmp::ReadPng(png, {}, &picture, &why)) << why;
    EXPECT_FALSE(kqbmp::ReadPng(damaged, {}, &picture, &why));
    EXPECT_NE(why.find("libpng: "), std::string::npos) << why;
}

#endif

// A 32-bit BMP of 3 x 2 pixels: BI_RGB, or BI_BITFIELDS with red and blue swapped.
Bytes Bmp32(uint32_t compression, const std::vector<uint32_t>& pixels) {
    BmpFile file;
    file.info.width = 3;
    file.info.height = 2;
    file.info.bitCount = 32;
    file.info.compression = compression;
    file.info.xPelsPerMeter = 7873;
    const auto append = [&file](uint32_t value) {
        for (int s = 0; s < 32; s += 8) file.pixels.push_back(static_cast<uint8_t>(value >> s));
    };
    if (compression == 3) {
        file.offBits = 14 + 40 + 12;  // the masks follow the header
        for (const uint32_t mask : {0x000000FFu, 0x0000FF00u, 0x00FF0000u}) append(mask);
    }
    for (const uint32_t p : pixels) append(p);
    return file.Build();
}

TEST(Bmp32Sources, OpaqueOnesPackAndAlphaNeedsFlatten) {
    kqbmp::PackChoices flatten;
    flatten.source.flatten = true;
    // Bottom row first: 0xAARRGGBB for BI_RGB.
    const std::vector<uint32_t> opaque = {0x00FF0000, 0x0000FF00, 0x000000FF,
                                          0x00102030, 0x00FFFFFF, 0x00000000};
    const std::vector<uint32_t> halfBlack = {0x80000000, 0xFF000000, 0xFF000000,
                                             0xFF000000, 0xFF000000, 0xFF000000};
    const Packing plain = Pack(Bmp32(0, opaque));
    ASSERT_TRUE(plain.ok) << plain.why;
    const kqbmp::PageImage page = ReadPacked(plain.packed);
    EXPECT_EQ(page.bitCount, 24);
    kqbmp::Picture back;
    std::string why;
    ASSERT_TRUE(kqbmp::PictureFromPage(page, &back, &why)) << why;
    EXPECT_EQ(back.xDpi, 200);  // 7873 per metre is 199.97 dpi
    const uint8_t topLeft[3] = {0x10, 0x20, 0x30}, bottomLeft[3] = {0xFF, 0, 0};
    EXPECT_TRUE(std::equal(topLeft, topLeft + 3, back.Row(0)));
    EXPECT_TRUE(std::equal(bottomLeft, bottomLeft + 3, back.Row(1)));
    // Masks that put red in the low byte read the same pixels from swapped bytes.
    std::vector<uint32_t> swapped;
    for (const uint32_t p : opaque) {
        swapped.push_back((p & 0xFF00) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16));
    }
    const Packing masked = Pack(Bmp32(3, swapped));
    ASSERT_TRUE(masked.ok) << masked.why;
    EXPECT_EQ(ReadPacked(masked.packed).pixels, page.pixels);
    // Alpha in use: refused without --flatten, laid over white with it.
    const Packing refused = Pack(Bmp32(0, halfBlack));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.why.find("--flatten"), std::string::npos) << refused.why;
    const Packing flattened = Pack(Bmp32(0, halfBlack), flatten);
    ASSERT_TRUE(flattened.ok) << flattened.why;
    ASSERT_TRUE(kqbmp::PictureFromPage(ReadPacked(flattened.packed), &back, &why)) << why;
    EXPECT_EQ(back.Row(1)[0], 127);
    EXPECT_EQ(back.Row(0)[0], 0);
}

TEST(Resolution, EverySourceReadsBackAtItsResolutionRounded) {
    // Pixels per metre as writers store them; the library truncates (ppm + 1) * 254 / 10000.
    for (const int32_t perMetre : {7873, 7874, 11811, 2835, 3780, 15748, 23622, 39, 20, 19}) {
        BmpFile bmp = Grey8(5, 3);
        bmp.info.xPelsPerMeter = perMetre;
        bmp.info.yPelsPerMeter = perMetre;
        const long want = std::lround(perMetre * 0.0254);
        for (const bool runLength : {false, true}) {
            kqbmp::PackChoices choices;
            choices.bmp.runLength = runLength;
            const Packing p = Pack(bmp.Build(), choices);
            ASSERT_TRUE(p.ok) << p.why;
            const kqbmp::PageImage page = ReadPacked(p.packed);
            EXPECT_EQ(page.xRes, want) << perMetre << (runLength ? " --rle" : "");
            EXPECT_EQ(page.yRes, want) << perMetre << (runLength ? " --rle" : "");
        }
    }
}

}  // namespace
