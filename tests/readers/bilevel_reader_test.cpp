// SPDX-License-Identifier: MIT
// The bilevel reader, through the reader object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "bmp_builder.h"
#include "fixture_stream.h"
#include "kq_bitmap_io.h"
#include "read_host.h"
#include "recording_progress.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;
using kqtest::RecordingProgress;
using Events = std::vector<std::string>;

struct BilevelRead {
    bool ok = false;
    WORD result = 0xBEEF;
    ImageDesc descriptor;
    Events events;
    Bytes rows;  // dwBitsSize bytes of the block, after a successful read
};

// Reads `page` of `file` into `descriptor`; the block is released afterwards unless `keep`.
BilevelRead Read(const Bytes& file, WORD page, ImageDesc descriptor = kqtest::MarkedDescriptor(),
                 bool keep = false) {
    kqtest::FixtureStream stream(file);
    RecordingProgress progress;
    kq::CKqBitmapIO reader(&progress);
    BilevelRead read;
    read.descriptor = descriptor;
    read.ok = reader.ReadBilevel(stream.get(), &read.result, &read.descriptor, page);
    read.events = progress.events;
    if (read.ok && read.descriptor.hBits != nullptr) {
        EXPECT_EQ(GlobalFlags(read.descriptor.hBits) & GMEM_LOCKCOUNT, 0u) << "left locked";
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(read.descriptor.hBits));
        read.rows.assign(bytes, bytes + read.descriptor.dwBitsSize);
        GlobalUnlock(read.descriptor.hBits);
        if (!keep) GlobalFree(read.descriptor.hBits);
    }
    return read;
}

// Source rows whose bytes differ from row to row and from byte to byte.
Bytes PatternRows(uint32_t width, uint32_t height) {
    const uint32_t stride = kqtest::SourceStride(width, 1);
    Bytes rows(static_cast<size_t>(stride) * height);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>((i / stride) * 7 + (i % stride) * 13 + 1);
    }
    return rows;
}

// Output row `row` when the stored rows are `rows`: the prefix of the matching stored row,
// XORed with `mask`. A plain file stores the bottom row first; a container the top row first.
Bytes ExpectedRow(const Bytes& rows, uint32_t width, uint32_t height, uint32_t row, bool topFirst,
                  uint8_t mask) {
    const uint32_t stride = kqtest::SourceStride(width, 1);
    const uint32_t rowBytes = ((width + 15) / 16) * 2;
    const uint32_t stored = topFirst ? row : height - 1 - row;
    Bytes out(rows.begin() + static_cast<std::ptrdiff_t>(stored) * stride,
              rows.begin() + static_cast<std::ptrdiff_t>(stored) * stride + rowBytes);
    for (uint8_t& byte : out) byte ^= mask;
    return out;
}

Bytes OutputRow(const BilevelRead& read, uint32_t row) {
    const size_t rowBytes = read.descriptor.wRowBytes;
    return Bytes(read.rows.begin() + static_cast<std::ptrdiff_t>(row * rowBytes),
                 read.rows.begin() + static_cast<std::ptrdiff_t>((row + 1) * rowBytes));
}

TEST(ReadBilevel, MaskMakesBlackTheSetBit) {
    struct Case {
        kqtest::Rgbquad entry0;
        kqtest::Rgbquad entry1;
        uint8_t out;  // what the source byte 0x0F becomes
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 0}, 0xF0},
        {{0, 0, 0, 0x80}, {255, 255, 255, 0}, 0xF0},  // the reserved byte does not count
        {{255, 255, 255, 0}, {0, 0, 0, 0}, 0x0F},
        {{0, 0, 255, 0}, {255, 255, 255, 0}, 0x0F},  // neither entry black
        {{0, 0, 1, 0}, {0, 0, 0, 0}, 0x0F},
    };
    for (const Case& c : cases) {
        const BmpFile file =
            kqtest::BilevelPage(8, 1, Bytes{0x0F, 0x0F, 0x0F, 0x0F}, {c.entry0, c.entry1});
        const BilevelRead read = Read(file.Build(), 1);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.rows, (Bytes{c.out, c.out}));
    }
}

TEST(ReadBilevel, PlainFileIsTurnedOverWithTheDescriptorAndProgressAsSet) {
    // Width 20, three stored rows (bottom row first): 4-byte source rows, 4-byte output rows.
    const Bytes stored = {0x11, 0x12, 0x13, 0x14,   // bottom row
                          0x21, 0x22, 0x23, 0x24,   // middle row
                          0x31, 0x32, 0x33, 0x34};  // top row
    const BmpFile file = kqtest::BilevelPage(20, 3, stored, {kqtest::kWhite, kqtest::kBlack});
    const BilevelRead read = Read(file.Build(), 4, kqtest::MarkedDescriptor(), true);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.result, 0xBEEF);
    EXPECT_EQ(read.rows,
              (Bytes{0x31, 0x32, 0x33, 0x34, 0x21, 0x22, 0x23, 0x24, 0x11, 0x12, 0x13, 0x14}));
    EXPECT_EQ(GlobalSize(read.descriptor.hBits), 13u);
    GlobalFree(read.descriptor.hBits);
    const ImageDesc& d = read.descriptor;
    EXPECT_EQ(d.dwBitsSize, 12u);
    EXPECT_EQ(d.wRowBytes, 4);
    EXPECT_EQ(d.wWidth, 20);
    EXPECT_EQ(d.wHeight, 3);
    EXPECT_EQ(d.wBitCount, 1);
    EXPECT_EQ(d.wForm, FORM_BILEVEL);
    EXPECT_EQ(d.wPage, 1);       // whatever page was asked for
    EXPECT_EQ(d.wPageCount, 1);  // a plain file
    EXPECT_EQ(d.wReserved, 0x5151);
    EXPECT_EQ(d.hDib, nullptr);
    EXPECT_EQ(d.wXRes, 72);
    EXPECT_EQ(read.events, (Events{"B3", "P", "S1", "S2", "S3", "P", "E"}));
}

TEST(ReadBilevel, ContainerPageIsCopiedInStoredOrder) {
    const Bytes stored = PatternRows(20, 3);
    const Bytes first = kqtest::BilevelPage(8, 1, Bytes(4, 0)).Build();
    BmpFile second = kqtest::BilevelPage(20, 3, stored);
    second.info.xPelsPerMeter = 3780;
    second.info.yPelsPerMeter = 11811;
    const BilevelRead read = Read(kqtest::Container(std::vector<Bytes>{first, second.Build()}), 2);
    ASSERT_TRUE(read.ok);
    for (uint32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(OutputRow(read, row), ExpectedRow(stored, 20, 3, row, true, 0xFF)) << row;
    }
    EXPECT_EQ(read.descriptor.wPage, 2);
    EXPECT_EQ(read.descriptor.wPageCount, 77);  // the host's value stays
    EXPECT_EQ(read.descriptor.wXRes, 96);
    EXPECT_EQ(read.descriptor.wYRes, 300);
}

TEST(ReadBilevel, ChunksOf5000BytesReadACutRowAgain) {
    // Width 1000: 128-byte source rows, 39 to a chunk; the 40th is cut and read again.
    const Bytes stored = PatternRows(1000, 100);
    const BilevelRead read = Read(kqtest::BilevelPage(1000, 100, stored).Build(), 1);
    ASSERT_TRUE(read.ok);
    Events expected{"B100", "P"};
    kqtest::AppendSteps(&expected, 1, 39);
    expected.push_back("P");
    kqtest::AppendSteps(&expected, 40, 78);
    expected.push_back("P");
    kqtest::AppendSteps(&expected, 79, 100);
    expected.insert(expected.end(), {"P", "E"});
    EXPECT_EQ(read.events, expected);
    for (uint32_t row = 0; row < 100; ++row) {
        ASSERT_EQ(OutputRow(read, row), ExpectedRow(stored, 1000, 100, row, false, 0xFF)) << row;
    }
}

TEST(ReadBilevel, RowLengthsFollowTheWidth) {
    struct Case {
        int32_t width;
        WORD rowBytes;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{16, 2}, Case{17, 4}, Case{32, 4}, Case{33, 6},
                         Case{65535, 8192}}) {
        const uint32_t width = static_cast<uint32_t>(c.width);
        const Bytes stored = PatternRows(width, 2);
        const BilevelRead read = Read(kqtest::BilevelPage(c.width, 2, stored).Build(), 1);
        ASSERT_TRUE(read.ok) << c.width;
        EXPECT_EQ(read.descriptor.wRowBytes, c.rowBytes) << c.width;
        EXPECT_EQ(read.descriptor.dwBitsSize, 2u * c.rowBytes);
        if (c.rowBytes == 0) continue;
        EXPECT_EQ(OutputRow(read, 0), ExpectedRow(stored, width, 2, 0, false, 0xFF));
        EXPECT_EQ(OutputRow(read, 1), ExpectedRow(stored, width, 2, 1, false, 0xFF));
    }
}

// Rows on either side of the 32-byte vector width, copied and inverted, turned over and in
// stored order: every row is its source row's prefix, and no row runs into the next.
TEST(ReadBilevel, RowsOfEveryLengthAreCopiedOrInvertedWhole) {
    struct Palette {
        kqtest::Rgbquad entry0;
        uint8_t mask;
    };
    for (const uint32_t width : {240u, 248u, 256u, 257u, 504u, 520u, 1000u, 2480u}) {
        for (const Palette palette :
             {Palette{kqtest::kWhite, 0x00}, Palette{kqtest::kBlack, 0xFF}}) {
            for (const bool container : {false, true}) {
                const uint32_t height = 37;
                const Bytes stored = PatternRows(width, height);
                const Bytes page =
                    kqtest::BilevelPage(width, height, stored, {palette.entry0, kqtest::kWhite})
                        .Build();
                const BilevelRead read = container
                                             ? Read(kqtest::Container(std::vector<Bytes>{page}), 1)
                                             : Read(page, 1);
                ASSERT_TRUE(read.ok) << width;
                for (uint32_t row = 0; row < height; ++row) {
                    ASSERT_EQ(OutputRow(read, row),
                              ExpectedRow(stored, width, height, row, container, palette.mask))
                        << width << " " << int{palette.mask} << " " << container << " " << row;
                }
            }
        }
    }
}

// Plain pages of several hundred kilobytes, which a read takes in many runs: rows with and
// without padding, short and long (longer than registers hold), copied and inverted. Every row
// comes out turned over whole, with a pump per chunk and the reports of a Step after every row.
TEST(ReadBilevel, LargePlainPagesAreTurnedOverWhole) {
    struct Case {
        uint32_t width;
        uint32_t height;
    };
    for (const Case c : {Case{8, 30001}, Case{24, 30000}, Case{1000, 6001}, Case{2480, 3508},
                         Case{4960, 1501}, Case{9000, 801}}) {
        for (const bool blackFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(c.width) + (blackFirst ? " inverted" : " copied"));
            const Bytes stored = PatternRows(c.width, c.height);
            const kqtest::Rgbquad entry0 = blackFirst ? kqtest::kBlack : kqtest::kWhite;
            const BilevelRead read = Read(
                kqtest::BilevelPage(c.width, c.height, stored, {entry0, kqtest::kWhite}).Build(),
                1);
            ASSERT_TRUE(read.ok);
            const uint8_t mask = blackFirst ? 0xFF : 0x00;
            for (uint32_t row = 0; row < c.height; ++row) {
                ASSERT_EQ(OutputRow(read, row),
                          ExpectedRow(stored, c.width, c.height, row, false, mask))
                    << row;
            }
            const uint32_t stride = kqtest::SourceStride(c.width, 1);
            const uint32_t perChunk = std::max<uint32_t>(5000, stride) / stride;
            EXPECT_EQ(std::count(read.events.begin(), read.events.end(), "P"),
                      (c.height + perChunk - 1) / perChunk + 1);
            std::vector<int64_t> everyRow(c.height);
            std::iota(everyRow.begin(), everyRow.end(), 1);
            EXPECT_EQ(kqtest::ReportsOfSteps(c.height, kqtest::StepCounts(read.events)),
                      kqtest::ReportsOfSteps(c.height, everyRow));
        }
    }
}

TEST(ReadBilevel, ZeroWidthRowsCountAsPlacedWithoutABlock) {
    const BilevelRead read = Read(kqtest::BilevelPage(0, 3, Bytes{0xAB}).Build(), 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.events, (Events{"B3", "P", "S1", "S2", "S3", "P", "E"}));
    EXPECT_EQ(read.descriptor.hBits, nullptr);
    EXPECT_EQ(read.descriptor.dwBitsSize, 0u);
}

TEST(ReadBilevel, RowsWiderThanAChunkAreReadOneWholeRowAtATime) {
    const uint32_t width = 50000;  // 6252-byte source rows
    const Bytes stored = PatternRows(width, 3);
    const BilevelRead read = Read(kqtest::BilevelPage(50000, 3, stored).Build(), 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.events, (Events{"B3", "P", "S1", "P", "S2", "P", "S3", "P", "E"}));
    for (uint32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(OutputRow(read, row), ExpectedRow(stored, width, 3, row, false, 0xFF));
    }
}

TEST(ReadBilevel, LargerInfoHeadersAreSkippedBeforeThePalette) {
    // The tail of a 108-byte header is 0xEE bytes: read as a palette they would make entry 0
    // non-black, and the rows would come out unmasked.
    BmpFile plain = kqtest::BilevelPage(8, 1, Bytes{0x0F, 0, 0, 0});
    plain.info.size = 108;
    const BilevelRead fromPlain = Read(plain.Build(), 1);
    ASSERT_TRUE(fromPlain.ok);
    EXPECT_EQ(fromPlain.rows, (Bytes{0xF0, 0xFF}));

    // Page 2 at header offset 140: page 1 is 118 bytes long (11 + 118 + 11 = 140).
    const Bytes first = kqtest::BilevelPage(8, 1, Bytes(56, 0)).Build();
    ASSERT_EQ(first.size(), 118u);
    const BilevelRead fromContainer =
        Read(kqtest::Container(std::vector<Bytes>{first, plain.Build()}), 2);
    ASSERT_TRUE(fromContainer.ok);
    EXPECT_EQ(fromContainer.rows, (Bytes{0xF0, 0xFF}));
}

TEST(ReadBilevel, OnlyOneBitPagesWithTwoOrNoPaletteCountsAreRead) {
    struct Case {
        uint16_t bitCount;
        uint32_t clrUsed;
        uint16_t planes;
        bool ok;
    };
    const Case cases[] = {{1, 0, 1, true},  {1, 2, 1, true},   {1, 1, 1, false}, {1, 3, 1, false},
                          {4, 0, 1, false}, {24, 0, 1, false}, {0, 0, 1, false}, {1, 0, 2, true}};
    for (const Case& c : cases) {
        BmpFile file = kqtest::BilevelPage(8, 1, Bytes(4, 0));
        file.info.bitCount = c.bitCount;
        file.info.clrUsed = c.clrUsed;
        file.info.planes = c.planes;
        file.info.xPelsPerMeter = 11811;
        const BilevelRead read = Read(file.Build(), 1);
        EXPECT_EQ(read.ok, c.ok) << c.bitCount << "/" << c.clrUsed;
        if (!c.ok) {
            EXPECT_EQ(read.result, RC_UNSUPPORTED);
            EXPECT_EQ(read.descriptor.wXRes, 0);  // refused before anything is written
        }
    }
}

TEST(ReadBilevel, ShortFilesEndTheReadWhereTheyEnd) {
    const Bytes stored = PatternRows(20, 10);  // 4-byte rows
    const Bytes whole = kqtest::BilevelPage(20, 10, stored).Build();
    const size_t pixels = 14 + 40 + 8;

    // Cut inside the palette: the resolution is already written, nothing else.
    BilevelRead cutPalette = Read(kqtest::Prefix(whole, 14 + 40 + 5), 1);
    EXPECT_FALSE(cutPalette.ok);
    EXPECT_EQ(cutPalette.result, RC_READ_FAILED);
    EXPECT_EQ(cutPalette.descriptor.wXRes, 72);
    EXPECT_EQ(cutPalette.descriptor.hBits, nullptr);
    EXPECT_EQ(cutPalette.descriptor.wForm, 0);

    // 7 of 10 rows, ending at a row boundary or 2 bytes into the 8th row: success, the 7 bottom
    // rows placed (output rows 9 down to 3), and Step only for them. The cut row's 2 bytes are
    // given back once and make a last, short chunk that ends the page.
    for (size_t extra : {0u, 2u}) {
        const BilevelRead read = Read(kqtest::Prefix(whole, pixels + 7 * 4 + extra), 1);
        ASSERT_TRUE(read.ok) << extra;
        Events expected{"B10", "P"};
        kqtest::AppendSteps(&expected, 1, 7);
        expected.insert(expected.end(), {"P", "E"});
        EXPECT_EQ(read.events, expected) << extra;
        for (uint32_t row = 3; row < 10; ++row) {
            EXPECT_EQ(OutputRow(read, row), ExpectedRow(stored, 20, 10, row, false, 0xFF));
        }
    }
}

TEST(ReadBilevel, EmptyPageSucceedsWithNoBlock) {
    const BilevelRead read = Read(kqtest::BilevelPage(20, 0, Bytes{}).Build(), 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.events, (Events{"B0", "P", "E"}));
    EXPECT_EQ(read.descriptor.hBits, nullptr);
    EXPECT_EQ(read.descriptor.dwBitsSize, 0u);
    EXPECT_EQ(read.descriptor.wForm, FORM_BILEVEL);
}

TEST(ReadBilevel, TallPagesPlaceEveryRowThatIsPresent) {
    // 32768 rows and more, and a top-down file whose height reads as 65533 in 16 bits: every
    // stored row is placed, from the last output row up, and none outside the block.
    struct Case {
        int32_t biHeight;
        uint32_t height;
        uint32_t storedRows;
    };
    for (const Case c :
         {Case{32768, 32768, 32768}, Case{40000, 40000, 40000}, Case{-3, 65533, 3}}) {
        const Bytes stored = PatternRows(16, c.storedRows);
        const BilevelRead read = Read(kqtest::BilevelPage(16, c.biHeight, stored).Build(), 1);
        ASSERT_TRUE(read.ok) << c.biHeight;
        EXPECT_EQ(read.descriptor.wHeight, c.height);
        // A pump per chunk plus the one before the final read, and the reports of a Step
        // after every row placed.
        EXPECT_EQ(std::count(read.events.begin(), read.events.end(), "P"),
                  (c.storedRows * 4 + 4999) / 5000 + 1);
        std::vector<int64_t> everyRow(c.storedRows);
        std::iota(everyRow.begin(), everyRow.end(), 1);
        EXPECT_EQ(kqtest::ReportsOfSteps(c.height, kqtest::StepCounts(read.events)),
                  kqtest::ReportsOfSteps(c.height, everyRow));
        EXPECT_EQ(OutputRow(read, c.height - 1),
                  ExpectedRow(stored, 16, c.storedRows, c.storedRows - 1, false, 0xFF));
        EXPECT_EQ(OutputRow(read, c.height - c.storedRows),
                  ExpectedRow(stored, 16, c.storedRows, 0, false, 0xFF));
    }
}

TEST(ReadBilevel, HostBlockIsReusedOnlyWhenStrictlyLarger) {
    const Bytes file = kqtest::BilevelPage(20, 3, PatternRows(20, 3)).Build();  // needs 12
    for (DWORD recorded : {12u, 13u, 64u}) {
        ImageDesc descriptor = kqtest::MarkedDescriptor();
        HGLOBAL hostBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
        descriptor.hBits = hostBlock;
        descriptor.dwBitsSize = recorded;
        const BilevelRead read = Read(file, 1, descriptor, true);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.descriptor.dwBitsSize, 12u);
        if (recorded > 12) {
            EXPECT_EQ(read.descriptor.hBits, hostBlock);
            EXPECT_EQ(GlobalSize(hostBlock), 64u);
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(hostBlock));
            EXPECT_EQ(bytes[12], 0);  // beyond the rows: the old contents
            GlobalUnlock(hostBlock);
        } else {
            EXPECT_EQ(GlobalSize(read.descriptor.hBits), 13u);
        }
        GlobalFree(read.descriptor.hBits);
    }
}

#if !defined(_WIN32)
TEST(ReadBilevel, BlockThatCannotBeLockedIsReportedAndReleased) {
    // 128-byte rows, 39 to a chunk: the block is locked once per chunk.
    const Bytes file = kqtest::BilevelPage(1000, 100, PatternRows(1000, 100)).Build();
    const size_t liveBefore = KqwLiveGlobalBlocks();
    KqwFailGlobalLockAfter(1);  // the second chunk's lock fails
    BilevelRead read = Read(file, 1);
    KqwFailGlobalLockAfter(-1);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.result, RC_NO_MEMORY);
    EXPECT_EQ(read.descriptor.hBits, nullptr);
    EXPECT_EQ(KqwLiveGlobalBlocks(), liveBefore);
    Events expected{"B100", "P"};
    kqtest::AppendSteps(&expected, 1, 39);
    expected.push_back("P");  // no End after a failure
    EXPECT_EQ(read.events, expected);

    KqwFailGlobalAllocAfter(0);
    read = Read(file, 1);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.result, RC_NO_MEMORY);
    EXPECT_EQ(read.descriptor.wXRes, 72);
    EXPECT_EQ(KqwLiveGlobalBlocks(), liveBefore);
}
#endif

TEST(ReadBilevel, PageLookupFailuresLeaveTheDescriptorAlone) {
    const Bytes page = kqtest::BilevelPage(8, 1, Bytes(4, 0)).Build();
    const Bytes container = kqtest::Container(std::vector<Bytes>{page, page});
    struct Case {
        Bytes file;
        WORD page;
        WORD result;
    };
    const Case cases[] = {{container, 0, RC_READ_FAILED},
                          {container, 3, RC_READ_FAILED},
                          {Bytes(300, 'x'), 1, RC_BAD_FORMAT},
                          {kqtest::Prefix(page, 30), 1, RC_READ_FAILED}};
    for (const Case& c : cases) {
        const BilevelRead read = Read(c.file, c.page);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.result, c.result);
        const ImageDesc fresh = kqtest::MarkedDescriptor();
        EXPECT_EQ(std::memcmp(&read.descriptor, &fresh, sizeof fresh), 0);
        EXPECT_TRUE(read.events.empty());
    }
}

}  // namespace
