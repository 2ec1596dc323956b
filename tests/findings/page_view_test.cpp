// SPDX-License-Identifier: MIT
// The findings' view of a handed-over DIB and the auto mode, through their C interface, on
// blocks laid out as the library hands them over.
#include <gtest/gtest.h>

#include <vector>

#include "bmp_format.h"
#include "kqbitmapio.h"
#include "kqfindings.h"

namespace {

// A packed DIB: the 40-byte header, `entries` table entries and `pixelBytes` of pixels.
std::vector<uint8_t> Block(int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed,
                           uint32_t compression, size_t entries, size_t pixelBytes) {
    kq::BitmapInfoHeader info;
    info.biWidth = width;
    info.biHeight = height;
    info.biBitCount = bits;
    info.biClrUsed = clrUsed;
    info.biCompression = compression;
    std::vector<uint8_t> block(kq::kInfoHeaderSize + entries * kq::kPaletteEntrySize + pixelBytes);
    info.Encode(block.data());
    return block;
}

struct ViewCase {
    const char* name;
    int32_t height;
    uint16_t readHeight;  // the descriptor's wHeight
    bool inContainer;
    size_t blockRows;  // rows of pixels the block holds
    int result;
    uint32_t rows;
    uint64_t firstRow;  // block row of the first of the page's rows
    int topRowFirst;
};

// 8-bit pages 3 pixels wide (rows of 4 bytes) with the default table of 256 entries. A
// top-down page of 5 stored rows reads as 65531 rows; its stored rows begin a plain file's
// block and end a container's.
const ViewCase kViews[] = {
    {"bottom-up, plain", 5, 5, false, 5, KQF_VIEW_OK, 5, 0, 0},
    {"bottom-up, container", 5, 5, true, 5, KQF_VIEW_OK, 5, 0, 0},
    {"top-down, plain", -5, 65531, false, 65531, KQF_VIEW_OK, 5, 0, 1},
    {"top-down, container", -5, 65531, true, 65531, KQF_VIEW_OK, 5, 65526, 0},
    {"top-down, container, cut", -5, 65531, true, 65530, KQF_VIEW_CUT_SHORT, 5, 65526, 0},
    {"bottom-up, cut", 5, 5, false, 4, KQF_VIEW_CUT_SHORT, 5, 0, 0},
};

TEST(PageView, TellsWhichRowsOfTheBlockAreThePage) {
    constexpr uint64_t kStride = 4;
    constexpr uint64_t kTableEnd = kq::kInfoHeaderSize + 256 * kq::kPaletteEntrySize;
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        const auto block = Block(3, c.height, 8, 0, kq::kBiRgb, 256, c.blockRows * kStride);
        KqfDibRows rows;
        ASSERT_EQ(KqfViewDib(block.data(), block.size(), c.readHeight, c.inContainer, &rows),
                  c.result);
        EXPECT_EQ(rows.rows, c.rows);
        EXPECT_EQ(rows.stride, kStride);
        EXPECT_EQ(rows.tableEntries, 256u);
        EXPECT_EQ(rows.firstRowAt, kTableEnd + c.firstRow * kStride);
        EXPECT_EQ(rows.topRowFirst, c.topRowFirst);
    }
}

TEST(PageView, TakesTheTableTheBlockHolds) {
    KqfDibRows rows;
    // A 24-bit page's block holds no table, whatever biClrUsed said in the file; a 4-bit
    // table of biClrUsed entries is kept to 16 bits.
    const auto colour = Block(2, 2, 24, 7, kq::kBiRgb, 0, 16);
    ASSERT_EQ(KqfViewDib(colour.data(), colour.size(), 2, 0, &rows), KQF_VIEW_OK);
    EXPECT_EQ(rows.tableEntries, 0u);
    EXPECT_EQ(rows.firstRowAt, kq::kInfoHeaderSize);
    const auto grey = Block(8, 1, 4, 0x10003, kq::kBiRgb, 3, 4);
    ASSERT_EQ(KqfViewDib(grey.data(), grey.size(), 1, 0, &rows), KQF_VIEW_OK);
    EXPECT_EQ(rows.tableEntries, 3u);
}

TEST(PageView, SaysWhyABlockHoldsNoPage) {
    KqfDibRows rows;
    const auto shortHeader = Block(2, 2, 8, 0, kq::kBiRgb, 0, 0);
    EXPECT_EQ(KqfViewDib(shortHeader.data(), 39, 2, 0, &rows), KQF_VIEW_SHORT_HEADER);
    const auto sixteen = Block(2, 2, 16, 0, kq::kBiRgb, 0, 8);
    EXPECT_EQ(KqfViewDib(sixteen.data(), sixteen.size(), 2, 0, &rows), KQF_VIEW_DEPTH);
    EXPECT_EQ(rows.bitCount, 16u);
    const auto negative = Block(-2, 2, 8, 0, kq::kBiRgb, 256, 8);
    EXPECT_EQ(KqfViewDib(negative.data(), negative.size(), 2, 0, &rows), KQF_VIEW_NEGATIVE_WIDTH);
    const auto runs = Block(2, 2, 8, 0, kq::kBiRle8, 256, 8);
    EXPECT_EQ(KqfViewDib(runs.data(), runs.size(), 2, 0, &rows), KQF_VIEW_RUN_LENGTH);
    // A compressed 24-bit page comes as stored: what it lacks of its rows reads as blank.
    const auto stored = Block(2, 2, 24, 0, kq::kBiRle8, 0, 5);
    ASSERT_EQ(KqfViewDib(stored.data(), stored.size(), 2, 0, &rows), KQF_VIEW_OK);
    EXPECT_EQ(rows.heldBytes, 5u);
}

TEST(PageView, AutoAsksForTheReaderThePagesDepthAsks) {
    struct {
        uint16_t page;
        int queried;
        uint16_t bitCount;
        uint16_t mode;
    } const kCases[] = {
        {1, 1, 1, MODE_BILEVEL}, {1, 1, 0, MODE_BILEVEL}, {1, 1, 4, MODE_DIB}, {1, 1, 24, MODE_DIB},
        {1, 1, 32, MODE_DIB},    {1, 0, 1, MODE_DIB},     {2, 1, 1, MODE_DIB},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(KqfAutoReadMode(c.page, c.queried, c.bitCount), c.mode)
            << "page " << c.page << ", " << c.bitCount << " bits";
    }
    EXPECT_EQ(KqfModeReadingDepth(1), MODE_BILEVEL);
    for (const uint16_t depth : {4, 8, 24}) EXPECT_EQ(KqfModeReadingDepth(depth), MODE_DIB);
    for (const uint16_t depth : {0, 2, 16, 32}) EXPECT_EQ(KqfModeReadingDepth(depth), -1);
}

}  // namespace
