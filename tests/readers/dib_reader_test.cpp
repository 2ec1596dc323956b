// SPDX-License-Identifier: MIT
// The colour and grey reader, through the reader object.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "bmp_builder.h"
#include "fixture_stream.h"
#include "kq_bitmap_io.h"
#include "read_host.h"
#include "recording_progress.h"
#include "resident_pages.h"
#include "rle_expansion.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

using kqtest::BmpFile;
using kqtest::Bytes;
using kqtest::RecordingProgress;
using Events = std::vector<std::string>;

ImageDesc FreshDescriptor() {
    ImageDesc descriptor = kqtest::MarkedDescriptor();
    descriptor.wRowBytes = 0x2222;
    descriptor.dwBitsSize = 0x3333;
    return descriptor;
}

struct DibRead {
    bool ok = false;
    WORD result = 0xBEEF;
    ImageDesc descriptor;
    Events events;                 // the calls on the progress object, Steps included
    std::vector<int32_t> reports;  // what a window target would receive
    Bytes block;                   // the whole hDib block after a successful read
};

Bytes BlockBytes(HGLOBAL block) {
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "left locked";
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    Bytes out(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

// Reads `page` of `file` twice, once recording the progress calls and once recording the
// reports, and checks that both reads agree; the block is released afterwards.
DibRead Read(const Bytes& file, WORD page, ImageDesc descriptor = FreshDescriptor()) {
    kqtest::FixtureStream stream(file);
#if !defined(_WIN32)
    // New blocks come filled with a marker, so that every byte the read should zero shows.
    KqwFillUninitialisedBlocksWith(0xCD);
#endif
    DibRead read;
    read.descriptor = descriptor;
    {
        RecordingProgress progress;
        kq::CKqBitmapIO reader(&progress);
        read.ok = reader.ReadDib(stream.get(), &read.result, &read.descriptor, page);
        read.events = progress.events;
    }
    if (read.ok) {
        read.block = BlockBytes(read.descriptor.hDib);
        GlobalFree(read.descriptor.hDib);
    }
    stream.Reopen();
    ImageDesc again = descriptor;
    again.hDib = nullptr;  // the first read has dealt with the host's block
    WORD result = 0xBEEF;
    kqtest::ReportingProgress reporting;
    kq::CKqBitmapIO reader(&reporting);
    EXPECT_EQ(reader.ReadDib(stream.get(), &result, &again, page), read.ok);
    EXPECT_EQ(result, read.result);
    read.reports = reporting.reports;
    if (read.ok) {
        EXPECT_EQ(BlockBytes(again.hDib), read.block);
        GlobalFree(again.hDib);
    }
#if !defined(_WIN32)
    KqwFillUninitialisedBlocksWith(-1);
#endif
    return read;
}

// Bytes that differ from position to position and are never 0, so misplaced bytes show.
Bytes Pattern(size_t count, uint8_t seed = 1) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(seed + i % 251);
    return out;
}

BmpFile ColourPage(int32_t width, int32_t height, uint16_t bitCount) {
    BmpFile file;
    file.info.width = width;
    file.info.height = height;
    file.info.bitCount = bitCount;
    if (bitCount != 24) {
        for (uint32_t i = 0; i < (1u << bitCount); ++i) {
            const uint8_t n = static_cast<uint8_t>(i);
            file.palette.push_back({n, static_cast<uint8_t>(~n), 0x40, 0x77});
        }
    }
    const uint32_t height16 = static_cast<uint32_t>(height) & 0xFFFFu;
    file.pixels =
        Pattern(size_t{kqtest::SourceStride(static_cast<uint32_t>(width), bitCount)} * height16);
    return file;
}

Bytes Slice(const Bytes& bytes, size_t offset, size_t length) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// The pixel area a container page gives: rows of `rowBytes` taken from `data` and placed from
// the last row up, 24-bit groups reordered by the file's first mark.
Bytes ExpectedContainerArea(const Bytes& data, size_t rowBytes, size_t height, bool mark1,
                            bool groups) {
    Bytes area(rowBytes * height, 0);
    for (size_t k = 0; k < height; ++k) {
        uint8_t* row = area.data() + (height - 1 - k) * rowBytes;
        std::memcpy(row, data.data() + k * rowBytes, rowBytes);
        for (size_t i = 0; groups && i + 3 <= rowBytes; i += 3) {
            const uint8_t b0 = row[i], b1 = row[i + 1], b2 = row[i + 2];
            const uint8_t order[3] = {mark1 ? b1 : b0, b2, mark1 ? b0 : b1};
            std::memcpy(row + i, order, 3);
        }
    }
    return area;
}

std::vector<int64_t> Range(int64_t first, int64_t last) {
    std::vector<int64_t> out(static_cast<size_t>(last - first + 1));
    std::iota(out.begin(), out.end(), first);
    return out;
}

Events NonStepEvents(const Events& events) {
    Events out;
    for (const std::string& e : events) {
        if (e[0] != 'S') out.push_back(e);
    }
    return out;
}

TEST(ReadDib, PlainFileIsCopiedAsStored) {
    const BmpFile file = ColourPage(5, 3, 24);  // R = 16, total = 88
    const Bytes built = file.Build();
    const DibRead read = Read(built, 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.result, 0xBEEF);
    ASSERT_EQ(read.block.size(), 89u);
    EXPECT_EQ(Slice(read.block, 0, 40), Slice(built, 14, 40));
    EXPECT_EQ(Slice(read.block, 40, 48), file.pixels);
    EXPECT_EQ(read.block[88], 0);
    EXPECT_EQ(NonStepEvents(read.events), (Events{"B88", "P", "E"}));
    EXPECT_EQ(read.reports, kqtest::ReportsOfSteps(88, Range(41, 88)));
    const ImageDesc& d = read.descriptor;
    EXPECT_EQ(d.wWidth, 5);
    EXPECT_EQ(d.wHeight, 3);
    EXPECT_EQ(d.wBitCount, 24);
    EXPECT_EQ(d.wForm, FORM_DIB);
    EXPECT_EQ(d.wPage, 1);
    EXPECT_EQ(d.wPageCount, 1);
    EXPECT_EQ(d.wXRes, 72);
    EXPECT_EQ(d.wYRes, 72);
    // Fields of the bilevel form stay as the host had them.
    EXPECT_EQ(d.hBits, nullptr);
    EXPECT_EQ(d.wRowBytes, 0x2222);
    EXPECT_EQ(d.dwBitsSize, 0x3333u);
    EXPECT_EQ(d.wReserved, 0x5151);
}

TEST(ReadDib, ContainerPageRowsAreReversedAndGroupsReordered) {
    const BmpFile page = ColourPage(5, 3, 24);
    for (const bool mark1 : {false, true}) {
        const Bytes container = kqtest::Container(std::vector<kqtest::ContainerPage>{
            {mark1 ? kqtest::PageMark1() : kqtest::PageMark(), page.Build()},
            {kqtest::PageMark(), page.Build()}});
        const DibRead read = Read(container, 1);
        ASSERT_TRUE(read.ok) << mark1;
        // Pixel data from 11 + 68 = 79: past the first 14 pixel bytes, into the next page.
        const Bytes data = Slice(container, 79, 48);
        EXPECT_EQ(Slice(read.block, 40, 48), ExpectedContainerArea(data, 16, 3, mark1, true));
        // The first 16 bytes read (pixel values 15 to 30) fill the last row.
        const Bytes lastRow =
            mark1 ? Bytes{16, 17, 15, 19, 20, 18, 22, 23, 21, 25, 26, 24, 28, 29, 27, 30}
                  : Bytes{15, 17, 16, 18, 20, 19, 21, 23, 22, 24, 26, 25, 27, 29, 28, 30};
        EXPECT_EQ(Slice(read.block, 40 + 32, 16), lastRow) << mark1;
        EXPECT_EQ(read.events, (Events{"B88", "P", "S56", "S72", "S88", "E"}));
        EXPECT_EQ(read.reports, kqtest::ReportsOfSteps(88, {56, 72, 88}));
        EXPECT_EQ(read.descriptor.wPage, 1);
        EXPECT_EQ(read.descriptor.wPageCount, 77);
    }
}

TEST(ReadDib, LaterPagesUseTheFirstMarksByteOrder) {
    const BmpFile first = ColourPage(2, 1, 8);
    const BmpFile second = ColourPage(5, 3, 24);
    const Bytes container = kqtest::Container(std::vector<kqtest::ContainerPage>{
        {kqtest::PageMark1(), first.Build()}, {kqtest::PageMark(), second.Build()}});
    const DibRead read = Read(container, 2);
    ASSERT_TRUE(read.ok);
    const size_t pageHeader = 11 + first.Build().size() + 11;
    const Bytes data = Slice(container, pageHeader + 68, 34);  // the file ends inside row 0
    Bytes padded = data;
    padded.resize(48, 0);
    Bytes expected = ExpectedContainerArea(padded, 16, 3, true, true);
    // Row 0 holds the last 2 bytes the file had, a cut group, and zeros.
    std::memcpy(expected.data(), data.data() + 32, 2);
    std::fill(expected.begin() + 2, expected.begin() + 16, 0);
    EXPECT_EQ(Slice(read.block, 40, 48), expected);
    EXPECT_EQ(read.descriptor.wPage, 2);
    EXPECT_EQ(read.events, (Events{"B88", "P", "S56", "S72", "S74", "E"}));
}

TEST(ReadDib, ChunksCutInsideRowsAndGroupsGiveTheSameRows) {
    // 337 pixels of 24 bits: R = 1012, 45 rows, total 45580; chunks end at pixel bytes 19960
    // and 39960, inside rows 19 and 39 and inside a group.
    const BmpFile page = ColourPage(337, 45, 24);
    DibRead read;
    for (const bool mark1 : {false, true}) {
        const Bytes mark = mark1 ? kqtest::PageMark1() : kqtest::PageMark();
        const Bytes container = kqtest::Container(
            std::vector<kqtest::ContainerPage>{{mark, page.Build()}, {mark, page.Build()}});
        read = Read(container, 1);
        ASSERT_TRUE(read.ok);
        const Bytes data = Slice(container, 79, 1012 * 45);
        EXPECT_EQ(Slice(read.block, 40, 1012 * 45),
                  ExpectedContainerArea(data, 1012, 45, mark1, true))
            << mark1;
    }
    std::vector<int64_t> steps;
    Events expected{"B45580", "P"};
    for (int64_t row = 1; row <= 45; ++row) {
        const int64_t filled = 40 + row * 1012;
        for (const int64_t chunkEnd : {int64_t{20040}, int64_t{40040}}) {
            if (filled - 1012 < chunkEnd && chunkEnd < filled) {
                steps.push_back(chunkEnd);
                expected.insert(expected.end(), {"S" + std::to_string(chunkEnd), "P"});
            }
        }
        steps.push_back(filled);
        expected.push_back("S" + std::to_string(filled));
    }
    expected.push_back("E");
    EXPECT_EQ(steps.size(), 47u);
    EXPECT_EQ(read.events, expected);
    EXPECT_EQ(read.reports, kqtest::ReportsOfSteps(45580, steps));
}

TEST(ReadDib, PlainFileProgressOverManyChunks) {
    const BmpFile file = ColourPage(3000, 30, 8);  // 90000 pixel bytes: five chunks
    const DibRead read = Read(file.Build(), 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(Slice(read.block, 1064, 90000), file.pixels);
    EXPECT_EQ(NonStepEvents(read.events), (Events{"B91064", "P", "P", "P", "P", "P", "E"}));
    EXPECT_EQ(read.reports, kqtest::ReportsOfSteps(91064, Range(1065, 91064)));
}

TEST(ReadDib, ColourTablesAndPositionsFollowTheHeader) {
    struct Case {
        const char* label;
        uint16_t bitCount;
        uint32_t clrUsed;
        uint32_t clrImportant;
        uint32_t infoSize;
        size_t blockTable;      // bytes of colour table in the block
        uint32_t blockClrUsed;  // as the block's header shows them
        uint32_t blockClrImportant;
    };
    const Case cases[] = {
        {"8-bit, default table", 8, 0, 0, 40, 1024, 0, 0},
        {"4-bit, 3 entries", 4, 3, 3, 40, 12, 3, 3},
        {"24-bit with a table", 24, 2, 2, 40, 0, 0, 0},
        {"24-bit, clrImportant alone", 24, 0, 5, 40, 0, 0, 5},
        {"8-bit, 108-byte header", 8, 0, 0, 108, 1024, 0, 0},
    };
    for (const Case& c : cases) {
        BmpFile file = ColourPage(7, 2, c.bitCount);
        file.info.clrUsed = c.clrUsed;
        file.info.clrImportant = c.clrImportant;
        file.info.size = c.infoSize;
        if (c.clrUsed != 0) file.palette.resize(c.clrUsed);
        const Bytes built = file.Build();
        const size_t tablePosition = 14 + c.infoSize;
        const size_t pixelPosition = tablePosition + file.palette.size() * 4;
        const size_t area = file.pixels.size();
        const DibRead read = Read(built, 1);
        ASSERT_TRUE(read.ok) << c.label;
        ASSERT_EQ(read.block.size(), 40 + c.blockTable + area + 1) << c.label;
        Bytes header = Slice(built, 14, 40);
        kqtest::PutLe32(header, 0, 40);
        kqtest::PutLe32(header, 32, c.blockClrUsed);
        kqtest::PutLe32(header, 36, c.blockClrImportant);
        EXPECT_EQ(Slice(read.block, 0, 40), header) << c.label;
        EXPECT_EQ(Slice(read.block, 40, c.blockTable), Slice(built, tablePosition, c.blockTable))
            << c.label;
        EXPECT_EQ(Slice(read.block, 40 + c.blockTable, area), Slice(built, pixelPosition, area))
            << c.label;
        EXPECT_EQ(read.descriptor.wBitCount, c.bitCount) << c.label;
    }
}

// Pages the reader refuses at the depth check leave the descriptor as it was.
TEST(ReadDib, RefusedPagesLeaveTheDescriptorUntouched) {
    struct Case {
        const char* label;
        uint16_t bitCount;
        int32_t width;
        int32_t height;
        uint32_t clrUsed;
    };
    const Case cases[] = {
        {"1 bit", 1, 8, 2, 0},
        {"2 bits", 2, 8, 2, 0},
        {"16 bits", 16, 8, 2, 0},
        {"32 bits", 32, 8, 2, 0},
        {"row of 65536 bytes", 24, 21845, 1, 0},
        {"3000000 x 2000000", 24, 3000000, 2000000, 0},
        {"width above 65535", 4, 65536, 1, 0},
        {"negative width", 8, -4, 1, 0},
        {"height above 65535", 8, 4, 65536, 0},
        {"height below -65535", 8, 4, -65536, 0},
        {"colour table beyond 16 bits", 8, 4, 1, 65536},
    };
    HGLOBAL hostDib = GlobalAlloc(GMEM_MOVEABLE, 16);
    for (const Case& c : cases) {
        BmpFile file;
        file.info.bitCount = c.bitCount;
        file.info.width = c.width;
        file.info.height = c.height;
        file.info.clrUsed = c.clrUsed;
        file.pixels = Pattern(64);
        ImageDesc descriptor = FreshDescriptor();
        descriptor.hDib = hostDib;
        const DibRead read = Read(file.Build(), 1, descriptor);
        EXPECT_FALSE(read.ok) << c.label;
        EXPECT_EQ(read.result, RC_BAD_FORMAT) << c.label;
        EXPECT_EQ(std::memcmp(&read.descriptor, &descriptor, sizeof descriptor), 0) << c.label;
        EXPECT_TRUE(read.events.empty()) << c.label;
    }
    EXPECT_EQ(GlobalFlags(hostDib), 0u);
    GlobalFree(hostDib);
}

TEST(ReadDib, TheWidestRowsThatFitAreRead) {
    for (const BmpFile& file : {ColourPage(21844, 2, 24), ColourPage(65532, 2, 8)}) {
        const DibRead read = Read(file.Build(), 1);
        ASSERT_TRUE(read.ok) << file.info.width;
        const size_t area = 2 * 65532;
        EXPECT_EQ(read.block.size(), 40 + (file.info.bitCount == 8 ? 1024 : 0) + area + 1);
        EXPECT_EQ(Slice(read.block, read.block.size() - 1 - area, area), file.pixels);
        EXPECT_EQ(read.descriptor.wWidth, file.info.width);
    }
}

TEST(ReadDib, ShortFiles) {
    const BmpFile file = ColourPage(5, 3, 24);
    const Bytes built = file.Build();
    // Nothing at the pixel data: Begin has reported 0, End nothing.
    const DibRead empty = Read(kqtest::Prefix(built, 54), 1);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.result, RC_READ_FAILED);
    EXPECT_EQ(empty.events, (Events{"B88"}));
    EXPECT_EQ(empty.reports, (std::vector<int32_t>{0}));
    EXPECT_EQ(empty.descriptor.hDib, nullptr);
    // Seven bytes of pixel data: in place, the rest zero, and the read completes.
    const DibRead seven = Read(kqtest::Prefix(built, 61), 1);
    ASSERT_TRUE(seven.ok);
    Bytes area = kqtest::Prefix(file.pixels, 7);
    area.resize(48, 0);
    EXPECT_EQ(Slice(seven.block, 40, 48), area);
    EXPECT_EQ(seven.reports.back(), 100);
    EXPECT_EQ(NonStepEvents(seven.events), (Events{"B88", "P", "E"}));
    // A colour table cut short.
    const DibRead table = Read(kqtest::Prefix(ColourPage(4, 1, 8).Build(), 54 + 1000), 1);
    EXPECT_FALSE(table.ok);
    EXPECT_EQ(table.result, RC_READ_FAILED);
    EXPECT_TRUE(table.events.empty());
}

TEST(ReadDib, PageNumbersOfPlainFilesAndContainers) {
    const Bytes plain = ColourPage(4, 2, 8).Build();
    for (const WORD page : {WORD{0}, WORD{1}, WORD{5}}) {
        const DibRead read = Read(plain, page);
        ASSERT_TRUE(read.ok) << page;
        EXPECT_EQ(read.descriptor.wPage, 1);
        EXPECT_EQ(read.descriptor.wPageCount, 1);
    }
    // Page 2's pixel data is taken 14 bytes on, from the third page.
    const Bytes container = kqtest::Container(std::vector<Bytes>{plain, plain, plain});
    const DibRead second = Read(container, 2);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.descriptor.wPage, 2);
    EXPECT_EQ(second.descriptor.wPageCount, 77);
    for (const WORD page : {WORD{0}, WORD{4}}) {
        const DibRead missing = Read(container, page);
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.result, RC_READ_FAILED);
        EXPECT_EQ(missing.descriptor.wXRes, 0);
    }
}

TEST(ReadDib, ContainerHeightsOfEveryRange) {
    // Height 0: a block of header and zero byte. 32768 and 40000 (and biHeight -2, read as
    // 65534): every row is placed.
    for (const int32_t height : {0, 32768, 40000, -2}) {
        const BmpFile page = ColourPage(1, height, 4);  // R = 4
        const Bytes container = kqtest::Container(std::vector<Bytes>{page.Build(), page.Build()});
        const DibRead read = Read(container, 1);
        ASSERT_TRUE(read.ok) << height;
        const size_t rows = static_cast<uint32_t>(height) & 0xFFFFu;
        ASSERT_EQ(read.block.size(), 40 + 64 + rows * 4 + 1) << height;
        if (rows == 0) continue;
        const size_t available = std::min(rows * 4, container.size() - (11 + 14 + 40 + 64 + 14));
        Bytes data = Slice(container, 11 + 14 + 40 + 64 + 14, available);
        data.resize(rows * 4, 0);
        const Bytes expected = ExpectedContainerArea(data, 4, rows, false, false);
        // A file that ends early leaves the top rows zero; the bottom rows come last.
        EXPECT_EQ(Slice(read.block, 104, rows * 4), expected) << height;
        EXPECT_NE(read.block[104 + rows * 4 - 4], 0) << height << ": the last row is placed";
    }
}

TEST(ReadDib, PlainFileWithANegativeHeightIsCopiedInStoredOrder) {
    BmpFile file = ColourPage(4, 2, 8);
    file.info.height = -2;  // 65534 rows of 4 bytes
    const DibRead read = Read(file.Build(), 1);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.block.size(), 40 + 1024 + 65534u * 4 + 1);
    EXPECT_EQ(Slice(read.block, 1064, 8), file.pixels);
    EXPECT_EQ(read.block[1064 + 8], 0);
    EXPECT_EQ(read.descriptor.wHeight, 65534);
}

// A run-length page: header with compression, the encoded bytes as pixels.
BmpFile RlePage(uint16_t bitCount, uint32_t compression, int32_t width, int32_t height,
                const Bytes& stream) {
    BmpFile file = ColourPage(width, height, bitCount);
    file.info.compression = compression;
    file.info.sizeImage = static_cast<uint32_t>(stream.size());
    file.pixels = stream;
    return file;
}

TEST(ReadDib, RunLengthPagesAreExpanded) {
    struct Case {
        const char* label;
        BmpFile file;
        Bytes area;
    };
    const Case cases[] = {
        {"RLE8",
         RlePage(8, 1, 4, 2, {4, 0x11, 0, 0, 2, 0x22, 0, 2, 5, 6, 0, 1}),
         {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 5, 6}},
        {"RLE8 rules for compression 2",
         RlePage(8, 2, 4, 1, {4, 0x33, 0, 1}),
         {0x33, 0x33, 0x33, 0x33}},
        {"RLE4",
         RlePage(4, 2, 6, 2, {6, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x78, 0, 0, 0, 0, 1}),
         {0x12, 0x12, 0x12, 0x00, 0x34, 0x56, 0x78, 0x00}},
    };
    for (const Case& c : cases) {
        for (const bool inContainer : {false, true}) {
            const Bytes built = c.file.Build();
            const Bytes file =
                inContainer ? kqtest::Container(std::vector<Bytes>{built, built}) : built;
            // A container's colour table and encoded data start 14 bytes further on.
            Bytes shifted = file;
            if (inContainer) {
                const size_t at = 11 + 14 + 40;
                shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(at), 14, 0xEE);
            }
            HGLOBAL hostDib = GlobalAlloc(GMEM_MOVEABLE, 8);
            ImageDesc descriptor = FreshDescriptor();
            descriptor.hDib = hostDib;
            const DibRead read = Read(shifted, 1, descriptor);
            ASSERT_TRUE(read.ok) << c.label << inContainer;
            const size_t table = c.file.palette.size() * 4;
            ASSERT_EQ(read.block.size(), 40 + table + c.area.size()) << c.label;
            EXPECT_EQ(read.block[16], 0) << c.label << ": still compressed";
            EXPECT_EQ(Slice(read.block, 40 + table, c.area.size()), c.area) << c.label;
            EXPECT_EQ(read.descriptor.wForm, FORM_DIB);
            EXPECT_EQ(read.descriptor.wWidth, c.file.info.width);
            EXPECT_EQ(read.descriptor.wBitCount, c.file.info.bitCount);
            EXPECT_NE(GlobalFlags(hostDib), 0u) << "the old block is released";
        }
    }
}

#if !defined(_WIN32)
// The expansion of a page as a reader of its whole promise would have it: the file's encoded
// bytes and then zeros up to biSizeImage, in one block. New blocks hold `unwritten` wherever
// decoding does not reach.
Bytes ExpandWholePromise(const BmpFile& file, const Bytes& delivered, int unwritten) {
    Bytes input = kqtest::InfoHeaderBytes(file.info);
    for (const kqtest::Rgbquad& entry : file.palette)
        input.insert(input.end(), entry.begin(), entry.end());
    input.insert(input.end(), delivered.begin(), delivered.end());
    input.resize(input.size() + (file.info.sizeImage - delivered.size()) + 1, 0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, input.size());
    std::memcpy(GlobalLock(block), input.data(), input.size());
    GlobalUnlock(block);
    KqwFillUninitialisedBlocksWith(unwritten);
    HGLOBAL expanded = file.info.bitCount == 4 ? kq::ExpandRle4(block) : kq::ExpandRle8(block);
    KqwFillUninitialisedBlocksWith(-1);
    EXPECT_NE(expanded, nullptr);
    if (expanded == nullptr) return {};
    Bytes out = BlockBytes(expanded);
    GlobalFree(expanded);
    return out;
}

// A file that ends before its biSizeImage: the reader holds no more than the file, yet the DIB
// is the decode of the whole promise, whose missing bytes are zeros (ends of line, and the end
// of a code the file cut). Streams cut at every offset, promises a little and far beyond the
// cut, fill bytes 0 to 3 (RLE8) and pad pixels 0 to 5 (RLE4). Bytes the whole decode never
// reaches are zeros, whatever the allocator gave.
TEST(ReadDib, RunLengthDataPastTheFileDecodesAsTheZerosItPromises) {
    struct Scheme {
        uint16_t bitCount;
        int32_t width;
    };
    const Scheme schemes[] = {{8, 4}, {8, 5}, {8, 7}, {4, 8}, {4, 5}, {4, 3}};
    // Runs, odd and even absolute runs, ends of line, odd pixel counts; no end of bitmap.
    const Bytes shortCodes = {3,    0x12, 0,    0,    0, 3, 0xA1, 0xB2, 0xC3,
                              0,    1,    0x45, 0,    0, 0, 4,    0x9A, 0xBC,
                              0xDE, 0xF1, 5,    0x67, 0, 5, 0x11, 0x22, 0x33};
    // The longest code, 00 FF with its data and padding byte, after a run of one pixel.
    Bytes longCode = {1, 0x70, 0, 255};
    const Bytes data = Pattern(255, 7);
    longCode.insert(longCode.end(), data.begin(), data.end());
    longCode.push_back(0);
    struct Stream {
        const Bytes* codes;
        std::vector<size_t> cuts;
        std::vector<uint32_t> beyond;  // promised bytes past the cut
    };
    std::vector<size_t> everyCut(shortCodes.size());
    std::iota(everyCut.begin(), everyCut.end(), size_t{1});
    const Stream streams[] = {
        {&shortCodes, everyCut, {1, 2, 3, 4, 5, 300, 5000}},
        {&longCode, {1, 3, 4, 5, 100, 258, 259}, {1, 2, 255, 256, 257, 258, 4000}},
    };
    for (const Scheme& scheme : schemes) {
        for (const Stream& stream : streams) {
            for (const size_t cut : stream.cuts) {
                for (const uint32_t beyond : stream.beyond) {
                    const Bytes delivered = kqtest::Prefix(*stream.codes, cut);
                    BmpFile file = RlePage(scheme.bitCount, scheme.bitCount == 8 ? 1 : 2,
                                           scheme.width, 300, delivered);
                    file.info.sizeImage = static_cast<uint32_t>(cut) + beyond;
                    const std::string label = std::to_string(scheme.bitCount) + " bits, width " +
                                              std::to_string(scheme.width) + ", cut at " +
                                              std::to_string(cut) + ", " + std::to_string(beyond) +
                                              " more promised";
                    const DibRead read = Read(file.Build(), 1);
                    ASSERT_TRUE(read.ok) << label;
                    const Bytes zeroed = ExpandWholePromise(file, delivered, 0);
                    const Bytes marked = ExpandWholePromise(file, delivered, 0xCD);
                    ASSERT_EQ(read.block.size(), zeroed.size()) << label;
                    EXPECT_TRUE(marked == zeroed) << label << ": the allocator's bytes show";
                    size_t wrong = 0;
                    for (size_t i = 0; i < zeroed.size(); ++i) wrong += read.block[i] != zeroed[i];
                    EXPECT_EQ(wrong, 0u) << label;
                }
            }
        }
    }
}

// A header that promises far more run-length data than the file holds: the compressed block
// holds what the file does, so the read goes through where no block of the promise could be
// allocated. The 24-bit compressed block goes to the host as read, at its whole size.
TEST(ReadDib, ARunLengthBlockHoldsWhatTheFileHolds) {
    BmpFile rle8 = RlePage(8, 1, 200, 150, {5, 0x11, 0, 0, 3, 0x22});
    rle8.info.sizeImage = 200'000'000;
    BmpFile rle4 = RlePage(4, 2, 127, 64, {4, 0x12, 0, 0, 3, 0x34});
    rle4.info.sizeImage = 218'000'000;
    BmpFile rle24 = RlePage(24, 1, 200, 150, {5, 0x11, 0, 0, 3, 0x22});
    rle24.info.sizeImage = 200'000'000;
    KqwLimitGlobalAlloc(size_t{1} << 20);
    const DibRead read8 = Read(rle8.Build(), 1);
    const DibRead read4 = Read(rle4.Build(), 1);
    const DibRead read24 = Read(rle24.Build(), 1);
    KqwLimitGlobalAlloc(0);

    ASSERT_TRUE(read8.ok);
    Bytes area8(200 * 150, 0);  // rows of 200 bytes, no fill: the end of line adds nothing
    std::fill_n(area8.begin(), 5, 0x11);
    std::fill_n(area8.begin() + 5, 3, 0x22);
    EXPECT_EQ(Slice(read8.block, 40 + 1024, area8.size()), area8);
    ASSERT_TRUE(read4.ok);
    Bytes area4(64 * 64, 0);  // 128 pixels a row, one pad pixel after a short line
    const uint8_t pixels4[] = {0x12, 0x12, 0x03, 0x43};  // the pad's 0 and 3 share a byte
    std::copy(std::begin(pixels4), std::end(pixels4), area4.begin());
    EXPECT_EQ(Slice(read4.block, 40 + 64, area4.size()), area4);
    EXPECT_FALSE(read24.ok);
    EXPECT_EQ(read24.result, RC_NO_MEMORY);
}
#endif

#if KQ_TEST_LARGE_BLOCKS_MAPPED
// A file far smaller than the block its header asks for leaves the block's untouched pages
// alone: a 286 MB DIB of 64 pixel bytes, as a plain file and as page 2 of a container.
TEST(ReadDib, ALargeBlockTheFileDoesNotFillIsLeftUntouched) {
    BmpFile file = ColourPage(5000, 20000, 24);
    file.pixels = Pattern(64);
    const Bytes page = file.Build();
    const Bytes first = ColourPage(4, 2, 8).Build();
    for (const WORD number : {WORD{1}, WORD{2}}) {
        kqtest::FixtureStream stream(number == 1 ? page : kqtest::Container({first, page}));
        ImageDesc descriptor = FreshDescriptor();
        WORD result = 0;
        kq::CKqBitmapIO reader(nullptr);
        ASSERT_TRUE(reader.ReadDib(stream.get(), &result, &descriptor, number)) << number;
        const size_t size = GlobalSize(descriptor.hDib);
        EXPECT_EQ(size, 40u + 15000u * 20000u + 1u);
        const auto* block = static_cast<const uint8_t*>(GlobalLock(descriptor.hDib));
        EXPECT_LT(kqtest::ResidentBytes(block, size), size_t{8} << 20) << number;
        // Where the pixel bytes went: all 64 to the first row; for a container page, the 50
        // after its 14-byte shift to the last row, each group of three as b0 b2 b1.
        Bytes expected = file.pixels;
        size_t row = 0;
        if (number == 2) {
            expected.erase(expected.begin(), expected.begin() + 14);
            for (size_t at = 0; at + 3 <= expected.size(); at += 3) {
                std::swap(expected[at + 1], expected[at + 2]);
            }
            row = 19999;
        }
        const uint8_t* rowStart = block + 40 + row * 15000;
        EXPECT_EQ(Bytes(rowStart, rowStart + expected.size()), expected) << number;
        GlobalUnlock(descriptor.hDib);
        GlobalFree(descriptor.hDib);
    }
}
#endif

#if KQ_TEST_LARGE_BLOCKS_MAPPED
// A run-length stream that ends the bitmap at once, in a file that holds all of its
// biSizeImage, under a header of a 64 MiB area: the area decoding does not reach is 0 without
// a page of it being touched, so the read costs what the file holds.
TEST(ReadDib, AnAreaThatAnEarlyEndOfBitmapLeavesIsNotTouched) {
    const size_t area = size_t{8192} * 8192;
    const BmpFile pages[] = {RlePage(8, 1, 8192, 8192, {4, 0x11, 0, 1}),
                             RlePage(4, 2, 16384, 8192, {4, 0x12, 0, 1})};
    for (const BmpFile& file : pages) {
        kqtest::FixtureStream stream(file.Build());
        ImageDesc descriptor = FreshDescriptor();
        WORD result = 0;
        kq::CKqBitmapIO reader(nullptr);
        ASSERT_TRUE(reader.ReadDib(stream.get(), &result, &descriptor, 1));
        const size_t table = file.palette.size() * 4;
        const size_t size = GlobalSize(descriptor.hDib);
        ASSERT_EQ(size, 40 + table + area);
        const auto* block = static_cast<const uint8_t*>(GlobalLock(descriptor.hDib));
        EXPECT_LT(kqtest::ResidentBytes(block, size), size_t{8} << 20) << file.info.bitCount;
        const uint8_t* pixels = block + 40 + table;
        const Bytes head =
            file.info.bitCount == 8 ? Bytes{0x11, 0x11, 0x11, 0x11} : Bytes{0x12, 0x12};
        EXPECT_EQ(Bytes(pixels, pixels + head.size()), head);
        EXPECT_EQ(std::count(pixels + head.size(), pixels + area, 0),
                  static_cast<std::ptrdiff_t>(area - head.size()));
        GlobalUnlock(descriptor.hDib);
        GlobalFree(descriptor.hDib);
    }
}
#endif

TEST(ReadDib, CompressedTwentyFourBitPagesAreDeliveredAsRead) {
    BmpFile file = ColourPage(2, 2, 24);
    file.info.compression = 3;
    file.info.sizeImage = 5;
    const DibRead read = Read(file.Build(), 1);
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.block.size(), 46u);
    EXPECT_EQ(read.block[16], 3);
    EXPECT_EQ(Slice(read.block, 40, 5), kqtest::Prefix(file.pixels, 5));
}

TEST(ReadDib, ATotalBeyond32BitsFailsWithoutABlock) {
    BmpFile file = RlePage(8, 1, 4, 1, {4, 0x11, 0, 1});
    file.info.sizeImage = 0xFFFFFFFFu;
    HGLOBAL hostDib = GlobalAlloc(GMEM_MOVEABLE, 8);
    ImageDesc descriptor = FreshDescriptor();
    descriptor.hDib = hostDib;
#if !defined(_WIN32)
    const size_t live = KqwLiveGlobalBlocks();
#endif
    const DibRead read = Read(file.Build(), 1, descriptor);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.result, RC_NO_MEMORY);
    EXPECT_EQ(read.descriptor.hDib, nullptr);
    EXPECT_EQ(read.descriptor.wXRes, 72);
#if !defined(_WIN32)
    EXPECT_EQ(KqwLiveGlobalBlocks(), live - 1) << "only the old block is gone";
#endif
}

TEST(ReadDib, WithoutAProgressObjectTheReadIsTheSame) {
    const Bytes container = kqtest::Container(
        std::vector<Bytes>{ColourPage(337, 45, 24).Build(), ColourPage(3, 3, 8).Build()});
    const DibRead withProgress = Read(container, 1);
    kqtest::FixtureStream stream(container);
    kq::CKqBitmapIO reader(nullptr);
    ImageDesc descriptor = FreshDescriptor();
    WORD result = 0;
    ASSERT_TRUE(reader.ReadDib(stream.get(), &result, &descriptor, 1));
    EXPECT_EQ(BlockBytes(descriptor.hDib), withProgress.block);
    GlobalFree(descriptor.hDib);
}

#if !defined(_WIN32)
TEST(ReadDib, FailuresReleaseTheOldBlockAndLeakNothing) {
    const Bytes rle = RlePage(8, 1, 4, 1, {4, 0x11, 0, 1}).Build();
    struct Case {
        const char* label;
        int allocSkip;
        int lockSkip;
    };
    for (const Case& c : {Case{"allocation", 0, -1}, Case{"lock", -1, 0}, Case{"expansion", 1, -1},
                          Case{"expansion lock", -1, 2}, Case{"final lock", -1, 3}}) {
        kqtest::FixtureStream stream(rle);
        ImageDesc descriptor = FreshDescriptor();
        descriptor.hDib = GlobalAlloc(GMEM_MOVEABLE, 8);
        const size_t live = KqwLiveGlobalBlocks();
        kq::CKqBitmapIO reader(nullptr);
        WORD result = 0;
        KqwFailGlobalAllocAfter(c.allocSkip);
        KqwFailGlobalLockAfter(c.lockSkip);
        EXPECT_FALSE(reader.ReadDib(stream.get(), &result, &descriptor, 1)) << c.label;
        KqwFailGlobalAllocAfter(-1);
        KqwFailGlobalLockAfter(-1);
        EXPECT_EQ(result, RC_NO_MEMORY) << c.label;
        EXPECT_EQ(descriptor.hDib, nullptr) << c.label;
        EXPECT_EQ(KqwLiveGlobalBlocks(), live - 1) << c.label;
    }
}
#endif

}  // namespace
