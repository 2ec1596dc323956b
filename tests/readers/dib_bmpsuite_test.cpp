// SPDX-License-Identifier: MIT
// Every public BMP test image through the colour reader: no fault and no leak; a clear code
// for what it refuses; for plain uncompressed pages, a pixel area that matches the file's own
// bytes; for the run-length pages, the pixels of their uncompressed twins.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "fixture_stream.h"
#include "kq_bitmap_io.h"
#include "test_files.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

namespace fs = std::filesystem;
using kqtest::Bytes;

struct DibPage {
    bool ok = false;
    WORD result = 0;
    Bytes block;
};

DibPage ReadDibPage(const Bytes& file) {
    kqtest::FixtureStream stream(file);
    kq::CKqBitmapIO reader(nullptr);
    ImageDesc descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    DibPage page;
    page.ok = reader.ReadDib(stream.get(), &page.result, &descriptor, 1);
    if (page.ok) {
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(descriptor.hDib));
        page.block.assign(bytes, bytes + GlobalSize(descriptor.hDib));
        GlobalUnlock(descriptor.hDib);
        GlobalFree(descriptor.hDib);
    }
    return page;
}

// The pixel bytes a plain uncompressed page must deliver, when the file lays them out where
// the reader looks (right after the colour table) and holds them whole.
bool ExpectedPixels(const Bytes& file, Bytes* pixels, size_t* areaOffset) {
    if (file.size() < 54 || kqtest::GetLe32(file, 30) != 0) return false;
    const uint32_t infoSize = kqtest::GetLe32(file, 14);
    const uint16_t depth = static_cast<uint16_t>(file[28] | file[29] << 8);
    const uint32_t clrUsed = kqtest::GetLe32(file, 46);
    const uint64_t fileTable = clrUsed != 0 ? uint64_t{clrUsed} * 4 : depth == 24 ? 0 : 4u << depth;
    const uint64_t blockTable = depth == 24 ? 0 : fileTable;
    const int32_t width = static_cast<int32_t>(kqtest::GetLe32(file, 18));
    const uint32_t height = kqtest::GetLe32(file, 22) & 0xFFFFu;
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * depth + 31) / 32 * 4;
    const uint64_t start = 14 + uint64_t{infoSize} + fileTable;
    if (kqtest::GetLe32(file, 10) != start || start + stride * height > file.size()) return false;
    pixels->assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                   file.begin() + static_cast<std::ptrdiff_t>(start + stride * height));
    *areaOffset = static_cast<size_t>(40 + blockTable);
    return true;
}

TEST(DibBmpSuite, EveryFileIsReadOrRefusedCleanly) {
    const fs::path root = kqtest::BmpSuiteFolder();
    if (root.empty()) GTEST_SKIP() << "KQ_BMPSUITE does not name the BMP suite folder";
#if !defined(_WIN32)
    const size_t liveBefore = KqwLiveGlobalBlocks();
#endif
    int read = 0;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
        SCOPED_TRACE(entry.path().string());
        const Bytes file = kqtest::ReadFileBytes(entry.path());
        const DibPage page = ReadDibPage(file);
        if (!page.ok) {
            EXPECT_TRUE(page.result == RC_READ_FAILED || page.result == RC_BAD_FORMAT ||
                        page.result == RC_NO_MEMORY)
                << page.result;
            continue;
        }
        ++read;
        Bytes pixels;
        size_t areaOffset = 0;
        if (ExpectedPixels(file, &pixels, &areaOffset)) {
            ASSERT_EQ(page.block.size(), areaOffset + pixels.size() + 1);
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(),
                                   page.block.begin() + static_cast<std::ptrdiff_t>(areaOffset)));
            ++checked;
        }
    }
    EXPECT_GE(read, 15);
    EXPECT_GE(checked, 8);
#if !defined(_WIN32)
    EXPECT_EQ(KqwLiveGlobalBlocks(), liveBefore);
#endif
}

TEST(DibBmpSuite, RunLengthPagesGiveTheirUncompressedTwinsPixels) {
    const fs::path root = kqtest::BmpSuiteFolder();
    if (root.empty()) GTEST_SKIP() << "KQ_BMPSUITE does not name the BMP suite folder";
    // Both close their last line with an end of bitmap, which writes no fill: the last byte
    // (pal8rle's fill byte, pal4rle's odd last pixel with its pad nibble) is never stored and
    // is not compared.
    struct Twin {
        const char* rle;
        const char* plain;
        size_t uncompared;
    };
    for (const Twin& t : {Twin{"pal8rle", "pal8", 1}, Twin{"pal4rle", "pal4", 1}}) {
        SCOPED_TRACE(t.rle);
        const DibPage rle =
            ReadDibPage(kqtest::ReadFileBytes(root / "g" / (std::string(t.rle) + ".bmp")));
        const DibPage plain =
            ReadDibPage(kqtest::ReadFileBytes(root / "g" / (std::string(t.plain) + ".bmp")));
        ASSERT_TRUE(rle.ok);
        ASSERT_TRUE(plain.ok);
        // The expansion has no spare byte after its pixels; the reader's block has one.
        ASSERT_EQ(rle.block.size() + 1, plain.block.size());
        const auto end = rle.block.end() - static_cast<std::ptrdiff_t>(t.uncompared);
        EXPECT_TRUE(std::equal(rle.block.begin() + 40, end, plain.block.begin() + 40));
    }
}

}  // namespace
