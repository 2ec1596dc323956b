// A file cut short by another thread while a read of it is under way: the host goes on, and
// the read gives either the whole page (the cut was refused while the file was open, as on
// Windows, where the stream denies writing) or the rows that were there before the cut (natively,
// where the rows are read through the stream, never from a mapping of the file that a cut
// would leave with pages that cannot be touched).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

using kqtest::Bytes;

// Cuts the file to nothing on a thread of its own once the read has begun, and lets the read
// go on once the cut is done or has waited for long enough.
class Cutter {
  public:
    explicit Cutter(std::filesystem::path path) : path_(std::move(path)) {}
    ~Cutter() {
        if (thread_.joinable()) thread_.join();
    }

    void CutDuringRead() {
        if (thread_.joinable()) return;
        thread_ = std::thread([this] {
            std::error_code error;
            std::filesystem::resize_file(path_, 0, error);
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

TEST(ReadTruncation, AFileCutShortDuringAReadLeavesTheHostRunning) {
    // A plain 1-bit page of 2.6 MB of rows, 1024 bytes each, every row different.
    constexpr int32_t kWidth = 8192;
    constexpr int32_t kHeight = 2600;
    constexpr size_t kRowBytes = kWidth / 8;
    Bytes rows(kRowBytes * kHeight);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i / kRowBytes + i * 7);
    const kqtest::TempFolder folder;
    const auto path = folder.Write(
        "page.bmp",
        kqtest::BilevelPage(kWidth, kHeight, rows, {kqtest::kBlack, kqtest::kWhite}).Build());

    Cutter cutter(path);
    g_cutter = &cutter;
    g_reports = 0;
    kqtest::ReadHost host;
    WORD result = 0;
    const BOOL ok = KqReadImageA(kqtest::NarrowPath(path).c_str(), host.Holder(), 1,
                                 CutAtSecondReport, MODE_BILEVEL, &result);
    cutter.Join();
    ASSERT_TRUE(ok) << result;
    const ImageDesc d = host.Descriptor();
    ASSERT_EQ(d.wRowBytes, kRowBytes);
    ASSERT_EQ(d.wHeight, kHeight);
    const Bytes out = kqtest::BlockBytes(d.hBits, d.dwBitsSize);
    // Rows come out top row first, inverted (palette entry 0 is black); the cut came after at
    // least the bottom row, stored first, was placed.
    const size_t whole = cutter.CutWhileReading() ? 1 : kHeight;
    for (size_t k = 0; k < whole; ++k) {
        const size_t stored = k;
        const size_t row = kHeight - 1 - k;
        for (size_t i = 0; i < kRowBytes; ++i) {
            ASSERT_EQ(out[row * kRowBytes + i], static_cast<uint8_t>(~rows[stored * kRowBytes + i]))
                << "row " << row << " byte " << i << (whole == 1 ? " (cut during the read)" : "");
        }
    }
#if !defined(_WIN32)
    // The cut itself is not refused natively.
    EXPECT_TRUE(cutter.Cut());
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
#endif
}

}  // namespace
