// SPDX-License-Identifier: MIT
// The header-reading sequence, the page-depth probe, and the resolution conversion.
#include "page_headers.h"

#include <gtest/gtest.h>

#include "bmp_format.h"
#include "fixture_stream.h"

namespace {

using kqtest::Bytes;
using kqtest::FixtureStream;

// The expected values agree with (value + 1) * 254 / 10000, cut toward zero: 11811 gives 3000248
// and so 300, while 11810 gives 2999994 and so 299.
TEST(DotsPerInch, ConvertsWithTheFormatsRounding) {
    struct Case {
        int32_t pixelsPerMetre;
        uint16_t dots;
    };
    const Case cases[] = {
        {2835, 72},      {3780, 96}, {11811, 300},  {11810, 299},
        {39, 1},         {0, 0},     {-100, 65534},  // -2 in 16 bits
        {0x7FFFFFFF, 0},                             // (value + 1) * 254 wraps to 0 in 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kq::DotsPerInch(c.pixelsPerMetre), c.dots) << c.pixelsPerMetre;
    }
}

// Sixteen pixel bytes are enough for four pixels at 32 bits, the deepest case used; shallower
// pages just carry spare bytes.
Bytes PageOfDepth(uint16_t bitCount) {
    kqtest::BmpFile file;
    file.info.width = 4;
    file.info.height = 1;
    file.info.bitCount = bitCount;
    file.pixels = Bytes(16, 0);
    return file.Build();
}

TEST(ProbePageDepth, LaterPagesChooseTheReaderByTheirOwnDepth) {
    const Bytes first = PageOfDepth(24);
    for (uint16_t bitCount : {0, 1, 2, 4, 8, 16, 24, 32}) {
        FixtureStream stream(
            kqtest::Container(std::vector<Bytes>{first, first, PageOfDepth(bitCount)}));
        // Both start at marker values: the mode must be overwritten, while the result must come
        // through a successful probe untouched.
        WORD mode = 7;
        WORD result = 0xBEEF;
        ASSERT_TRUE(kq::ProbePageDepth(stream.get(), 3, &mode, &result));
        // A depth of 0 counts as bilevel along with 1. The two pages in front are 24-bit, so a
        // probe that looked at the first page would fail for these two depths.
        EXPECT_EQ(mode, bitCount > 1 ? MODE_DIB : MODE_BILEVEL) << bitCount;
        EXPECT_EQ(result, 0xBEEF);
    }
}

TEST(ProbePageDepth, PlainFileIgnoresThePageAndFailureLeavesTheMode) {
    FixtureStream plain(PageOfDepth(8));
    WORD mode = MODE_BILEVEL;
    WORD result = 0;
    ASSERT_TRUE(kq::ProbePageDepth(plain.get(), 5, &mode, &result));
    EXPECT_EQ(mode, MODE_DIB);

    FixtureStream twoPages(kqtest::Container(std::vector<Bytes>{PageOfDepth(8), PageOfDepth(8)}));
    // Page 3 of two cannot be reached, and the marker shows that the failed probe leaves the
    // caller's mode alone.
    mode = 7;
    EXPECT_FALSE(kq::ProbePageDepth(twoPages.get(), 3, &mode, &result));
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(result, RC_READ_FAILED);
}

TEST(ReadPageHeaders, InfoHeaderIsReadAtThePagesOwnPosition) {
    kqtest::BmpFile big;
    // Size, width and depth all differ from those of page 1, so headers taken from the wrong page
    // would show.
    big.info.size = 108;
    big.info.width = 33;
    big.info.bitCount = 4;
    const Bytes page2 = big.Build();
    FixtureStream stream(kqtest::Container(std::vector<Bytes>{PageOfDepth(1), page2}));
    kq::PageHeaders headers;
    WORD result = 0;
    ASSERT_TRUE(kq::ReadPageHeaders(stream.get(), 2, &headers, &result));
    EXPECT_TRUE(headers.location.isContainer);
    EXPECT_EQ(headers.info.biSize, 108u);
    EXPECT_EQ(headers.info.biWidth, 33);
    EXPECT_EQ(headers.info.biBitCount, 4);
    // The stream stops 40 bytes into the info header, although that header gives its own size as
    // 108.
    EXPECT_EQ(stream.Position(), headers.InfoHeaderOffset() + 40);
}

}  // namespace
