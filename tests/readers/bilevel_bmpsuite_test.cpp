// SPDX-License-Identifier: MIT
// Every public BMP test image through the bilevel reader: no fault and no leak; a clear code
// for what it refuses; for the plain 1-bit pages, rows that match the file's own bytes.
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

// Rows as the file's own header describes them: at bfOffBits, bottom row first.
void ExpectRowsMatchTheFile(const Bytes& file, const ImageDesc& descriptor) {
    const uint32_t offBits = kqtest::GetLe32(file, 10);
    // Stored rows are padded to 4 bytes, so a width of 33 takes 8 bytes. The comparison below
    // covers only the wRowBytes of the output row.
    const uint32_t stride = ((descriptor.wWidth + 31u) / 32u) * 4u;
    // The two 4-byte palette entries end where the rows begin, which the caller has checked, so
    // entry 0 starts 8 bytes earlier. Its fourth, reserved byte is left out.
    const bool entry0Black =
        file[offBits - 8] == 0 && file[offBits - 7] == 0 && file[offBits - 6] == 0;
    const auto* rows = static_cast<const uint8_t*>(GlobalLock(descriptor.hBits));
    for (uint32_t row = 0; row < descriptor.wHeight; ++row) {
        // With a height of 3, output row 0 is stored row 2, the last one in the file.
        const size_t stored = offBits + size_t{descriptor.wHeight - 1u - row} * stride;
        for (uint32_t i = 0; i < descriptor.wRowBytes; ++i) {
            // A set bit means black in the output, so the bits are inverted when entry 0, the
            // colour of clear bits, is black.
            const uint8_t expected =
                static_cast<uint8_t>(file[stored + i] ^ (entry0Black ? 0xFF : 0));
            ASSERT_EQ(rows[size_t{row} * descriptor.wRowBytes + i], expected) << row << "/" << i;
        }
    }
    GlobalUnlock(descriptor.hBits);
}

TEST(BilevelBmpSuite, EveryFileIsReadOrRefusedCleanly) {
    const fs::path root = kqtest::BmpSuiteFolder();
    if (root.empty()) GTEST_SKIP() << "KQ_BMPSUITE does not name the BMP suite folder";
#if !defined(_WIN32)
    const size_t liveBefore = KqwLiveGlobalBlocks();
#endif
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
        SCOPED_TRACE(entry.path().string());
        const Bytes file = kqtest::ReadFileBytes(entry.path());
        kqtest::FixtureStream stream(file);
        kq::CKqBitmapIO reader(nullptr);
        ImageDesc descriptor;
        // A null hBits gives the reader no host block to reuse.
        std::memset(&descriptor, 0, sizeof descriptor);
        WORD result = 0;
        if (!reader.ReadBilevel(stream.get(), &result, &descriptor, 1)) {
            EXPECT_TRUE(result == RC_READ_FAILED || result == RC_BAD_FORMAT ||
                        result == RC_UNSUPPORTED)
                << result;
            // Nothing is freed for a refused file, so the live count at the end also shows that
            // the reader released whatever it had allocated.
            continue;
        }
        // Offset 30 holds the compression, 0 for none, and offset 22 the height, which is positive
        // when the bottom row is stored first.
        const bool plainBottomUp =
            kqtest::GetLe32(file, 30) == 0 && static_cast<int32_t>(kqtest::GetLe32(file, 22)) > 0;
        // File header, info header and two palette entries: with a 40-byte info header the rows
        // start at 62.
        const bool paletteBeforeRows =
            kqtest::GetLe32(file, 10) == 14 + kqtest::GetLe32(file, 14) + 8;
        const uint32_t stride = ((descriptor.wWidth + 31u) / 32u) * 4u;
        // A file cut short can still be read successfully with fewer rows, but comparing all of
        // them would run past its bytes.
        const bool whole =
            file.size() >= kqtest::GetLe32(file, 10) + size_t{stride} * descriptor.wHeight;
        if (plainBottomUp && paletteBeforeRows && whole) {
            ExpectRowsMatchTheFile(file, descriptor);
            ++checked;
        }
        GlobalFree(descriptor.hBits);
    }
    // Fails if the folder holds too few suitable pages, where the row comparison would hardly have
    // run.
    EXPECT_GE(checked, 5);
#if !defined(_WIN32)
    EXPECT_EQ(KqwLiveGlobalBlocks(), liveBefore);
#endif
}

}  // namespace
