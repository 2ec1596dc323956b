// The tool's parts that do not print: containers packed from plain files read back exactly as
// their sources; pictures written from a read read back as the same page.
#include <gtest/gtest.h>

#include "bmp_builder.h"
#include "container_packer.h"
#include "page_reading.h"
#include "picture_files.h"
#include "result_text.h"
#include "test_files.h"

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;

Bytes Pattern(size_t count, unsigned seed) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i * 13 + seed * 71 + 1);
    return out;
}

BmpFile Page(int32_t width, int32_t height, uint16_t bitCount, unsigned seed) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    file.info.xPelsPerMeter = 11811;
    if (bitCount == 1) file.palette = {kqtest::kBlack, kqtest::kWhite};
    if (bitCount == 4 || bitCount == 8) {
        for (uint32_t i = 0; i < (1u << bitCount); ++i) {
            file.palette.push_back({static_cast<uint8_t>(i), 9, static_cast<uint8_t>(seed), 0x33});
        }
    }
    file.pixels = Pattern(
        size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height, seed);
    return file;
}

BmpFile RlePage(uint16_t bitCount, int32_t width, int32_t height, const Bytes& stream) {
    BmpFile file = Page(width, height, bitCount, 5);
    file.info.compression = bitCount == 8 ? 1 : 2;
    file.info.sizeImage = static_cast<uint32_t>(stream.size());
    file.pixels = stream;
    return file;
}

std::vector<Bytes> Sources() {
    BmpFile whiteFirst = Page(37, 9, 1, 1);
    whiteFirst.palette = {kqtest::kWhite, kqtest::kBlack};
    BmpFile threeColours = Page(13, 7, 4, 2);
    threeColours.info.clrUsed = 3;
    threeColours.palette.resize(3);
    BmpFile longHeader = Page(19, 5, 8, 3);
    longHeader.info.size = 108;
    BmpFile colourTable = Page(11, 6, 24, 4);
    colourTable.info.clrUsed = 2;
    colourTable.palette.resize(2);
    return {
        Page(37, 9, 1, 1).Build(),
        whiteFirst.Build(),
        Page(13, 7, 4, 6).Build(),
        threeColours.Build(),
        Page(19, 5, 8, 7).Build(),
        longHeader.Build(),
        Page(5, 3, 24, 8).Build(),  // R = 16: a one-byte group at each row's end
        Page(11, 6, 24, 9).Build(),
        colourTable.Build(),
        RlePage(8, 4, 2, {4, 0x11, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 0, 1}).Build(),
        RlePage(4, 6, 2, {6, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x78, 0, 0, 0, 0, 1}).Build(),
    };
}

kqbmp::PageImage ReadBack(const std::string& path, WORD page) {
    kqbmp::PageImage image;
    WORD result = 0;
    EXPECT_TRUE(kqbmp::ReadPage(path, page, kqbmp::ReadMode::kAuto, nullptr, &image, &result))
        << path << " page " << page << ": " << kqbmp::CodeLabel(result);
    return image;
}

void ExpectSamePage(const kqbmp::PageImage& got, const kqbmp::PageImage& want) {
    EXPECT_EQ(got.form, want.form);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.bitCount, want.bitCount);
    EXPECT_EQ(got.xRes, want.xRes);
    EXPECT_EQ(got.pixels, want.pixels);
}

TEST(Pack, EveryPageReadsBackAsItsSource) {
    kqtest::TempFolder folder;
    const std::vector<Bytes> sources = Sources();
    for (const bool mark1 : {false, true}) {
        Bytes container;
        for (const Bytes& source : sources) {
            Bytes page;
            std::string why;
            ASSERT_TRUE(kqbmp::PackPage(source, mark1, &page, &why)) << why;
            container.insert(container.end(), page.begin(), page.end());
        }
        const std::string packed = kqtest::NarrowPath(folder.Write("packed.kq", container));
        for (size_t i = 0; i < sources.size(); ++i) {
            SCOPED_TRACE("mark1 " + std::to_string(mark1) + ", page " + std::to_string(i + 1));
            const std::string plain =
                kqtest::NarrowPath(folder.Write("source" + std::to_string(i) + ".bmp", sources[i]));
            ExpectSamePage(ReadBack(packed, static_cast<WORD>(i + 1)), ReadBack(plain, 1));
        }
    }
}

TEST(Pack, SourcesTheLayoutCannotCarryAreRefused) {
    BmpFile topDown = Page(4, 2, 8, 1);
    topDown.info.height = -2;
    BmpFile sixteen = Page(4, 2, 16, 1);
    BmpFile rleOneBit = Page(8, 1, 1, 1);
    rleOneBit.info.compression = 1;
    const Bytes cases[] = {topDown.Build(), sixteen.Build(), rleOneBit.Build(),
                           kqtest::Prefix(Page(4, 2, 24, 1).Build(), 60), Bytes{'B', 'M', 0}};
    for (const Bytes& source : cases) {
        Bytes page;
        std::string why;
        EXPECT_FALSE(kqbmp::PackPage(source, false, &page, &why));
        EXPECT_FALSE(why.empty());
    }
}

TEST(Pictures, WrittenPicturesReadBackAsTheSamePage) {
    kqtest::TempFolder folder;
    const std::vector<Bytes> sources = Sources();
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string plain =
            kqtest::NarrowPath(folder.Write("source" + std::to_string(i) + ".bmp", sources[i]));
        const kqbmp::PageImage image = ReadBack(plain, 1);
        const std::string picture = kqtest::NarrowPath(folder.Write(
            "picture" + std::to_string(i) + ".bmp", kqbmp::PictureFor(image, "x.bmp")));
        const kqbmp::PageImage again = ReadBack(picture, 1);
        EXPECT_EQ(again.pixels, image.pixels);
        EXPECT_EQ(again.width, image.width);
    }
}

TEST(Pictures, PbmRowsAreTheBilevelRowsCutToBytes) {
    kqbmp::PageImage image;
    image.form = FORM_BILEVEL;
    image.width = 12;
    image.height = 2;
    image.rowBytes = 2;
    image.pixels = {0xAB, 0xC0, 0x12, 0x30};
    const Bytes pbm = kqbmp::PictureFor(image, "page.pbm");
    const std::string header = "P4\n12 2\n";
    ASSERT_EQ(pbm.size(), header.size() + 4);
    EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + 8), header);
    EXPECT_EQ(Bytes(pbm.begin() + 8, pbm.end()), image.pixels);
}

TEST(ResultText, EveryCodeHasItsNameAndNumber) {
    EXPECT_EQ(kqbmp::ReadFailure("a.kq", 3, 2, RC_READ_FAILED),
              "page 3 not found in a.kq (RC_READ_FAILED 105)");
    for (const WORD code :
         {RC_NO_MEMORY, RC_OPEN_FAILED, RC_READ_FAILED, RC_BAD_FORMAT, RC_UNSUPPORTED}) {
        const std::string text = kqbmp::ReadFailure("a.kq", 1, 1, code);
        EXPECT_NE(text.find("(" + kqbmp::CodeLabel(code) + ")"), std::string::npos) << text;
        EXPECT_NE(kqbmp::CodeLabel(code).find(std::to_string(code)), std::string::npos);
    }
}

}  // namespace
