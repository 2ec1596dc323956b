// SPDX-License-Identifier: MIT
// Page containers: recognising them, walking them, and finding a page's file header.
#include "page_container.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bmp_format.h"
#include "fixture_stream.h"

namespace {

using kqtest::Bytes;
using kqtest::Container;
using kqtest::ContainerPage;
using kqtest::FixtureStream;

// A small valid page whose bfSize is its real length; `width` makes pages of different sizes.
Bytes SmallPage(int32_t width, uint16_t bitCount = 1) {
    kqtest::BmpFile file;
    file.info.width = width;
    file.info.height = 2;
    file.info.bitCount = bitCount;
    file.palette = {kqtest::kBlack, kqtest::kWhite};
    file.pixels = Bytes(2 * kqtest::SourceStride(static_cast<uint32_t>(width), bitCount), 0x5A);
    return file.Build();
}

struct Located {
    bool ok;
    WORD result;
    kq::PageLocation location;
    uint8_t header[kq::kFileHeaderSize];
    long position;
};

// Runs LocatePageHeader as a reader does: after reading the file's first 14 bytes.
Located Locate(FixtureStream& stream, uint16_t page) {
    stream.Reopen();
    Located out{};
    out.result = 0xBEEF;
    EXPECT_EQ(std::fread(out.header, 1, sizeof out.header, stream.get()), sizeof out.header);
    out.ok = kq::LocatePageHeader(stream.get(), out.header, page, &out.location, &out.result);
    out.position = stream.Position();
    return out;
}

TEST(LocatePageHeader, PlainFileSucceedsForEveryPageAndChangesNothing) {
    const Bytes file = SmallPage(20);
    FixtureStream stream(file);
    for (uint16_t page : {0, 1, 9}) {
        const Located found = Locate(stream, page);
        EXPECT_TRUE(found.ok);
        EXPECT_EQ(found.result, 0xBEEF);
        EXPECT_FALSE(found.location.isContainer);
        EXPECT_FALSE(found.location.isMark1);
        EXPECT_EQ(found.location.pageHeaderOffset, 0);
        EXPECT_EQ(found.position, 14);
        EXPECT_EQ(std::memcmp(found.header, file.data(), 14), 0);
    }
}

TEST(LocatePageHeader, OnlyTheTwoMarksMakeAContainer) {
    struct Case {
        Bytes mark;
        bool ok;
        bool mark1;
    };
    const Bytes page = SmallPage(8);
    Bytes mark2 = kqtest::PageMark1();
    mark2[10] = '2';
    Bytes markSpace = kqtest::PageMark();
    markSpace[10] = ' ';
    const Case cases[] = {
        {kqtest::PageMark(), true, false}, {kqtest::PageMark1(), true, true}, {mark2, false, false},
        {markSpace, false, false},         {Bytes(11, 'x'), false, false},
    };
    for (const Case& c : cases) {
        FixtureStream stream(Container(std::vector<ContainerPage>{{c.mark, page}}));
        const Located found = Locate(stream, 1);
        EXPECT_EQ(found.ok, c.ok);
        EXPECT_EQ(found.location.isMark1, c.mark1);
        if (c.ok) {
            EXPECT_EQ(found.location.pageHeaderOffset, 11);
            EXPECT_EQ(found.position, 25);
        } else {
            EXPECT_EQ(found.result, RC_BAD_FORMAT);
            EXPECT_EQ(found.position, 14);
        }
    }
}

TEST(PageWalk, ThreePagesAreCountedAndFoundWhateverTheirLaterMarks) {
    const Bytes p1 = SmallPage(8), p2 = SmallPage(40), p3 = SmallPage(100);
    const int64_t s1 = static_cast<int64_t>(p1.size()), s2 = static_cast<int64_t>(p2.size());
    const int64_t expected[] = {11, 22 + s1, 33 + s1 + s2};
    for (const Bytes& laterMark : {kqtest::PageMark(), kqtest::PageMark1(), Bytes(11, '?')}) {
        FixtureStream stream(Container(std::vector<ContainerPage>{
            {kqtest::PageMark(), p1}, {laterMark, p2}, {laterMark, p3}}));
        EXPECT_EQ(kq::CountPages(stream.get()), 3u);
        for (uint16_t page = 1; page <= 3; ++page) {
            int64_t offset = -1;
            ASSERT_TRUE(kq::SeekPage(stream.get(), page, &offset));
            EXPECT_EQ(offset, expected[page - 1]);
            const Located found = Locate(stream, page);
            ASSERT_TRUE(found.ok) << "page " << page;
            EXPECT_EQ(found.location.pageHeaderOffset, expected[page - 1]);
            EXPECT_EQ(found.position, expected[page - 1] + 14);
        }
    }
}

TEST(PageWalk, MarkOneFlagFollowsTheFirstMarkForEveryPage) {
    const Bytes page = SmallPage(8);
    for (bool firstIsMark1 : {true, false}) {
        const Bytes first = firstIsMark1 ? kqtest::PageMark1() : kqtest::PageMark();
        const Bytes later = firstIsMark1 ? kqtest::PageMark() : kqtest::PageMark1();
        FixtureStream stream(
            Container(std::vector<ContainerPage>{{first, page}, {later, page}, {later, page}}));
        for (uint16_t p = 1; p <= 3; ++p) {
            const Located found = Locate(stream, p);
            ASSERT_TRUE(found.ok);
            EXPECT_EQ(found.location.isMark1, firstIsMark1);
        }
    }
}

TEST(PageWalk, UnreachablePagesAreReadFailures) {
    const Bytes page = SmallPage(8);
    const Bytes threePages = Container(std::vector<Bytes>{page, page, page});
    Bytes trailerBm(25, 0);
    trailerBm[11] = 'B';
    trailerBm[12] = 'M';
    struct Case {
        Bytes file;
        uint16_t page;
        bool ok;
        WORD result;
    };
    const Case cases[] = {
        {threePages, 0, false, RC_READ_FAILED},
        {threePages, 4, false, RC_READ_FAILED},
        {threePages, 5, false, RC_READ_FAILED},
        {kqtest::Concat(threePages, trailerBm), 4, true, 0xBEEF},
        {kqtest::Concat(threePages, Bytes(25, 0)), 4, false, RC_BAD_FORMAT},
        {kqtest::Concat(threePages, Bytes(24, 0)), 4, false, RC_READ_FAILED},
    };
    for (const Case& c : cases) {
        FixtureStream stream(c.file);
        const Located found = Locate(stream, c.page);
        EXPECT_EQ(found.ok, c.ok) << "page " << c.page << ", " << c.file.size() << " bytes";
        EXPECT_EQ(found.result, c.result);
        EXPECT_TRUE(found.location.isContainer);
    }
}

TEST(PageWalk, DamagedSecondPageEndsTheCount) {
    const Bytes page = SmallPage(8);
    Bytes damaged = page;
    damaged[0] = 'X';
    FixtureStream stream(Container(std::vector<Bytes>{page, damaged, page}));
    EXPECT_EQ(kq::CountPages(stream.get()), 1u);
    EXPECT_EQ(Locate(stream, 2).result, RC_BAD_FORMAT);
    EXPECT_EQ(Locate(stream, 3).result, RC_READ_FAILED);
}

TEST(PageWalk, FileSizeFieldLeadsTheWalk) {
    const Bytes page = SmallPage(8);
    // The last page claims more bytes than remain: still counted, still found.
    Bytes longLast = page;
    kqtest::PutLe32(longLast, 2, 100000);
    FixtureStream tooLong(Container(std::vector<Bytes>{page, longLast}));
    EXPECT_EQ(kq::CountPages(tooLong.get()), 2u);
    EXPECT_TRUE(Locate(tooLong, 2).ok);

    // A page that claims to end early: the next mark is looked for inside its data, here at an
    // embedded mark + "BM" that starts 20 bytes into the page.
    Bytes shortFirst = SmallPage(200);
    kqtest::PutLe32(shortFirst, 2, 20);
    const Bytes embedded = kqtest::Concat(kqtest::PageMark(), page);
    std::copy(embedded.begin(), embedded.begin() + 25, shortFirst.begin() + 20);
    FixtureStream tooShort(Container(std::vector<Bytes>{shortFirst}));
    int64_t offset = 0;
    ASSERT_TRUE(kq::SeekPage(tooShort.get(), 2, &offset));
    EXPECT_EQ(offset, 11 + 20 + 11);
}

TEST(PageWalk, PositionsPastTheSigned32BitRangeEndTheWalk) {
    struct Case {
        uint32_t fileSize;
        uint32_t count;
    };
    const Case cases[] = {
        {0x7FFFFFFFu - 11u, 1},  // next mark at INT32_MAX: accepted, then a short read
        {0x80000000u - 11u, 0},  // one past INT32_MAX: refused, like the negative position
        {0xFFFFFFFFu, 0},        // would wrap back before the page's own mark
        {0xFFFFFFF8u, 0},        // would wrap into the page's own mark bytes
    };
    for (const Case& c : cases) {
        Bytes page = SmallPage(8);
        kqtest::PutLe32(page, 2, c.fileSize);
        FixtureStream stream(Container(std::vector<Bytes>{page, page}));
        EXPECT_EQ(kq::CountPages(stream.get()), c.count) << c.fileSize;
        EXPECT_EQ(Locate(stream, 2).result, RC_READ_FAILED) << c.fileSize;
    }
}

TEST(PageWalk, ZeroFileSizeStepsForwardThroughThePage) {
    // bfSize 0 sends the walk back to the page's own file header, which is then read as the
    // next mark; the 14 bytes after it are no "BM" header, so the count ends at 1.
    Bytes page = SmallPage(8);
    kqtest::PutLe32(page, 2, 0);
    FixtureStream stream(Container(std::vector<Bytes>{page}));
    EXPECT_EQ(kq::CountPages(stream.get()), 1u);
}

}  // namespace
