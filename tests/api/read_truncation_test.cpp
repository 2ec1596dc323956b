// SPDX-License-Identifier: MIT
// A file cut short by another thread while a read of it is under way: the host goes on, and
// the read gives either the whole page (the cut was refused while the file was open, as on
// Windows, where the stream denies writing) or the rows that were read before the cut and those
// the cut left (natively, where the rows are read from the file, never from a mapping of it
// that a cut would leave with pages that cannot be touched).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;

// Cuts the file to `size` bytes on a thread of its own once the read has begun, and lets the
// read go on once the cut is done or has waited for long enough.
class Cutter {
  public:
    Cutter(std::filesystem::path path, uintmax_t size) : path_(std::move(path)), size_(size) {}
    ~Cutter() {
        if (thread_.joinable()) thread_.join();
    }

    void CutDuringRead() {
        if (thread_.joinable()) return;
        thread_ = std::thread([this] {
            std::error_code error;
            std::filesystem::resize_file(path_, size_, error);
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            cut_ = !error;
            done_.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait_for(lock, std::chrono::milliseconds(300), [this] { return finished_; });
        cutWhileReading_ = cut_;
    }
    void Join() { thread_.join(); }
    bool CutWhileReading() const { return cutWhileReading_; }
    bool Cut() const { return cut_; }

  private:
    const std::filesystem::path path_;
    const uintmax_t size_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool cut_ = false;
    bool cutWhileReading_ = false;
};

Cutter* g_cutter = nullptr;
int g_reports = 0;

// The first report is the read's start; the second follows its first rows.
void WINAPI CutAtSecondReport(LONG) {
    if (++g_reports == 2) g_cutter->CutDuringRead();
}

// How many output rows, from the last one up, hold their stored rows inverted (palette entry 0
// is black; a plain file stores the bottom row first); every row above them must be zero.
size_t RowsPlacedFromTheBottom(const Bytes& out, const Bytes& rows, size_t height, size_t stride,
                               size_t rowBytes) {
    size_t placed = 0;
    for (; placed < height; ++placed) {
        const size_t row = height - 1 - placed;
        bool same = true;
        for (size_t i = 0; i < rowBytes && same; ++i) {
            same = out[row * rowBytes + i] == static_cast<uint8_t>(~rows[placed * stride + i]);
        }
        if (!same) break;
    }
    for (size_t i = 0; i < (height - placed) * rowBytes; ++i) {
        if (out[i] != 0) return SIZE_MAX;
    }
    return placed;
}

TEST(ReadTruncation, AFileCutShortDuringAReadLeavesTheHostRunning) {
    // Plain 1-bit pages of 2.6 MB of rows, every row different: rows without padding and rows
    // with two padding bytes, cut to nothing or to 300 rows and half a row.
    struct Case {
        int32_t width;
        size_t stride;
        size_t rowBytes;
        size_t rowsLeft;  // whole rows the cut leaves; half a row more when above 0
    };
    for (const Case c : {Case{8192, 1024, 1024, 0}, Case{8192, 1024, 1024, 300},
                         Case{8176, 1024, 1022, 0}, Case{8176, 1024, 1022, 300}}) {
        SCOPED_TRACE(std::to_string(c.width) + " cut to " + std::to_string(c.rowsLeft) + " rows");
        constexpr int32_t kHeight = 2600;
        Bytes rows(c.stride * kHeight);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<uint8_t>(i / c.stride + i * 7);
        }
        const kqtest::TempFolder folder;
        const Bytes file =
            kqtest::BilevelPage(c.width, kHeight, rows, {kqtest::kBlack, kqtest::kWhite}).Build();
        const auto path = folder.Write("page.bmp", file);
        const size_t rowsStart = file.size() - rows.size();
        const size_t cutSize =
            c.rowsLeft == 0 ? 0 : rowsStart + c.rowsLeft * c.stride + c.stride / 2;

        Cutter cutter(path, cutSize);
        g_cutter = &cutter;
        g_reports = 0;
        kqtest::ReadHost host;
        WORD result = 0;
        const BOOL ok = KqReadImageA(kqtest::NarrowPath(path).c_str(), host.Holder(), 1,
                                     CutAtSecondReport, MODE_BILEVEL, &result);
        cutter.Join();
        ASSERT_TRUE(ok) << result;
        const ImageDesc d = host.Descriptor();
        ASSERT_EQ(d.wRowBytes, c.rowBytes);
        ASSERT_EQ(d.wHeight, kHeight);
        const Bytes out = kqtest::BlockBytes(d.hBits, d.dwBitsSize);
        // The rows read before the cut, at least the bottom row (stored first), are placed, and
        // so are those the cut left that were not read yet: as many as either, and every row
        // above them zero.
        const size_t placed = RowsPlacedFromTheBottom(out, rows, kHeight, c.stride, c.rowBytes);
        ASSERT_NE(placed, SIZE_MAX) << "a row not placed is not zero";
        if (cutter.CutWhileReading()) {
            EXPECT_GE(placed, std::max<size_t>(1, c.rowsLeft));
            EXPECT_LT(placed, size_t{kHeight});
        } else {
            EXPECT_EQ(placed, size_t{kHeight});
        }
#if !defined(_WIN32)
        // The cut itself is not refused natively.
        EXPECT_TRUE(cutter.Cut());
        EXPECT_EQ(std::filesystem::file_size(path), cutSize);
#endif
    }
}

}  // namespace
