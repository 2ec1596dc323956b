// SPDX-License-Identifier: MIT
// Every public BMP test image through the information query: no fault, a clear code for what
// is refused, and for what is accepted the numbers its headers hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using kqtest::Bytes;

// The conversion in 32-bit two's complement, where (value + 1) * 254 may wrap.
uint16_t Dpi(uint32_t pixelsPerMetre) {
    // The sum and product are unsigned, so overflow wraps instead of being undefined, and the cast
    // then reads the result as signed. Adding 1 lifts truncated metric values: 2834 gives 2835 *
    // 254 = 720090, hence 72, where 2834 * 254 would give 71.
    const auto product = static_cast<int32_t>((pixelsPerMetre + 1u) * 254u);
    return static_cast<uint16_t>(product / 10000);
}

std::vector<fs::path> SuiteFiles() {
    std::vector<fs::path> files;
    const fs::path root = kqtest::BmpSuiteFolder();
    // An empty path means no suite is configured; the directory iterator would throw on it.
    if (root.empty()) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".bmp") {
            files.push_back(entry.path());
        }
    }
    return files;
}

TEST(BmpSuite, InformationMatchesTheHeadersOrTheFileIsRefused) {
    const std::vector<fs::path> files = SuiteFiles();
    if (files.empty()) GTEST_SKIP() << "KQ_BMPSUITE does not name the BMP suite folder";
    int accepted = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const Bytes bytes = kqtest::ReadFileBytes(file);
        ImageInf info{};
        WORD result = 0;
        const BOOL ok = GetImageInf(kqtest::NarrowPath(file).c_str(), &info, &result);
        const bool isBm = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
        if (bytes.size() < 54 || !isBm) {
            EXPECT_FALSE(ok);
            // Length is judged before the signature: 10 bytes fail as a read whatever they hold,
            // while 20 bytes fail as a read with "BM" and as a bad format without it.
            EXPECT_EQ(result, bytes.size() < 14 || isBm ? RC_READ_FAILED : RC_BAD_FORMAT);
            continue;
        }
        ASSERT_TRUE(ok) << "result " << result;
        ++accepted;
        // Only the low 16 bits are compared, so a top-down height of -64 is expected as 65472.
        EXPECT_EQ(info.wWidth, static_cast<uint16_t>(kqtest::GetLe32(bytes, 18)));
        EXPECT_EQ(info.wHeight, static_cast<uint16_t>(kqtest::GetLe32(bytes, 22)));
        EXPECT_EQ(info.wBitCount, bytes[28] | (bytes[29] << 8));
        EXPECT_EQ(info.wXRes, Dpi(kqtest::GetLe32(bytes, 38)));
        EXPECT_EQ(info.wYRes, Dpi(kqtest::GetLe32(bytes, 42)));
        EXPECT_EQ(info.wPageCount, 1);
    }
    // Without this floor, a folder holding only refused files would pass.
    EXPECT_GT(accepted, 50);
}

}  // namespace
